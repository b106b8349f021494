#pragma once
// CEC of the V-by-One receivers: engine set-up, its interrupt, the receive
// queue and the check of each received frame against the message table
// (minimum size, directly addressed or broadcast).
#include "input/ite6805_cec_drv.h"
#include "input/ite6805_data.h"

#include <array>
#include <cstdint>

class ite6805_cec_feture;

enum STATECEC_Type : uint32_t {
    STATECEC_None = 0,
    STATECEC_TXDone = 2,
    STATECEC_TXFail = 3,
    STATECEC_RXCheck = 4,
};

class ite6805_cec_sys {
public:
    // Receive events queue at most this many rounds of engine frames.
    static constexpr int kQueueRounds = 16;
    // The broadcast logical address (destination of frames to every device).
    static constexpr uint8_t kBroadcast = 15;
    // Per opcode: bits 0-4 minimum size, bit 7 directly addressed, bits
    // 5-6 broadcast.
    static const std::array<uint8_t, 256> cec_msg_size;

    void attach(ite6805_i2c_rdwr *io, ite6805_cec_drv *drv, ite6805_cec_feture *feature, iTE6805_DATA *data,
                const uint8_t *timeUnit)
    {
        io_ = io, drv_ = drv, feature_ = feature, data_ = data, timeUnit_ = timeUnit;
    }

    ite6805_cec_block block[2];
    uint8_t txRetry[2] = {0, 0};

    void iTE6805_CEC_INIT(int rx);
    void iTE6805_hdmirx_CEC_irq(int rx);
    void iTE6805_CEC_chg(uint32_t state, int rx);
    void iTE6805_CEC_CMD_Push_To_Queue_Handler(int rx);
    bool iTE6805_CEC_CMD_Check(const CEC_FRAME &frame, int rx) const;
    void iTE6805_CEC_CMD_Ready_To_Fire(int rx);
    static void iTE6805_CEC_CMD_Print(const CEC_FRAME &) {}

private:
    ite6805_i2c_rdwr *io_ = nullptr;
    ite6805_cec_drv *drv_ = nullptr;
    ite6805_cec_feture *feature_ = nullptr;
    iTE6805_DATA *data_ = nullptr;
    const uint8_t *timeUnit_ = nullptr;
};

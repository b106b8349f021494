#pragma once
// The answers of the V-by-One receivers to a source's CEC queries, as a
// display: CEC version, physical address, vendor ID, power status, OSD name,
// active source and feature abort. Nothing else is answered and no exchange
// is ever started here.
#include "input/ite6805_cec_drv.h"

#include <cstdint>

class ite6805_cec_sys;

class ite6805_cec_feture {
public:
    static constexpr uint8_t kCecVersion = 0x06;
    static constexpr uint8_t kOsdName[2] = {0x68, 0x05};
    static constexpr uint8_t kAbortRefused = 4;

    void attach(ite6805_cec_sys *sys, ite6805_cec_drv *drv, ite6805_cec_block *blocks)
    {
        sys_ = sys, drv_ = drv, blocks_ = blocks;
    }

    uint8_t powerStatus = 0;  // 0 = on

    void iTE6805_CEC_CMD_Feature_decode(const CEC_FRAME &frame, int rx);
    void iTE6805_CEC_MSG_Reply_CEC_Version(uint8_t to, int rx);
    void iTE6805_CEC_MSG_Future_Report_PA(int rx);
    void iTE6805_CEC_MSG_Reply_Feture_Abort(uint8_t to, uint8_t opcode, uint8_t reason, int rx);
    void iTE6805_CEC_MSG_Device_VenderID(int rx);
    void iTE6805_CEC_MSG_REPORT_POWER_STATUS(uint8_t to, int rx);
    void iTE6805_CEC_MSG_SET_OSD_NAME(uint8_t to, int rx);
    void iTE6805_CEC_MSG_ACTIVE_SOURCE(int rx);

private:
    // The send frame: header from this receiver to `to`, the opcode and
    // operands; then sent.
    void reply(uint8_t to, uint8_t opcode, const uint8_t *operands, int count, int rx);

    ite6805_cec_sys *sys_ = nullptr;
    ite6805_cec_drv *drv_ = nullptr;
    ite6805_cec_block *blocks_ = nullptr;
};

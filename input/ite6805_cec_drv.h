#pragma once
// CEC engine access of the V-by-One receivers (engine at 0xC8 of the
// receiver the multiplexer shows): the per-receiver block with its receive
// ring, pushing the engine's frames into the ring, pulling them out, and
// sending one frame.
#include "input/ite6805_i2c_rdwr.h"

#include <cstdint>

struct CEC_FRAME {
    uint8_t size;  // header + opcode + operands
    uint8_t header;  // initiator << 4 | destination
    uint8_t opcode;
    uint8_t operands[16];
    uint8_t destination;
    uint8_t initiator;
};

// One receiver's CEC block.
struct ite6805_cec_block {
    static constexpr int kRing = 64;
    uint8_t logicalAddress = 0;
    uint16_t physicalAddress = 0;
    uint8_t readIndex = 0, writeIndex = 0;
    // Entries: length (frame size + 1), header, opcode, operands; wrapping.
    uint8_t ring[kRing] = {};
    uint8_t reserved[2] = {0, 0};
    // A frame as read from the engine (header, opcode, status); a non-zero
    // header means it still waits to enter the ring.
    uint8_t staged[3] = {0, 0, 0};
    CEC_FRAME rxFrame{};
    CEC_FRAME txFrame{};
    uint8_t pullInhibit = 0;
    uint8_t ready = 0;

    // Bytes held and bytes free.
    int held() const { return (writeIndex - readIndex + kRing) % kRing; }
    int freeSpace() const { return (readIndex > writeIndex ? 0 : kRing) + readIndex - writeIndex; }
};

class ite6805_cec_drv {
public:
    // Frame sizes a ring entry may carry (header and opcode at least).
    static constexpr int kMinSize = 2;
    static constexpr int kMaxSize = 16;

    void attach(ite6805_i2c_rdwr *io, ite6805_cec_block *blocks) { io_ = io, blocks_ = blocks; }

    void iTE6805_CEC_Fire_Tx();
    // Clears the frame to send: header = initiator << 4 | destination, size 1.
    void iTE6805_CEC_INIT_CMD(uint8_t initiator, uint8_t destination, int rx);
    // Reads register 0x44; the engine is never reported ready.
    bool iTE6805_CEC_Check_Fire_Ready();
    // The header last sent (register 0x10) addresses its own initiator.
    bool iTE6805_CEC_Check_IsPollingMsg();
    void iTE6805_CEC_Reset_RX_FIFO(int rx);
    // Transmit status 0x54 bits 0-1: 1 -> 1, 2 -> 2, otherwise 0.
    uint8_t iTE6805_CEC_Get_TxFailStatus();
    // The staged frame into the ring. False when it does not fit (it stays
    // staged); true when it went in or was dropped.
    bool iTE6805_CEC_RX_CMD_Push(int rx);
    // The next ring entry into the block's rxFrame; false when none.
    bool iTE6805_CEC_RX_CMD_Pull(int rx);
    void iTE6805_CEC_Clear_INT();

private:
    ite6805_i2c_rdwr *io_ = nullptr;
    ite6805_cec_block *blocks_ = nullptr;
};

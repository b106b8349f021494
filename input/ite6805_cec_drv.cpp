/*
 * Moves CEC frames between a receiver's CEC engine and that receiver's block. Push copies a staged
 * engine frame (header, opcode, status) and its operands, read from register 0x50, into the
 * block's 64-byte ring. Pull takes the oldest ring entry out into rxFrame. INIT_CMD and Fire_Tx
 * prepare and start a send. Push and Pull share readIndex and writeIndex, and Push expects staged
 * to be filled first.
 */
#include "input/ite6805_cec_drv.h"

#include <algorithm>
#include <cstring>

void ite6805_cec_drv::iTE6805_CEC_Fire_Tx()
{
    // Drives bit 7 of register 0x08 low and then high, with bit 3 held set.
    io_->cecset_6805(0x08, 0x88, 0x08);
    io_->cecset_6805(0x08, 0x88, 0x88);
}

void ite6805_cec_drv::iTE6805_CEC_INIT_CMD(uint8_t initiator, uint8_t destination, int rx)
{
    CEC_FRAME &f = blocks_[rx].txFrame;
    std::memset(&f, 0, sizeof f);
    // For example, initiator 4 to destination 0 gives header 0x40.
    f.header = uint8_t((initiator & 0x0F) << 4 | (destination & 0x0F));
    f.initiator = uint8_t(initiator & 0x0F);
    f.destination = uint8_t(destination & 0x0F);
    f.size = 1;
}

bool ite6805_cec_drv::iTE6805_CEC_Check_Fire_Ready()
{
    (void)io_->cecrd_6805(0x44);
    return false;
}

bool ite6805_cec_drv::iTE6805_CEC_Check_IsPollingMsg()
{
    const uint8_t header = io_->cecrd_6805(0x10);
    // Equal nibbles, as in 0x44, mark a polling message.
    return (header >> 4) == (header & 0x0F);
}

void ite6805_cec_drv::iTE6805_CEC_Reset_RX_FIFO(int rx)
{
    // The staged header is cleared as well, so no stale frame is pushed after the reset.
    io_->cecwr_6805(0x52, 0x60);
    io_->cecwr_6805(0x52, 0xE0);
    io_->cecwr_6805(0x52, 0x80);
    blocks_[rx].staged[0] = 0;
}

uint8_t ite6805_cec_drv::iTE6805_CEC_Get_TxFailStatus()
{
    const uint8_t s = io_->cecrd_6805(0x54) & 0x03;
    // A status of 3 is reported as 0, the same as 0.
    return s == 1 || s == 2 ? s : 0;
}

bool ite6805_cec_drv::iTE6805_CEC_RX_CMD_Push(int rx)
{
    ite6805_cec_block &b = blocks_[rx];
    const uint8_t status = b.staged[2];
    // The size comes from status bits 0-4, and bits 5-6 flag errors.
    const int size = status & 0x1F;
    // Engine errors and sizes a frame cannot have are dropped.
    if ((status & 0x60) || size < kMinSize || size > kMaxSize) {
        b.staged[0] = 0;
        return true;
    }
    // Strictly more room than the entry needs: a ring filled to the last
    // byte would look empty.
    if (size + 1 >= b.freeSpace())
        return false;
    const int k = ite6805_cec_block::kRing;
    auto put = [&](int offset, uint8_t v) { b.ring[(b.writeIndex + offset) % k] = v; };
    put(0, uint8_t(size + 1));
    put(1, b.staged[0]);
    put(2, b.staged[1]);
    const int operands = size - 2;
    const int start = (b.writeIndex + 3) % k;
    if (operands > 0) {
        // Operands that end before the ring's end are read in one block. Operands that would wrap
        // are read byte by byte, and put wraps each offset.
        if (start + operands <= k) {
            io_->cecbrd_it6805(0x50, b.ring + start, operands);
        } else {
            for (int i = 0; i < operands; ++i)
                put(3 + i, io_->cecrd_6805(0x50));
        }
    }
    b.staged[0] = 0;
    // The entry takes size + 1 bytes: the length byte, header, opcode and operands.
    b.writeIndex = uint8_t((b.writeIndex + size + 1) % k);
    return true;
}

bool ite6805_cec_drv::iTE6805_CEC_RX_CMD_Pull(int rx)
{
    ite6805_cec_block &b = blocks_[rx];
    CEC_FRAME &f = b.rxFrame;
    std::memset(&f, 0, sizeof f);
    // At least a length, a header and an opcode must be held.
    if (b.pullInhibit == 1 || b.held() <= 2)
        return false;
    const int k = ite6805_cec_block::kRing;
    const int length = b.ring[b.readIndex];
    // Header, opcode and at most the frame's sixteen operand bytes.
    const int maxLength = 3 + int(sizeof f.operands);
    // An entry shorter than 3, longer than the bytes held or longer than 19 stays in the ring and
    // reports none; the RXCheck handler then clears the ring.
    if (length < 3 || length > b.held() || length > maxLength)
        return false;
    uint8_t bytes[2 + sizeof f.operands] = {};
    for (int i = 0; i < length - 1; ++i)
        bytes[i] = b.ring[(b.readIndex + 1 + i) % k];
    f.header = bytes[0];
    f.opcode = bytes[1];
    std::copy(bytes + 2, bytes + length - 1, f.operands);
    // The read index skips the whole entry, including its length byte.
    b.readIndex = uint8_t((b.readIndex + length) % k);
    f.size = uint8_t(length - 1);
    f.destination = f.header & 0x0F;
    f.initiator = f.header >> 4;
    return true;
}

void ite6805_cec_drv::iTE6805_CEC_Clear_INT()
{
    io_->cecset_6805(0x08, 0x01, 0x01);
    io_->cecset_6805(0x08, 0x01, 0x00);
}

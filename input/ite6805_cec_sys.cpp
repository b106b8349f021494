/*
 * Runs CEC on each receiver. INIT clears a block and programs the engine. The interrupt handler
 * acknowledges the engine's status bits and routes them to iTE6805_CEC_chg. On a receive event,
 * iTE6805_CEC_chg drains the engine into the block's ring, pulls every entry, checks it against
 * cec_msg_size and passes the frames that pass to the feature object. Its answers come back
 * through Ready_To_Fire, which loads txFrame into the engine and fires it. All state is indexed by
 * rx.
 */
#include "input/ite6805_cec_sys.h"

#include "input/ite6805_cec_feture.h"

#include <array>

namespace {

// Built at compile time; an opcode without a row reads 0. For example, 0x9F maps to 0x82 (minimum
// 2, direct only), and 0x84 maps to 0x65 (minimum 5, broadcast only).
constexpr std::array<uint8_t, 256> buildTable()
{
    std::array<uint8_t, 256> t{};
    const uint8_t rows[][2] = {
        {0x00, 0x84}, {0x04, 0x82}, {0x05, 0x82}, {0x06, 0x82}, {0x07, 0x87}, {0x08, 0x83}, {0x09, 0x83},
        {0x0A, 0x83}, {0x0B, 0x82}, {0x0D, 0x82}, {0x0F, 0x82}, {0x1A, 0x83}, {0x1B, 0x83}, {0x32, 0x65},
        {0x33, 0x8D}, {0x34, 0x8D}, {0x35, 0x83}, {0x36, 0xE2}, {0x41, 0x83}, {0x42, 0x83}, {0x43, 0x83},
        {0x44, 0x83}, {0x45, 0x82}, {0x46, 0x82}, {0x47, 0x82}, {0x64, 0x83}, {0x67, 0x82}, {0x70, 0x82},
        {0x71, 0x82}, {0x72, 0xE3}, {0x7A, 0x83}, {0x7D, 0x82}, {0x7E, 0x83}, {0x80, 0x66}, {0x81, 0x64},
        {0x82, 0x64}, {0x83, 0x82}, {0x84, 0x65}, {0x85, 0x62}, {0x86, 0x64}, {0x87, 0x65}, {0x89, 0x82},
        {0x8A, 0xE2}, {0x8B, 0xE2}, {0x8C, 0x82}, {0x8D, 0x83}, {0x8E, 0x83}, {0x8F, 0x82}, {0x90, 0xA3},
        {0x91, 0x82}, {0x92, 0x86}, {0x93, 0x89}, {0x97, 0x90}, {0x99, 0x90}, {0x9A, 0x83}, {0x9D, 0x84},
        {0x9E, 0x83}, {0x9F, 0x82}, {0xA0, 0xE5}, {0xA1, 0x8D}, {0xA2, 0x8D}, {0xA3, 0x82}, {0xA4, 0x82},
        {0xA5, 0x82}, {0xA6, 0x66}, {0xA7, 0x64}, {0xA8, 0x67}, {0xC0, 0x82}, {0xC1, 0x82}, {0xC2, 0x82},
        {0xC3, 0x82}, {0xC4, 0x82}, {0xC5, 0x82}, {0xF8, 0x62}, {0xFF, 0x82},
    };
    for (const auto &row : rows)
        t[row[0]] = row[1];
    return t;
}

} // namespace

const std::array<uint8_t, 256> ite6805_cec_sys::cec_msg_size = buildTable();

void ite6805_cec_sys::iTE6805_CEC_INIT(int rx)
{
    data_[rx].cecstate = STATECEC_None;
    ite6805_cec_block &b = block[rx];
    b.logicalAddress = 0;
    b.physicalAddress = 0;
    b.readIndex = b.writeIndex = 0;
    b.reserved[0] = b.reserved[1] = 0;
    b.staged[0] = 0;
    b.pullInhibit = 0;
    b.ready = 1;
    io_->cecwr_6805(0x08, 0x4C);
    io_->cecwr_6805(0x08, 0x48);
    io_->cecwr_6805(0x09, 0x60);
    io_->cecwr_6805(0x0B, 0x14);
    // The time-unit byte comes from the attached per-receiver table, or is 0 when no table is
    // attached.
    io_->cecwr_6805(0x0C, timeUnit_ ? timeUnit_[rx] : 0);
    io_->cecset_6805(0x08, 0x04, 0x00);
    io_->cecset_6805(0x09, 0x02, 0x00);
    io_->cecwr_6805(0x06, 0x00);
    io_->cecset_6805(0x08, 0x01, 0x01);
    drv_->iTE6805_CEC_Reset_RX_FIFO(rx);
    io_->cecwr_6805(0x22, 0x00);
    io_->cecwr_6805(0x0A, 0x03);
    io_->cecset_6805(0x0A, 0x40, 0x40);
}

void ite6805_cec_sys::iTE6805_hdmirx_CEC_irq(int rx)
{
    const uint8_t r = io_->cecrd_6805(0x4C);
    if (!r)
        return;
    // The bits read are written back before they are handled.
    io_->cecwr_6805(0x4C, r);
    // Every set group is handled in turn, so one interrupt can run several: 0x20 sent, 0x08
    // failed, 0x04 or 0x10 received, 0x40 or 0x80 FIFO reset.
    if (r & 0x20)
        iTE6805_CEC_chg(STATECEC_TXDone, rx);
    if (r & 0x08)
        iTE6805_CEC_chg(STATECEC_TXFail, rx);
    if (r & 0x14)
        iTE6805_CEC_chg(STATECEC_RXCheck, rx);
    if (r & 0xC0)
        drv_->iTE6805_CEC_Reset_RX_FIFO(rx);
}

void ite6805_cec_sys::iTE6805_CEC_chg(uint32_t state, int rx)
{
    // The state is recorded before it is handled.
    data_[rx].cecstate = state;
    switch (state) {
    case STATECEC_TXDone:
        if (!drv_->iTE6805_CEC_Check_IsPollingMsg() && drv_->iTE6805_CEC_Get_TxFailStatus() == 2) {
            // A retry would wait for the engine to report ready, which it
            // never does: nothing is sent again.
            ++txRetry[rx];
            (void)drv_->iTE6805_CEC_Check_Fire_Ready();
        }
        break;
    case STATECEC_TXFail:
        if (drv_->iTE6805_CEC_Check_IsPollingMsg())
            (void)drv_->iTE6805_CEC_Get_TxFailStatus();
        break;
    case STATECEC_RXCheck: {
        iTE6805_CEC_CMD_Push_To_Queue_Handler(rx);
        ite6805_cec_block &b = block[rx];
        while (drv_->iTE6805_CEC_RX_CMD_Pull(rx)) {
            iTE6805_CEC_CMD_Print(b.rxFrame);
            if (iTE6805_CEC_CMD_Check(b.rxFrame, rx))
                feature_->iTE6805_CEC_CMD_Feature_decode(b.rxFrame, rx);
        }
        // Both indices are zeroed, so an entry that Pull refused is discarded rather than blocking
        // later frames.
        b.readIndex = b.writeIndex = 0;
        break;
    }
    default:
        break;
    }
}

void ite6805_cec_sys::iTE6805_CEC_CMD_Push_To_Queue_Handler(int rx)
{
    ite6805_cec_block &b = block[rx];
    uint8_t st[3] = {0, 0, 0};
    io_->cecbrd_it6805(0x51, st, 3);
    for (int round = 0; round < kQueueRounds; ++round) {
        // Any of bits 0xCC in the first status byte resets the FIFO and ends the round.
        if (st[0] & 0xCC) {
            drv_->iTE6805_CEC_Reset_RX_FIFO(rx);
            return;
        }
        // A frame left staged because the ring was full is retried first. If it still does not
        // fit, the engine's frames wait for the next event.
        if (b.staged[0] && !drv_->iTE6805_CEC_RX_CMD_Push(rx))
            return;
        const int count = st[1] & 0x0F;
        for (int i = 0; i < count; ++i) {
            // Each frame's header, opcode and status go into staged, and Push then reads that
            // frame's operands.
            io_->cecbrd_it6805(0x4D, b.staged, 3);
            if (!drv_->iTE6805_CEC_RX_CMD_Push(rx))
                return;
        }
        // The status is read again, and the loop runs at most 16 rounds while frames keep
        // arriving.
        io_->cecbrd_it6805(0x51, st, 2);
        if ((st[1] & 0x0F) == 0)
            return;
    }
}

bool ite6805_cec_sys::iTE6805_CEC_CMD_Check(const CEC_FRAME &f, int rx) const
{
    const uint8_t e = cec_msg_size[f.opcode];
    const uint8_t own = block[rx].logicalAddress;
    // The size must be between 2 and 16 and at least the table's minimum; for example, 0x84 with
    // size 4 fails.
    const bool lengthGood = f.size >= (e & 0x1F) && f.size >= 2 && f.size <= 16;
    // A frame from this receiver's own logical address is rejected, unless that address is 15.
    const bool initiatorGood = !(f.initiator == own && own != kBroadcast);
    // A direct frame must be addressed to this receiver, and an opcode that has a table row must
    // allow direct use (bit 7). A broadcast frame with a table row needs bits 5-6.
    if (f.destination != kBroadcast) {
        if (f.destination != own || (e != 0 && !(e & 0x80)))
            return false;
    } else if (e != 0 && !(e & 0x60)) {
        return false;
    }
    return lengthGood && initiatorGood;
}

void ite6805_cec_sys::iTE6805_CEC_CMD_Ready_To_Fire(int rx)
{
    const CEC_FRAME &f = block[rx].txFrame;
    // The size is capped at 16. Only that many bytes from the header onward are written to 0x10;
    // for example, size 5 writes the header, the opcode and three operands.
    const int size = f.size > 16 ? 16 : f.size;
    uint8_t bytes[18] = {f.header, f.opcode};
    for (int i = 0; i < 16; ++i)
        bytes[2 + i] = f.operands[i];
    io_->cecwr_6805(0x23, uint8_t(size));
    io_->cecbwr_it6805(0x10, bytes, size);
    // The retry count starts again for each new send.
    txRetry[rx] = 0;
    drv_->iTE6805_CEC_Fire_Tx();
}

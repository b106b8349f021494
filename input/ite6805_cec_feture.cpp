/*
 * Answers a received CEC frame. Feature_decode picks a reply by opcode. Each reply method goes
 * through reply, which starts the block's txFrame with INIT_CMD's header, adds the opcode and
 * operands, and hands the frame to the system object to load and fire. A reply goes to the
 * initiator or to broadcast, and an opcode that is not listed gets no answer.
 */
#include "input/ite6805_cec_feture.h"

#include "input/ite6805_cec_sys.h"

// Namespace-scope definition of the constexpr array, needed before C++17 because the array's
// address is passed to reply.
constexpr uint8_t ite6805_cec_feture::kOsdName[2];

void ite6805_cec_feture::reply(uint8_t to, uint8_t opcode, const uint8_t *operands, int count, int rx)
{
    // The initiator is this receiver's logical address, and the destination is `to`.
    drv_->iTE6805_CEC_INIT_CMD(blocks_[rx].logicalAddress, to, rx);
    CEC_FRAME &f = blocks_[rx].txFrame;
    f.opcode = opcode;
    for (int i = 0; i < count; ++i)
        f.operands[i] = operands[i];
    // The size counts header, opcode and operands; for example, three operands give 5. count must
    // stay within the 16-byte operand array.
    f.size = uint8_t(2 + count);
    sys_->iTE6805_CEC_CMD_Ready_To_Fire(rx);
}

void ite6805_cec_feture::iTE6805_CEC_MSG_Reply_CEC_Version(uint8_t to, int rx)
{
    reply(to, 0x9E, &kCecVersion, 1, rx);
}

void ite6805_cec_feture::iTE6805_CEC_MSG_Future_Report_PA(int rx)
{
    const uint16_t pa = blocks_[rx].physicalAddress;
    // The physical address goes high byte first, followed by a 0x00 operand.
    const uint8_t operands[3] = {uint8_t(pa >> 8), uint8_t(pa), 0x00};
    reply(ite6805_cec_sys::kBroadcast, 0x84, operands, 3, rx);
}

void ite6805_cec_feture::iTE6805_CEC_MSG_Reply_Feture_Abort(uint8_t to, uint8_t opcode, uint8_t reason, int rx)
{
    const uint8_t operands[2] = {opcode, reason};
    reply(to, 0x00, operands, 2, rx);
}

void ite6805_cec_feture::iTE6805_CEC_MSG_Device_VenderID(int rx)
{
    // The vendor ID is three zero bytes, broadcast.
    const uint8_t operands[3] = {0x00, 0x00, 0x00};
    reply(ite6805_cec_sys::kBroadcast, 0x87, operands, 3, rx);
}

void ite6805_cec_feture::iTE6805_CEC_MSG_REPORT_POWER_STATUS(uint8_t to, int rx)
{
    reply(to, 0x90, &powerStatus, 1, rx);
}

void ite6805_cec_feture::iTE6805_CEC_MSG_SET_OSD_NAME(uint8_t to, int rx)
{
    reply(to, 0x47, kOsdName, 2, rx);
}

void ite6805_cec_feture::iTE6805_CEC_MSG_ACTIVE_SOURCE(int rx)
{
    const uint16_t pa = blocks_[rx].physicalAddress;
    const uint8_t operands[2] = {uint8_t(pa >> 8), uint8_t(pa)};
    reply(ite6805_cec_sys::kBroadcast, 0x82, operands, 2, rx);
}

void ite6805_cec_feture::iTE6805_CEC_CMD_Feature_decode(const CEC_FRAME &frame, int rx)
{
    const uint8_t from = frame.initiator;
    // The replies are: 0x9F gives 0x9E with the version, 0x83 gives a broadcast 0x84, 0x85 gives a
    // broadcast 0x82, 0x8C gives a broadcast 0x87, 0x8F gives 0x90, and 0x46 gives 0x47.
    switch (frame.opcode) {
    case 0x9F:
        iTE6805_CEC_MSG_Reply_CEC_Version(from, rx);
        break;
    case 0x83:
        iTE6805_CEC_MSG_Future_Report_PA(rx);
        break;
    case 0x85:
        iTE6805_CEC_MSG_ACTIVE_SOURCE(rx);
        break;
    case 0x8C:
        iTE6805_CEC_MSG_Device_VenderID(rx);
        break;
    case 0x8F:
        iTE6805_CEC_MSG_REPORT_POWER_STATUS(from, rx);
        break;
    case 0x46:
        iTE6805_CEC_MSG_SET_OSD_NAME(from, rx);
        break;
    // These three opcodes get a feature abort with reason 4, echoing the received opcode.
    case 0x0F:
    case 0x42:
    case 0xFF:
        iTE6805_CEC_MSG_Reply_Feture_Abort(from, frame.opcode, kAbortRefused, rx);
        break;
    default:
        break;
    }
}

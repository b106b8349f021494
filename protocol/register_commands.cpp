// Controller registers: 0xA0 masked write and 0xA1 read of the register
// image, with the actions of the action registers (apply the block, install
// and reboot, factory resets, upgrade display).
#include "protocol/register_commands.h"

#include "core/app_install.h"
#include "core/global.h"
#include "core/network_defaults.h"
#include "core/ram_para_block.h"
#include "core/ram_para_defaults.h"
#include "core/source_requests.h"
#include "core/utils.h"
#include "core/zuvrampara.h"
#include "fpga/fpga_manage.h"
#include "platform/paths.h"
#include "protocol/command_context.h"
#include "core/para_handoff.h"
#include "scaler/c331_manage.h"

#include <QDir>
#include <QFile>
#include <QMutexLocker>
#include <QThread>
#include <cstdio>
#include <cstring>

namespace {

// Copies block bytes [from, to) from the default table.
void copyDefaults(RAM_PARA_BLOCK &block, size_t from, size_t to)
{
    const auto &defaults = default_para_ramlist();
    // Block byte PERSIST_START maps to table index FILE_MARKER_SIZE, and so on. `from` must not be
    // below PERSIST_START, or the index underflows.
    for (size_t b = from; b < to; ++b)
        block.bytes[b] = defaults[b - RamPara::PERSIST_START + RamPara::FILE_MARKER_SIZE];
}

bool ledGeometryChanged(const ZuvRamPara &para)
{
    // Compares the live block with the shadow copy; any difference in width, height or splice mode
    // counts as a change.
    const RAM_PARA_BLOCK &b = para.ram_para, &s = para.ram_para_shadow;
    return b.u16(RamPara::LED_WIDTH) != s.u16(RamPara::LED_WIDTH) ||
           b.u16(RamPara::LED_HEIGHT) != s.u16(RamPara::LED_HEIGHT) ||
           b.u16(RamPara::SPLICE_MODE) != s.u16(RamPara::SPLICE_MODE);
}

// New LED values for the FPGAs, only while both run (register 80 = 3).
// Called with para_mutex held (lock order: para_mutex, then the hand-shake lock).
void startLedHandshake()
{
    fpga_manage::start_led_handshake();
}

// Removes every file of the user-mode folder (the folder itself stays).
void removeModeFiles()
{
    QDir dir(platform::Paths::map(QString::fromLatin1(ZuvRamPara::kModesDir)));
    // The list is taken before the file lock is held; only the removals run under
    // _file_deal_mutex.
    const QStringList names = dir.entryList(QDir::Files | QDir::Hidden | QDir::System);
    QMutexLocker lock(&Utils::_file_deal_mutex);
    for (const QString &name : names)
        dir.remove(name);
}

// The register-image byte of debug request register 162-165.
size_t debugRequestByte(uint8_t reg)
{
    // Register 165, and any other register passed in, maps to image byte 33.
    switch (reg) {
    case 162: return 34;
    case 163: return 35;
    case 164: return 36;
    default: return 33;
    }
}

} // namespace

// The answer is the status alone at byte 10, so the function returns 1. On the FPGA path, byte 7 =
// 1 selects FPGA 0 and byte 7 = 2 selects FPGA 1.
uint32_t RegisterCommands::write_register(uint8_t *frame, uint32_t length)
{
    (void)length;
    // Byte 10 register, 11 mask, 13 value.
    const uint8_t r = frame[10], mask = frame[11], value = frame[13];
    ZuvRamPara *para = ZuvRamPara::p_zuvrampara_config;
    if (!CommandContext::to_controller(frame)) {
        // FPGA registers: byte 7 = 1 or 2 selects one FPGA, anything else both.
        fpga_manage *fpga = fpga_manage::p_fpga_manage;
        if (r >= RamPara::REG_WRITABLE || !fpga) {
            frame[10] = 1;
            return 1;
        }
        if (frame[7] == 1 || frame[7] == 2) {
            fpga->write_to_register(r, mask, value, uint8_t(frame[7] - 1));
        } else {
            fpga->write_to_register(r, mask, value, 0);
            fpga->write_to_register(r, mask, value, 1);
        }
        frame[10] = 0;
        return 1;
    }
    // Every action below relies on this test: the action functions use the parameter object
    // without checking it again.
    if (r >= RamPara::REG_WRITABLE || !para) {
        frame[10] = 1;
        return 1;
    }
    uint8_t status = 0;
    switch (r) {
    // Registers 12 and 13 are accepted with status 0, but nothing is stored.
    case 12: case 13:
        break;
    case 160:
        // Register 160 stores only value & mask, so bits outside the mask are cleared, not kept.
        // For example, value 0xFF with mask 0x0F stores 0x0F.
        para->ram_reg[32] = value & mask;
        break;
    case 161:
        status = write_register_161(value & mask);
        break;
    case 162: case 163: case 164: case 165: {
        // Register 163 takes the value plus 1, without the mask.
        const uint8_t request = r == 163 ? uint8_t(value + 1) : uint8_t(value & mask);
        ParaHandoff hand;
        para->ram_reg[debugRequestByte(r)] = request;
        hand.raise(1);
        break;
    }
    default:
        // One atomic step: status bits the engines set meanwhile are kept.
        para->ram_reg_masked(r, mask, value);
        // The store always happens, but a register with no action in reg_cmd_run answers status 1.
        status = uint8_t(reg_cmd_run(r, mask));
        break;
    }
    frame[10] = status;
    return 1;
}

uint8_t RegisterCommands::write_register_161(uint8_t m)
{
    // Bit 0 records the current tick and sets the reset flag; the restart itself is done
    // elsewhere.
    if (m & 0x01) {
        G_reboot_tickTicks = G_timeTicks.load();
        g_app_reset_flag = 1;
    }
    // Bit 1: the scaler chip's register dump, here on the link thread.
    uint8_t status = 0;
    if (m & 0x02) {
        if (c331_manage *scaler = c331_manage::p_c331_manage)
            scaler->c331_print();
        else
            status = 1;
    }
    // Without bits 2-5 there is no block change, so the lock is never taken.
    if (!(m & 0x3C))
        return status;
    ZuvRamPara *para = ZuvRamPara::p_zuvrampara_config;
    const size_t flagsAt = RamPara::window(0) + RamPara::WIN_FLAGS;
    const size_t modeAt = RamPara::window(0) + RamPara::WIN_DBD_MODE;
    ParaHandoff hand;
    RAM_PARA_BLOCK &b = para->ram_para;
    uint16_t flags = b.u16(flagsAt), mode = b.u16(modeAt);
    // Bit 2 only clears the dot-by-dot flag and keeps the mode. Otherwise the flag is set and the
    // mode becomes 0 for bit 3, 8 for bit 4, or 9 otherwise. For example, m = 0x20 gives mode 9,
    // and m = 0x0C only clears the flag.
    if (m & 0x04) {
        flags &= uint16_t(~RamPara::FLAG_DOT_BY_DOT);
    } else {
        mode = (m & 0x08) ? 0 : (m & 0x10) ? 8 : 9;
        flags |= RamPara::FLAG_DOT_BY_DOT;
    }
    // Nothing is written and nothing is raised if the flags and the mode are already these values.
    if (flags == b.u16(flagsAt) && mode == b.u16(modeAt))
        return status;
    b.setU16(flagsAt, flags);
    b.setU16(modeAt, mode);
    hand.raise(1);
    return status;
}

uint32_t RegisterCommands::read_register(uint8_t *frame, uint32_t length)
{
    // Byte 10 register; byte 11, when the request has it, is echoed for
    // registers 4 and 6.
    const uint8_t r = frame[10];
    // Registers at or above REG_WRITABLE answer byte 11 = 1, for the controller and the FPGAs
    // alike.
    if (r >= RamPara::REG_WRITABLE) {
        frame[11] = 1;
        return 2;
    }
    if (!CommandContext::to_controller(frame)) {
        fpga_manage *fpga = fpga_manage::p_fpga_manage;
        if (!fpga) {
            frame[10] = 1;
            frame[11] = 0;
            return 2;
        }
        // Unlike a write, any byte 7 other than 1 or 2 reads only FPGA 0. read_from_register runs
        // first, then the value is taken from the bus copy.
        const uint8_t i = (frame[7] == 1 || frame[7] == 2) ? uint8_t(frame[7] - 1) : 0;
        fpga->read_from_register(r, i);
        frame[10] = 0;
        frame[11] = fpga->bus().reg(i, r);
        return 2;
    }
    // Registers 4 and 6 answer the request's own byte 11; the rest read 0.
    const uint8_t echo = length >= 12 ? frame[11] : 0;
    frame[10] = 0;
    frame[11] = (r == 4 || r == 6) ? echo : 0;
    return 2;
}

// Registers without an action here, including all registers above 17, return status 1.
uint32_t RegisterCommands::reg_cmd_run(uint8_t reg, uint8_t mask)
{
    switch (reg) {
    case 4: return REG_fuction(mask);
    case 5: return REG_FLASH_STATUS1_flag(mask);
    case 9: return REG_comm_flag(mask);
    case 10: return REG_com1_flag(mask);
    case 11: return REG_mcu_flag(mask);
    case 14: return RegUpdate0E(mask);
    case 16: return RegUpdate10(mask);
    case 17: return RegUpdate11(mask);
    default: return 1;
    }
}

// These actions do nothing and report success.
uint32_t RegisterCommands::REG_fuction(uint8_t) { return 0; }
uint32_t RegisterCommands::REG_FLASH_STATUS1_flag(uint8_t) { return 0; }

uint32_t RegisterCommands::REG_comm_flag(uint8_t)
{
    // Upgrade display is switched on when image byte 9 exceeds 15; a value of 16 turns it on.
    CommandContext::upgrade_display_set(ZuvRamPara::p_zuvrampara_config->ram_reg[9] > 15);
    return 0;
}

uint32_t RegisterCommands::REG_com1_flag(uint8_t)
{
    // Only the low 7 bits of image byte 10 count, so a value of 0x80 turns the upgrade display
    // off.
    CommandContext::upgrade_display_set((ZuvRamPara::p_zuvrampara_config->ram_reg[10] & 0x7F) != 0);
    return 0;
}

uint32_t RegisterCommands::REG_mcu_flag(uint8_t mask)
{
    // Bit 1 applies the block under the lock, bit 2 raises hand-shake 2, and bit 3 raises
    // hand-shake 1 with an OSD update, but only when OSD_ENABLE is 1. Each bit takes its own lock.
    ZuvRamPara *para = ZuvRamPara::p_zuvrampara_config;
    if (mask & 0x02) {
        ParaHandoff hand;
        RAM_PARA_BLOCK &b = para->ram_para;
        const uint16_t m = b.u16(RamPara::CURRENT_MODE);
        const uint16_t s = para->ram_para_shadow.u16(RamPara::CURRENT_MODE);
        // A new nonzero mode loads slot m-1, if stored, into the block. An unchanged mode resets
        // CURRENT_MODE to 0. A change to 0 alters nothing. For example, shadow 2 and block 3 load
        // slot 2.
        if (m != s && m != 0) {
            if (m <= RamPara::SLOT_COUNT && para->user_mode[m - 1].stored()) {
                std::memcpy(b.bytes + RamPara::MODE_IMAGE_START, para->user_mode[m - 1].image(),
                            RamPara::MODE_IMAGE_SIZE);
                b.setU16(RamPara::SAVE_REQUEST, 0);
            }
        } else if (m == s) {
            b.setU16(RamPara::CURRENT_MODE, 0);
        }
        uint16_t audio = b.u16(RamPara::AUDIO_WINDOW);
        // The audio window falls back to 0 when its index exceeds 5 or when that window is off.
        if (audio > 5)
            audio = 0;
        if (b.u16(RamPara::window(audio) + RamPara::WIN_ON) == 0)
            audio = 0;
        b.setU16(RamPara::AUDIO_WINDOW, audio);
        if (ledGeometryChanged(*para)) {
            // With the mode unchanged and at least 2, window 0 is stretched to the whole LED area
            // at 0,0, and all other windows are switched off.
            if (m == s && m >= 2) {
                const size_t w0 = RamPara::window(0);
                b.setU16(w0 + RamPara::WIN_X, 0);
                b.setU16(w0 + RamPara::WIN_Y, 0);
                b.setU16(w0 + RamPara::WIN_W, b.u16(RamPara::LED_WIDTH));
                b.setU16(w0 + RamPara::WIN_H, b.u16(RamPara::LED_HEIGHT));
                for (int w = 1; w < RamPara::WINDOW_COUNT; ++w)
                    b.setU16(RamPara::window(w) + RamPara::WIN_ON, 0);
            }
            for (int w = 0; w < RamPara::WINDOW_COUNT; ++w) {
                const size_t at = RamPara::window(w) + RamPara::WIN_SOURCE;
                const uint16_t src = b.u16(at);
                if (!(src & RamPara::SOURCE_CROP_BIT))
                    continue;
                // A cropped source takes its crop record's input bits; a crop index at or beyond
                // CROP_COUNT gives source 0.
                const int k = src & 0xFF;
                const uint16_t input = k < RamPara::CROP_COUNT
                                           ? uint16_t(b.u16(RamPara::cropRecord(k) + RamPara::CROP_ID) & RamPara::CROP_INPUT_MASK)
                                           : 0;
                b.setU16(at, input);
            }
            startLedHandshake();
            b.setU16(RamPara::AUDIO_WINDOW, 0);
        }
        const uint16_t effect = b.u16(RamPara::SWITCH_EFFECT);
        for (int w = 0; w < RamPara::WINDOW_COUNT; ++w) {
            const size_t at = RamPara::window(w) + RamPara::WIN_FLAGS;
            const uint16_t flags = b.u16(at);
            // The switch effect fills bits 2-3 of each window's low flag byte, and the high byte
            // is kept. For example, flags 0x120F with effect 2 become 0x120B.
            const uint16_t low = uint16_t(((flags & 0xF3) | (effect << 2)) & 0xFF);
            b.setU16(at, uint16_t((flags & 0xFF00) | low));
        }
        hand.raise(1);
    }
    if (mask & 0x04) {
        ParaHandoff hand;
        hand.raise(2);
    }
    if ((mask & 0x08) && para->ram_para.u16(RamPara::OSD_ENABLE) == 1) {
        ParaHandoff hand;
        hand.raise(1);
        g_osd_update = 1;
    }
    return 0;
}

uint32_t RegisterCommands::RegUpdate0E(uint8_t mask)
{
    uint32_t status = 0;
    // Install: the staged executable over the installed one; the reboot
    // follows from the tick only when that worked.
    if (mask & 0x01)
        status = app_install::RegUpdate0E_install();
    // The reboot for bit 1 comes after a 100 ms pause and does not depend on bit 0's result.
    if (mask & 0x02) {
        QThread::msleep(100);
        Utils::system_mutex(QStringLiteral("reboot"), {"reboot"});
    }
    // Bit 3: the scaler checks its fonts again and reloads them.
    if (mask & 0x08) {
        c331_manage *scaler = c331_manage::p_c331_manage;
        // Status 1 is returned when no scaler object exists or the font reload fails.
        if (!scaler || scaler->font_reload(scaler->c331Fd()) != 0)
            status = 1;
    }
    return status;
}

// Always returns 0. Each bit takes its own lock and hand-shake.
uint32_t RegisterCommands::RegUpdate10(uint8_t mask)
{
    ZuvRamPara *para = ZuvRamPara::p_zuvrampara_config;
    if (mask & 0x01) {
        removeModeFiles();
        ParaHandoff hand;
        RAM_PARA_BLOCK &b = para->ram_para;
        // Bit 0 resets [PERSIST_START, MODE_IMAGE_START) and [SPLICE_MODE, BLOCK_SIZE). The bytes
        // from MODE_IMAGE_START up to SPLICE_MODE stay as they are, and every slot is marked
        // empty.
        copyDefaults(b, RamPara::PERSIST_START, RamPara::MODE_IMAGE_START);
        copyDefaults(b, RamPara::SPLICE_MODE, RamPara::BLOCK_SIZE);
        for (auto &slot : para->user_mode)
            slot.setMarker(RamPara::EMPTY_BYTE);
        if (ledGeometryChanged(*para)) {
            startLedHandshake();
            b.setU16(RamPara::AUDIO_WINDOW, 0);
        }
        hand.raise(1);
    }
    if (mask & 0x02) {
        ParaHandoff hand;
        // Bit 1 resets only [EDID_REQUEST, SPLICE_MODE), and bit 4 resets the 16 bytes from
        // BRIGHTNESS.
        copyDefaults(para->ram_para, RamPara::EDID_REQUEST, RamPara::SPLICE_MODE);
        hand.raise(1);
    }
    if (mask & 0x10) {
        ParaHandoff hand;
        copyDefaults(para->ram_para, RamPara::BRIGHTNESS, RamPara::BRIGHTNESS + 16);
        hand.raise(1);
    }
    // The test signal is started only when the current IP address differs from the default
    // address.
    if ((mask & 0x20) && g_str_ip != NetworkDefaults::address())
        para->test_signal(3);
    return 0;
}

uint32_t RegisterCommands::RegUpdate11(uint8_t mask)
{
    // Bit 0 asks the source manager for a timed reset of the SDI receiver.
    if (!(mask & 0x01))
        return 0;
    SourceRequests *requests = g_source_requests.load();
    // With no source manager, the request answers status 1.
    if (!requests)
        return 1;
    requests->sdi_restart_req = 1;
    return 0;
}

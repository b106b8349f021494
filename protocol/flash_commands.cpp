// Flash and device commands: erase (0x70), program (0x71) and read (0x72) of
// the serial flashes, the FPGA parameter save (0x81), version blocks (0x82),
// the flash's unique identifier (0x83) and the FPGA reload (0x84).
//
// Flash targets, their sizes and the erase units are one table each; every
// range is checked whole before any flash is touched, and a flash the driver
// refuses answers status 1.
#include "protocol/flash_commands.h"
#include "platform/line_log.h"

#include "core/debug_switch.h"
#include "core/global.h"
#include "core/little_endian.h"
#include "drivers/fpga_drv.h"
#include "fpga/fpga_manage.h"
#include "protocol/command_context.h"
#include "protocol/message_deal.h"
#include "scaler/c331_manage.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// What a flash request reaches.
enum class Device { TimeLog, Fpga0, Fpga1, BothFpgas, Scaler, InputChip };

struct FlashTarget {
    Device device;
    uint32_t size; // bytes, for the bounds
};

constexpr uint32_t kMiB = 1024 * 1024;
constexpr uint32_t kSector = 4096;

// The operating-time log window of the controller's address map and where it
// lies in FPGA 0's configuration flash.
constexpr uint32_t kLogStart = 0x480000;
constexpr uint32_t kLogEnd = 0x4C1000; // sectors 1152 to 1216
constexpr uint32_t kLogShift = 0x273000;

// Fixed places in the FPGA flash.
constexpr uint32_t kReloadData = 0x6C0001;

// Targets of the controller address, by the address's top byte.
FlashTarget controllerTarget(uint8_t top)
{
    switch (top) {
    case 0: return {Device::TimeLog, 8 * kMiB};
    case 3: return {Device::Fpga1, 8 * kMiB};
    case 4: return {Device::Scaler, 32 * kMiB};
    case 8: return {Device::InputChip, 64 * 1024};
    default: return {Device::Fpga0, 8 * kMiB};
    }
}

// The target of a request: the address's top byte for the controller, the
// FPGA selector (bytes 6 and 7) otherwise; reads never reach both flashes.
FlashTarget flashTarget(const uint8_t *frame, uint32_t address, bool read)
{
    if (CommandContext::to_controller(frame))
        return controllerTarget(uint8_t(address >> 24));
    if (frame[6] != 0 || frame[7] == 1)
        return {Device::Fpga0, 8 * kMiB};
    if (frame[7] == 2)
        return {Device::Fpga1, 8 * kMiB};
    return {read ? Device::Fpga0 : Device::BothFpgas, 8 * kMiB};
}

// Erase units of a request (1 sector, 2 32 KiB block, 4 64 KiB block): the
// driver's kind and the sectors one unit takes; false for other values.
bool eraseUnit(uint8_t unit, uint8_t &kind, uint32_t &sectors)
{
    switch (unit) {
    case 1: kind = 0; sectors = 1; return true;
    case 2: kind = 1; sectors = 8; return true;
    case 4: kind = 2; sectors = 16; return true;
    default: return false;
    }
}


// The bounds of a program or read: a - 1 + len < size, counted in 32 bits
// without sign, so the range lies inside the device and an empty one at
// address 0 (which wraps to the top) is refused.
bool inDevice(uint32_t a, uint32_t len, uint32_t size) { return uint32_t(a - 1 + len) < size; }

bool inLogWindow(uint32_t a, uint32_t len) { return a >= kLogStart && uint64_t(a) + len <= kLogEnd; }

// The scaler's serial flash: each call is one whole sequence under the
// scaler's flash lock; false without a scaler engine or when it failed.
template <class Op> bool onScalerFlash(Op op)
{
    c331_manage *scaler = c331_manage::p_c331_manage;
    return scaler && op(*scaler, scaler->c331Fd()) == 0;
}

fpga_drv *flashDriver()
{
    fpga_manage *fpga = fpga_manage::p_fpga_manage;
    return fpga ? fpga->bus().driver() : nullptr;
}

// The driver programs in place of the four bytes before each page: every
// program gets a copy of its own.
bool program(fpga_drv *drv, uint8_t flash, uint32_t address, const uint8_t *data, uint32_t len)
{
    std::vector<uint8_t> buffer(4 + len);
    std::memcpy(buffer.data() + 4, data, len);
    return drv->FPGA_SPI_FLASH_VBYONE_WRITE(flash, address, buffer.data(), len) == 1;
}

// Status byte of an operation on FPGA flashes: 0 when every one succeeded.
uint8_t status(bool ok) { return ok ? 0 : 1; }

// Runs `op(driver, flash, shift)` on the flashes of an erase or program
// target (the log window shifted into FPGA 0's flash; both flashes FPGA 0's
// first) and answers its status: the input chip's flash accepts without
// access; the scaler's flash is served by the callers; no FPGA engine, no
// flash.
template <class Op> uint8_t onFlashes(const FlashTarget &target, Op op)
{
    if (target.device == Device::InputChip)
        return 0;
    fpga_drv *drv = flashDriver();
    if (!drv)
        return 1;
    switch (target.device) {
    case Device::TimeLog:
        return status(op(drv, 2, kLogShift));
    case Device::Fpga0:
        return status(op(drv, 2, 0));
    case Device::Fpga1:
        return status(op(drv, 3, 0));
    case Device::BothFpgas: {
        const bool first = op(drv, 2, 0);
        const bool second = op(drv, 3, 0);
        return status(first && second);
    }
    default:
        return 1;
    }
}

} // namespace

uint32_t FlashCommands::cmd_erase_flash(uint8_t *frame, uint32_t length)
{
    (void)length;
    const uint32_t address = LittleEndian::get32(frame + 10);
    const uint32_t a = address & 0xFFFFFF;
    const uint8_t unit = frame[14];
    const uint32_t count = frame[15] ? frame[15] : 1;
    const FlashTarget target = flashTarget(frame, address, false);
    frame[10] = 1;
    uint8_t kind;
    uint32_t per;
    if ((a & 0xFFF) != 0 || !eraseUnit(unit, kind, per))
        return 1;
    const uint32_t s = (a >> 12) & 0xFFF;
    const uint32_t last = s + count * per - 1;
    if (s % per != 0 || last >= target.size / kSector)
        return 1;
    if (target.device == Device::TimeLog && !(s >= kLogStart / kSector && last < kLogEnd / kSector))
        return 1;
    if (target.device == Device::Scaler) {
        frame[10] = status(onScalerFlash([s, count, kind](c331_manage &scaler, int chip) {
            return scaler.erase_flash(chip, int(s), int(count), char(kind));
        }));
        return 1;
    }
    frame[10] = onFlashes(target, [kind, count, s](fpga_drv *drv, uint8_t flash, uint32_t shift) {
        return drv->FPGA_SPI_FLASH_VBYONE_ERASE(flash, s + shift / kSector, kind, count) == 1;
    });
    return 1;
}

uint32_t FlashCommands::cmd_write_flash(uint8_t *frame, uint32_t length)
{
    const uint32_t address = LittleEndian::get32(frame + 10);
    const uint32_t a = address & 0xFFFFFF;
    const uint32_t len = uint32_t(frame[14] | frame[15] << 8);
    const uint8_t *data = frame + 18;
    const FlashTarget target = flashTarget(frame, address, false);
    frame[10] = 1;
    if (uint64_t(18) + len > length || !inDevice(a, len, target.size))
        return 1;
    if (target.device == Device::TimeLog && !inLogWindow(a, len))
        return 1;
    if (target.device == Device::Scaler) {
        frame[10] = status(onScalerFlash([a, data, len](c331_manage &scaler, int chip) {
            return scaler.write_flash(chip, int(a), int(len), reinterpret_cast<const char *>(data));
        }));
        return 1;
    }
    frame[10] = onFlashes(target, [a, data, len](fpga_drv *drv, uint8_t flash, uint32_t shift) {
        return program(drv, flash, a + shift, data, len);
    });
    return 1;
}

uint32_t FlashCommands::cmd_read_flash(uint8_t *frame, uint32_t length)
{
    (void)length;
    const uint32_t address = LittleEndian::get32(frame + 10);
    const uint32_t a = address & 0xFFFFFF;
    const uint32_t len = uint32_t(frame[14] | frame[15] << 8);
    const FlashTarget target = flashTarget(frame, address, true);
    frame[10] = 1;
    if (!inDevice(a, len, target.size) || uint64_t(len) + 12 > message_deal::FRAME_CAPACITY)
        return 1;
    uint8_t *out = frame + 11;
    fpga_drv *drv = flashDriver();
    bool ok = false;
    switch (target.device) {
    case Device::InputChip:
        // Accepted, nothing to read: the data bytes are zeros.
        std::memset(out, 0, len);
        ok = true;
        break;
    case Device::Scaler:
        ok = onScalerFlash([a, len, out](c331_manage &scaler, int chip) {
            return scaler.read_flash(chip, int(a), int(len), reinterpret_cast<char *>(out));
        });
        break;
    case Device::TimeLog:
        ok = drv && inLogWindow(a, len) && drv->FPGA_SPI_FLASH_VBYONE_READ(2, a + kLogShift, len, out) == 1;
        break;
    default:
        ok = drv && drv->FPGA_SPI_FLASH_VBYONE_READ(target.device == Device::Fpga1 ? 3 : 2, a, len, out) == 1;
        break;
    }
    if (!ok || !context_.reply_fits(frame, len + 1))
        return 1;
    frame[10] = 0;
    return len + 1;
}

uint32_t FlashCommands::param_save(uint8_t *frame, uint32_t length)
{
    (void)length;
    fpga_manage *fpga = fpga_manage::p_fpga_manage;
    const uint8_t sel = frame[7];
    frame[10] = 1;
    if (!fpga)
        return 1;
    bool ok;
    if (sel == 1 || sel == 2) {
        ok = fpga->param_save_flash(uint8_t(sel - 1)) == 1;
    } else {
        // FPGA 0's image, moved by the screen offset into its RAM and
        // applied, then FPGA 1's.
        ok = fpga->param_save_flash(0) == 1;
        fpga->K48_mcu_set_net_para(0);
        fpga->write_fpga_ram(fpga->bus().mirrors().para(0).data(), 0, fpga_manage::kParaSize, 1, 0);
        fpga->write_to_register(2, 0x01, 0x01, 0);
        ok = fpga->param_save_flash(1) == 1 && ok;
    }
    frame[10] = status(ok);
    return 1;
}

uint32_t FlashCommands::get_card_version(uint8_t *frame, uint32_t length)
{
    (void)length;
    const uint32_t stamp = G_timeTicks.load() / 20;
    uint8_t *v = frame + 11;
    if (CommandContext::to_controller(frame)) {
        const uint8_t fixed[10] = {g_update_status.load(), 0x08, 0x52, 0x76, 0x0B, 0x01, 0x30, 0x03, 0x26, 0x02};
        std::memcpy(v, fixed, sizeof fixed);
    } else {
        fpga_manage *fpga = fpga_manage::p_fpga_manage;
        if (!fpga) {
            frame[10] = 1;
            return 1;
        }
        const uint8_t i = (frame[6] != 0 || (frame[7] != 1 && frame[7] != 2)) ? 0 : uint8_t(frame[7] - 1);
        const fpga_bus &bus = fpga->bus();
        const uint8_t block[10] = {bus.reg(i, 21), 0,  0x27, 0x0B, 0x0B, bus.reg(i, 28), bus.reg(i, 29),
                                   bus.reg(i, 30), bus.reg(i, 31), 0};
        std::memcpy(v, block, sizeof block);
    }
    v[10] = 0;
    v[11] = 0;
    for (int k = 0; k < 4; ++k)
        v[12 + k] = uint8_t(stamp >> (8 * k));
    frame[10] = 0;
    return 17;
}

uint32_t FlashCommands::get_card_uid(uint8_t *frame, uint32_t length)
{
    (void)length;
    fpga_drv *drv = flashDriver();
    if (!drv) {
        if (!CommandContext::to_controller(frame))
            return 0;
        frame[10] = 1;
        return 1;
    }
    if (drv->FPGA_SPI_FLASH_SSTF016B_RD_UID(2, frame + 11) != 1) {
        frame[10] = 1;
        return 1;
    }
    frame[10] = 0;
    return 9;
}

uint32_t FlashCommands::start_update(uint8_t *frame, uint32_t length)
{
    if (CommandContext::to_controller(frame)) {
        frame[10] = 0;
        return 1;
    }
    const uint8_t sel = frame[7];
    bool reload;
    if (length == 10) {
        reload = true;
    } else if (length == 11) {
        reload = (frame[10] & 0x02) != 0;
        if (!reload) {
            // Byte 10 answered as it came.
            return 1;
        }
    } else {
        frame[10] = 1;
        return 1;
    }
    if (debugOn())
        platform::LineLog::print("\n update ok! sel_fpga : %d valid : %d,len = %#x\n", sel, reload ? 1 : 0, length);
    fpga_manage *fpga = fpga_manage::p_fpga_manage;
    fpga_drv *drv = flashDriver();
    uint8_t data[256];
    if (!fpga || !drv || drv->FPGA_SPI_FLASH_VBYONE_READ(2, kReloadData, sizeof data, data) != 1) {
        frame[10] = 1;
        return 1;
    }
    for (uint8_t i = 0; i < 2; ++i) {
        if ((sel == 1 && i != 0) || (sel == 2 && i != 1))
            continue;
        // Both are loaded from FPGA 0's flash, FPGA 0 first.
        fpga->write_fpga_ram(data, 0, sizeof data, 10, i);
        fpga->write_to_register(23, 0x40, 0x40, i);
        fpga->bus().reset_fpga_rst(i);
    }
    frame[10] = 0;
    return 1;
}

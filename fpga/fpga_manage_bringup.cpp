// Bring-up of each FPGA (reset release, V-by-One training, parameter load,
// light-on), the V-by-One watch and the periodic checks.
#include "core/bring_up.h"
#include "fpga/fpga_manage.h"

#include "core/debug_switch.h"
#include "core/global.h"
#include "core/ram_para_block.h"
#include "core/utils.h"
#include "drivers/fpga_drv.h"
#include "fpga/card_engine.h"
#include "fpga/card_search.h"
#include "fpga/engine_block.h"
#include "fpga/port_params.h"
#include "fpga/port_exchange.h"
#include "fpga/screen_control.h"
#include "platform/line_log.h"

#include <cstdio>
#include <cstring>

namespace {

// On the board the first bring-up step waited 301 passes of a loop that
// slept 1 us, a few milliseconds; here the thread runs one pass per tick, so
// the same wait is a few passes.
constexpr uint32_t kStartPasses = 3;
// Flash address of the kParaSize-byte image that fpgainit reads, once the one-byte marker at
// kParaFlashAddress reads 0xAA.
constexpr uint32_t kParaImage = 0x6C7001;
constexpr uint32_t kVboWatchIdleTicks = 50;
constexpr uint32_t kLinkWatchTicks = 25;

// A register-31 value from 25 through 48 inclusive counts as loaded; 24 or 49 sends
// power_up_fpga_start back to step 1 on every due pass.
bool loaded(uint8_t reg31) { return reg31 >= 25 && reg31 <= 48; }

} // namespace

// Copied over the first 256 bytes of a zeroed parameter image by buildDefaultImage when flash
// holds no stored image.
const uint8_t fpga_manage::RAM1[256] = {
    0x00, 0x05, 0x00, 0x04, 0x76, 0x05, 0xD2, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x05, 0x00, 0x02, // 0
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x05, 0x00, 0x02, 0x00, 0x00, 0x00, 0x02, 0x00, // 16
    0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, // 32
    0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x05, 0x00, 0x04, // 48
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, // 64
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, // 80
    0x05, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, // 96
    0x00, 0x00, 0x00, 0x00, 0x56, 0x05, 0x00, 0x03, 0xD9, 0xB8, 0x0C, 0x00, 0x00, 0x00, 0x00, 0x00, // 112
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, // 128
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, // 144
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, // 160
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, // 176
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, // 192
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, // 208
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, // 224
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, // 240
};

// Advances one FPGA's bring-up by at most one step per call, in the order 1, 2, 3, 5, 6 and
// finally 7, where power_up_check_fpga_status takes over. Every step change stamps powerStamp, so
// steps run more than 5 ticks apart.
void fpga_manage::power_up_fpga_start(uint8_t enable, uint8_t fpga)
{
    if (!enable)
        return;
    // Folds the index to 0 or 1 so fpga_ and phase lookups stay in range; 2 becomes 0 and 3
    // becomes 1.
    fpga &= 1;
    FpgaState &f = fpga_[fpga];
    fpga_bus::Phase &p = bus_.phase(fpga);
    if (p.resetHeld.load())
        return;
    // Register 80 at 3 together with step 7 is the finished state, the same pair
    // power_up_check_fpga_status requires.
    if (bus_.reg(fpga, 80) == 3 && p.bringup.load() == 7)
        return;
    if (Utils::getTimeSpace(f.powerStamp) <= 5)
        return;
    if (f.passCount < kStartPasses) {
        ++f.passCount;
        return;
    }
    const uint32_t now = G_timeTicks.load();
    // Until register 31 reads a loaded value, each due pass re-reads registers 31, 30, 29, 28 and
    // 7 and restarts at step 1 with the error and lock-wait counters cleared and the LCD-on flag
    // dropped, so a reload at any step starts the sequence over.
    if (!loaded(bus_.reg(fpga, 31))) {
        for (uint8_t r : {31, 30, 29, 28, 7})
            bus_.read_from_register(r, fpga);
        p.bringup = 1;
        f.errorCount = 0;
        f.lockWait1 = 0;
        f.lockWait2 = 0;
        BringUp::g_fpga_lcd_on = 0;
        f.powerStamp = now;
        return;
    }
    switch (p.bringup.load()) {
    // Step 1 writes 0x40 under mask 0x40 to register 3; step 2 then waits for bit 0x08 of register
    // 22 to clear.
    case 1:
        bus_.write_to_register(3, 0x40, 0x40, fpga);
        p.bringup = 2;
        f.powerStamp = now;
        if (debugOn())
            platform::LineLog::print("\n +++++++++++++++++++++FPGA[%d]_VBO_INIT_S1++++++++++++++++++++++++ !!!\n",
                                     fpga + 1);
        break;
    case 2:
        bus_.read_from_register(22, fpga);
        if ((bus_.reg(fpga, 22) & 0x08) == 0) {
            p.bringup = 3;
        } else if (++f.errorCount >= 5) {
            if (++f.retryCount < 3)
                bus_.reset_fpga_rst(fpga);
            else
                p.bringup = 3;
        }
        f.powerStamp = now;
        break;
    case 3:
        bus_.write_to_register(3, 0x80, 0x80, fpga);
        p.bringup = 5;
        f.errorCount = 0;
        f.retryCount = 0;
        f.powerStamp = now;
        break;
    case 5:
        bus_.read_from_register(22, fpga);
        if (bus_.reg(fpga, 22) & 0x10) {
            p.bringup = 6;
            f.retryCount = 0;
            bus_.write_to_register(23, 0x01, 0x00, fpga);
        } else if (++f.errorCount > 5) {
            if (++f.retryCount >= 3)
                p.bringup = 6;
        }
        f.powerStamp = now;
        break;
    case 6:
        bus_.write_to_register(23, 0x01, 0x01, fpga);
        // Register 80 is written to 3 both before fpgainit and after the screen call, so it reads
        // 3 when step 7 is stored.
        bus_.mirrors().setReg(fpga, 80, 3);
        fpgainit(fpga);
        screen_->SCREEN_fpgactrl_status2(0, fpga);
        bus_.mirrors().setReg(fpga, 80, 3);
        p.bringup = 7;
        f.lightStamp = G_timeTicks.load();
        break;
    default:
        break;
    }
}

// Zeroes the mirror image, copies RAM1 into its start and repeats RAM1 bytes 4 to 7 in sixteen
// 4-byte groups at offsets 296 to 359; eth_param_init runs while the mirror lock is still held,
// since m lives to the end.
void fpga_manage::buildDefaultImage(uint8_t fpga)
{
    auto m = bus_.mirrors().lock();
    uint8_t *p = m->MCU_RAM_PARA_func[fpga];
    std::memset(p, 0, kParaSize);
    std::memcpy(p, RAM1, sizeof RAM1);
    for (int k = 0; k < 16; ++k) {
        p[296 + 4 * k] = 0x76;
        p[297 + 4 * k] = 0x05;
        p[298 + 4 * k] = 0xD2;
        p[299 + 4 * k] = 0x01;
    }
    p[496] = 0;
    p[498] = 0;
    ports_->eth_param_init(1, fpga);
}

// Picks the stored flash image or the default one, numbers the ports, writes the image into FPGA
// RAM and checks it, resetting the FPGA when the check fails.
void fpga_manage::fpgainit(uint8_t fpga)
{
    fpga &= 1;
    bus_.read_from_register(22, fpga);
    bus_.write_to_register(22, 0x20, 0x00, fpga);
    screen_->record_bright_change();
    screen_->record_onoff_time(static_cast<uint8_t>(fpga + 2));
    for (int k = 0; k < 3; ++k)
        bus_.read_from_register(21, fpga);

    uint8_t marker = 0;
    uint8_t stored[kParaSize];
    fpga_drv *drv = bus_.driver();
    const uint8_t flash = fpga_bus::flashOf(fpga);
    // The && chain reads the image only after the marker read returns 1 and yields 0xAA; any other
    // result falls back to the default image.
    const bool haveImage = drv->FPGA_SPI_FLASH_VBYONE_READ(flash, kParaFlashAddress, 1, &marker) == 1 &&
                           marker == 0xAA &&
                           drv->FPGA_SPI_FLASH_VBYONE_READ(flash, kParaImage, kParaSize, stored) == 1;
    if (haveImage) {
        {
            auto m = bus_.mirrors().lock();
            std::memcpy(m->MCU_RAM_PARA_func[fpga], stored, kParaSize);
            std::memset(m->MCU_RAM_PARA_func[fpga] + 96, 0, 32);
        }
        ports_->K48_back_mcu_set_net_para(fpga);
        if (fpga == 0)
            ports_->K48_mcu_set_net_para(0);
    } else {
        buildDefaultImage(fpga);
        ports_->K48_back_mcu_set_net_para(fpga);
    }
    {
        auto m = bus_.mirrors().lock();
        // Bytes 276 to 287 get 12 * fpga + 1 + k: 1 to 12 on FPGA 0 and 13 to 24 on FPGA 1,
        // overwriting whatever the image held.
        for (int k = 0; k < 12; ++k)
            m->MCU_RAM_PARA_func[fpga][276 + k] = static_cast<uint8_t>(12 * fpga + 1 + k);
    }
    // The image is copied out under the lock and written from the copy, so the bus transfer does
    // not hold the mirror lock.
    uint8_t image[kParaSize];
    {
        auto m = bus_.mirrors().lock();
        std::memcpy(image, m->MCU_RAM_PARA_func[fpga], kParaSize);
    }
    bus_.write_fpga_ram(image, 0, kParaSize, 1, fpga);
    ports_->update_eth_state(fpga);
    bus_.FPGA_to_RAM(fpga);
    bus_.write_to_register(2, 0x08, 0x08, fpga);

    const uint8_t ok = ports_->check_fpga_ram_param(fpga);
    fpga_[fpga].ramCheck = ok;
    if (!ok) {
        bus_.reset_fpga_rst(fpga);
        if (debugOn())
            platform::LineLog::print("\n check fpga%d ram error ,start to reset .... \n", fpga + 1);
    } else if (debugOn()) {
        platform::LineLog::print("\n check fpga%d ram ok  .... \n", fpga + 1);
    }
}

// Runs the light-on sequence in the order 0, 7, 1, 8, 2, 9, 10, 3, 14, 15, 16, 18, one step per
// due call, each timed from lightStamp; 18 has no case, so the sequence ends there.
void fpga_manage::power_up_check_fpga_status(uint8_t fpga)
{
    fpga &= 1;
    FpgaState &f = fpga_[fpga];
    fpga_bus::Phase &p = bus_.phase(fpga);
    if (p.resetHeld.load() || bus_.reg(fpga, 80) != 3 || p.bringup.load() != 7)
        return;
    const uint32_t since = Utils::getTimeSpace(f.lightStamp);
    const uint32_t now = G_timeTicks.load();
    fpga_bus::Phase &other = bus_.phase(static_cast<uint8_t>(fpga ^ 1));
    auto litOrShowing = [](uint8_t s) { return s == 16 || s == 18; };

    switch (p.lighton.load()) {
    case 0:
        if (since <= 10)
            return;
        bus_.read_from_register(22, fpga);
        // Waits for bit 0x80 of register 22. lockWait1 is not cleared here, so the allowed polls
        // grow: the first reset comes after 20 polls, the second after 40 in total; once lockWait2
        // passes 101 the step moves to 7 without another reset.
        if (bus_.reg(fpga, 22) & 0x80) {
            p.lighton = 7;
        } else if (f.lockWait1 < 20 * (f.lockWait2 + 1)) {
            ++f.lockWait1;
        } else if (++f.lockWait2 > 101) {
            p.lighton = 7;
        } else {
            bus_.reset_fpga_rst(fpga);
        }
        f.lightStamp = now;
        break;
    case 7: {
        if (since <= 10)
            return;
        uint8_t measured[8];
        // The 8 bytes at FPGA RAM offset 116 are mirrored and read little-endian as width, height
        // and a 32-bit period.
        bus_.read_fpga_ram(measured, 116, 8, 1, fpga);
        {
            auto m = bus_.mirrors().lock();
            std::memcpy(m->MCU_RAM_PARA_func[fpga] + 116, measured, 8);
        }
        const uint16_t w = static_cast<uint16_t>(measured[0] | (measured[1] << 8));
        const uint16_t h = static_cast<uint16_t>(measured[2] | (measured[3] << 8));
        const uint32_t period = uint32_t(measured[4]) | (uint32_t(measured[5]) << 8) | (uint32_t(measured[6]) << 16) |
                                (uint32_t(measured[7]) << 24);
        const uint16_t ledW = engine_block::u16(RamPara::LED_WIDTH);
        const uint16_t ledH = engine_block::u16(RamPara::LED_HEIGHT);
        // Needs at least half the configured LED size and a period from 714286 to 999999; with
        // LED_WIDTH 1920 a width of 960 passes and 959 does not. Otherwise it re-measures after
        // another 10 ticks.
        if (w >= ledW / 2 && h >= ledH / 2 && period >= 714286 && period <= 999999) {
            bus_.write_to_register(2, 0x01, 0x01, fpga);
            p.lighton = 1;
        }
        f.lightStamp = now;
        break;
    }
    case 1:
        if (since <= 30)
            return;
        bus_.write_to_register(41, 0x01, 0x01, fpga);
        p.lighton = 8;
        f.lightStamp = now;
        bus_.write_to_register(23, 0x02, 0x02, fpga);
        break;
    case 8:
        if (since <= 5)
            return;
        bus_.read_from_register(23, fpga);
        // Goes on only if bit 0x02 of register 23 is still set; otherwise step 1 writes both
        // registers again after 30 ticks.
        p.lighton = (bus_.reg(fpga, 23) & 0x02) ? 2 : 1;
        f.lightStamp = now;
        break;
    case 2:
        if (since < 11)
            return;
        bus_.read_from_register(41, fpga);
        p.linkCheck = 1;
        p.lighton = 9;
        f.lightStamp = now;
        break;
    case 9:
        // Step 9 has no wait; step 10 re-reads register 23 after at least 6 ticks and repeats 9
        // while bit 0x02 stays set.
        bus_.write_to_register(23, 0x02, 0x00, fpga);
        p.lighton = 10;
        f.lightStamp = now;
        break;
    case 10:
        if (since < 6)
            return;
        bus_.read_from_register(23, fpga);
        p.lighton = (bus_.reg(fpga, 23) & 0x02) ? 9 : 3;
        break;
    case 3:
        // Step 3 keeps no timer and is checked on every call until the other FPGA also has
        // linkCheck set.
        if (p.linkCheck.load() && other.linkCheck.load()) {
            p.lighton = 14;
            if (debugOn())
                platform::LineLog::print("\n --------------------RAM PARA reset!!!!!!---------------------- ");
        }
        break;
    case 14:
        if (since <= 10)
            return;
        screen_->SCREEN_fpgactrl_status2(11, fpga);
        p.lighton = 15;
        bus_.write_to_register(2, 0x01, 0x01, fpga);
        f.lightStamp = now;
        break;
    case 15:
        if (since <= 30)
            return;
        p.lighton = 16;
        f.lightStamp = now;
        // This FPGA was just set to 16, so both tests depend only on the other FPGA being at 16 or
        // 18; the FPGA that arrives second applies the brightness and raises the LCD-on flag.
        if (litOrShowing(p.lighton.load()) && litOrShowing(other.lighton.load()))
            screen_->Brightness_hand_dealwith(0);
        screen_->SCREEN_fpgactrl_status2(4, fpga);
        if (litOrShowing(p.lighton.load()) && litOrShowing(other.lighton.load())) {
            BringUp::g_fpga_lcd_on = 1;
            engine_block::signal(12);
        }
        break;
    case 16:
        if (BringUp::g_source_online.load() == 2 && since >= 21) {
            bus_.write_to_register(2, 0x01, 0x01, fpga);
            p.lighton = 18;
            screen_->SCREEN_fpgactrl_status2(1, fpga);
            if (debugOn())
                platform::LineLog::print("\n fpga%d start to light on \n", fpga + 1);
        }
        break;
    default:
        break;
    }
}

// Watches one FPGA's V-by-One link and retrains it, returning true while retraining runs; a call
// before the interval has passed only reports the current state.
bool fpga_manage::check_vbo_status(uint8_t fpga)
{
    fpga &= 1;
    FpgaState &f = fpga_[fpga];
    // The watch runs at most every 10 ticks; while idle it samples every
    // kVboWatchIdleTicks so that a healthy link costs the bus next to nothing.
    if (Utils::getTimeSpace(f.vboStamp) < (f.vboWatch ? 10u : kVboWatchIdleTicks))
        return f.vboWatch != 0;
    f.vboStamp = G_timeTicks.load();
    if (f.vboWatch == 0) {
        // A sample counts as bad when any of bits 0x1C in register 40 is clear; 4 or more bad out
        // of 8 start retraining with 0x00 written under mask 0xC0 to register 3.
        int bad = 0;
        for (int k = 0; k < 8; ++k) {
            bus_.read_from_register(40, fpga);
            if ((bus_.reg(fpga, 40) & 0x1C) != 0x1C)
                ++bad;
        }
        if (bad > 3) {
            bus_.write_to_register(3, 0xC0, 0x00, fpga);
            f.vboWatch = 1;
            f.vboStep = 0;
        }
    } else if (f.vboStep == 0) {
        // Retraining repeats bring-up steps 1 to 3 with polls 10 ticks apart; after 1000 polls,
        // about 10000 ticks, it finishes even with bit 0x08 still set.
        bus_.write_to_register(3, 0x40, 0x40, fpga);
        f.vboStep = 1;
        f.vboPolls = 0;
    } else {
        bus_.read_from_register(22, fpga);
        ++f.vboPolls;
        if ((bus_.reg(fpga, 22) & 0x08) == 0 || f.vboPolls >= 1000) {
            bus_.write_to_register(3, 0x80, 0x80, fpga);
            f.vboWatch = 0;
        }
    }
    return f.vboWatch != 0;
}

void fpga_manage::check_wlanonline_state()
{
    // Link changes are looked for every kLinkWatchTicks, not on every pass:
    // the change event comes within a quarter second and the bus stays quiet
    // in between.
    if (Utils::getTimeSpace(linkStamp_) < kLinkWatchTicks)
        return;
    linkStamp_ = G_timeTicks.load();
    uint16_t links[2] = {0, 0};
    for (uint8_t i = 0; i < 2; ++i) {
        if (!clocked(i) || bus_.reg(i, 80) != 3)
            continue;
        bus_.read_from_register(128, i);
        bus_.read_from_register(144, i);
        // Register 128 is the low byte and 144 the high one: 0x03 and 0x01 give 259; an FPGA that
        // is skipped counts as 0.
        links[i] = static_cast<uint16_t>(bus_.reg(i, 128) + 256 * bus_.reg(i, 144));
    }
    // Returning here leaves lastLinks unchanged, so the change is still seen on the next due pass.
    if (!bus_.get_fpga_status())
        return;
    if (links[0] != fpga_[0].lastLinks || links[1] != fpga_[1].lastLinks) {
        fpga_[0].lastLinks = links[0];
        fpga_[1].lastLinks = links[1];
        // A port that lost its link loses its card record at once.
        {
            std::lock_guard<std::recursive_mutex> lock(cards_->exchange().mutex());
            ports_->update_eth_state(0);
            ports_->update_eth_state(1);
        }
        engine_block::signal(11);
    }
}

// While a PC command is pending the periodic checks pause; once it is older than 80 ticks the flag
// and searched ports are cleared and the checks resume on the next call.
void fpga_manage::Check_search_card()
{
    if (pc_cmd_valid.load() == 0) {
        if (!bus_.get_fpga_status())
            return;
        check_vbo_status(0);
        check_vbo_status(1);
        cards_->search().Search_Card_Cmd();
        screen_->Extension_function();
        check_wlanonline_state();
    } else if (Utils::getTimeSpace(pc_cmd_time.load()) > 80) {
        pc_cmd_valid = 0;
        cards_->search().clear_searched_ports();
    }
}

bool fpga_manage::set_output_status()
{
    if (!bus_.get_fpga_status())
        return false;
    // A BLACKOUT value of 0 passes 1 to SCREEN_fpgactrl_status; any other value passes 0.
    screen_->SCREEN_fpgactrl_status(engine_block::u16(RamPara::BLACKOUT) == 0 ? 1 : 0);
    return true;
}

bool fpga_manage::set_fpga_bri_val()
{
    if (!bus_.get_fpga_status())
        return false;
    screen_->Brightness_hand_dealwith(0);
    return true;
}

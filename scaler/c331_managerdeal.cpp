// Change dispatcher: one pass of the scaler thread once the chip is set up.
// Under para_mutex it compares ram_para with ram_para_shadow group by group,
// applies each difference to the chip or hands it to the FPGA or source
// thread, reports the change with ZuvRamPara::test_signal and clears
// para_changed. It never writes the shadow: the refresh dispatcher does after
// saving the block. Then, without the lock, it takes in the input records.
#include "platform/line_log.h"
#include "scaler/c331_manage.h"

#include "core/bring_up.h"
#include "core/fpga_requests.h"
#include "core/global.h"
#include "core/para_handoff.h"
#include "core/source_requests.h"
#include "core/zuvrampara.h"
#include "scaler/c331_debug.h"

#include <atomic>
#include <chrono>

namespace {
uint16_t u16(const uint8_t *b, size_t off) { return RamPara::getU16(b, off); }
bool differs(const uint8_t *a, const uint8_t *b, size_t off) { return u16(a, off) != u16(b, off); }

void raiseAudioRequest()
{
    if (SourceRequests *requests = g_source_requests.load())
        requests->raise_audio();
}

uint64_t nowMs()
{
    using namespace std::chrono;
    return static_cast<uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}
} // namespace

void c331_manage::c331managerdeal(void *arg)
{
    (void)arg;
    ++pass_count;
    output_.holdOutput();
    ZuvRamPara *model = ZuvRamPara::p_zuvrampara_config;
    if (para_changed.load() != 0 && model) {
        ParaHandoff hand;
        const uint8_t change = para_changed.load();
        if (change != 0) {
            const uint8_t *cur = model->ram_para.bytes;
            const uint8_t *old = model->ram_para_shadow.bytes;
            // 1. Panel and LED size: may ask to come back later (LED hand-shake).
            if (panelGroup(cur, old)) {
                ++apply_count;
                pictureGroup(cur, old);
                priorityGroup(cur, old);
                windowGroup(cur, old);
                fadeGroup(cur, old);
                if (cur[RamPara::TEST_PATTERN] != old[RamPara::TEST_PATTERN])
                    picture_.c331_SetPattern(cur[RamPara::TEST_PATTERN]);
                edidGroup(cur, old);
                outputGroup(cur, old);
                model->test_signal(change);
                para_changed = 0;
                // A reload asked for while the caption was on is dropped when
                // the host switched it off before this pass: the menu file's
                // own status would switch it on again.
                if (g_osd_update == 1) {
                    g_osd_update = 0;
                    if (u16(cur, RamPara::OSD_ENABLE) != 0)
                        loadCaptions(cur);
                }
                debugRequests();
            }
        }
    }
    // A change that is not a re-layout is applied now, before the intake
    // looks at the inputs again.
    if (output_.outputWanted() && !plan_.overlay_pending) {
        output_.releaseOutput();
        output_.holdOutput();
    }
    // Second half: input intake, paced to the source thread's own period.
    // After a re-layout it runs at once: the re-layout takes every input up
    // again, and that joins the same output apply.
    const uint64_t now = nowMs();
    if (records_changed_.exchange(false) || output_.outputWanted() || osd_.requestPending() ||
        now - last_intake_ms_ >= static_cast<uint64_t>(kIntakePeriodMs)) {
        last_intake_ms_ = now;
        intakePass();
    }
    // Every window change of the pass reaches the chip by one set_output
    // (the flags of the changes add up until it runs).
    output_.releaseOutput();
}

// Returns false when the pass must wait for the LED hand-shake: the block is
// left as it is, para_changed stays raised and a later pass tries again.
bool c331_manage::panelGroup(const uint8_t *cur, const uint8_t *old)
{
    static const size_t offs[5] = {RamPara::SPLICE_MODE, RamPara::LED_WIDTH, RamPara::LED_HEIGHT, RamPara::OUT1_W,
                                   RamPara::OUT1_H};
    bool changed = false;
    for (size_t off : offs)
        changed = changed || differs(cur, old, off);
    if (!changed) {
        led_waiting_ = false;
        return true;
    }
    if (FpgaRequests::led_pending()) {
        const uint64_t now = nowMs();
        if (!led_waiting_) {
            led_waiting_ = true;
            led_wait_start_ = static_cast<uint32_t>(now);
        }
        if (static_cast<uint32_t>(now) - led_wait_start_ < static_cast<uint32_t>(kLedWaitLimitMs))
            return false;
        platform::LineLog::print("[c331managerdeal] LED hand-shake still pending after %d ms, panel applied anyway\n",
                                 kLedWaitLimitMs);
    }
    led_waiting_ = false;
    zuvApi_PnlInit2(u16(cur, RamPara::LED_WIDTH), u16(cur, RamPara::LED_HEIGHT), u16(cur, RamPara::OUT1_W),
                    u16(cur, RamPara::OUT1_H), u16(cur, RamPara::SPLICE_MODE));
    // The new layout reaches the chip also when no input reports a change.
    output_.set_output(regs_.fd());
    FpgaRequests::led_panel_ready();
    if (u16(cur, RamPara::OSD_ENABLE) != 0)
        g_osd_update = 1;
    return true;
}

void c331_manage::pictureGroup(const uint8_t *cur, const uint8_t *old)
{
    if (differs(cur, old, RamPara::BRIGHTNESS)) {
        // The scaler stays at the neutral 50; the FPGAs dim the wall.
        picture_.c331_SetBrightness(50);
        FpgaRequests::brightness();
    }
    if (differs(cur, old, RamPara::CONTRAST))
        picture_.c331_SetContrast(u16(cur, RamPara::CONTRAST));
    if (differs(cur, old, RamPara::SHARPNESS))
        picture_.c331_SetSharpness(u16(cur, RamPara::SHARPNESS));
    if (differs(cur, old, RamPara::SATURATION))
        picture_.c331_SetSaturation(u16(cur, RamPara::SATURATION));
    if (differs(cur, old, RamPara::COLOR_TEMP) || differs(cur, old, RamPara::GAIN_R) ||
        differs(cur, old, RamPara::GAIN_G) || differs(cur, old, RamPara::GAIN_B)) {
        const uint32_t packed = (u16(cur, RamPara::COLOR_TEMP) & 0xFFu) | (u16(cur, RamPara::GAIN_B) & 0xFFu) << 8 |
                                (u16(cur, RamPara::GAIN_G) & 0xFFu) << 16 | (u16(cur, RamPara::GAIN_R) & 0xFFu) << 24;
        picture_.c331_SetColorTemp(static_cast<int>(packed));
    }
}

void c331_manage::priorityGroup(const uint8_t *cur, const uint8_t *old)
{
    for (int w = 0; w < 6; ++w) {
        const size_t off = RamPara::priority(w);
        if (!differs(cur, old, off))
            continue;
        C331_DBG("DIFF REG CUSTOM_INFO_IMAGE%d_PRIORITY %04x==>%04x\r\n", w + 1, u16(old, off), u16(cur, off));
        windows_.c331_SetWinPriority(w, u16(cur, off));
        output_.c331_SetWinPriority1(regs_.fd());
    }
}

void c331_manage::windowGroup(const uint8_t *cur, const uint8_t *old)
{
    for (size_t off = RamPara::WINDOW; off < RamPara::window(6); off += 2) {
        if (!differs(cur, old, off))
            continue;
        const int w = static_cast<int>((off - RamPara::WINDOW) / RamPara::WINDOW_SIZE);
        const size_t f = off - RamPara::window(w);
        const uint16_t value = u16(cur, off);
        C331_DBG("DIFF REG win[%#x] reg:%x %04x==>%04x\r\n", w, static_cast<unsigned>(off), u16(old, off), value);
        switch (f) {
        case RamPara::WIN_ON:
        case RamPara::WIN_X:
        case RamPara::WIN_Y:
        case RamPara::WIN_W:
        case RamPara::WIN_H:
            // Full re-layout; it takes in every window's record.
            ++relayout_count;
            plan_.zuvApi_initEnvC331();
            plan_.zuvApi_MultiWinChAlloc(1);
            windows_.zuvApi_MultiWinChInit();
            output_.set_output(regs_.fd());
            return;
        case RamPara::WIN_MIRROR:
            windows_.c331_SetWinAttr(w, value);
            break;
        case RamPara::WIN_SOURCE:
            sourceChange(w, cur, old);
            break;
        case RamPara::WIN_FLAGS:
            windows_.c331_SetWinOutput(regs_.fd(), w, value);
            break;
        case RamPara::WIN_DBD_MODE:
            windows_.c331_SetWinDbdMode(regs_.fd(), w, value);
            break;
        default:
            break;
        }
    }
}

void c331_manage::sourceChange(int w, const uint8_t *cur, const uint8_t *old)
{
    const size_t off = RamPara::window(w) + RamPara::WIN_SOURCE;
    const uint16_t value = u16(cur, off);
    int input;
    if (value & RamPara::SOURCE_CROP_BIT) {
        const int k = value & 0xFF;
        if (k >= RamPara::CROP_COUNT) {
            // No such crop record: the window keeps what it shows.
            platform::LineLog::print("[c331managerdeal] win %d: crop index %d past the table, ignored\n", w, k);
            return;
        }
        const size_t rec = RamPara::cropRecord(k);
        input = u16(cur, rec + RamPara::CROP_ID) & RamPara::CROP_INPUT_MASK;
        if (input > 5) {
            platform::LineLog::print("[c331managerdeal] win %d: crop %d names input %d, ignored\n", w, k, input);
            return;
        }
        windows_.c331_SetInputsourceCrop(w, value);
        const uint16_t rect[4] = {u16(cur, rec + RamPara::CROP_X), u16(cur, rec + RamPara::CROP_Y),
                                  u16(cur, rec + RamPara::CROP_W), u16(cur, rec + RamPara::CROP_H)};
        windows_.c331_SetCrop(w, 1, rect);
    } else {
        if (u16(old, off) & RamPara::SOURCE_CROP_BIT) {
            const uint16_t none[4] = {0, 0, 0, 0};
            windows_.c331_SetCrop(w, 0, none);
        }
        input = value & 0xFF;
    }
    windows_.c331_SetInputsource(w, input);
    if (u16(cur, RamPara::AUDIO_WINDOW) == w)
        raiseAudioRequest();
}

void c331_manage::fadeGroup(const uint8_t *cur, const uint8_t *old)
{
    for (int w = 0; w < 6; ++w) {
        const int k = plan_.winPlace(w);
        const size_t in = RamPara::fade(w), out = in + 2;
        if (differs(cur, old, in)) {
            C331_DBG("DIFF REG win[%#x] reg:%x(%04x) %04x==>%04x\r\n", w, static_cast<unsigned>(in),
                     static_cast<unsigned>(in), u16(old, in), u16(cur, in));
            if (k >= 0)
                plan_.PM_WIN_FADE_IN[k] = u16(cur, in);
        }
        if (differs(cur, old, out)) {
            C331_DBG("DIFF REG win[%#x] reg:%x(%04x) %04x==>%04x\r\n", w, static_cast<unsigned>(out),
                     static_cast<unsigned>(out), u16(old, out), u16(cur, out));
            if (k >= 0)
                plan_.PM_WIN_FADE_OUT[k] = u16(cur, out);
        }
    }
}

void c331_manage::edidGroup(const uint8_t *cur, const uint8_t *old)
{
    // Every input whose EDID setting changed is requested in this pass.
    for (int i = 0; i < 6; ++i) {
        const size_t base = RamPara::edidRequest(i);
        if (differs(cur, old, base) || differs(cur, old, base + 2) || differs(cur, old, base + 4)) {
            if (SourceRequests *requests = g_source_requests.load())
                requests->raise_edid(i);
        }
    }
}

void c331_manage::outputGroup(const uint8_t *cur, const uint8_t *old)
{
    for (int w = 0; w < 6; ++w) {
        if (differs(cur, old, RamPara::window(w) + RamPara::WIN_VOLUME)) {
            raiseAudioRequest();
            break;
        }
    }
    if (differs(cur, old, RamPara::BLACKOUT)) {
        FpgaRequests::output();
    }
    if (differs(cur, old, RamPara::OSD_ENABLE)) {
        const uint16_t v = u16(cur, RamPara::OSD_ENABLE);
        osd_.zuvApi_OsdSet(0, v);
        if (v != 0)
            g_osd_update = 1;
    }
}

void c331_manage::debugRequests()
{
    ZuvRamPara *model = ZuvRamPara::p_zuvrampara_config;
    if (!model)
        return;
    // The link threads write these bytes without a lock: each is taken (read
    // and cleared in one step) before it is acted on, so a request written
    // meanwhile waits for the next pass.
    std::atomic<uint8_t> *reg = model->ram_reg;
    if (const uint8_t v = reg[34].exchange(0)) {
        for (int bit = 0; bit < 8; ++bit) {
            if (!(v & (1u << bit)))
                continue;
            if (bit == 6)
                setup_state = 0; // repeat the bring-up from the chip-id reads
            else
                dump_.runDebugSequence(bit);
            break;
        }
    }
    if (const uint8_t v = reg[35].exchange(0))
        dump_.zuvDbg_c331_param(v - 1);
    if (const uint8_t v = reg[36].exchange(0)) {
        if (v & 1)
            dump_.zuvDbg_c331_print_regGrp(0);
    }
    // Byte 33 is taken only when it holds one of the test bits 0-3.
    uint8_t v = reg[33].load();
    while ((v & 0x0F) && !reg[33].compare_exchange_weak(v, 0)) {
    }
    for (int bit = 0; bit < 4; ++bit) {
        if (v & (1u << bit)) {
            dump_.runSyncTest(bit);
            break;
        }
    }
}

void c331_manage::loadCaptions(const uint8_t *block)
{
    osd_menu_.loadCaptions(osd_, u16(block, RamPara::LED_WIDTH), u16(block, RamPara::LED_HEIGHT));
}

void c331_manage::serveOsdRequests()
{
    if (osd_.takeRedraw()) {
        update_osd(regs_.fd());
        osd_.takeWindow(); // the redraw programmed the windows as well
    } else if (osd_.takeWindow()) {
        osd_.set_osd(regs_.fd(), 1);
        osd_.set_scroll(regs_.fd());
    }
}

void c331_manage::intakePass()
{
    if (output_.zuvApi_IsPatternGen())
        return; // inputs are not tracked while a pattern is shown
    // The records are taken in every pass; the chip's counters are read when
    // a record changed, a window change waits, or the measurement is due.
    const bool recordChanged = intake_.load_hdmi();
    const uint64_t now = nowMs();
    const bool due = now - last_measure_ms_ >= static_cast<uint64_t>(kMeasurePeriodMs);
    if (!recordChanged && !output_.outputWanted() && !due && !osd_.requestPending())
        return;
    last_measure_ms_ = now;
    intake_.check_port_valid(regs_.fd());
    serveOsdRequests();
    intake_.check_input_port(regs_.fd());
    // Every window of every updated port is marked, then applied by one
    // set_output.
    output_.holdOutput();
    for (int p = 0; p < 6; ++p) {
        for (int w = 0; w < 6; ++w) {
            if (plan_.PM_INPUT[w] != p || (!intake_.PI_UPDATE[p] && !intake_.g_chg_hdmi[p]))
                continue;
            C331_DBG("\n [c331_main]PI_UPDATE[%d]=%d   g_chg_hdmi[%d]=%d   PI_ACT  HST=%4d  HW=%4d  VST=%4d  VW=%4d\n",
                     p, intake_.PI_UPDATE[p], p, intake_.g_chg_hdmi[p], intake_.PI_ACT[p].HST, intake_.PI_ACT[p].HW,
                     intake_.PI_ACT[p].VST, intake_.PI_ACT[p].VW);
            plan_.g_chg_input[w] = 3;
            output_.set_output(regs_.fd());
            BringUp::g_c331_source_online = 1;
        }
        intake_.PI_UPDATE[p] = 0;
        intake_.g_chg_hdmi[p] = 0;
    }
    output_.releaseOutput();
}

/*
 * Runs the input board's source manager. pInstance builds one object, and its constructor
 * publishes six no-signal records and registers the object as the request target. initialize opens
 * the shared I2C bus and starts one thread that calls checksourcePass forever. Each pass walks the
 * reset and EEPROM-check start-up one step at a time; from init_state 5 on, it serves the request
 * bytes other threads raise and polls the inputs through the multiplexers. A finished EDID write
 * is handed from edidWriteStep to the poll through the pair edid_req/edid_done, and the poll then
 * cycles that input's hot-plug.
 */
#include "input/vardosource.h"

#include "core/bring_up.h"
#include "core/debug_switch.h"
#include "core/global.h"
#include "core/hdminfo.h"
#include "core/para_handoff.h"
#include "core/ram_para_block.h"
#include "core/utils.h"
#include "core/zuvrampara.h"
#include "drivers/fpga_pad_lines.h"
#include "platform/line_log.h"
#include "platform/paths.h"

#include <QDir>
#include <QMutexLocker>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <pthread.h>

vardosource *vardosource::p_vardo_source = nullptr;
// Out-of-class definition of the in-class constexpr array; indexing it with a run-time value
// odr-uses it, which needs this definition before C++17.
constexpr uint8_t vardosource::kInputCodes[6];

namespace {

// Sets or clears mask in status byte `byte`; while the parameter object does not exist the call is
// dropped.
void regBits(size_t byte, uint8_t mask, bool on)
{
    if (ZuvRamPara *m = ZuvRamPara::p_zuvrampara_config)
        m->ram_reg_bits(byte, mask, on);
}

FpgaPadLines *lines() { return FpgaPadLines::instance(); }

// The six-byte summary of a record: width, height (16-bit LE), refresh (55
// or more stored as 60) and 0. The refresh comes from the integer pixel
// clock in MHz over the totals; a zero total gives 0.
void summaryOf(const HDMI_INFO &r, uint8_t out[6])
{
    std::memset(out, 0, 6);
    if (r.nosignal)
        return;
    const uint64_t totals = uint64_t(r.Htotal) * r.Vtotal;
    // Only a pixel clock above 0 and below 100000 is used, and its fraction is dropped (148.5
    // becomes 148); anything else, NaN included, counts as 0.
    const uint64_t mhz = r.pfreq > 0 && r.pfreq < 100000.0f ? uint64_t(r.pfreq) : 0;
    // Example: Htotal 2200, Vtotal 1125 and pfreq 148 give 148000000 / 2475000 = 59, stored as 60;
    // pfreq 74 gives 29, kept as 29.
    uint64_t refresh = totals ? mhz * 1000000u / totals : 0;
    if (refresh >= 55)
        refresh = 60;
    // Little-endian: an Hact of 1920 (0x0780) is stored as 0x80 then 0x07; bits above 16 are lost.
    out[0] = uint8_t(r.Hact);
    out[1] = uint8_t(r.Hact >> 8);
    out[2] = uint8_t(r.Vact);
    out[3] = uint8_t(r.Vact >> 8);
    out[4] = uint8_t(refresh > 255 ? 255 : refresh);
}

void writeSummary(int input, const HDMI_INFO &r)
{
    uint8_t s[6];
    summaryOf(r, s);
    if (ZuvRamPara *m = ZuvRamPara::p_zuvrampara_config)
        m->set_input_summary(input, s);
}

} // namespace

// Builds the object on the first call only, under std::call_once, so concurrent callers get the
// same pointer; the constructor is private, so objects come only from here or createForTest.
vardosource *vardosource::pInstance()
{
    static std::once_flag once;
    std::call_once(once, [] {
        p_vardo_source = new vardosource;
        platform::LineLog::print("====vardosource::vardosource()=====\n");
    });
    return p_vardo_source;
}

vardosource::vardosource()
{
    for (auto &f : edid_ram_table_from)
        f = 0;
    for (HDMI_INFO &r : hdminfo) {
        r = HDMI_INFO{};
        r.nosignal = 1;
        r.stable = 0;
    }
    SourceHdminfo::publish(hdminfo);
    // Makes this object the target of requests other threads raise; each construction, a test
    // object included, replaces the previous target.
    g_source_requests = this;
}

void vardosource::openBus()
{
    // Opens the bus only while no descriptor is held, so initialize after a test openBus reuses
    // it; a still-negative descriptor makes checksourceThread end at once.
    if (i2c_fd < 0)
        i2c_fd = i2c.initialize();
    it66121.attach(&i2c, i2c_fd, &delay);
    ite6805.attach(&i2c, i2c_fd, &delay);
    it6602.i2c = &i2c;
    it6602.i2c_fd = i2c_fd;
    it6602.delay = &delay;
    // Only the low 8 bits are kept; bit kInputCodes[i] enables input i, so input 4 is bit 0x20 and
    // input 5 is bit 0x10.
    poll_mask = uint8_t(g_check_source.load());
}

int vardosource::initialize()
{
    if (thread_.joinable())
        return 0;
    openBus();
    const QString dir = platform::Paths::map(QStringLiteral("/data/edidramtable"));
    if (QDir(dir).exists()) {
        if (debugOn())
            platform::LineLog::print("\n dir_edid_ram_table exists !/n");
    } else if (QDir().mkpath(dir)) {
        if (debugOn())
            platform::LineLog::print("\n dir_edid_ram_table created sucess!/n");
    } else if (debugOn()) {
        platform::LineLog::print("\n dir_edid_ram_table created error!/n");
    }
    try {
        // std::thread reports a failed start by throwing std::system_error, turned here into
        // return code 255.
        thread_ = std::thread([this] { checksourceThread(); });
    } catch (const std::system_error &) {
        platform::LineLog::print("create manage thread failed\n");
        return 255;
    }
    return 0;
}

void vardosource::checksourceThread()
{
    pthread_setname_np(pthread_self(), "checksource");
    // Without an open bus the thread ends, but thread_ stays joinable, so a later initialize does
    // not start another one.
    if (i2c_fd < 0)
        return;
    for (;;)
        checksourcePass();
}

void vardosource::checksourcePass()
{
    if (init_state < 5) {
        startupStep();
        return;
    }
    const uint64_t start = delay.nowUs();
    clocks.clock_step(i2c, i2c_fd);
    edidWriteStep();
    requestStep();
    audioStep();
    sdiRestartStep();
    sourcecheck();
    // The pass lasts at least its due time, whatever was polled.
    const uint64_t spent = delay.nowUs() - start;
    // Example: steps taking 25000 us are followed by a 35000 us sleep; a pass longer than 60000 us
    // does not sleep.
    if (spent < kPassUs)
        delay.us(uint32_t(kPassUs - spent));
}

// --- start-up -----------------------------------------------------------------

void vardosource::setState(uint8_t state)
{
    QMutexLocker lock(&init_mutex);
    init_state = state;
    init_tick = G_timeTicks.load();
}

// Start-up advances one state per pass: 0 holds the requested receivers in reset, 1 waits, 2
// releases them and clears the requests, 3 waits, and 4 runs the EEPROM check, which moves to 5 or
// back to 0.
void vardosource::startupStep()
{
    // Inputs 0-3 share one reset line and 4-5 another, so one request in a group resets the whole
    // group.
    const bool rx6602 = reset_req[0] || reset_req[1] || reset_req[2] || reset_req[3];
    const bool rx6805 = reset_req[4] || reset_req[5];
    switch (init_state) {
    case 0:
        if (rx6602)
            lines()->drive(FpgaPadLines::RX_6602_RST, false);
        if (rx6805) {
            lines()->drive(FpgaPadLines::RX_6805_RST, false);
            ite6805.ite6805_sys_reset_init();
        }
        setState(1);
        delay.ms(1);
        break;
    case 1:
    case 3:
        // Moves on once Utils::getTimeSpace reports more than 10 since init_tick; each waiting
        // pass sleeps 1 ms.
        if (Utils::getTimeSpace(init_tick) > 10)
            setState(uint8_t(init_state + 1));
        delay.ms(1);
        break;
    case 2: {
        if (rx6602)
            lines()->drive(FpgaPadLines::RX_6602_RST, true);
        if (rx6805)
            lines()->drive(FpgaPadLines::RX_6805_RST, true);
        // The state is set directly rather than through setState, so the state change and the
        // cleared requests happen under one lock.
        QMutexLocker lock(&init_mutex);
        init_state = 3;
        init_tick = G_timeTicks.load();
        for (uint8_t &r : reset_req)
            r = 0;
        break;
    }
    case 4:
        about_source_init_deault_edid();
        break;
    default:
        break;
    }
}

// --- bus helpers --------------------------------------------------------------

bool vardosource::select(uint8_t mux, uint8_t code)
{
    // The multiplexer takes its control byte in the register position.
    return i2c.i2c_write(i2c_fd, mux, code, nullptr, 0) == 1;
}

// Bit 0 of the expander byte carries the EDID write-protect level (wp_bit) and the upper bits
// carry audio_code, so every write combines the two.
bool vardosource::writeExpander(uint8_t value) { return i2c.i2c_write(i2c_fd, kExpander, 0, &value, 1) == 1; }

// --- steps --------------------------------------------------------------------

void vardosource::edidWriteStep()
{
    // Each request is first checked without a lock, then checked again and claimed under the
    // system mutex.
    for (int i = 0; i < 6; ++i) {
        if (edid_req[i].load() != 1 || edid_done[i].load() == 1)
            continue;
        // The setting is read before the system mutex is taken: other
        // threads hold the parameter mutex while they run commands.
        uint16_t setting[3] = {0, 0, 0};
        {
            ParaHandoff hand;
            const RAM_PARA_BLOCK &b = hand.block();
            for (int k = 0; k < 3; ++k)
                setting[k] = b.u16(RamPara::edidRequest(i) + 2 * size_t(k));
        }
        QMutexLocker sys(&Utils::_system_mutex);
        if (edid_done[i].load() == 1 || edid_req[i].exchange(0) != 1)
            continue;
        if (!Set_Custom_HDMI_EDID(setting[0], setting[1], setting[2], i))
            continue;  // nothing that could be written: the request is dropped
        // Write protect goes low on the pad line and in expander bit 0; the audio bits are kept.
        lines()->drive(FpgaPadLines::EDID_WP, false);
        wp_bit = 0;
        bool ok = writeExpander(audio_code & ~1u);
        // select runs even after a failed expander write; the EEPROM write is skipped once any
        // step has failed.
        ok = select(kEepromMux, kInputCodes[i]) && ok;
        ok = ok && writeEepromImage(edidTable);
        if (ok) {
            uint8_t back[256];
            ok = readEepromImage(back) && std::memcmp(back, edidTable, 256) == 0;
        }
        setEdidGood(i, ok);
        lines()->drive(FpgaPadLines::EDID_WP, true);
        wp_bit = 1;
        writeExpander(uint8_t(audio_code | 1));
        // The exchange(1) below always leaves edid_req at 1; done 1 with req 1 is the hand-over
        // that takeEdidRewrite waits for before it cycles hot-plug.
        edid_done[i] = 1;
        // A request raised while this one was written asks for another write.
        if (edid_req[i].exchange(1) == 1)
            edid_done[i] = 0;
    }
}

void vardosource::requestStep()
{
    ZuvRamPara *m = ZuvRamPara::p_zuvrampara_config;
    if (!m)
        return;
    // All request bits are taken in one exchange; bits raised during this step wait for the next
    // pass.
    const uint8_t r = m->ram_reg[32].exchange(0);
    if (!r)
        return;
    // Bits 4-7: hot-plug of the V-by-One receivers (4 receiver 1 low, 5
    // high, 6 receiver 0 low, 7 high). The receiver is selected first, so
    // the level reaches the chip it is meant for.
    for (int bit = 4; bit < 8; ++bit) {
        if (!(r & (1u << bit)))
            continue;
        const int rx = bit >= 6 ? 0 : 1;
        // Byte 38 bit 0x20 records whether the multiplexer acknowledged; the hot-plug call is made
        // either way. Example: r = 0x90 lowers receiver 1, then raises receiver 0.
        regBits(38, 0x20, select(kReceiverMux, kInputCodes[4 + rx]));
        ite6805.drv.iTE6805_Set_HPD_Ctrl(0, bit & 1, rx);
    }
    // Bits 0-3 drive their reset line (0/2 low, 1/3 high); a pulse loses the
    // chips' set-up, so both are identified and initialised again.
    bool pulsed = false;
    for (int bit = 0; bit < 4; ++bit) {
        if (!(r & (1u << bit)))
            continue;
        // Bits are applied in order, so r = 0x03 drives the line low and then high; any low bit
        // sets pulsed, even when no high bit follows.
        lines()->drive(FpgaPadLines::RX_6805_RST, (bit & 1) != 0);
        pulsed = pulsed || (bit & 1) == 0;
    }
    if (pulsed)
        ite6805.ite6805_sys_reset_init();
}

void vardosource::audioStep()
{
    if (audio_req.exchange(0) != 1)
        return;
    uint8_t code = 0;
    {
        ParaHandoff hand;
        const RAM_PARA_BLOCK &b = hand.block();
        const int w = b.u16(RamPara::AUDIO_WINDOW) & 0xFF;
        if (w < RamPara::WINDOW_COUNT && (b.bytes[RamPara::window(w) + RamPara::WIN_AUDIO] & 0x80)) {
            const uint16_t source = b.u16(RamPara::window(w) + RamPara::WIN_SOURCE);
            int input = source;
            // A cropped source points at a crop record; its id yields an input only when bit 15 is
            // set, otherwise input is -1 and code 0.
            if (source & RamPara::SOURCE_CROP_BIT) {
                const int k = source & 0xFF;
                const uint16_t id = k < RamPara::CROP_COUNT ? b.u16(RamPara::cropRecord(k) + RamPara::CROP_ID) : 0;
                input = (id & 0x8000) ? (id & RamPara::CROP_INPUT_MASK) : -1;
            }
            // One expander bit per input, bit 0 always clear for the write-protect level; example:
            // input 2 with wp_bit 1 writes 0x21.
            static const uint8_t kCodes[6] = {0x80, 0x40, 0x20, 0x10, 0x04, 0x08};
            code = (input >= 0 && input < 6) ? kCodes[input] : 0;
        }
    }
    audio_code = code;
    if (!writeExpander(uint8_t(code | wp_bit)))
        audio_req = 1;  // tried again on the next pass
}

void vardosource::sdiRestartStep()
{
    if (sdi_restart_req.load() != 1)
        return;
    // The restart spans passes: the first holds SDI_RX_RST at 0, and later ones release it and
    // clear the request once more than 15 has passed since sdi_restart_tick.
    if (sdi_restart_step == 0) {
        lines()->write(FpgaPadLines::SDI_RX_RST, 0);
        sdi_restart_step = 1;
        sdi_restart_tick = G_timeTicks.load();
    } else if (Utils::getTimeSpace(sdi_restart_tick) > 15) {
        lines()->write(FpgaPadLines::SDI_RX_RST, 1);
        sdi_restart_step = 0;
        sdi_restart_req = 0;
    }
}

void vardosource::sourcecheck()
{
    for (int i = 0; i < 6; ++i) {
        if (!(poll_mask & kInputCodes[i]))
            continue;
        // Routes the bus to input i before any receiver access; byte 38 bit 0x20 records the
        // acknowledgement.
        regBits(38, 0x20, select(kReceiverMux, kInputCodes[i]));
        delay.us(1);
        // Checked on every visit, so a finished EDID write is acted on at that input's next poll.
        const bool rewritten = takeEdidRewrite(i);
        if (i < 4) {
            if (rewritten) {
                // A new EDID in the EEPROM: hot-plug low, and the chip is
                // brought up again, which raises hot-plug once the source's
                // 5 V is seen.
                it6602.useChip(i);
                it6602.IT6602HPDCtrl(0, 0);
                it6602_state[i] = 0;
            }
            pollReceiver(i);
        } else {
            // A new EDID in the EEPROM: hot-plug low and a fresh bring-up.
            if (rewritten) {
                ite6805.drv.iTE6805_Set_HPD_Ctrl(0, 0, i - 4);
                ite6805.initState[i - 4] = 0;
            }
            ite6805.iTE6805_FSM(i - 4);
        }
        delay.ms(10);
    }
    // Once ident_fail reaches kMaxFailures, the SDI transmitter is no longer visited.
    if (it66121.ident_fail < it66121_sys::kMaxFailures)
        it66121_sdi_enable();
    update_vid_info_delay();
}

// True once when a new EDID is in input i's EEPROM and its hot-plug cycle is due.
bool vardosource::takeEdidRewrite(int i)
{
    if (edid_done[i].load() != 1 || edid_req[i].load() != 1)
        return false;
    QMutexLocker sys(&Utils::_system_mutex);
    // Claimed under the same system mutex that edidWriteStep uses, so the two never act on the
    // flag at once.
    if (edid_req[i].exchange(0) != 1)
        return false;
    if (edid_done[i].load() == 0) {
        edid_req[i] = 1;  // raised again meanwhile: written first
        return false;
    }
    return true;
}

void vardosource::pollReceiver(int i)
{
    // State 0 retries IT6602_fsm_init on each visit until it succeeds, state 1 runs
    // IT6602_fsm_init_1 once, and later visits run IT6602_fsm.
    switch (it6602_state[i]) {
    case 0:
        if (it6602.IT6602_fsm_init(i))
            it6602_state[i] = 1;
        break;
    case 1:
        it6602.IT6602_fsm_init_1(i);
        it6602_state[i] = 2;
        break;
    default:
        it6602.IT6602_fsm(i);
        break;
    }
}

void vardosource::it66121_sdi_enable()
{
    // One step per pass: 0 enables SDI and releases its receiver reset, 1 identifies the
    // transmitter, 2 initialises it, and later passes run its device loop.
    switch (sdi_state) {
    case 0:
        lines()->drive(FpgaPadLines::SDI_ENABLE, true);
        lines()->write(FpgaPadLines::SDI_RX_RST, 1);
        sdi_state = 1;
        break;
    case 1:
        if (it66121.IT66121_Test()) {
            it66121.ident = 1;
            regBits(37, 0x02, true);
            sdi_state = 2;
        } else {
            // Stays in state 1, so every pass retries and counts until kMaxFailures.
            ++it66121.ident_fail;
            regBits(37, 0x02, false);
        }
        break;
    case 2:
        it66121.IT66121_init();
        sdi_state = 3;
        break;
    default:
        it66121.hdmitx_sys.HDMITX_DevLoopProc();
        break;
    }
}

// The first publication waits for the wall and the scaler; afterwards every
// change is published as it comes.
void vardosource::update_vid_info_delay()
{
    // Proceeds only while g_source_online is exactly 1 and sets it to 2 below, so this publication
    // runs once each time the flag is set to 1.
    if (BringUp::g_source_online.load() != 1 || !BringUp::g_fpga_lcd_on.load() || !BringUp::g_c331_source_online.load())
        return;
    HDMI_INFO records[SourceHdminfo::kRecords];
    // Unreadable records leave the flag at 1 for the next pass to try again.
    if (!SourceHdminfo::readAll(records))
        return;
    BringUp::g_source_online = 2;
    for (int i = 0; i < 6; ++i) {
        if (records[i].nosignal)
            continue;
        // Inputs 0-3 take their summary from the receiver, and 4-5 from the chip once its bring-up
        // state is 1, otherwise from the record.
        if (i < 4) {
            it6602.it6602_update_vid_info(i);  // from the receiver's own timing
        } else if (ite6805.initState[i - 4] == 1) {
            uint8_t s[6];
            ite6805.summaryOf(i - 4, s);
            if (ZuvRamPara *m = ZuvRamPara::p_zuvrampara_config)
                m->set_input_summary(i, s);
        } else {
            writeSummary(i, records[i]);
        }
    }
    if (ZuvRamPara *m = ZuvRamPara::p_zuvrampara_config)
        m->test_signal(12);
}

// --- uploaded images ----------------------------------------------------------

void vardosource::set_edid_ram_table(int input, const uint8_t *edid)
{
    if (input < 0 || input >= 6 || !edid)
        return;
    std::lock_guard<std::mutex> lock(edidTableMutex_);
    std::memcpy(edid_ram_table + 256 * input, edid, 256);
    edid_ram_table_from[input] = 1;
}

bool vardosource::take_edid_ram_table(int input, uint8_t *edid)
{
    if (input < 0 || input >= 6)
        return false;
    std::lock_guard<std::mutex> lock(edidTableMutex_);
    // The flag is cleared on hand-out, so each upload serves exactly one write.
    if (edid_ram_table_from[input].load() != 1)
        return false;
    std::memcpy(edid, edid_ram_table + 256 * input, 256);
    edid_ram_table_from[input] = 0;
    return true;
}

void vardosource::copy_edid_ram_table(int input, uint8_t *edid) const
{
    // The flag is left alone, so a pending image stays pending.
    if (input < 0 || input >= 6)
        return;
    std::lock_guard<std::mutex> lock(edidTableMutex_);
    std::memcpy(edid, edid_ram_table + 256 * input, 256);
}

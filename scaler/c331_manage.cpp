// Scaler manager object, its thread, the chip set-up states, the wiring of
// the stages, the splice entry and the caption redraw.
#include "scaler/c331_manage.h"

#include "core/debug_switch.h"
#include "core/para_handoff.h"
#include "core/zuvrampara.h"
#include "drivers/c331_drv.h"
#include "platform/line_log.h"
#include "scaler/c331_debug.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>

// Runs the scaler manager: one process-wide instance made under a mutex, and a worker thread that
// first walks the set-up states and then runs the change dispatcher. setup_state moves forward
// only when a state succeeds, so a state that cannot finish runs again after a 10 ms pause. From
// state 8 each pass calls c331managerdeal and then waits on wake_cv_ for up to kIdlePollMs, unless
// wake() or stop() ends the wait sooner. Parameter-block values are read under a ParaHandoff and
// applied to the stages after that, or while it is still held for the panel.
c331_manage *c331_manage::p_c331_manage = nullptr;

namespace {
constexpr uint32_t kChipIdReg = 0xB20801;
constexpr int kIdRetryMs = 10;
constexpr uint32_t kIdLogEvery = 100; // one line a second while the chip stays silent
std::mutex g_instanceMutex;
} // namespace

c331_manage *c331_manage::instance()
{
    // The whole check-and-create runs under g_instanceMutex, so concurrent first calls make
    // exactly one object; singleton_ marks it apart from managers that tests build.
    std::lock_guard<std::mutex> lock(g_instanceMutex);
    if (!p_c331_manage) {
        p_c331_manage = new c331_manage();
        p_c331_manage->singleton_ = true;
    }
    return p_c331_manage;
}

c331_manage *c331_manage::pInstance()
{
    c331_manage *m = instance();
    // instance() has already released the mutex, so it is taken again here; thread_started_ keeps
    // the preset fill and start from running twice.
    std::lock_guard<std::mutex> lock(g_instanceMutex);
    // A manager a test put in place runs only when the test starts it.
    if (m->singleton_ && !m->thread_started_) {
        m->plan_.fillPresetTable();
        m->output_.pattern_num = 0;
        m->initialize();
    }
    return m;
}

// para_changed is bound to core's change byte for the object's lifetime; the window tables start
// empty before any stage runs.
c331_manage::c331_manage() : para_changed(ParaHandoff::changed())
{
    setup_state = 0;
    platform::LineLog::print("====c331_manage::c331_manage()=====\n");
    initWindowTables();
}

c331_manage::~c331_manage()
{
    // Joins the thread before members are destroyed, so no pass can touch a stage being torn down.
    stop();
}

c331_manage::Counters c331_manage::counters() const
{
    return Counters{pass_count, apply_count, output_.outputCount(), panel_init_count, relayout_count, id_fail_count};
}

void c331_manage::recordsChanged()
{
    // The flag is set before the wake, so the pass that wakes already sees it.
    records_changed_ = true;
    wake();
}

void c331_manage::wake()
{
    {
        std::lock_guard<std::mutex> lock(wake_mutex_);
        // Setting the flag under wake_mutex_ means the thread's wait predicate cannot miss a
        // notify sent between its check and its sleep.
        wake_flag_ = true;
    }
    wake_cv_.notify_one();
}

int c331_manage::initialize()
{
    platform::LineLog::print("\n======c331_manage::initialize()===== ");
    const int fd = regs_.open();
    platform::LineLog::print("\n c331_fd = %02x \n", fd);
    // The id is read only for the log; a failed open gives 0, and the thread still starts, because
    // stateChipId retries the open.
    const uint32_t id = fd >= 0 ? rd(kChipIdReg) : 0;
    platform::LineLog::print("\n c331_id = %02x \n", id);
    if (thread_started_)
        return 0;
    stop_ = false;
    // Returns 255 with thread_started_ still false, so a later call can try again.
    if (pthread_create(&thread_, nullptr, &c331_manage::c331manageThread, this) != 0) {
        platform::LineLog::print("create manage thread failed\n");
        return 255;
    }
    pthread_setname_np(thread_, "c331manage");
    thread_started_ = true;
    return 0;
}

void c331_manage::stop()
{
    if (!thread_started_)
        return;
    stop_ = true;
    // The wake ends a pending wait_for at once instead of after kIdlePollMs.
    wake();
    pthread_join(thread_, nullptr);
    thread_started_ = false;
}

void c331_manage::Sleep(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

void *c331_manage::c331manageThread(void *arg)
{
    auto *self = static_cast<c331_manage *>(arg);
    while (!self->stop_) {
        if (self->setup_state < 8) {
            const uint8_t before = self->setup_state;
            self->setupPass();
            if (self->setup_state == before)
                Sleep(kIdRetryMs); // the chip did not answer or the block is not there yet
            continue;
        }
        const uint64_t applied = self->apply_count;
        self->c331managerdeal(nullptr);
        // A writer raised the flag again while this pass applied: go again at once.
        if (self->apply_count != applied && self->para_changed.load() != 0)
            continue;
        std::unique_lock<std::mutex> lock(self->wake_mutex_);
        self->wake_cv_.wait_for(lock, std::chrono::milliseconds(kIdlePollMs),
                                [self] { return self->wake_flag_ || self->stop_; });
        // Cleared after every wait, whether it ended by a wake or by the timeout.
        self->wake_flag_ = false;
    }
    return nullptr;
}

void c331_manage::setupPass()
{
    const uint8_t st = setup_state;
    // States 0 to 4 all read the chip id and each good read adds one, so five reads of 0x24 are
    // needed to reach state 5; failures in between do not reset the count.
    if (st <= 4)
        stateChipId();
    else if (st == 5)
        stateInitChip();
    else if (st == 6)
        statePanel();
    else if (st == 7)
        statePicture();
}

void c331_manage::stateChipId()
{
    if (regs_.fd() < 0) {
        // The node was not there when the object was made: try again.
        if (regs_.open() < 0) {
            // One counter serves both the failed open and the wrong id, so the log stays at one
            // line per 100 failures whichever occurs.
            if (id_fail_count++ % kIdLogEvery == 0)
                platform::LineLog::print("\n error c331_id: no scaler device \n");
            return;
        }
    }
    const uint32_t id = rd(kChipIdReg);
    if (id == 0x24) {
        setup_state = setup_state + 1;
        C331_DBG("\n ok c331_id = 0x24x ");
        return;
    }
    if (id_fail_count++ % kIdLogEvery == 0)
        platform::LineLog::print("\n error c331_id = %02x \n", id);
}

void c331_manage::stateInitChip()
{
    // System parameters are loaded before define_param derives from them, and register access is
    // set up before the initial settings are written.
    panel_.load_system_param();
    define_param();
    regs_.drv().init_reg_acc_param();
    panel_.write_initial_setting(regs_.fd(), 1);
    regs_.set_rtct(regs_.fd(), 1);
    plan_.load_param();
    intake_.check_input_port(regs_.fd());
    panel_.syncOsdPanel();
    osd_.load_char();
    // The font base must be set before font_reload copies the fonts from it.
    sflash_.setFontBase(panel_.PS_FONT_ADDR);
    sflash_.font_reload(regs_.fd());
    // Nothing here is checked for success; the state always moves straight to 6.
    setup_state = 6;
    C331_DBG("\n ok c331_id  setup= %d \n", 6);
}

void c331_manage::statePanel()
{
    ZuvRamPara *model = ZuvRamPara::p_zuvrampara_config;
    if (!model)
        return; // wait for the parameter model
    if (panel_.g_force_bkcolor == 1) {
        // With the forced background colour, both writes go to each of the 8 channels, at bank
        // offset 0x10 times the channel.
        for (int c = 0; c < 8; ++c) {
            wr(0x084903, 0x00FF00, 0x10 * c);
            wr(0x084801, 1, 0x10 * c);
        }
    }
    {
        // The hand-off stays held through the splice and set_output, so the geometry cannot change
        // while it is applied.
        ParaHandoff hand;
        const RAM_PARA_BLOCK &b = model->ram_para;
        zuvApi_PnlInit2(b.u16(RamPara::LED_WIDTH), b.u16(RamPara::LED_HEIGHT), b.u16(RamPara::OUT1_W),
                        b.u16(RamPara::OUT1_H), b.u16(RamPara::SPLICE_MODE));
        output_.set_output(regs_.fd());
    }
    setup_state = 7;
    g_fpga_c331_start = 1;
}

void c331_manage::statePicture()
{
    ZuvRamPara *model = ZuvRamPara::p_zuvrampara_config;
    if (!model)
        return;
    uint16_t contrast, sharp, sat, type, r, g, b, osd;
    uint8_t led[RamPara::BLOCK_SIZE];
    {
        ParaHandoff hand;
        const RAM_PARA_BLOCK &blk = model->ram_para;
        // The whole block is copied under the hand-off, so loadCaptions later works from a copy
        // after the lock is released.
        std::memcpy(led, blk.bytes, sizeof led);
        contrast = blk.u16(RamPara::CONTRAST);
        sharp = blk.u16(RamPara::SHARPNESS);
        sat = blk.u16(RamPara::SATURATION);
        type = blk.u16(RamPara::COLOR_TEMP);
        r = blk.u16(RamPara::GAIN_R);
        g = blk.u16(RamPara::GAIN_G);
        b = blk.u16(RamPara::GAIN_B);
        osd = blk.u16(RamPara::OSD_ENABLE);
    }
    picture_.c331_SetBrightness(50);
    picture_.c331_SetContrast(contrast);
    picture_.c331_SetSharpness(sharp);
    // Packs colour type into bits 0-7, blue 8-15, green 16-23 and red 24-31; type 2, r 0x80, g
    // 0x40, b 0x20 gives 0x80402002.
    picture_.c331_SetColorTemp((type & 0xFF) | (b & 0xFF) << 8 | (g & 0xFF) << 16 | (r & 0xFF) << 24);
    picture_.c331_SetSaturation(sat);
    dump_.c331_debugEnv();
    setup_state = 8;
    picture_.zuvApi_forceColorDisable(regs_.fd());
    if (osd == 1) {
        osd_.zuvApi_OsdSet(0, 1);
        loadCaptions(led);
    } else {
        C331_DBG("\n no osd file ");
    }
}

// --- the stages ------------------------------------------------------------------------

c331_ich_alloc::Windows c331_manage::ichWindows()
{
    // Used in ich_'s initializer: plan_, panel_ and intake_ are declared before ich_, so their
    // tables already exist.
    return c331_ich_alloc::Windows{plan_.PM_WIN_SHAPE, plan_.PM_INPUT,       plan_.PM_WIN_DBD_MODE, plan_.g_chg_dbd,
                                   plan_.g_chg_input,  intake_.PI_PORT_INFO, intake_.PI_ACT_FULL,   panel_.PS_MEM_SC,
                                   panel_.PS_MEM_GRP,  panel_.PS_MEM_PITCH};
}

void c331_manage::initWindowTables()
{
    ich_.reset();
    output_.resetSnapshot();
    // Identity stitch table: window w stitches to itself.
    for (int w = 0; w < 6; ++w)
        plan_.PM_WIN_STITCHING[w] = w;
}

void c331_manage::define_param()
{
    panel_.define_param();
    plan_.define_param();
    initWindowTables();
}

void c331_manage::zuvApi_PnlInit2(int ledW, int ledH, int out1w, int out1h, int splice)
{
    ++panel_init_count;
    panel_.initPanel(ledW, ledH, out1w, out1h, splice);
    // Order matters: the presets and environment use the new panel, port measurements are reset so
    // ports are measured again, then channels are allocated before the window channels are set up.
    plan_.zuvApi_MultiWinInit(); // the default window presets over the new panel
    plan_.zuvApi_initEnvC331();
    intake_.resetPortInfo();
    plan_.zuvApi_MultiWinChAlloc(1);
    windows_.zuvApi_MultiWinChInit();
    if (debugOn())
        dump_.zuvDbg_c331_param();
}

// --- services --------------------------------------------------------------------------

// The whole redraw is one flash sequence: the drawing engine shares its
// registers with the flash controller's DMA, and the fonts it draws with
// must not change under it.
void c331_manage::update_osd(int fd)
{
    std::lock_guard<std::mutex> sequence(sflash_.sequence());
    osd_.beginRedraw();
    const c331_osd::Params &p = osd_.params();
    // Character mode paints the background and draws glyphs; otherwise a bitmap is copied from
    // flash through the staging address, followed by its palette.
    const bool chars = p.PM_OSD_DATA_MODE != 0;
    if (!chars)
        osd_.load_bmp();
    const int32_t w = chars ? p.PS_BG_HACT : p.PS_BMP_HACT;
    const int32_t h = chars ? p.PS_BG_VACT : p.PS_BMP_VACT;
    osd_.setMemoryWidth(w);
    if (chars) {
        osd_.osd_paint(fd, 0, w, 0, h, p.PS_BG_TRANS ? 255 : 1, panel_.PS_MEM_OSD);
        osd_.gen_char(fd);
        output_.wait1_povs(fd, 0);
        osd_.set_char_color(fd);
    } else {
        sflash_.osd_write_dma_sfl(fd, p.PS_BMP_ADDR, static_cast<int>(panel_.PS_SFL_ADDR), 0, w * h);
        osd_.osd_copy(fd, panel_.PS_SFL_ADDR, panel_.PS_MEM_OSD, w, h, 1);
        output_.wait1_povs(fd, 0);
        wr(0xFF0101, 1);
        sflash_.osd_write_dma_sfl(fd, p.PS_BMPCP_ADDR, 0, 4, static_cast<int>(c331_sflash::kPaletteBytes));
        wr(0xFF0101, 0);
    }
    regs_.set_rtct(fd, 2);
    osd_.set_osd(fd, 0);
    regs_.set_rtct(fd, 1);
    output_.wait1_povs(fd, 0);
    // The visible part of the plane, four times side by side and one under
    // the other in the displayed plane (room for the scroll to wrap).
    const int32_t left = p.PM_OSD_INPUT_OFFSET[0], top = p.PM_OSD_INPUT_OFFSET[2];
    const int32_t w2 = w - left - p.PM_OSD_INPUT_OFFSET[1];
    const int32_t h2 = h - top - p.PM_OSD_INPUT_OFFSET[3];
    // Offsets larger than the plane leave the plane as drawn, without the copies or the scroll.
    if (w2 < 0 || h2 < 0)
        return;
    // Row pitch is g_osd_mwi times 128, four times wider when the shift flag is set; g_osd_mwi 16
    // gives 2048, or 8192 with the shift.
    const uint32_t pitch = static_cast<uint32_t>(p.g_osd_mwi) * 128u * (p.g_osd_mwi_shift ? 4u : 1u);
    const uint32_t src = panel_.PS_MEM_OSD + static_cast<uint32_t>(left) + static_cast<uint32_t>(top) * pitch;
    // With w 1920 and left and right offsets of 10, w2 is 1900, so the copies land at x 0 and 1900
    // on rows 0 and h2.
    const int32_t at[4][2] = {{0, 0}, {w2, 0}, {0, h2}, {w2, h2}};
    for (const auto &a : at)
        osd_.osd_copy(fd, src, panel_.PS_MEM_OSD1 + static_cast<uint32_t>(a[0]) + static_cast<uint32_t>(a[1]) * pitch,
                      w2, h2, 0);
    regs_.set_rtct(fd, 2);
    osd_.set_osd(fd, 1);
    osd_.set_scroll(fd);
    regs_.set_rtct(fd, 1);
}

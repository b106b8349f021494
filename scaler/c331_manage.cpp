// Scaler manager object, its thread and the chip set-up states.
#include "scaler/c331_manage.h"

#include "core/global.h"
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

c331_manage *c331_manage::p_c331_manage = nullptr;

namespace {
constexpr uint32_t kChipIdReg = 0xB20801;
constexpr int kIdRetryMs = 10;
constexpr uint32_t kIdLogEvery = 100; // one line a second while the chip stays silent
std::mutex g_instanceMutex;
} // namespace


c331_manage *c331_manage::instance()
{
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
    std::lock_guard<std::mutex> lock(g_instanceMutex);
    // A manager a test put in place runs only when the test starts it.
    if (m->singleton_ && !m->thread_started_) {
        m->fillPresetTable();
        m->pattern_num = 0;
        m->initialize();
    }
    return m;
}

c331_manage::c331_manage() : para_mutex(ParaHandoff::mutex()), para_changed(ParaHandoff::changed())
{
    for (int i = 0; i < 6; ++i) {
        PI_HDMI_INFO[i].nosignal = 1;
    }
    for (int p = 0; p < 7; ++p) {
        PI_STATE[p] = 0;
        PI_PORT_INFO[p].state = 0;
    }
    setup_state = 0;
    platform::LineLog::print("====c331_manage::c331_manage()=====\n");
    fillPresetTable();
    initWindowTables();
}

c331_manage::~c331_manage()
{
    stop();
}

c331_manage::Counters c331_manage::counters() const
{
    return Counters{pass_count, apply_count, output_count, panel_init_count, relayout_count, id_fail_count};
}

c331_manage::PortIntake c331_manage::portIntake(int port) const
{
    if (port < 0 || port > 5)
        return PortIntake{};
    return PortIntake{PI_PORT_INFO[port], PI_STATE[port], PI_FV[port], PI_ACT[port], PI_ACT_FULL[port]};
}

void c331_manage::wakeCurrent()
{
    if (c331_manage *s = p_c331_manage)
        s->wake();
}

void c331_manage::recordsChangedCurrent()
{
    if (c331_manage *s = p_c331_manage)
        s->recordsChanged();
}

void c331_manage::recordsChanged()
{
    records_changed_ = true;
    wake();
}

void c331_manage::wake()
{
    {
        std::lock_guard<std::mutex> lock(wake_mutex_);
        wake_flag_ = true;
    }
    wake_cv_.notify_one();
}

int c331_manage::initialize()
{
    platform::LineLog::print("\n======c331_manage::initialize()===== ");
    const int fd = regs_.open();
    platform::LineLog::print("\n c331_fd = %02x \n", fd);
    const uint32_t id = fd >= 0 ? rd(kChipIdReg) : 0;
    platform::LineLog::print("\n c331_id = %02x \n", id);
    if (thread_started_)
        return 0;
    stop_ = false;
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
        self->wake_flag_ = false;
    }
    return nullptr;
}

void c331_manage::setupPass()
{
    const uint8_t st = setup_state;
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
    load_system_param();
    define_param();
    regs_.drv().init_reg_acc_param();
    write_initial_setting(regs_.fd(), 1);
    set_rtct(regs_.fd(), 1);
    load_param();
    check_input_port(regs_.fd());
    syncOsdPanel();
    osd_.load_char();
    sflash_.setFontBase(PS_FONT_ADDR);
    sflash_.font_reload(regs_.fd());
    setup_state = 6;
    C331_DBG("\n ok c331_id  setup= %d \n", 6);
}

void c331_manage::statePanel()
{
    ZuvRamPara *model = ZuvRamPara::p_zuvrampara_config;
    if (!model)
        return; // wait for the parameter model
    if (g_force_bkcolor == 1) {
        for (int c = 0; c < 8; ++c) {
            wr(0x084903, 0x00FF00, 0x10 * c);
            wr(0x084801, 1, 0x10 * c);
        }
    }
    {
        ParaHandoff hand;
        const RAM_PARA_BLOCK &b = model->ram_para;
        zuvApi_PnlInit2(b.u16(RamPara::LED_WIDTH), b.u16(RamPara::LED_HEIGHT), b.u16(RamPara::OUT1_W),
                        b.u16(RamPara::OUT1_H), b.u16(RamPara::SPLICE_MODE));
        set_output(regs_.fd());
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
    c331_SetBrightness(50);
    c331_SetContrast(contrast);
    c331_SetSharpness(sharp);
    c331_SetColorTemp((type & 0xFF) | (b & 0xFF) << 8 | (g & 0xFF) << 16 | (r & 0xFF) << 24);
    c331_SetSaturation(sat);
    dump_.c331_debugEnv();
    setup_state = 8;
    zuvApi_forceColorDisable(regs_.fd());
    if (osd == 1) {
        osd_.zuvApi_OsdSet(0, 1);
        loadCaptions(led);
    } else {
        C331_DBG("\n no osd file ");
    }
}

void c331_manage::writeOutputChannelTiming(int c, uint32_t activeWidth)
{
    const int b = 0x10 * c;
    wr(0x080A02, PS_HTOTAL - 2, b);
    wr(0x080C02, PS_VTOTAL - 2, b);
    wr(0x081D02, 64, b);
    for (int rep = 0; rep < 2; ++rep) {
        const uint32_t base = 0x082802 + rep * 0x0800;
        wr(base, PS_OAOIHST, b);
        wr(base + 0x0200, PS_OAOIHED, b);
        wr(base + 0x0400, PS_OAOIVST, b);
        wr(base + 0x0600, PS_OAOIVED, b);
    }
    wr(0x084002, PS_ACTHST, b);
    wr(0x084202, activeWidth, b);
    wr(0x084402, PS_ACTVST, b);
    wr(0x084602, PS_ACTVW + 1, b);
}

#include "fpga/fpga_manage.h"

#include "core/bring_up.h"
#include "core/clock_record_run.h"
#include "core/global.h"
#include "core/utils.h"
#include "drivers/fpga_drv.h"
#include "drivers/fpga_pad_lines.h"
#include "fpga/card_engine.h"
#include "fpga/card_jobs.h"
#include "fpga/card_recovery.h"
#include "fpga/card_search.h"
#include "fpga/host_mailbox.h"
#include "fpga/led_handshake.h"
#include "fpga/light_sensor.h"
#include "fpga/port_exchange.h"
#include "fpga/port_params.h"
#include "fpga/rcv_recovery_file.h"
#include "fpga/screen_control.h"
#include "fpga/usb_upgrade.h"

#include <chrono>
#include <cstring>
#include <pthread.h>
#include <utility>

fpga_manage *fpga_manage::p_fpga_manage = nullptr;

fpga_manage *fpga_manage::pInstance()
{
    static std::once_flag once;
    std::call_once(once, [] {
        fpga_manage *engine = new fpga_manage;
        for (const char *dir : {rcvRecovery::kSmartMappingDir, rcvRecovery::kRecoveryDir})
            rcvRecovery::check_file_dir(QString::fromLatin1(dir));
        engine->initialize();
    });
    return p_fpga_manage;
}

fpga_manage::fpga_manage()
{
    clock_record_run::Flash flash;
    fpga_drv *drv = bus_.driver();
    flash.read = [drv](uint32_t address, uint32_t length, uint8_t *out) {
        return drv->FPGA_SPI_FLASH_VBYONE_READ(2, address, length, out) == 1;
    };
    flash.write = [drv](uint32_t address, uint8_t *buffer, uint32_t length) {
        return drv->FPGA_SPI_FLASH_VBYONE_WRITE(2, address, buffer, length) == 1;
    };
    flash.eraseSector = [drv](uint32_t sector) { return drv->FPGA_SPI_FLASH_VBYONE_ERASE(2, sector, 0, 1) == 1; };
    engine_clock *clock = &clock_;
    recorder_.reset(new clock_record_run(flash, [clock](uint8_t bcd[7]) {
        TimeRealType t;
        clock->IT8563WE_Get(t);
        clock_record_run::toBcd(t.year, t.month, t.day, t.hour, t.minute, t.second, bcd);
    }));
    rcv_.reset(new rcvRecovery);
    ports_.reset(new port_params(bus_));
    upgrade_.reset(new usb_upgrade(bus_, clock_));
    cards_.reset(new card_engine(bus_, *ports_, *rcv_, *upgrade_, [this] { wake(); }));
    screen_.reset(new screen_control(bus_, cards_->sensor(), clock_));
    led_.reset(new led_handshake(bus_, *screen_));
    mailbox_.reset(new host_mailbox(bus_.mirrors(), *screen_, *recorder_));
    // What a register write reaches beyond the FPGAs (see fpga_bus.h).
    host_mailbox *mailbox = mailbox_.get();
    const led_handshake *led = led_.get();
    fpga_bus::Effects effects;
    effects.mailbox = [mailbox] { mailbox->Dealwith_mcu_ram(); };
    effects.handshake = [led] { return led->para(); };
    bus_.setEffects(std::move(effects));
    p_fpga_manage = this;
}

fpga_manage::~fpga_manage()
{
    stop();
    if (p_fpga_manage == this)
        p_fpga_manage = nullptr;
}

int fpga_manage::initialize()
{
    return bus_.open();
}

void fpga_manage::softinit()
{
    const uint32_t now = G_timeTicks.load();
    for (auto &f : fpga_) {
        f.powerStamp = now;
        f.releaseStamp = now;
        f.vboStamp = now;
    }
    {
        auto m = bus_.mirrors().lock();
        const uint8_t version[4] = {1, 17, 0, 0};
        std::memcpy(m->MCU_RAM_CMD + 24, version, 4);
        m->MCU_RAM_CMD[28] = 255;
        m->MCU_RAM_CMD[29] = 1;
        std::memset(m->MCU_RAM_CMD + 30, 0, 4);
        m->MCU_RAM_EXTEND[49] = 159;
        m->MCU_RAM_EXTEND[50] = 31;
    }
    send_para &order = cards_->order();
    order[0] = 0;
    order[1] = 255;
    order[6] = 0;
    cards_->search().search_enable = 15;
}

uint8_t fpga_manage::initialize_start()
{
    softinit();
    if (!thread_.joinable()) {
        stop_ = false;
        thread_ = std::thread([this] {
            pthread_setname_np(pthread_self(), "fpgamanage");
            threadLoop();
        });
    }
    return 255;
}

bool fpga_manage::start_led_handshake()
{
    fpga_manage *engine = p_fpga_manage;
    if (!engine || engine->bus_.reg(0, 80) != 3 || engine->bus_.reg(1, 80) != 3)
        return false;
    engine->led_->start();
    engine->wake();
    return true;
}

void fpga_manage::led_panel_ready()
{
    led_->panel_ready();
    wake();
}

void fpga_manage::request_brightness()
{
    screen_->request_brightness();
    wake();
}

void fpga_manage::request_output()
{
    screen_->request_output();
    wake();
}

void fpga_manage::wake()
{
    {
        std::lock_guard<std::mutex> lock(waitMutex_);
        woken_ = true;
    }
    waitCv_.notify_one();
}

void fpga_manage::stop()
{
    if (!thread_.joinable())
        return;
    stop_ = true;
    wake();
    thread_.join();
}

// One pass per tick: everything the engine does is stamped in ticks, so a
// pass between two ticks would find nothing due. The thread sleeps for a tick
// period (10 ms, ten when the engine is quiet) between looks at the counter,
// or until a request wakes it; a tick that went by during the sleep is served
// by the next pass, as every wait is a "more than N ticks since the stamp".
// While the cards owe an answer (to a pass-through frame or a job's packet)
// the receive side is polled about every millisecond in between, and a job
// whose packet was answered goes on at once.
void fpga_manage::threadLoop()
{
    uint32_t lastTick = G_timeTicks.load() - 1;
    while (!stop_) {
        const uint32_t now = G_timeTicks.load();
        if (now != lastTick) {
            lastTick = now;
            thread_pass();
        } else if (cards_->reply_due()) {
            pollPorts();
            // A job's packet was answered: its next one leaves now.
            if (bus_.available() && !upgrade_->requested() && cards_->reply_pass())
                continue;
        }
        if (cards_->reply_due()) {
            std::unique_lock<std::mutex> lock(waitMutex_);
            waitCv_.wait_for(lock, std::chrono::milliseconds(1), [this] { return stop_.load(); });
            woken_ = false;
            continue;
        }
        // With both FPGAs running and nothing asked of the engine, only the
        // periodic watches are due (every 25 ticks and more): a look every
        // ten ticks is enough, and a request wakes the thread at once.
        const bool quiet = bus_.get_fpga_status() && !screen_->brightness_requested() && !screen_->output_requested() &&
                           !led_->busy() && !upgrade_->requested() && !pc_cmd_valid.load() && cards_->idle();
        std::unique_lock<std::mutex> lock(waitMutex_);
        waitCv_.wait_for(lock, std::chrono::milliseconds(quiet ? 100 : 10), [this] { return woken_ || stop_.load(); });
        if (woken_) {
            woken_ = false;
            lastTick = G_timeTicks.load() - 1;
        }
    }
}

void fpga_manage::thread_pass()
{
    if (upgrade_->requested())
        usb_upgrade_manage_deal();
    else
        fpga_manage_deal();
}

void fpga_manage::usb_upgrade_manage_deal()
{
    upgrade_->usb_upgrade_deal();
}

uint8_t fpga_manage::job() const
{
    return cards_->order()[0].load();
}

bool fpga_manage::start_job(uint8_t op, uint32_t arg)
{
    std::lock_guard<std::mutex> lock(startMutex_);
    return !upgrade_->requested() && cards_->start_job(op, arg);
}

card_progress *fpga_manage::job_progress()
{
    return cards_->jobs().progress();
}

card_progress *fpga_manage::check_progress()
{
    return cards_->recovery().progress();
}

recovery_result &fpga_manage::recovery_record()
{
    return cards_->recovery().result();
}

bool fpga_manage::pass_through(uint8_t link, const uint8_t *frame, uint32_t length)
{
    if (!bus_.available())
        return false;
    return cards_->exchange().pass_through(link, frame, length);
}

void fpga_manage::pass_through_withdraw(uint8_t link)
{
    cards_->exchange().withdraw(link);
}

void fpga_manage::pollPorts()
{
    const bool which[2] = {clocked(0), clocked(1)};
    cards_->exchange().poll(which);
}

uint8_t fpga_manage::param_save_flash()
{
    return ports_->param_save_flash();
}

uint8_t fpga_manage::param_save_flash(uint8_t fpga)
{
    return ports_->param_save_flash(fpga);
}

void fpga_manage::K48_mcu_set_net_para(uint8_t fpga)
{
    ports_->K48_mcu_set_net_para(fpga);
}

uint8_t fpga_manage::get_eth_param_addr(uint8_t port, uint16_t *x, uint16_t *y, uint16_t *w, uint16_t *h)
{
    return ports_->get_eth_param_addr(port, x, y, w, h);
}

uint16_t fpga_manage::total_card_count()
{
    return cards_->search().total_card_count();
}

bool fpga_manage::start_usb_upgrade()
{
    std::lock_guard<std::mutex> lock(startMutex_);
    if (!cards_->idle())
        return false;
    if (!upgrade_->start())
        return false;
    wake();
    return true;
}

bool fpga_manage::clocked(uint8_t fpga) const
{
    return BringUp::g_clk_state[fpga & 1].load() == 2;
}

void fpga_manage::setTimeSource(std::function<QDateTime()> source)
{
    clock_.setTimeSource(std::move(source));
}

void fpga_manage::IT8563WE_Get(TimeRealType &out)
{
    clock_.IT8563WE_Get(out);
}

void fpga_manage::releaseResets()
{
    FpgaPadLines *pads = FpgaPadLines::instance();
    for (uint8_t i = 0; i < 2; ++i) {
        FpgaState &f = fpga_[i];
        fpga_bus::Phase &p = bus_.phase(i);
        if (!p.resetHeld.load() || Utils::getTimeSpace(p.resetStamp.load()) <= 50)
            continue;
        pads->drive(i == 0 ? FpgaPadLines::FPGA0_RST : FpgaPadLines::FPGA1_RST, true);
        bus_.mirrors().setReg(i, 80, 0);
        bus_.mirrors().setReg(i, 31, 0);
        p.bringup = 0;
        p.lighton = 0;
        f.passCount = 0;
        f.errorCount = 0;
        f.releaseStamp = G_timeTicks.load();
        p.resetHeld = 0;
    }
}

void fpga_manage::fpga_manage_deal()
{
    if (!bus_.available())
        return;
    // 1. reset release
    releaseResets();
    // 2. bring-up
    for (uint8_t i = 0; i < 2; ++i) {
        if (clocked(i))
            power_up_fpga_start(1, i);
    }
    // 3. received port packets (under the port mutex)
    pollPorts();
    // 4. light-on
    for (uint8_t i = 0; i < 2; ++i) {
        if (clocked(i))
            power_up_check_fpga_status(i);
    }
    // 5. brightness request
    if (screen_->brightness_requested() && set_fpga_bri_val())
        screen_->brightness_applied();
    // 6. LED hand-shake and output refresh
    if (led_->busy())
        led_->led_para_deal();
    // 7. clock refresh
    if (bus_.get_fpga_status())
        clock_.refresh();
    // 8. job step: the card engine's job, or without one the periodic checks.
    if (!cards_->job_step())
        Check_search_card();
    // 9. output-status request
    if (screen_->output_requested() && set_output_status())
        screen_->output_applied();
    // 10. operating-time log
    if (bus_.get_fpga_status()) {
        if (!recorderStarted_) {
            recorder_->clock_record_init();
            recorderStarted_ = true;
        } else {
            recorder_->clock_record_deal();
        }
    }
}

#pragma once
// The FPGA engine: one object and one thread that bring both FPGAs up once
// their clocks run, load their parameter RAM, watch their V-by-One links and
// serve the requests other threads leave for it (brightness, black-out,
// the LED hand-shake, the host mailbox, the card jobs, the USB upgrade).
//
// The engine keeps the thread and its management pass, the bring-up and the
// services other folders call. What it works with are objects it owns and
// builds in this order, each handed references to those before it:
//   fpga_bus        register and RAM access, the mirrors, the flash driver,
//                   the reset lines and the readiness test
//   engine_clock    local date and time, the time record
//   clock_record_run  the operating-time log
//   rcvRecovery     the reader of the receiving-card data files
//   port_params     output-port parameters, port records, parameter save
//   usb_upgrade     the USB upgrade, whose steps replace the management pass
//   card_engine     receiving cards: packets through the output ports and
//                   pass-through, card search, the card jobs, the card
//                   check, self-recovery and scan-file load, light sensor
//   screen_control  screen states, brightness, on/off timetable
//   led_handshake   LED size hand-shake and output refresh
//   host_mailbox    the host mailbox (clock, tables, brightness records)
// What the bus's register writes and the card engine's receive side reach
// above them (the mailbox, the hand-shake word, the thread's wake), the
// engine hands them as functions when it builds them.
//
// The class itself:
//   fpga_manage.cpp          creation, thread, management pass, services
//   fpga_manage_bringup.cpp  bring-up, parameter load, light-on, V-by-One watch
//
// Locks: para_mutex (a ParaHandoff) -> the screen control's table lock ->
// the bus's locks (register lock -> RAM lock -> flash lock ->
// SpiBus::mutex(), see fpga_bus.h).
#include "fpga/engine_clock.h"
#include "fpga/engine_stamps.h"
#include "fpga/fpga_bus.h"

#include <QDateTime>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

class clock_record_run;
class card_engine;
class card_progress;
class host_mailbox;
class led_handshake;
class port_params;
class rcvRecovery;
class recovery_result;
class screen_control;
class usb_upgrade;

class fpga_manage {
public:
    static constexpr int kRegs = fpga_mirrors::kRegs;
    static constexpr int kParaSize = fpga_mirrors::kParaSize;
    static constexpr int kEthParaSize = fpga_mirrors::kEthParaSize;
    static constexpr uint32_t kParaFlashAddress = 0x6C7000;

    static fpga_manage *pInstance();
    static fpga_manage *p_fpga_manage;

    // The program uses pInstance(); tests build their own object (it becomes
    // p_fpga_manage while it lives) and run passes by hand.
    fpga_manage();
    ~fpga_manage();
    fpga_manage(const fpga_manage &) = delete;
    fpga_manage &operator=(const fpga_manage &) = delete;

    // --- creation and thread ---------------------------------------------
    // Opens the SPI nodes and maps the pad lines: 0, or 255 (the engine then
    // stays idle: no SPI traffic, never ready).
    int initialize();
    // softinit and the thread; returns 255.
    uint8_t initialize_start();
    void softinit();
    // One pass of the thread (one per tick, or sooner when woken): an upgrade
    // step while the USB upgrade is requested, else a management pass.
    void thread_pass();
    // One management pass.
    void fpga_manage_deal();
    // Wakes the thread for a pass (a request was raised).
    void wake();

    // --- requests (each wakes the thread) ----------------------------------
    // A new LED size or splice for the FPGAs, from the writers of the block:
    // starts the LED hand-shake of the engine of the moment (p_fpga_manage),
    // only while both FPGAs run (register 80 of both mirrors is 3). False,
    // and nothing raised, otherwise. Called with para_mutex held (lock order:
    // para_mutex, then the hand-shake lock).
    static bool start_led_handshake();
    // From the scaler thread: its panel is set up for the new LED size (the
    // hand-shake's second half resets both FPGAs); apply the block's
    // brightness; apply the block's black-out word.
    void led_panel_ready();
    void request_brightness();
    void request_output();
    // Stops the thread (tests; the program never stops it).
    void stop();

    // Local date and time source (tests replace it), and the local date and
    // time (see engine_clock.h).
    void setTimeSource(std::function<QDateTime()> source);
    void IT8563WE_Get(TimeRealType &out);

    // --- the FPGAs ------------------------------------------------------------
    // Register and RAM access, mirrors, driver, readiness (see fpga_bus.h).
    fpga_bus &bus() { return bus_; }
    const fpga_bus &bus() const { return bus_; }
    // The bus's access as the control protocol and the pages call it.
    void read_from_register(uint8_t reg, uint8_t fpga) { bus_.read_from_register(reg, fpga); }
    void write_to_register(uint8_t reg, uint8_t mask, uint8_t value, uint8_t fpga)
    {
        bus_.write_to_register(reg, mask, value, fpga);
    }
    void write_fpga_ram(const uint8_t *data, uint32_t address, uint32_t length, uint8_t block, uint8_t fpga)
    {
        bus_.write_fpga_ram(data, address, length, block, fpga);
    }
    void read_fpga_ram(uint8_t *out, uint32_t address, uint32_t length, uint8_t block, uint8_t fpga)
    {
        bus_.read_fpga_ram(out, address, length, block, fpga);
    }
    bool get_fpga_status() const { return bus_.get_fpga_status(); }
    uint32_t get_wlan_state() const { return bus_.get_wlan_state(); }
    // The built-in default parameter table (bytes 0-255).
    static const uint8_t RAM1[256];
    // The parameter RAM of the FPGA matched its image at its last load.
    bool ramCheckOk(uint8_t fpga) const { return fpga_[fpga & 1].ramCheck.load() != 0; }

    // --- services other folders call ---------------------------------------
    // A control link's frame for the receiving cards (unescaped, check byte
    // included); link 1 RS-485, 2 TCP, 3 UDP, 4 4G module. True when it went
    // out or waits its turn: the answer, or a length of 0 when none came,
    // reaches the link (port_exchange::passby_answer). False when nothing
    // was sent.
    bool pass_through(uint8_t link, const uint8_t *frame, uint32_t length);
    // The link no longer waits for the answer to its frame: the answer, should
    // it come, is dropped (see port_exchange.h).
    void pass_through_withdraw(uint8_t link);
    // The parameter save of the control protocol, both FPGAs or one (see
    // port_params.h).
    uint8_t param_save_flash();
    uint8_t param_save_flash(uint8_t fpga);
    // FPGA 0's port geometry from its base copy and the screen offset.
    void K48_mcu_set_net_para(uint8_t fpga);
    // The four parameter-RAM offsets of a port's area.
    uint8_t get_eth_param_addr(uint8_t port, uint16_t *x, uint16_t *y, uint16_t *w, uint16_t *h);
    // Receiving cards found on the output ports of both FPGAs by the last
    // search pass (16-bit).
    uint16_t total_card_count();

    // The card job that runs (work order byte 0; 0 none).
    uint8_t job() const;
    // Starts receiving-card job `op` with its argument: 1 smart mapping of
    // the port in line_type (copied now), 2 load of the scan file named in
    // g_jxfile_name (copied now; only a file directly inside
    // /data/smartmapping or /mnt/usb1/) on the port in line_type, 3 save to
    // the cards' flash, 4 mapping switch (`arg` 9 on, 0 off), 5 card check of
    // the recovery file, 6 self-recovery of the card the last check found.
    // False when refused: another job or the USB upgrade running, an unknown
    // job, a scan file elsewhere, a self-recovery without a found card.
    bool start_job(uint8_t op, uint32_t arg);
    // Progress of jobs 1-4 and 2 (0-100, 100 at the end), emitted on the
    // FPGA thread: pages connect it queued to their own progress signal.
    card_progress *job_progress();
    // Progress of the card check and self-recovery (jobs 5 and 6).
    card_progress *check_progress();
    // The cards the last check found (the advanced page copies it on
    // refresh events 1 and 99).
    recovery_result &recovery_record();
    // Starts the USB upgrade; false when refused (a card job or an upgrade
    // runs).
    bool start_usb_upgrade();

    // --- the engine's parts ------------------------------------------------
    screen_control &screen() { return *screen_; }
    led_handshake &led() { return *led_; }
    host_mailbox &mailbox() { return *mailbox_; }
    port_params &ports() { return *ports_; }
    card_engine *cards() { return cards_.get(); }
    usb_upgrade *upgrade() { return upgrade_.get(); }
    // The receiving-card file reader (its listings serve the pages).
    rcvRecovery *rcv_files() { return rcv_.get(); }
    // The operating-time recorder.
    clock_record_run *recorder() { return recorder_.get(); }

private:
    // The bring-up's own counters and stamps of one FPGA (its phases are the
    // bus's, fpga_bus::Phase).
    struct FpgaState {
        uint32_t passCount = 0;
        uint16_t errorCount = 0;
        uint8_t retryCount = 0;
        uint32_t lockWait1 = 0;
        uint32_t lockWait2 = 0;
        uint32_t powerStamp = 0;
        uint32_t releaseStamp = 0;
        uint32_t lightStamp = 0;
        uint32_t vboStamp = 0;
        uint8_t vboWatch = 0;
        uint8_t vboStep = 0;
        uint16_t vboPolls = 0;
        uint16_t lastLinks = 0;
        std::atomic<uint8_t> ramCheck{0};
    };

    // One step of the USB upgrade.
    void usb_upgrade_manage_deal();
    // Bring-up and the periodic checks of the management pass.
    void power_up_fpga_start(uint8_t enable, uint8_t fpga);
    void fpgainit(uint8_t fpga);
    void power_up_check_fpga_status(uint8_t fpga);
    bool check_vbo_status(uint8_t fpga);
    void Check_search_card();
    void check_wlanonline_state();
    bool set_output_status();
    bool set_fpga_bri_val();

    void threadLoop();
    void pollPorts();
    bool clocked(uint8_t fpga) const;
    void releaseResets();
    void buildDefaultImage(uint8_t fpga);

    // Built in this order (see above), destroyed the other way round.
    fpga_bus bus_;
    engine_clock clock_;
    std::unique_ptr<clock_record_run> recorder_;
    std::unique_ptr<rcvRecovery> rcv_;
    std::unique_ptr<port_params> ports_;
    std::unique_ptr<usb_upgrade> upgrade_;
    std::unique_ptr<card_engine> cards_;
    std::unique_ptr<screen_control> screen_;
    std::unique_ptr<led_handshake> led_;
    std::unique_ptr<host_mailbox> mailbox_;

    FpgaState fpga_[2];

    bool recorderStarted_ = false;
    uint32_t linkStamp_ = 0;

    // Serialises the starts of card jobs and the USB upgrade.
    std::mutex startMutex_;

    // Thread.
    std::thread thread_;
    std::mutex waitMutex_;
    std::condition_variable waitCv_;
    bool woken_ = false;
    std::atomic<bool> stop_{false};
};

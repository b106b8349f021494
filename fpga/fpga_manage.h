#pragma once
// The FPGA engine: one object and one thread that bring both FPGAs up once
// their clocks run, load their parameter RAM, watch their V-by-One links and
// serve the requests other threads leave for it (brightness, black-out,
// the LED hand-shake, the host mailbox, the card jobs, the USB upgrade).
//
// The engine keeps the thread and its management pass, the bring-up, the
// register and RAM access layer and the services other folders call; the
// larger concerns are classes it owns and calls from its thread:
//   fpga_mirrors    register and RAM images (copies for readers)
//   screen_control  screen states, brightness, on/off timetable
//   led_handshake   LED size hand-shake and output refresh
//   host_mailbox    the host mailbox (clock, tables, brightness records)
//   port_params     output-port parameters and the parameter save
//   card_engine     receiving cards: port records, packets through the output
//                   ports and pass-through, card search, the card jobs, the
//                   card check, self-recovery and scan-file load
//   rcvRecovery     the reader of the receiving-card data files
//   usb_upgrade     the USB upgrade, whose steps replace the management pass
//
// The class itself:
//   fpga_manage.cpp          creation, thread, management pass, services
//   fpga_manage_access.cpp   register and RAM access, readiness
//   fpga_manage_bringup.cpp  bring-up, parameter load, light-on, V-by-One watch
//
// Locks: the mirrors' register and RAM locks (fpga_mirrors.h); the screen
// control's table lock; SpiBus::mutex() per SPI access, always innermost; a
// flash operation holds its flash's lock in fpga_drv around its SPI
// accesses. Lock order: para_mutex (a ParaHandoff) -> table lock ->
// register lock -> RAM lock -> flash lock -> SpiBus::mutex().
#include "fpga/fpga_mirrors.h"

#include <QDateTime>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

class fpga_drv;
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

// The engine's tick stamps, phases and small flags. Words used: 2 progress
// stamp and 46 progress counter of a card job; 36 + f receive interrupt
// pending on FPGA f, 38 + f stamp of a detected FPGA restart, 40 + f and
// 42 + f stamp and phase of the receive poll while a host is active.
extern std::atomic<uint32_t> g_change[47];

struct TimeRealType {
    uint8_t second = 0;
    uint8_t minute = 0;
    uint8_t hour = 0;
    uint8_t day = 0;
    uint8_t month = 0;
    uint16_t year = 0;
};

class fpga_manage {
public:
    static constexpr int kRegs = fpga_mirrors::kRegs;
    static constexpr int kParaSize = fpga_mirrors::kParaSize;
    static constexpr int kEthParaSize = fpga_mirrors::kEthParaSize;
    static constexpr uint32_t kParaFlashAddress = 0x6C7000;
    // Flash selectors of the driver.
    static uint8_t flashOf(uint8_t fpga) { return fpga == 0 ? 2 : 3; }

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
    bool available() const { return available_.load(); }

    // Local date and time source (tests replace it).
    void setTimeSource(std::function<QDateTime()> source);
    void IT8563WE_Get(TimeRealType &out);
    TimeRealType timeRecord() const;

    // --- register and RAM access ------------------------------------------
    static uint32_t fpga_cmd_to_spi_data(uint8_t type, uint8_t block, uint32_t address, uint8_t read);
    static uint32_t fpga_reg_cmd_to_spi_data(uint8_t type, uint8_t block, uint8_t reg, uint8_t read, uint8_t mask);
    void read_fpga_register(uint8_t reg, uint8_t *out, uint8_t fpga);
    void write_fpga_register(uint8_t reg, uint8_t value, uint8_t fpga, uint8_t mask);
    void read_from_register(uint8_t reg, uint8_t fpga);
    void write_to_register(uint8_t reg, uint8_t mask, uint8_t value, uint8_t fpga);
    void write_to_0x00_register(uint8_t reg, uint8_t mask, uint8_t value, uint8_t fpga);
    void write_fpga_ram(const uint8_t *data, uint32_t address, uint32_t length, uint8_t block, uint8_t fpga);
    void read_fpga_ram(uint8_t *out, uint32_t address, uint32_t length, uint8_t block, uint8_t fpga);
    void FPGA_to_RAM(uint8_t fpga);
    bool get_fpga_status();
    // Output ports with a link (bit p: port p + 1; 12 per FPGA, only of an
    // FPGA in the running state), from the link registers as the link watch
    // last read them: no bus access.
    uint32_t get_wlan_state();
    // Mirrored register (0 outside 0..169).
    uint8_t reg(uint8_t fpga, uint8_t number) const;
    // The register and RAM images (copies for readers; see fpga_mirrors.h).
    fpga_mirrors &mirrors() { return mirrors_; }
    const fpga_mirrors &mirrors() const { return mirrors_; }
    // The built-in default parameter table (bytes 0-255).
    static const uint8_t RAM1[256];

    // --- bring-up ----------------------------------------------------------
    // Holds the FPGA in reset; the pass releases it after 50 ticks and its
    // bring-up starts again.
    void reset_fpga_rst(uint8_t fpga);
    uint8_t bringupState(uint8_t fpga) const { return fpga_[fpga & 1].bringup.load(); }
    uint8_t lightonState(uint8_t fpga) const { return fpga_[fpga & 1].lighton.load(); }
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
    fpga_drv *driver() { return drv_.get(); }

private:
    struct FpgaState {
        std::atomic<uint8_t> bringup{0};
        std::atomic<uint8_t> lighton{0};
        uint32_t passCount = 0;
        uint16_t errorCount = 0;
        uint8_t retryCount = 0;
        uint32_t lockWait1 = 0;
        uint32_t lockWait2 = 0;
        std::atomic<uint8_t> resetHeld{0};
        uint32_t resetStamp = 0;
        std::atomic<uint8_t> linkCheck{0};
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
    void clockRefresh();
    void spiAccess(uint8_t fpga, uint32_t command, const uint8_t *tx, uint8_t *rx, uint32_t length);
    void mergeRegister(uint8_t reg, uint8_t mask, uint8_t value, uint8_t fpga, bool blockSideEffects);
    void markScreenState(uint8_t reg0, uint8_t mask, bool blockSideEffects);
    void buildDefaultImage(uint8_t fpga);

    std::unique_ptr<fpga_drv> drv_;
    std::unique_ptr<clock_record_run> recorder_;
    std::unique_ptr<rcvRecovery> rcv_;
    fpga_mirrors mirrors_;
    std::unique_ptr<screen_control> screen_;
    std::unique_ptr<led_handshake> led_;
    std::unique_ptr<host_mailbox> mailbox_;
    std::unique_ptr<port_params> ports_;
    std::unique_ptr<card_engine> cards_;
    std::unique_ptr<usb_upgrade> upgrade_;
    std::atomic<bool> available_{false};
    int spiFd_[2] = {-1, -1};
    int flashFd_[2] = {-1, -1};

    FpgaState fpga_[2];

    // Time record and its refresh stamp.
    mutable std::mutex timeMutex_;
    TimeRealType time_;
    uint32_t timeStamp_ = 0;
    bool timeValid_ = false;
    std::function<QDateTime()> timeSource_;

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

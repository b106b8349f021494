#pragma once
// Scaler manager: the c331 scaler engine. One process-wide object that owns
// the scaler's SPI link and its picture state and applies the parameter
// block's changes. Writers of the block hold a ParaHandoff (core),
// change ram_para and raise para_changed (1 apply, 2 apply and re-save the
// user-mode slots); the scaler thread applies what differs from ram_para_shadow.
//
// The manager is the front: its thread, the set-up states, the change
// dispatcher (c331_manage.cpp, c331_managerdeal.cpp), the hand-off with the
// writers, the services other subsystems call (flash, fonts, captions, dumps)
// and the inspection tests read. The picture state lives in the stages it
// owns, each with its own tables, made in this order and handed references
// to the stages below it (const where a stage only reads):
//   c331_regs            register access and the register-update hold
//   c331_panel_setup     system parameters (PS_), output panel, chip initialisation
//   c331_window_plan     window parameters (PM_), window set, output channel cut, change flags
//   c331_input_intake    ports (PI_): receiver records, measurement, receivers, routing
//   c331_ich_alloc       input channel allocation and dot-by-dot memory
//   c331_input_channels  input side of each window and the channel processing blocks
//   c331_output_apply    set_output: output side, layers, overlay, freeze and fade
//   c331_picture         picture operations and test patterns
//   c331_window_ops      window operations of a changed window record
// beside the caption layer (c331_osd), the serial flash and fonts
// (c331_sflash), the OSD menu file (c331_osd_menu) and the debug dumps and test
// sequences (c331_dump). The splice entry (zuvApi_PnlInit2) drives the panel
// set-up, the plan, the intake and the window operations in turn.
//
// The operations run on the scaler thread only (or on a test's thread while
// no scaler thread runs); other threads reach the engine only through the
// hand-off and the services below.
//
// Lock order on the scaler thread: para_mutex, then the FPGA engine's
// hand-shake and request locks (through FpgaRequests), the parameter model's
// signal_mutex, the register driver's bank lock -> SpiBus::mutex() (inside
// every register access). The thread never waits for another thread's
// progress while it holds para_mutex.
#include "scaler/c331_dump.h"
#include "scaler/c331_ich_alloc.h"
#include "scaler/c331_input_channels.h"
#include "scaler/c331_input_intake.h"
#include "scaler/c331_osd.h"
#include "scaler/c331_osd_menu.h"
#include "scaler/c331_output_apply.h"
#include "scaler/c331_panel_setup.h"
#include "scaler/c331_picture.h"
#include "scaler/c331_regs.h"
#include "scaler/c331_sflash.h"
#include "scaler/c331_types.h"
#include "scaler/c331_window_ops.h"
#include "scaler/c331_window_plan.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <pthread.h>

class c331_manage {
    friend class c331_dump;

public:
    // The object, made on the first call, with its thread started (once).
    static c331_manage *pInstance();
    // The object, made on the first call, without starting anything: the
    // start-up wires its hooks to it before pInstance() starts the thread.
    static c331_manage *instance();
    static c331_manage *p_c331_manage;

    // A manager without a thread; initialize() opens the chip and starts it.
    // The program uses pInstance(); tests build their own.
    c331_manage();
    ~c331_manage();
    c331_manage(const c331_manage &) = delete;
    c331_manage &operator=(const c331_manage &) = delete;

    // --- hand-off with the writers ---------------------------------------
    // Wakes the scaler thread for a pass at once (the hand-off's raise does;
    // the thread also looks every kIdlePollMs).
    void wake();
    // The source manager changed an input record: take the records up in the
    // next pass rather than at the next intake period. The start-up binds
    // ParaHandoff::on_raise to wake() and g_hdminfo_listener to this.
    void recordsChanged();

    // --- thread and set-up states ------------------------------------------
    int initialize();
    // Stops the thread (tests; the program never stops it).
    void stop();
    static void Sleep(int ms);
    // One pass of the current set-up state.
    void setupPass();
    void c331managerdeal(void *arg = nullptr);
    // The set-up's parameter step: the system parameters derived by the
    // panel set-up, then the window parameters' reset values and empty
    // window tables.
    void define_param();
    // The splice entry: a new LED geometry cut into output channels, the
    // window set taken in again and its channels allocated.
    void zuvApi_PnlInit2(int ledW, int ledH, int out1w, int out1h, int splice);

    // --- services for the other subsystems ------------------------------------
    // The small-canvas flag: the panel set-up found that one output channel
    // carries the whole output (width x height at most 19,600,000).
    bool smallCanvas() const { return panel_.smallCanvas(); }

    // The scaler's serial flash (32 MiB), for the flash commands and the USB
    // upgrade. `chip` is c331Fd(). Each call is one whole sequence under the
    // flash-sequence lock (callable from any thread); 0 when done, 1 when
    // the range leaves the flash (nothing is done), the chip is not open yet,
    // or the controller timed out.
    int write_flash(int chip, int address, int length, const char *data)
    {
        return sflash_.write_flash(chip, address, length, data);
    }
    int read_flash(int chip, int address, int length, char *buffer)
    {
        return sflash_.read_flash(chip, address, length, buffer);
    }
    // `count` units from first x 4096: kind 0 4 KiB sectors, 1 32 KiB blocks,
    // any other 64 KiB blocks.
    int erase_flash(int chip, int first, int count, char kind) { return sflash_.erase_flash(chip, first, count, kind); }
    // Re-read the OSD font headers (presence into controller register 43);
    // copy the fonts into the chip's OSD memory; both as one sequence (what a
    // font change asks for). Any thread.
    void read_c331_font(int fd) { sflash_.read_c331_font(fd); }
    void update_font(int fd) { sflash_.update_font(fd); }
    int font_reload(int fd) { return sflash_.font_reload(fd); }
    // Prints every register of the chip's register list (any thread).
    void c331_print() { dump_.c331_print(); }

    // Caption settings and text (scaler thread only).
    int zuvApi_OsdSet(int type, int value) { return osd_.zuvApi_OsdSet(type, value); }
    int zuvApi_OsdSetUnicode(int lines, const int *lengths, const unsigned int (*text)[c331_osd::kLineChars])
    {
        return osd_.zuvApi_OsdSetUnicode(lines, lengths, text);
    }
    // OSD refresh: redraws the caption plane and shows it.
    void update_osd(int fd);

    // --- inspection (tests and benchmarks) --------------------------------------
    // Read-only figures that no chip register shows. counters() and
    // setupState() may be read from any thread; the others read the picture
    // state and are for the scaler thread or a test whose scaler thread is
    // stopped.
    struct Counters {
        uint64_t passes;     // dispatcher passes
        uint64_t applies;    // first halves that applied a change
        uint32_t outputs;    // output applies (set_output runs)
        uint32_t panelInits; // zuvApi_PnlInit2 runs
        uint32_t relayouts;  // full window re-layouts
        uint32_t idFailures; // chip-id reads that were not 0x24
    };
    Counters counters() const;
    // The set-up state: 0-4 chip-id reads, 5 chip initialisation, 6 panel,
    // 7 picture values, 8 the dispatcher runs.
    uint8_t setupState() const { return setup_state; }
    // 1 once the set-up has set the panel up (0 before).
    uint32_t fpgaC331Start() const { return g_fpga_c331_start; }
    // True while new input records wait for the next pass to take them up.
    bool recordsPending() const { return records_changed_; }
    // The chip descriptor the set-up opened (-1 before): the device argument
    // of the chip operations.
    int c331Fd() const { return regs_.fd(); }
    // Place of block window w among the enabled windows (the engine's window
    // number), or -1 when w is not shown.
    int winPlace(int w) const { return plan_.winPlace(w); }
    // What the input intake made of chip port p (0-5).
    using PortIntake = c331_input_intake::PortIntake;
    PortIntake portIntake(int port) const { return intake_.portIntake(port); }
    // The output panel as the set-up last derived it (PS_PANEL_*), which the
    // caption layer lays its window out on.
    using PanelShape = c331_panel_setup::PanelShape;
    PanelShape panelShape() const { return panel_.panelShape(); }
    // The caption engine (its parameters and layout) and the parsed menu file.
    const c331_osd &osd() const { return osd_; }
    const OSD_LIST &osdList() const { return osd_menu_.list(); }
    // The change flag that load_param raised for window w's parameters, or
    // the global one for w < 0 (the next output apply re-applies them).
    int32_t paramChangeFlag(int w) const { return plan_.paramChangeFlag(w); }
    // True while a test pattern is shown in place of the windows.
    int zuvApi_IsPatternGen() const { return output_.zuvApi_IsPatternGen(); }

    // --- the stages whose operations tests drive one at a time ---------------------
    // Only for a test whose scaler thread is stopped: each hands out the stage
    // itself, as the test runs the stage's operations on the chip.
    c331_regs &regs() { return regs_; }
    c331_panel_setup &panel() { return panel_; }
    c331_window_plan &plan() { return plan_; }
    c331_input_intake &intake() { return intake_; }
    c331_input_channels &inputs() { return inputs_; }
    c331_output_apply &output() { return output_; }
    c331_picture &picture() { return picture_; }

    // --- constants -------------------------------------------------------------
    // Longest the panel change waits for the LED hand-shake (ms) before it is
    // applied anyway.
    static constexpr int kLedWaitLimitMs = 30000;
    // Pause between passes when nothing is pending (ms). Writers of the block
    // wake the thread at once (ParaHandoff), so this only paces the intake.
    static constexpr int kIdlePollMs = 100;
    // Pause between input intakes (ms): the source thread's round over the
    // six inputs takes about 60 ms; a new record wakes the thread at once.
    static constexpr int kIntakePeriodMs = 100;
    // Pause between the chip's own input measurements while the receiver
    // records stay the same and no window change waits (ms).
    static constexpr int kMeasurePeriodMs = 50;

private:
    // --- helpers -------------------------------------------------------------------
    // Register helpers on the chip's descriptor.
    void wr(uint32_t code, uint32_t value, int bank_add = 0) { regs_.wr(code, value, bank_add); }
    uint32_t rd(uint32_t code, int bank_add = 0) { return regs_.rd(code, bank_add); }
    void wrMask(uint32_t code, uint32_t value, uint32_t mask, int bank_add = 0)
    {
        regs_.wrMask(code, value, mask, bank_add);
    }

    static void *c331manageThread(void *arg);
    // Set-up states.
    void stateChipId();
    void stateInitChip();
    void statePanel();
    void statePicture();

    // Dispatcher groups (under para_mutex) and the input intake of a pass.
    bool panelGroup(const uint8_t *cur, const uint8_t *old);
    void pictureGroup(const uint8_t *cur, const uint8_t *old);
    void priorityGroup(const uint8_t *cur, const uint8_t *old);
    void windowGroup(const uint8_t *cur, const uint8_t *old);
    void sourceChange(int w, const uint8_t *cur, const uint8_t *old);
    void fadeGroup(const uint8_t *cur, const uint8_t *old);
    void edidGroup(const uint8_t *cur, const uint8_t *old);
    void outputGroup(const uint8_t *cur, const uint8_t *old);
    void debugRequests();
    void intakePass();
    // Serves a waiting caption request: a redraw, else a window re-program.
    void serveOsdRequests();
    // Parses the menu file and lays its caption out (LED size from the block).
    void loadCaptions(const uint8_t *block);

    // Channel owners, lists, dot-by-dot blocks and stitch table back to empty.
    void initWindowTables();
    // What the input channel allocation reads of the windows and ports.
    c331_ich_alloc::Windows ichWindows();

    // --- the stages and the parts with their own state ------------------------------
    // Made in this order: each stage takes references to those above it; the
    // intake's reference to the allocation is only read after both are made.
    c331_regs regs_;
    c331_sflash sflash_{regs_};
    c331_osd osd_{regs_, sflash_};
    c331_osd_menu osd_menu_;
    c331_panel_setup panel_{regs_, osd_};
    c331_window_plan plan_{panel_};
    c331_input_intake intake_{regs_, panel_, plan_, ich_};
    c331_ich_alloc ich_{ichWindows()};
    c331_input_channels inputs_{regs_, panel_, plan_, intake_, ich_};
    c331_output_apply output_{regs_, panel_, plan_, intake_, inputs_, ich_};
    c331_picture picture_{regs_, panel_, plan_, intake_, output_};
    c331_window_ops windows_{regs_, plan_, intake_, output_};
    c331_dump dump_{*this};

    // --- hand-off, thread, set-up and pacing ------------------------------------------
    // The hand-off's change byte, which lives in core (ParaHandoff): the
    // thread reads it and clears it once the change is applied.
    std::atomic<uint8_t> &para_changed;
    std::atomic<uint8_t> setup_state{0};
    // 1 once the panel state has set the panel up.
    std::atomic<uint32_t> g_fpga_c331_start{0};
    pthread_t thread_{};
    bool thread_started_ = false;
    bool singleton_ = false; // made by instance(), not by a test
    std::atomic<bool> stop_{false};
    std::mutex wake_mutex_;
    std::condition_variable wake_cv_;
    bool wake_flag_ = false;
    // Set by recordsChanged(), taken by the next pass.
    std::atomic<bool> records_changed_{false};
    uint32_t led_wait_start_ = 0;
    bool led_waiting_ = false;
    uint64_t last_intake_ms_ = 0;
    uint64_t last_measure_ms_ = 0;

    // --- observation counters (read through counters()) -----------------------------
    std::atomic<uint64_t> pass_count{0};
    std::atomic<uint64_t> apply_count{0};
    std::atomic<uint32_t> panel_init_count{0};
    std::atomic<uint32_t> relayout_count{0};
    std::atomic<uint32_t> id_fail_count{0};
};

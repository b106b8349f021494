#pragma once
// Screen control of the FPGA engine, owned by fpga_manage: the screen states
// (black-out, output enable, lock and output control bits of both FPGAs), the
// brightness (from the parameter block, a stored manual level or half-hour
// table, or the light sensor of a multi-function card) and the on/off
// timetable. The brightness records live in FPGA 0's configuration flash.
//
// The table lock guards the brightness and on/off table state, which the
// mailbox (on the link threads that write FPGA register 2) and the FPGA
// thread share. The brightness request from the parameter block (raised and
// cleared under its own lock) also decides where Brightness_hand_dealwith
// takes the level from; the output request asks for the block's black-out
// word.
#include <QMutex>
#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>

class fpga_bus;
class light_sensor;
class engine_clock;

class screen_control {
public:
    static constexpr uint32_t kOnOffFlashAddress = 0x6CD000;
    static constexpr uint32_t kBrightFlashAddress = 0x6CE000;
    static constexpr uint32_t kOnOffSector = 1741;
    static constexpr uint32_t kBrightSector = 1742;

    // Brightness state (copies under the table lock).
    struct BrightnessState {
        uint8_t mode = 0;
        uint8_t target = 16;
        uint8_t lastHalfHour = 255;
        uint8_t applyCount = 0;
        bool changed = false;
        bool enabled = false;
        bool reload = false;
        uint8_t autoFailures = 0;
        uint32_t stamp = 0;
        uint16_t sensorAddress = 0;
        uint8_t sensorGroup = 0;
    };
    struct OnOffEntry {
        uint8_t onHour = 0, onMinute = 0, offHour = 0, offMinute = 0;
        bool onArmed = false, offArmed = false;
    };
    struct OnOffTable {
        uint8_t count = 0;
        std::array<OnOffEntry, 4> entries{};
        uint8_t lastDay = 0;
        bool screenOff = false;
    };

    static uint8_t halfHourIndex(uint8_t hour, uint8_t minute) { return static_cast<uint8_t>((60 * hour + minute) / 30); }

    // The bus (its driver reaches FPGA 0's flash), the light sensor of the
    // automatic brightness and the clock whose time record the timetable and
    // the half-hour table read.
    screen_control(fpga_bus &bus, light_sensor &sensor, const engine_clock &clock);
    screen_control(const screen_control &) = delete;
    screen_control &operator=(const screen_control &) = delete;

    // Screen state `state` on both FPGAs (0 black, 1 shown, 2/3 second
    // screen-control bit, 4/5 output enable, 7/8 register 23 bit 0, 9 read
    // register 22); others do nothing.
    void SCREEN_fpgactrl_status(uint8_t state);
    // The per-FPGA states (0/1 black-out without the block update, 4/5
    // output enable, 10/11 register 23 bit 3).
    void SCREEN_fpgactrl_status2(uint8_t state, uint8_t fpga);
    // Applies the brightness to both FPGAs; 1, or 0 when they read back
    // different levels. The argument has no effect.
    uint8_t Brightness_hand_dealwith(uint8_t unused);
    // Reloads the stored brightness record / on/off table.
    void record_bright_change();
    void record_onoff_time(uint8_t flash);
    // The periodic brightness and timetable work.
    void Extension_function();

    BrightnessState brightness() const;
    OnOffTable onOffTable() const;

    // --- requests from the parameter block ----------------------------------
    // Apply the block's brightness / black-out word to both FPGAs; the
    // management pass serves them once both FPGAs are ready.
    void request_brightness();
    void request_output();
    bool brightness_requested() const { return briRequest_.load() != 0; }
    bool output_requested() const { return outputRequest_.load() != 0; }
    // The pass served them.
    void brightness_applied();
    void output_applied();

    // --- for the host mailbox -------------------------------------------------
    // Takes the on/off table of a mailbox record (data from byte 8), entries
    // armed or not.
    void loadOnOff(const uint8_t *mailbox, bool arm);
    // Erases a record sector of FPGA 0's flash and, when `write`, programs
    // `length` bytes at its start; false when the flash refused.
    bool flashRecord(uint32_t sector, const uint8_t *bytes, uint32_t length, bool write);
    // A stored table or automatic record changed (reload it at the next
    // periodic pass when `reload`); the automatic failure count starts again.
    void recordChanged(bool reload);
    // The stored record is reloaded at the next periodic pass.
    void reloadRecord();
    // A manual level from the mailbox: the target (the automatic failure
    // count starts again).
    void setTarget(uint8_t target);

private:
    uint8_t levelFor(uint8_t fpga, bool fromBlock, uint8_t mode, uint8_t target);
    void brightnessTask();
    void timetableTask();
    void automaticBrightness();
    void sensorFilter(bool ok, const uint8_t *data);

    fpga_bus &bus_;
    light_sensor &sensor_;
    const engine_clock &clock_;
    QMutex briSetMutex_;
    std::atomic<uint8_t> briRequest_{0};
    std::atomic<uint8_t> outputRequest_{0};
    mutable std::mutex tableMutex_;
    BrightnessState bright_;
    std::array<uint8_t, 48> halfHour_{};
    OnOffTable onoff_;
};

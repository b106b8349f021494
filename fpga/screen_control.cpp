// Screen states, brightness (from the block, a stored manual level or
// half-hour table, a light sensor) and the on/off timetable.
#include "fpga/screen_control.h"

#include "core/global.h"
#include "core/ram_para_block.h"
#include "core/utils.h"
#include "drivers/fpga_drv.h"
#include "fpga/engine_block.h"
#include "fpga/engine_clock.h"
#include "fpga/fpga_bus.h"
#include "fpga/light_sensor.h"

#include <QMutexLocker>
#include <cstring>
#include <vector>

namespace {

// The brightness record is the 0xAA marker, mode at byte 8 and 48 level bytes from byte 9. The
// on/off record holds a count at byte 8 and up to four 4-byte BCD entries from byte 9.
constexpr uint32_t kRecordLength = 57;
constexpr uint32_t kOnOffLength = 50;

// Each nibble is one decimal digit, so 0x23 becomes 23.
uint8_t bcdToDec(uint8_t v) { return static_cast<uint8_t>((v >> 4) * 10 + (v & 0x0F)); }

// Manual means mode 0 or 16, since only bit 4 may be set. Table means 1 or 17. The eight-bit modes
// 16 and 17 skip the 15 floor and the 16-step conversion in levelFor.
bool isManual(uint8_t mode) { return (mode & ~0x10) == 0; }
bool isTable(uint8_t mode) { return mode == 1 || mode == 17; }
bool isEightBit(uint8_t mode) { return mode == 16 || mode == 17; }

} // namespace

screen_control::screen_control(fpga_bus &bus, light_sensor &sensor, const engine_clock &clock)
    : bus_(bus), sensor_(sensor), clock_(clock)
{
    // Until a table record is loaded, every half hour reads level 15.
    halfHour_.fill(15);
}

// Each flag is set by its request_ call and cleared by the matching _applied call.
// Brightness_hand_dealwith reads the brightness flag through brightness_requested.
void screen_control::request_brightness()
{
    QMutexLocker lock(&briSetMutex_);
    briRequest_ = 1;
}

void screen_control::request_output()
{
    QMutexLocker lock(&briSetMutex_);
    outputRequest_ = 1;
}

void screen_control::brightness_applied()
{
    QMutexLocker lock(&briSetMutex_);
    briRequest_ = 0;
}

void screen_control::output_applied()
{
    QMutexLocker lock(&briSetMutex_);
    outputRequest_ = 0;
}

// Each state is applied to FPGA 0, then FPGA 1. States 0/1 set or clear bit 2 of register 0, 2/3
// bit 1 of register 0, 4/5 bit 5 of register 3, and 8/7 set or clear bit 0 of register 23. State 9
// reads register 22. Any other state, such as 6, touches nothing. timetableTask passes 1 for on
// and 0 for off.
void screen_control::SCREEN_fpgactrl_status(uint8_t state)
{
    for (uint8_t i = 0; i < 2; ++i) {
        switch (state) {
        case 0: bus_.write_to_register(0, 0x04, 0x04, i); break;
        case 1: bus_.write_to_register(0, 0x04, 0x00, i); break;
        case 2: bus_.write_to_register(0, 0x02, 0x02, i); break;
        case 3: bus_.write_to_register(0, 0x02, 0x00, i); break;
        case 4: bus_.write_to_register(3, 0x20, 0x20, i); break;
        case 5: bus_.write_to_register(3, 0x20, 0x00, i); break;
        case 7: bus_.write_to_register(23, 0x01, 0x00, i); break;
        case 8: bus_.write_to_register(23, 0x01, 0x01, i); break;
        case 9: bus_.read_from_register(22, i); break;
        default: return;
        }
    }
}

// Acts on one FPGA only. States 0/1 go through write_to_0x00_register, and 10/11 set or clear bit
// 3 of register 23.
void screen_control::SCREEN_fpgactrl_status2(uint8_t state, uint8_t fpga)
{
    switch (state) {
    case 0: bus_.write_to_0x00_register(0, 0x04, 0x04, fpga); break;
    case 1: bus_.write_to_0x00_register(0, 0x04, 0x00, fpga); break;
    case 4: bus_.write_to_register(3, 0x20, 0x20, fpga); break;
    case 5: bus_.write_to_register(3, 0x20, 0x00, fpga); break;
    case 10: bus_.write_to_register(23, 0x08, 0x08, fpga); break;
    case 11: bus_.write_to_register(23, 0x08, 0x00, fpga); break;
    default: break;
    }
}

screen_control::BrightnessState screen_control::brightness() const
{
    std::lock_guard<std::mutex> lock(tableMutex_);
    return bright_;
}

screen_control::OnOffTable screen_control::onOffTable() const
{
    std::lock_guard<std::mutex> lock(tableMutex_);
    return onoff_;
}

// The level sent to one FPGA.
uint8_t screen_control::levelFor(uint8_t fpga, bool fromBlock, uint8_t mode, uint8_t target)
{
    (void)fpga;
    // From the block, the stored percentage is scaled to 0-255: 50 gives 127. Values over 100
    // clamp to 255, and outside the eight-bit modes the level never drops below 15.
    if (fromBlock) {
        const uint16_t percent = engine_block::u16(RamPara::BRIGHTNESS);
        uint32_t level = uint32_t(percent) * 255 / 100;
        if (level > 255)
            level = 255;
        if (!isEightBit(mode) && level < 15)
            level = 15;
        return static_cast<uint8_t>(level);
    }
    // Outside the eight-bit modes and mode 2, the target is on a 16-step scale: target 8 becomes
    // 127. That level's percentage (127 gives 49) is written back to the block, and signal 1 is
    // raised, only when it differs.
    uint8_t level = target;
    if (!isEightBit(mode) && mode != 2)
        level = static_cast<uint8_t>((16 * target - 1) & 0xFF);
    const uint16_t percent = static_cast<uint16_t>(uint32_t(level) * 100 / 255);
    if (percent != engine_block::u16(RamPara::BRIGHTNESS)) {
        engine_block::setU16(RamPara::BRIGHTNESS, percent);
        engine_block::signal(1);
    }
    return level;
}

// Mode and target are copied under the lock, and the FPGA writes run without it.
uint8_t screen_control::Brightness_hand_dealwith(uint8_t unused)
{
    (void)unused;
    const bool fromBlock = brightness_requested();
    uint8_t mode;
    uint8_t target;
    {
        std::lock_guard<std::mutex> lock(tableMutex_);
        mode = bright_.mode;
        target = bright_.target;
    }
    // A set link bit in register 128 or 144 of either FPGA counts as a link. Without one, no FPGA
    // register is written, but the level is still computed and the block percentage updated.
    const bool anyLink = bus_.reg(0, 128) || bus_.reg(0, 144) || bus_.reg(1, 128) ||
                         bus_.reg(1, 144);
    uint8_t level0 = 0;
    if (anyLink) {
        {
            auto m = bus_.mirrors().lock();
            // Byte 256 of FPGA 0's parameter mirror is marked before the levels are sent.
            m->MCU_RAM_PARA_func[0][256] = 1;
        }
        for (uint8_t i = 0; i < 2; ++i) {
            // A level taken from the block becomes the new target and is also written to register
            // 64. Every level goes to register 6 together with bit 2 of register 3.
            const uint8_t level = levelFor(i, fromBlock, mode, target);
            if (fromBlock) {
                std::lock_guard<std::mutex> lock(tableMutex_);
                bright_.target = level;
            }
            if (fromBlock)
                bus_.write_to_register(64, 0xFF, level, i);
            if (i == 0)
                level0 = level;
            bus_.write_to_register(6, 0xFF, level, i);
            bus_.write_to_register(3, 0x04, 0x04, i);
        }
        bus_.read_from_register(6, 0);
        bus_.read_from_register(6, 1);
        // If register 6 reads back differently on the two FPGAs, the call returns 0 before any
        // flash write.
        if (bus_.reg(0, 6) != bus_.reg(1, 6))
            return 0;
    } else {
        level0 = levelFor(0, fromBlock, mode, target);
    }
    if (fromBlock) {
        // Marker, mode 16 and 48 copies of FPGA 0's level. record_bright_change therefore reloads
        // it as a manual level.
        uint8_t record[kRecordLength] = {0xAA, 3, 0xAA, 0, 0, 0, 0x31, 0x00, 16};
        std::memset(record + 9, level0, 48);
        flashRecord(kBrightSector, record, kRecordLength, true);
    }
    return 1;
}

// Erases a record sector of FPGA 0's flash and, when `write`, programs
// `length` bytes at its start.
bool screen_control::flashRecord(uint32_t sector, const uint8_t *bytes, uint32_t length, bool write)
{
    // The erase must report 1. Without `write`, a successful erase alone counts as success.
    if (bus_.driver()->FPGA_SPI_FLASH_VBYONE_ERASE(2, sector, 0, 1) != 1)
        return false;
    if (!write)
        return true;
    std::vector<uint8_t> buffer(length + 4, 0);
    std::memcpy(buffer.data() + 4, bytes, length);
    return bus_.driver()->FPGA_SPI_FLASH_VBYONE_WRITE(2, sector * 4096, buffer.data(), length) == 1;
}

void screen_control::record_bright_change()
{
    // Runs only when register 80 of either FPGA reads 3.
    if (bus_.reg(0, 80) != 3 && bus_.reg(1, 80) != 3)
        return;
    uint8_t record[kRecordLength];
    const bool ok = bus_.driver()->FPGA_SPI_FLASH_VBYONE_READ(2, kBrightFlashAddress, kRecordLength, record) == 1;
    std::lock_guard<std::mutex> lock(tableMutex_);
    // An unreadable record or a missing 0xAA marker disables brightness handling and sets the
    // target to 16.
    if (!ok || record[0] != 0xAA) {
        bright_.enabled = false;
        bright_.target = 16;
        return;
    }
    bright_.mode = record[8];
    // 255 is never a valid half-hour index, so table mode picks its level on the next pass.
    bright_.lastHalfHour = 255;
    bright_.changed = false;
    if (isManual(bright_.mode)) {
        bright_.target = record[9];
        bus_.mirrors().setReg(0, 64, record[9]);
        // applyCount 0 lets brightnessTask send the manual level up to five times.
        bright_.applyCount = 0;
        bright_.enabled = true;
    } else if (isTable(bright_.mode)) {
        std::memcpy(halfHour_.data(), record + 9, 48);
        bright_.enabled = true;
    } else {
        // Mode 2 (sensor) is enabled; any other mode leaves brightness handling off.
        bright_.enabled = bright_.mode == 2;
    }
}

void screen_control::loadOnOff(const uint8_t *mailbox, bool arm)
{
    // mailbox: the command bytes from offset 0 (data at 8).
    uint8_t count = mailbox[8];
    // Entries beyond the clamped count are reset, so stale times cannot fire. BCD 0x07 0x30
    // becomes 7:30.
    if (count > 4)
        count = 4;
    std::lock_guard<std::mutex> lock(tableMutex_);
    onoff_.count = count;
    for (uint8_t k = 0; k < 4; ++k) {
        OnOffEntry &e = onoff_.entries[k];
        if (k < count) {
            const uint8_t *d = mailbox + 9 + 4 * k;
            e.onHour = bcdToDec(d[0]);
            e.onMinute = bcdToDec(d[1]);
            e.offHour = bcdToDec(d[2]);
            e.offMinute = bcdToDec(d[3]);
            e.onArmed = arm;
            e.offArmed = arm;
        } else {
            e = OnOffEntry();
        }
    }
}

void screen_control::recordChanged(bool reload)
{
    std::lock_guard<std::mutex> lock(tableMutex_);
    if (reload)
        bright_.reload = true;
    bright_.autoFailures = 0;
}

void screen_control::reloadRecord()
{
    std::lock_guard<std::mutex> lock(tableMutex_);
    bright_.reload = true;
}

void screen_control::setTarget(uint8_t target)
{
    std::lock_guard<std::mutex> lock(tableMutex_);
    bright_.target = target;
    bright_.autoFailures = 0;
}

void screen_control::record_onoff_time(uint8_t flash)
{
    // The table is loaded only when FPGA 0's register 80 reads 3 or `flash` is 2. Success sets
    // mirror register 66 to 1, which timetableTask requires.
    if (bus_.reg(0, 80) != 3 && flash != 2)
        return;
    uint8_t record[kOnOffLength];
    fpga_drv *drv = bus_.driver();
    if (drv->FPGA_SPI_FLASH_VBYONE_READ(2, kOnOffFlashAddress, kOnOffLength, record) != 1 || record[0] != 0xAA)
        return;
    loadOnOff(record, true);
    bus_.mirrors().setReg(0, 66, 1);
}

// Automatic brightness, every 200 ticks: find the multi-function card, read
// its light sensor (the answer is awaited over the following passes), move
// the target one step toward the level it proposes, apply. Every tenth read
// without success makes the target 255.
void screen_control::automaticBrightness()
{
    // While a sensor read is in progress, each call advances it by one step. Waiting returns at
    // once; any other result goes to the filter and the level is applied.
    if (sensor_.reading()) {
        uint8_t data[128];
        const light_sensor::Read result = sensor_.step(data);
        if (result == light_sensor::Read::Waiting)
            return;
        sensorFilter(result == light_sensor::Read::Done, data);
        Brightness_hand_dealwith(0);
        return;
    }
    uint8_t group = 0;
    uint16_t address = 0;
    {
        std::lock_guard<std::mutex> lock(tableMutex_);
        // A new search starts at most once every 200 ticks, measured from bright_.stamp.
        if (Utils::getTimeSpace(bright_.stamp) < 200)
            return;
        bright_.stamp = G_timeTicks.load();
    }
    // The search runs outside tableMutex_. Its result is stored afterwards.
    const bool found = sensor_.locate(group, address);
    {
        std::lock_guard<std::mutex> lock(tableMutex_);
        bright_.sensorGroup = found ? group : 0;
        bright_.sensorAddress = found ? address : 0;
    }
    if (found) {
        sensor_.start(group, address);
        return;
    }
    // No card: the target stays as it is.
    Brightness_hand_dealwith(0);
}

void screen_control::sensorFilter(bool ok, const uint8_t *data)
{
    std::lock_guard<std::mutex> lock(tableMutex_);
    BrightnessState &b = bright_;
    if (ok) {
        // Only an answer with byte 49 equal to 255 counts. Target 100 with proposal 120 becomes
        // 101.
        if (data[49] == 255) {
            const uint8_t proposed = data[53];
            if (b.target < proposed)
                ++b.target;
            else if (b.target > proposed)
                --b.target;
        }
    } else if (++b.autoFailures >= 10) {
        b.target = 255;
        b.autoFailures = 0;
    }
    // Both FPGAs' register 64 mirrors receive the target on every outcome.
    bus_.mirrors().setReg(0, 64, b.target);
    bus_.mirrors().setReg(1, 64, b.target);
}

void screen_control::brightnessTask()
{
    int applies = 0;
    bool manual = false;
    bool automatic = false;
    {
        std::lock_guard<std::mutex> lock(tableMutex_);
        BrightnessState &b = bright_;
        const uint32_t since = Utils::getTimeSpace(b.stamp);
        // Mode 2 defers to automaticBrightness on every call, which keeps its own 200-tick timer,
        // so the stamp is not reset for it.
        if (b.mode == 2) {
            automatic = true;
        } else if (isManual(b.mode)) {
            // Manual and table modes act at most once per 1000 ticks. A changed flag restarts the
            // manual count at 0.
            if (since < 1000)
                return;
            manual = true;
            if (b.changed) {
                b.changed = false;
                b.applyCount = 0;
            }
            if (b.applyCount < 5)
                applies = 1;
        } else if (isTable(b.mode)) {
            if (since < 1000)
                return;
            const TimeRealType t = clock_.timeRecord();
            const uint8_t index = halfHourIndex(t.hour, t.minute);
            // A new half hour, or a changed record, picks the table level and applies it twice.
            // The next pass applies it once more, then nothing until the index changes: three
            // sends per half hour.
            if (index != b.lastHalfHour || b.changed) {
                b.lastHalfHour = index;
                // Any index of 48 or more reads the last slot.
                b.target = halfHour_[index < 48 ? index : 47];
                bus_.mirrors().setReg(0, 64, b.target);
                bus_.mirrors().setReg(1, 64, b.target);
                applies = 2;
                b.applyCount = 1;
                b.changed = false;
            } else if (b.applyCount <= 1) {
                applies = 1;
                ++b.applyCount;
            }
        }
        if (!automatic)
            b.stamp = G_timeTicks.load();
    }
    if (automatic) {
        automaticBrightness();
        return;
    }
    // In manual mode each attempt is counted. A failure once the count has reached 5 resets it to
    // 0, so attempts continue until one succeeds.
    for (int k = 0; k < applies; ++k) {
        const uint8_t ok = Brightness_hand_dealwith(0);
        if (manual) {
            std::lock_guard<std::mutex> lock(tableMutex_);
            ++bright_.applyCount;
            if (!ok && bright_.applyCount >= 5)
                bright_.applyCount = 0;
        }
    }
}

void screen_control::timetableTask()
{
    // Nothing fires until a timetable has been loaded, which sets mirror register 66 to 1.
    if (bus_.reg(0, 66) != 1)
        return;
    const TimeRealType t = clock_.timeRecord();
    std::vector<uint8_t> states;
    {
        std::lock_guard<std::mutex> lock(tableMutex_);
        // All on-times are checked before all off-times. If one minute matches both an on and an
        // off time, the screen ends off.
        for (uint8_t k = 0; k < onoff_.count; ++k) {
            OnOffEntry &e = onoff_.entries[k];
            if (e.onArmed && e.onHour == t.hour && e.onMinute == t.minute) {
                states.push_back(1);
                e.onArmed = false;
                onoff_.screenOff = false;
            }
        }
        for (uint8_t k = 0; k < onoff_.count; ++k) {
            OnOffEntry &e = onoff_.entries[k];
            if (e.offArmed && e.offHour == t.hour && e.offMinute == t.minute) {
                states.push_back(0);
                e.offArmed = false;
                onoff_.screenOff = true;
            }
        }
        // The day change re-arms all four entries after this pass's checks. Each time therefore
        // fires once per day.
        if (t.day != onoff_.lastDay) {
            for (OnOffEntry &e : onoff_.entries) {
                e.onArmed = true;
                e.offArmed = true;
            }
            onoff_.lastDay = t.day;
        }
    }
    // States are sent after tableMutex_ is released.
    for (uint8_t s : states)
        SCREEN_fpgactrl_status(s);
}

void screen_control::Extension_function()
{
    bool reload;
    bool enabled;
    {
        std::lock_guard<std::mutex> lock(tableMutex_);
        reload = bright_.reload;
        bright_.reload = false;
    }
    // The record is reloaded before `enabled` is read, so the task runs with the new mode in the
    // same call.
    if (reload)
        record_bright_change();
    {
        std::lock_guard<std::mutex> lock(tableMutex_);
        enabled = bright_.enabled;
    }
    if (enabled)
        brightnessTask();
    // The timetable runs on every call, whether or not brightness handling is enabled.
    timetableTask();
}

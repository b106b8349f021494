// The host mailbox (MCU_RAM_CMD): set the clock, store or erase the on/off
// table and the brightness record. It runs on the thread that writes FPGA
// register 2 with bit 2 set.
#include "fpga/fpga_manage.h"

#include "core/clock_record_run.h"
#include "core/global.h"
#include "core/utils.h"

#include <QString>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr uint8_t kPresent = 0xAA;
constexpr uint8_t kStore = 0xAA;
constexpr uint8_t kErase = 0x55;
constexpr uint32_t kMailboxSize = 1024;
constexpr uint32_t kHeader = 8;

// A BCD byte as a decimal number; -1 when a nibble is not a digit.
int bcd(uint8_t v)
{
    if ((v >> 4) > 9 || (v & 0x0F) > 9)
        return -1;
    return (v >> 4) * 10 + (v & 0x0F);
}

bool leapYear(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int daysIn(int year, int month)
{
    static const int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && leapYear(year) ? 29 : days[month - 1];
}

} // namespace

// The date and time of command 1, checked digit by digit and by range:
// "Y-M-D h:m:s" without leading zeros; empty when anything is out of range.
static std::string clockText(const uint8_t *d)
{
    int v[7];
    for (int k = 0; k < 7; ++k) {
        v[k] = bcd(d[k]);
        if (v[k] < 0)
            return std::string();
    }
    const int year = v[0] + 100 * v[1];
    const int month = v[2], day = v[3], hour = v[4], minute = v[5], second = v[6];
    if (year < 1970 || month < 1 || month > 12 || day < 1 || day > daysIn(year, month) || hour > 23 ||
        minute > 59 || second > 59)
        return std::string();
    return std::to_string(year) + "-" + std::to_string(month) + "-" + std::to_string(day) + " " +
           std::to_string(hour) + ":" + std::to_string(minute) + ":" + std::to_string(second);
}

uint8_t fpga_manage::Dealwith_mcu_ram()
{
    uint8_t box[kMailboxSize];
    {
        auto m = mirrors_.lock();
        std::memcpy(box, m->MCU_RAM_CMD, kMailboxSize);
    }
    if (box[0] != kPresent)
        return 0;
    const uint32_t n = uint32_t(box[6]) | (uint32_t(box[7]) << 8);
    // The record (header and data) must stay inside the mailbox page, and so
    // inside its flash sector.
    if (n + kHeader > kMailboxSize)
        return 0;
    const uint32_t recordLength = n + kHeader;
    const uint8_t command = box[1];
    const uint8_t store = box[2];

    if (command == 1) {
        if (n < 7)
            return 0;
        const std::string when = clockText(box + kHeader);
        if (when.empty())
            return 0;
        const QString dateText = QStringLiteral("date \"%1\"").arg(QString::fromStdString(when));
        if (Utils::system_mutex(dateText, {"date", when}) != 0)
            return 0;
        Utils::system_mutex(QStringLiteral("hwclock -wu"), {"hwclock", "-wu"});
        if (recorder_)
            recorder_->dealwith_record_timing();
        return 1;
    }
    if (command == 2) {
        if (n < 1)
            return 0;
        loadOnOff(box, true);
        bool stored = true;
        if (store == kStore) {
            stored = flashRecord(kOnOffSector, box, recordLength, true);
            mirrors_.setReg(0, 66, 1);
        } else if (store == kErase) {
            stored = flashRecord(kOnOffSector, box, 0, false);
            mirrors_.setReg(0, 66, 0);
        }
        return stored ? 1 : 0;
    }
    if (command == 3) {
        if (n < 1)
            return 0;
        const uint8_t mode = box[kHeader];
        if ((mode & ~0x10) != 0) {
            bool stored = true;
            if (store == kStore)
                stored = flashRecord(kBrightSector, box, recordLength, true);
            else if (store == kErase)
                stored = flashRecord(kBrightSector, box, 0, false);
            std::lock_guard<std::mutex> lock(tableMutex_);
            if (store == kStore || store == kErase)
                bright_.reload = true;
            bright_.autoFailures = 0;
            return stored ? 1 : 0;
        }
        if (n < 2)
            return 0;
        {
            std::lock_guard<std::mutex> lock(tableMutex_);
            bright_.target = box[kHeader + 1];
            bright_.autoFailures = 0;
        }
        mirrors_.setReg(0, 64, box[kHeader + 1]);
        Brightness_hand_dealwith(0);
        bool stored = true;
        if (store == kStore) {
            stored = flashRecord(kBrightSector, box, recordLength, true);
            std::lock_guard<std::mutex> lock(tableMutex_);
            bright_.reload = true;
        }
        return stored ? 1 : 0;
    }
    return 0;
}

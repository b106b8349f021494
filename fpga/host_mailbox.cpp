/*
 * Carries out a host's command record left in the CMD page: setting the system clock from BCD
 * digits, loading and storing or erasing the on/off table, or changing the brightness record or
 * manual level. Dealwith_mcu_ram copies the whole 1024-byte page once under the RAM lock, checks
 * the present byte and the length, and hands the copy to one of three handlers. Each handler
 * returns 1 on success and 0 otherwise. Flash storage and the tables belong to the screen control;
 * this code mirrors results into FPGA 0 registers 66 and 64.
 */
#include "fpga/host_mailbox.h"

#include "core/clock_record_run.h"
#include "core/utils.h"
#include "fpga/fpga_mirrors.h"
#include "fpga/screen_control.h"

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
    // Each nibble must be 0-9; for example, 0x59 gives 59 and 0x5A gives -1.
    if ((v >> 4) > 9 || (v & 0x0F) > 9)
        return -1;
    return (v >> 4) * 10 + (v & 0x0F);
}

bool leapYear(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int daysIn(int year, int month)
{
    static const int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // Only months 1-12 are valid here; clockText's range check short-circuits before this call for
    // any other month. Under the leap rule, 2000 is a leap year and 2100 is not.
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
    // The byte order is year's last two digits, century, month, day, hour, minute, second; for
    // example, 0x24 0x20 0x03 0x05 0x08 0x09 0x10 gives "2024-3-5 8:9:10".
    const int year = v[0] + 100 * v[1];
    const int month = v[2], day = v[3], hour = v[4], minute = v[5], second = v[6];
    if (year < 1970 || month < 1 || month > 12 || day < 1 || day > daysIn(year, month) || hour > 23 ||
        minute > 59 || second > 59)
        return std::string();
    return std::to_string(year) + "-" + std::to_string(month) + "-" + std::to_string(day) + " " +
           std::to_string(hour) + ":" + std::to_string(minute) + ":" + std::to_string(second);
}

host_mailbox::host_mailbox(fpga_mirrors &mirrors, screen_control &screen, clock_record_run &recorder)
    : mirrors_(mirrors), screen_(screen), recorder_(recorder)
{
}

uint8_t host_mailbox::Dealwith_mcu_ram()
{
    uint8_t box[kMailboxSize];
    // Working on a copy gives the handlers one consistent record even if the page is written
    // meanwhile.
    mirrors_.read(fpga_mirrors::Page::Cmd, 0, box, kMailboxSize);
    if (box[0] != kPresent)
        return 0;
    // The length is little-endian: box[6] 0x10 and box[7] 0x01 give 272. With the 8-byte header, n
    // can be at most 1016.
    const uint32_t n = uint32_t(box[6]) | (uint32_t(box[7]) << 8);
    // The record (header and data) must stay inside the mailbox page, and so
    // inside its flash sector.
    if (n + kHeader > kMailboxSize)
        return 0;
    switch (box[1]) {
    case 1: return setClock(box, n);
    case 2: return onOffTable(box, n);
    case 3: return brightness(box, n);
    default: return 0;
    }
}

uint8_t host_mailbox::setClock(const uint8_t *box, uint32_t n)
{
    // Seven BCD bytes are needed for the date and time.
    if (n < 7)
        return 0;
    const std::string when = clockText(box + kHeader);
    if (when.empty())
        return 0;
    const QString dateText = QStringLiteral("date \"%1\"").arg(QString::fromStdString(when));
    // If date fails, hwclock and the recorder are left alone; the result of hwclock itself is not
    // checked.
    if (Utils::system_mutex(dateText, {"date", when}) != 0)
        return 0;
    Utils::system_mutex(QStringLiteral("hwclock -wu"), {"hwclock", "-wu"});
    // The operating-time recorder is told only after the system clock took the new value.
    recorder_.dealwith_record_timing();
    return 1;
}

uint8_t host_mailbox::onOffTable(const uint8_t *box, uint32_t n)
{
    if (n < 1)
        return 0;
    const uint8_t store = box[2];
    // The table is loaded from the record every time; a store byte that is neither store nor erase
    // only loads it and returns 1.
    screen_.loadOnOff(box, true);
    bool stored = true;
    if (store == kStore) {
        // Stores the header and data (n + 8 bytes). Register 66 of FPGA 0 then reads 1 after a
        // store or 0 after an erase, set even if the flash write failed.
        stored = screen_.flashRecord(screen_control::kOnOffSector, box, n + kHeader, true);
        mirrors_.setReg(0, 66, 1);
    } else if (store == kErase) {
        stored = screen_.flashRecord(screen_control::kOnOffSector, box, 0, false);
        mirrors_.setReg(0, 66, 0);
    }
    return stored ? 1 : 0;
}

uint8_t host_mailbox::brightness(const uint8_t *box, uint32_t n)
{
    if (n < 1)
        return 0;
    const uint8_t store = box[2];
    const uint8_t mode = box[kHeader];
    bool stored = true;
    // A mode of 0x00 or 0x10 is a manual level; any other bit set (0x11, say) means a table or the
    // automatic mode.
    if ((mode & ~0x10) != 0) {
        // A table or the automatic mode: only the record changes.
        if (store == kStore)
            stored = screen_.flashRecord(screen_control::kBrightSector, box, n + kHeader, true);
        else if (store == kErase)
            stored = screen_.flashRecord(screen_control::kBrightSector, box, 0, false);
        // recordChanged gets true only when a store or an erase was asked for.
        screen_.recordChanged(store == kStore || store == kErase);
        return stored ? 1 : 0;
    }
    // A manual level needs a second data byte, the level itself.
    if (n < 2)
        return 0;
    // A manual level: applied at once.
    screen_.setTarget(box[kHeader + 1]);
    // The level reaches both the screen target and the FPGA 0 register 64 mirror before
    // Brightness_hand_dealwith(0) applies it.
    mirrors_.setReg(0, 64, box[kHeader + 1]);
    screen_.Brightness_hand_dealwith(0);
    if (store == kStore) {
        stored = screen_.flashRecord(screen_control::kBrightSector, box, n + kHeader, true);
        // Only a store reloads the record; an erase byte has no effect on this path.
        screen_.reloadRecord();
    }
    return stored ? 1 : 0;
}

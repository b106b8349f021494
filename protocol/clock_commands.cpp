// 0x87: set the system clock and the hardware clock from seven BCD bytes.
#include "protocol/clock_commands.h"

#include "core/clock_record_run.h"
#include "core/utils.h"
#include "fpga/fpga_manage.h"

#include <QDate>
#include <QString>
#include <QTime>

namespace {

// A BCD byte with both digits 0-9; -1 otherwise.
int fromBcd(uint8_t b)
{
    const int hi = b >> 4, lo = b & 0x0F;
    return hi > 9 || lo > 9 ? -1 : hi * 10 + lo;
}

} // namespace

uint32_t ClockCommands::write_rtc_time(uint8_t *frame, uint32_t length)
{
    // Bytes 10-16: year mod 100, century, month, day, hour, minute, second.
    // Every value is checked before anything runs (years 1970-2099); a bad one
    // answers status 1.
    (void)length;
    int v[7] = {0};
    bool ok = true;
    for (int i = 0; i < 7 && ok; ++i) {
        v[i] = fromBcd(frame[10 + i]);
        ok = v[i] >= 0;
    }
    frame[10] = 1;
    if (!ok)
        return 1;
    const int year = v[1] * 100 + v[0];
    const QDate date(year, v[2], v[3]);
    const QTime time(v[4], v[5], v[6]);
    if (!date.isValid() || !time.isValid() || year < 1970 || year > 2099)
        return 1;
    const QString day = QStringLiteral("%1-%2-%3").arg(year).arg(v[2]).arg(v[3]);
    const QString clock = QStringLiteral("%1:%2:%3").arg(v[4]).arg(v[5]).arg(v[6]);
    const std::string when = QStringLiteral("%1 %2").arg(day, clock).toStdString();
    Utils::system_mutex(QStringLiteral("date \"%1 %2\"").arg(day, clock), {"date", "-s", when});
    Utils::system_mutex(QStringLiteral("hwclock -wu"), {"hwclock", "-wu"});
    if (fpga_manage *fpga = fpga_manage::p_fpga_manage) {
        if (clock_record_run *recorder = fpga->recorder())
            recorder->dealwith_record_timing();
    }
    frame[10] = 0;
    return 1;
}

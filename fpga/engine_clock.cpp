/*
 * IT8563WE_Get reads the replaceable time source under both timeMutex_ and Utils::_system_mutex.
 * refresh copies that reading into time_, which timeRecord hands out under timeMutex_. timeStamp_
 * and timeValid_ are touched by refresh alone, so they need no lock on the FPGA thread.
 */
#include "fpga/engine_clock.h"

#include "core/global.h"
#include "core/utils.h"

#include <QMutexLocker>
#include <QStringList>
#include <utility>

engine_clock::engine_clock() : timeSource_([] { return QDateTime::currentDateTime(); }) {}

void engine_clock::setTimeSource(std::function<QDateTime()> source)
{
    std::lock_guard<std::mutex> lock(timeMutex_);
    timeSource_ = std::move(source);
}

void engine_clock::IT8563WE_Get(TimeRealType &out)
{
    QDateTime now;
    {
        std::lock_guard<std::mutex> lock(timeMutex_);
        QMutexLocker sys(&Utils::_system_mutex);
        now = timeSource_();
    }
    // The parts are year, month, day, hour, minute, second and a weekday name that is not used; an
    // invalid time formats to an empty string, splits to one part and leaves out unchanged.
    const QStringList parts = now.toString(QStringLiteral("yyyy/MM/dd/hh/mm/ss/ddd")).split(QLatin1Char('/'));
    if (parts.size() < 6)
        return;
    out.year = static_cast<uint16_t>(parts[0].toUInt());
    out.month = static_cast<uint8_t>(parts[1].toUInt());
    out.day = static_cast<uint8_t>(parts[2].toUInt());
    out.hour = static_cast<uint8_t>(parts[3].toUInt());
    out.minute = static_cast<uint8_t>(parts[4].toUInt());
    out.second = static_cast<uint8_t>(parts[5].toUInt());
}

TimeRealType engine_clock::timeRecord() const
{
    std::lock_guard<std::mutex> lock(timeMutex_);
    return time_;
}

void engine_clock::refresh()
{
    // The first call always reads; after that a call is skipped while Utils::getTimeSpace of the
    // stamp stays under 26.
    if (timeValid_ && Utils::getTimeSpace(timeStamp_) < kRefreshTicks)
        return;
    TimeRealType t;
    IT8563WE_Get(t);
    {
        std::lock_guard<std::mutex> lock(timeMutex_);
        time_ = t;
    }
    // The stamp is taken after the read, so the next interval counts from when the record was
    // actually filled.
    timeStamp_ = G_timeTicks.load();
    timeValid_ = true;
}

#pragma once
// The FPGA engine's clock: the local date and time (from a source tests
// replace) and the time record that the management pass refreshes while both
// FPGAs run; the on/off timetable and the half-hour brightness read the
// record, the operating-time log and the USB upgrade the date and time.
#include <QDateTime>
#include <cstdint>
#include <functional>
#include <mutex>

struct TimeRealType {
    uint8_t second = 0;
    uint8_t minute = 0;
    uint8_t hour = 0;
    uint8_t day = 0;
    uint8_t month = 0;
    uint16_t year = 0;
};

class engine_clock {
public:
    // The record is refreshed at most this often.
    static constexpr uint32_t kRefreshTicks = 26;

    engine_clock();
    engine_clock(const engine_clock &) = delete;
    engine_clock &operator=(const engine_clock &) = delete;

    // Local date and time source (tests replace it).
    void setTimeSource(std::function<QDateTime()> source);
    // The local date and time, taken under Utils::_system_mutex.
    void IT8563WE_Get(TimeRealType &out);
    // The time record as the last refresh left it.
    TimeRealType timeRecord() const;
    // The record from the local date and time, unless the last refresh is
    // fewer than kRefreshTicks old (the FPGA thread only).
    void refresh();

private:
    mutable std::mutex timeMutex_;
    TimeRealType time_;
    std::function<QDateTime()> timeSource_;
    uint32_t timeStamp_ = 0;
    bool timeValid_ = false;
};

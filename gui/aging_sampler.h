#pragma once
// One aging sample: the time and the FPGAs' aging counters (registers 42, 40
// and 43 of FPGA 0, then of FPGA 1) appended to factoryage_log, at most 3360
// lines (7 days), and the change of register 42 since the previous sample
// counted into the difference counters.
#include <QDateTime>
#include <QString>
#include <cstdint>
#include <functional>

class AgingSampler {
public:
    // Register values, FPGA-major: {f0 r42, f0 r40, f0 r43, f1 r42, f1 r40, f1 r43}.
    struct Values {
        uint8_t v[6];
    };
    // Reads the six registers; false when the FPGAs cannot be sampled now.
    using Reader = std::function<bool(Values &)>;
    using Clock = std::function<QDateTime()>;

    static constexpr int kMaxLines = 3360;

    // The line for one sample: "MM-dd hh:mm r42 r40 r43 r42 r40 r43".
    static QString line(const QDateTime &when, const Values &values);
    // Appends one sample and counts the differences.
    static void append(const QString &line);
    // Takes one sample with the reader and the clock; false when skipped.
    static bool sample();

    // The sources (replaceable by tests); the defaults read the FPGA engine
    // and the local clock (under Utils::_system_mutex).
    static void setReader(const Reader &reader);
    static void setClock(const Clock &clock);
    static void resetSources();
    // Empties the log and the counters.
    static void clear();

private:
    static void count(int field, uint32_t *c3, uint32_t *c5, uint32_t *c10, uint32_t *c20, uint32_t *cmore);
};

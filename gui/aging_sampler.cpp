/*
 * Takes timed samples of six FPGA register values, formats each sample as one text line and keeps
 * the lines in the rolling factoryage_log. It also counts how far two fields moved between the
 * last two lines. sample() reads the time from the clock and then the values from the reader, and
 * it appends only when the reader succeeds. Both sources are function-local statics, so setReader
 * and setClock replace them for every caller until resetSources. append() trims the log to
 * kMaxLines and then runs count() on fields 2 and 5.
 */
#include "gui/aging_sampler.h"

#include "core/global.h"
#include "core/utils.h"
#include "fpga/fpga_manage.h"

#include <QMutexLocker>
#include <QStringList>

namespace {

// Skipped while the engine does not exist or the FPGAs are not running.
bool readFpga(AgingSampler::Values &values)
{
    fpga_manage *engine = fpga_manage::p_fpga_manage;
    if (!engine || !engine->get_fpga_status())
        return false;
    // All six registers are read first; the values are then taken from the engine's bus in the
    // order of `shown`, which is the order of Values.
    static const uint8_t order[6][2] = {{40, 0}, {42, 0}, {43, 0}, {40, 1}, {42, 1}, {43, 1}};
    for (const auto &r : order)
        engine->read_from_register(r[0], r[1]);
    static const uint8_t shown[6][2] = {{0, 42}, {0, 40}, {0, 43}, {1, 42}, {1, 40}, {1, 43}};
    for (int i = 0; i < 6; ++i)
        values.v[i] = engine->bus().reg(shown[i][0], shown[i][1]);
    return true;
}

QDateTime localNow()
{
    // The current time is taken while Utils::_system_mutex is held.
    QMutexLocker lock(&Utils::_system_mutex);
    return QDateTime::currentDateTime();
}

AgingSampler::Reader &reader()
{
    static AgingSampler::Reader r = readFpga;
    return r;
}

AgingSampler::Clock &sampleClock()
{
    static AgingSampler::Clock c = localNow;
    return c;
}

} // namespace

QString AgingSampler::line(const QDateTime &when, const Values &values)
{
    QString s = when.toString(QStringLiteral("MM-dd hh:mm"));
    for (uint8_t v : values.v)
        s += QLatin1Char(' ') + QString::number(v);
    return s;
}

void AgingSampler::count(int field, uint32_t *c3, uint32_t *c5, uint32_t *c10, uint32_t *c20, uint32_t *cmore)
{
    const int n = int(factoryage_log.size());
    // Splitting "MM-dd hh:mm a b c d e f" on spaces makes the date and time fields 0 and 1, so
    // field 2 is the first value and field 5 the fourth.
    const QStringList prev = factoryage_log.at(n - 2).split(QLatin1Char(' '));
    const QStringList cur = factoryage_log.at(n - 1).split(QLatin1Char(' '));
    if (prev.size() <= field || cur.size() <= field)
        return;
    const int p = prev.at(field).toInt();
    const int c = cur.at(field).toInt();
    int d = c - p;
    // The values are 8-bit and wrap around. A previous 250 and a current 3 give -247 + 256 = 9,
    // which is counted in c10. An unchanged value gives 0 and counts nothing.
    if (c < p)
        d += 256;
    if (d <= 0)
        return;
    // The buckets are 1–2, 3–4, 5–9, 10–19, and 20 or more.
    if (d < 3)
        ++*c3;
    else if (d < 5)
        ++*c5;
    else if (d < 10)
        ++*c10;
    else if (d < 20)
        ++*c20;
    else
        ++*cmore;
}

void AgingSampler::append(const QString &text)
{
    factoryage_log.append(text);
    // One line goes out for each line in, so the log never exceeds kMaxLines.
    if (factoryage_log.size() > kMaxLines)
        factoryage_log.removeFirst();
    // count() reads the last two lines, so it needs at least two.
    if (factoryage_log.size() < 2)
        return;
    count(2, &factoryage_log_diff3, &factoryage_log_diff5, &factoryage_log_diff10, &factoryage_log_diff20,
          &factoryage_log_diffmore);
    count(5, &factoryage_log2_diff3, &factoryage_log2_diff5, &factoryage_log2_diff10, &factoryage_log2_diff20,
          &factoryage_log2_diffmore);
}

bool AgingSampler::sample()
{
    // The time is taken before the read. A skipped read leaves the log and the counters untouched.
    const QDateTime when = sampleClock()();
    Values values{};
    if (!reader()(values))
        return false;
    append(line(when, values));
    return true;
}

void AgingSampler::setReader(const Reader &r) { reader() = r; }
void AgingSampler::setClock(const Clock &c) { sampleClock() = c; }

void AgingSampler::resetSources()
{
    reader() = readFpga;
    sampleClock() = localNow;
}

void AgingSampler::clear()
{
    factoryage_log.clear();
    factoryage_log_diff3 = factoryage_log_diff5 = factoryage_log_diff10 = factoryage_log_diff20 = 0;
    factoryage_log_diffmore = 0;
    factoryage_log2_diff3 = factoryage_log2_diff5 = factoryage_log2_diff10 = factoryage_log2_diff20 = 0;
    factoryage_log2_diffmore = 0;
}

/*
 * Turns lines of the factory aging log into rich-text rows and pages, and formats the two FPGAs'
 * bucket counters as one line. row splits a line on single spaces into exactly eight fields,
 * HTML-escapes the two time fields, zero-pads the number fields and colours the two status fields
 * through statusWords. pageText takes up to kPerPage lines of one page and joins their non-empty
 * rows with "<br>". counters reads the ten global bucket counters; emptyCounters prints zeros with
 * tighter spacing.
 */
#include "gui/system/aging_view.h"

#include "core/global.h"

namespace {

// Pads to at least three digits after toInt, so "7" gives "007", "1234" stays "1234", "-5" gives
// "-05", and a non-number becomes "000".
QString number3(const QString &field) { return QString::asprintf("%03d", field.toInt()); }

// The five status words of one FPGA; a red "VS" is followed by nothing.
QString statusWords(int bits)
{
    static const char *const kWords[5] = {"DDR0", "DDR1", "DE", "HS", "VS"};
    QString s;
    for (int i = 0; i < 5; ++i) {
        // Bit i picks word i: bits 0x13 (10011) shows DDR0, DDR1 and VS green, and DE and HS red.
        const bool good = bits & (1 << i);
        s += QStringLiteral("<font color = %1 >%2</font>")
                 .arg(good ? QStringLiteral("#00FF00") : QStringLiteral("#FF0000"), QLatin1String(kWords[i]));
        // Every word but the last always gets a space; the last gets one only when green, so in
        // row a green VS is set apart from the next number and a red one touches it.
        if (good || i < 4)
            s += QLatin1Char(' ');
    }
    return s;
}

QString bucketLine(const uint32_t counts[5], bool spaced)
{
    static const char *const kLabels[5] = {"<3", "<5", "<10", "<20", ">20"};
    QString s;
    for (int i = 0; i < 5; ++i) {
        if (i > 0)
            s += QLatin1Char(' ');
        // With counts {1,0,2,0,0} and spaced false this builds "1<3 0<5 2<10 0<20 0>20". With
        // spaced true each entry also gets a trailing space, giving double spaces between entries
        // and one at the end.
        s += QString::number(counts[i]) + QLatin1String(kLabels[i]);
        if (spaced)
            s += QLatin1Char(' ');
    }
    return s;
}

} // namespace

QString AgingView::row(const QString &line)
{
    const QStringList f = line.split(QLatin1Char(' '));
    // Consecutive spaces produce empty fields, so such a line also fails this count. pageText then
    // skips it.
    if (f.size() != 8)
        return QString();
    return f[0].toHtmlEscaped() + QLatin1Char(' ') + f[1].toHtmlEscaped() + QLatin1Char(' ') + number3(f[2]) + QLatin1Char(' ') + statusWords(f[3].toInt()) +
           number3(f[4]) + QStringLiteral("    ,") + number3(f[5]) + QLatin1Char(' ') + statusWords(f[6].toInt()) +
           number3(f[7]);
}

QString AgingView::pageText(const QStringList &log, int page)
{
    QString text;
    const int first = page * kPerPage;
    bool any = false;
    for (int i = first; i < first + kPerPage && i < log.size(); ++i) {
        const QString r = row(log.at(i));
        if (r.isEmpty())
            continue;
        // The separator goes only between rows that produced text, so skipped lines leave no blank
        // line and there is no leading "<br>".
        if (any)
            text += QStringLiteral("<br>");
        text += r;
        any = true;
    }
    return text;
}

QString AgingView::counters()
{
    const uint32_t out1[5] = {factoryage_log_diff3, factoryage_log_diff5, factoryage_log_diff10, factoryage_log_diff20,
                              factoryage_log_diffmore};
    const uint32_t out2[5] = {factoryage_log2_diff3, factoryage_log2_diff5, factoryage_log2_diff10,
                              factoryage_log2_diff20, factoryage_log2_diffmore};
    return QStringLiteral("OUT1:") + bucketLine(out1, true) + QStringLiteral("    OUT2:") + bucketLine(out2, true);
}

QString AgingView::emptyCounters()
{
    const uint32_t zero[5] = {0, 0, 0, 0, 0};
    return QStringLiteral("OUT1:") + bucketLine(zero, false) + QStringLiteral("    OUT2:") + bucketLine(zero, false);
}

#pragma once
// The texts of the factory aging log view: 16 samples a page, each line
// "MM-dd hh:mm r42 r40 r43 r42 r40 r43" shown with the status bits of the
// two FPGAs (r40: DDR0, DDR1, DE, HS, VS) in green (set) or red, and the
// counters of how far register 42 advanced between samples.
#include <QString>
#include <QStringList>

class AgingView {
public:
    static constexpr int kPerPage = 16;

    // The rich-text row of one log line; empty when it has not 8 fields.
    static QString row(const QString &line);
    // The rows of page `page` (0-based) of `log`, "<br>" between them.
    static QString pageText(const QStringList &log, int page);
    // Number of pages for n lines.
    static int pages(int n) { return n / kPerPage + (n % kPerPage ? 1 : 0); }
    // The counters line of both FPGAs from the ten counters.
    static QString counters();
    // The counters line before the first sample.
    static QString emptyCounters();
};

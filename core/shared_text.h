#pragma once
// A text shared between threads: one QString behind a mutex. The link
// threads write the network and cloud texts while the GUI thread and other
// links read them; every read hands out its own copy.
#include <QLatin1String>
#include <QString>
#include <mutex>

class SharedText
{
public:
    SharedText() = default;
    explicit SharedText(const QString &text);
    SharedText(const SharedText &) = delete;
    SharedText &operator=(const SharedText &) = delete;

    QString get() const;
    void set(const QString &text);
    void clear();

    operator QString() const { return get(); }
    SharedText &operator=(const QString &text);

    friend bool operator==(const SharedText &a, const QString &b) { return a.get() == b; }
    friend bool operator!=(const SharedText &a, const QString &b) { return a.get() != b; }
    friend bool operator==(const QString &a, const SharedText &b) { return a == b.get(); }
    friend bool operator!=(const QString &a, const SharedText &b) { return a != b.get(); }
    friend bool operator==(const SharedText &a, QLatin1String b) { return a.get() == b; }
    friend bool operator!=(const SharedText &a, QLatin1String b) { return a.get() != b; }
    friend bool operator==(const SharedText &a, const char *b) { return a.get() == QString::fromUtf8(b); }
    friend bool operator!=(const SharedText &a, const char *b) { return !(a == b); }

private:
    mutable std::mutex m_mutex;
    QString m_text;
};

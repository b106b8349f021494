/*
 * Every read and write holds m_mutex for one copy in or out; clear() and assignment go through
 * set(), so they lock the same way.
 */
#include "core/shared_text.h"

SharedText::SharedText(const QString &text) : m_text(text) {}

QString SharedText::get() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_text;
}

void SharedText::set(const QString &text)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_text = text;
}

void SharedText::clear() { set(QString()); }

SharedText &SharedText::operator=(const QString &text)
{
    set(text);
    return *this;
}

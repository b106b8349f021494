/*
 * Keeps one process-wide table of callbacks behind a single mutex: a refresh callback per page id,
 * plus three single callbacks. Setters store or replace entries under the lock. Callers copy a
 * callback out under the lock and invoke the copy after releasing it, so a callback can
 * re-register or clear entries without deadlocking on the non-recursive mutex. An empty callback
 * counts as absent.
 */
#include "core/page_registry.h"

#include <QMutex>
#include <QMutexLocker>
#include <map>

namespace {

struct Table {
    QMutex mutex;
    std::map<int, PageRegistry::Refresh> pages;
    std::function<void(int)> notice;
    std::function<bool()> takePending;
    std::function<void()> optionBack;
};

Table &table()
{
    // As a function-local static, the table is built on first use.
    static Table t;
    return t;
}

// Returns a copy made while the lock is held; the caller runs it after the lock is dropped.
template <typename F>
F copyOf(const F &f)
{
    QMutexLocker lock(&table().mutex);
    return f;
}

} // namespace

void PageRegistry::setRefresh(int pageId, Refresh refresh)
{
    QMutexLocker lock(&table().mutex);
    // An empty function erases the page's entry, which is how clearRefresh works, so hasRefresh
    // reports false afterwards.
    if (refresh)
        table().pages[pageId] = std::move(refresh);
    else
        table().pages.erase(pageId);
}

void PageRegistry::clearRefresh(int pageId) { setRefresh(pageId, nullptr); }

bool PageRegistry::hasRefresh(int pageId)
{
    QMutexLocker lock(&table().mutex);
    return table().pages.count(pageId) != 0;
}

bool PageRegistry::refresh(int pageId, int code)
{
    Refresh r;
    {
        QMutexLocker lock(&table().mutex);
        auto it = table().pages.find(pageId);
        if (it == table().pages.end())
            return false;
        // The copy lets the entry be replaced or erased during the call without destroying the
        // function being run.
        r = it->second;
    }
    r(code);
    return true;
}

void PageRegistry::setNotice(std::function<void(int)> notice)
{
    QMutexLocker lock(&table().mutex);
    table().notice = std::move(notice);
}

void PageRegistry::notice(int kind)
{
    auto f = copyOf(table().notice);
    if (f)
        f(kind);
}

void PageRegistry::setTakePendingNotice(std::function<bool()> take)
{
    QMutexLocker lock(&table().mutex);
    table().takePending = std::move(take);
}

bool PageRegistry::takePendingNotice()
{
    auto f = copyOf(table().takePending);
    // With no callback set, no notice counts as pending.
    return f ? f() : false;
}

void PageRegistry::setOptionBack(std::function<void()> back)
{
    QMutexLocker lock(&table().mutex);
    table().optionBack = std::move(back);
}

void PageRegistry::optionBack()
{
    auto f = copyOf(table().optionBack);
    if (f)
        f();
}

void PageRegistry::clear()
{
    QMutexLocker lock(&table().mutex);
    table().pages.clear();
    table().notice = nullptr;
    table().takePending = nullptr;
    table().optionBack = nullptr;
}

#include "core/hook.h"

#include <algorithm>
#include <mutex>

namespace {

// Every hook that exists. Hooks are objects of static duration: they join
// during static initialisation and leave when they are destroyed at exit.
struct HookTable {
    std::mutex mutex;
    std::vector<HookBase *> hooks;
};

HookTable &table()
{
    static HookTable t;
    return t;
}

template <typename Wanted>
std::vector<std::string> sortedNames(Wanted wanted)
{
    std::vector<std::string> out;
    {
        std::lock_guard<std::mutex> lock(table().mutex);
        for (const HookBase *hook : table().hooks)
            if (wanted(*hook))
                out.emplace_back(hook->name());
    }
    std::sort(out.begin(), out.end());
    return out;
}

} // namespace

HookBase::HookBase(const char *name, Need need) : name_(name), need_(need)
{
    std::lock_guard<std::mutex> lock(table().mutex);
    table().hooks.push_back(this);
}

HookBase::~HookBase()
{
    {
        std::lock_guard<std::mutex> lock(table().mutex);
        auto &hooks = table().hooks;
        hooks.erase(std::remove(hooks.begin(), hooks.end(), this), hooks.end());
    }
    // A hook goes at the end of the process (or of a test's scope). Should a
    // call still be in, its target is left to the exit rather than freed
    // under it.
    const Target *last = target_.exchange(nullptr);
    std::lock_guard<std::mutex> lock(retiredMutex_);
    retiring_.store(false);
    if (calls_.load() != 0)
        return;
    delete last;
    for (const Target *target : retired_)
        delete target;
}

void HookBase::replace(const Target *next)
{
    const Target *old = target_.exchange(next);
    if (!old)
        return;
    {
        std::lock_guard<std::mutex> lock(retiredMutex_);
        retired_.push_back(old);
        // Before the count is read: a call that leaves after the read sees it.
        retiring_.store(true);
    }
    freeRetired();
}

void HookBase::freeRetired() const
{
    std::vector<const Target *> done;
    {
        std::lock_guard<std::mutex> lock(retiredMutex_);
        // A call that is in may hold any of them; one that comes in later
        // finds the current target, which is never among them.
        if (calls_.load() != 0)
            return;
        done.swap(retired_);
        retiring_.store(false);
    }
    for (const Target *target : done)
        delete target;
}

std::vector<std::string> HookBase::unset()
{
    return sortedNames([](const HookBase &hook) { return hook.need() == Required && !hook.isSet(); });
}

std::vector<std::string> HookBase::names()
{
    return sortedNames([](const HookBase &) { return true; });
}

std::vector<std::string> HookBase::wired()
{
    return sortedNames([](const HookBase &hook) { return hook.isSet(); });
}

void HookBase::clearAll()
{
    std::lock_guard<std::mutex> lock(table().mutex);
    for (HookBase *hook : table().hooks)
        hook->clear();
}

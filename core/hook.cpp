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
    std::lock_guard<std::mutex> lock(table().mutex);
    auto &hooks = table().hooks;
    hooks.erase(std::remove(hooks.begin(), hooks.end(), this), hooks.end());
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

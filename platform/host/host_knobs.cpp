/*
 * Stores named integer knobs in one process-wide map under a mutex; get falls back to the caller's
 * default for unknown names, and setAll replaces the whole map, so knobs left out of a new set
 * disappear.
 */
#include "platform/host/host_knobs.h"

#include <mutex>

namespace platform {

namespace {

std::mutex g_mutex;
std::map<std::string, int> &knobs()
{
    static std::map<std::string, int> map;
    return map;
}

} // namespace

int HostKnobs::get(const std::string &name, int fallback)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    auto it = knobs().find(name);
    return it == knobs().end() ? fallback : it->second;
}

void HostKnobs::set(const std::string &name, int value)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    knobs()[name] = value;
}

void HostKnobs::setAll(const std::map<std::string, int> &values)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    knobs() = values;
}

std::map<std::string, int> HostKnobs::all()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    return knobs();
}

void HostKnobs::clear()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    knobs().clear();
}

} // namespace platform

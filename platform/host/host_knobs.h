#pragma once
// Fault knobs of the simulated board ("eth0_present", "soc_open_fails", ...)
// as the platform and the system's host-only code can read them. The simulated
// board copies its scenario's knobs here whenever the scenario is (re)read.
// Host build only: code that reads a knob is compiled for the host alone.
#include <map>
#include <string>

namespace platform {

class HostKnobs {
public:
    static int get(const std::string &name, int fallback);
    static void set(const std::string &name, int value);
    // Replaces every knob at once.
    static void setAll(const std::map<std::string, int> &knobs);
    static std::map<std::string, int> all();
    static void clear();
};

} // namespace platform

#pragma once
// The eight commands, in order, that put an address on eth0 (the defaults
// are the address the settings start with).
#include <string>
#include <vector>

inline std::vector<std::string> eth0AddressCommands(const std::string &ip = "192.168.0.199",
                                                    const std::string &mask = "255.255.255.0",
                                                    const std::string &gateway = "192.168.0.1")
{
    return {
        "ifconfig eth0 &>/dev/null",
        "route del default wlan0",
        "ifconfig eth0 " + ip + " netmask " + mask + " up",
        "route add -host " + gateway + " dev eth0",
        "route add default gw " + gateway + " metric 100",
        "ip route add default via " + gateway + " dev eth0",
        "route add -host 255.255.255.255 eth0",
        "route del 255.255.255.255 wlan1",
    };
}

// True when `log`, from line `from` on, holds `sequence` in order with no
// other eth0 or route command between its lines. Commands of other threads
// (the Wi-Fi start, a save's sync) may come between them in a running
// program's log.
inline bool holdsAddressCommands(const std::vector<std::string> &log, size_t from,
                                 const std::vector<std::string> &sequence)
{
    auto network = [](const std::string &c) {
        return c.rfind("ifconfig eth0", 0) == 0 || c.rfind("route ", 0) == 0 || c.rfind("ip route ", 0) == 0;
    };
    if (sequence.empty())
        return true;
    for (size_t start = from; start < log.size(); ++start) {
        if (log[start] != sequence.front())
            continue;
        size_t next = 1;
        for (size_t i = start + 1; i < log.size() && next < sequence.size(); ++i) {
            if (log[i] == sequence[next])
                ++next;
            else if (network(log[i]))
                break;
        }
        if (next == sequence.size())
            return true;
    }
    return false;
}

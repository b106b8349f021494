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

#pragma once
// The network probes of the Wi-Fi record: which command each selector runs
// and how its value is taken out of the command's output.
//
//   0 "ifconfig wlan0 | grep inet"      address: split at ':' part 1, at ' ' part 0
//   1 "route -n | grep wlan0 |grep U"   gateway: split at ' ' part 9
//   2 "ifconfig wlan0 | grep inet"      netmask: split at ':' part 3 (to the line's end)
//   3 "ifconfig wlan0 | grep HWaddr"    MAC: split at ' ' part 9, at ':' parts 0-5 joined
//   4-7 the same for wlan1 (the route filter is "UG" there)
//
// The command runs without a shell (the tool alone, the filter applied here).
// Each line that passes the filter and holds a valid value replaces the
// result, so the value comes from the last such line; a line too short for
// its parts, or whose value is not valid (the IPv6 "inet6" line, say), gives
// nothing; with no value at all the result is "ERR".
#include <QString>
#include <string>
#include <vector>

class WifiProbe {
public:
    static constexpr int kCount = 8;

    // The command of `selector`: the text it is known by and the argument
    // vector that runs the tool. False for a selector outside 0-7.
    static bool command(int selector, std::string *text, std::vector<std::string> *argv);
    // The value of `selector` from the tool's whole output.
    static QString value(int selector, const std::string &output);
};

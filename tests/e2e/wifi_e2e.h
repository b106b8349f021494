#pragma once
// What the Wi-Fi end-to-end tests share: a phone on the access point that
// sends "AT+" datagrams to port 13769 and reads the text replies, and a
// watcher of the command log that notes when each line first appeared.
#include "k48_process.h"
#include "protocol_e2e_client.h"

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace wifi_e2e {

using Clock = std::chrono::steady_clock;

const std::string kVersion = "OK+GETVER=0,5FAF,22032001,02,00,00,2022-03-2109:06:00,ZUV_K48_IN_V13PCB20210915";
const std::string kAddressDefault = "ifconfig wlan0 192.168.22.101";
const std::string kDhcp = "udhcpd -fS /etc/udhcpd.conf &";
const std::string kHostapd = "/usr/bin/hostapd /etc/rtl_hostapd_2G.conf -B";
const std::string kPidofHostapd = "pidof /usr/bin/hostapd /etc/rtl_hostapd_2G.conf";
const std::string kPidofDhcp = "pidof /usr/sbin/udhcpd  /etc/udhcpd.conf";

class Phone {
public:
    explicit Phone(const K48Process &k48) : port_(k48.port(13769)) {}
    void send(const std::string &text) { client_.sendTo(port_, e2e::Bytes(text.begin(), text.end())); }
    // The next reply within the limit, or "<none>" (a window when none is
    // the expected outcome).
    std::string receive(testtime::Limit limit = 3000)
    {
        e2e::Bytes got;
        return client_.receive(got, limit) ? std::string(got.begin(), got.end()) : "<none>";
    }
    std::string ask(const std::string &text, testtime::Limit limit = 3000)
    {
        send(text);
        return receive(limit);
    }

private:
    int port_;
    e2e::UdpClient client_;
};

// The lines of the command log that the access point's manager wrote (its
// own commands and probes), in order; other subsystems' lines left out.
inline std::vector<std::string> wifiCommands(const K48Process &k48)
{
    std::vector<std::string> out;
    for (const std::string &line : k48.commandLog()) {
        for (const char *prefix : {"ifconfig wlan", "route -n", "udhcpd ", "/usr/bin/hostapd ", "pidof ", "kill "}) {
            if (line.rfind(prefix, 0) == 0) {
                out.push_back(line);
                break;
            }
        }
    }
    return out;
}

inline int countOf(const std::vector<std::string> &log, const std::string &line)
{
    return int(std::count(log.begin(), log.end(), line));
}

// Waits until `line` stands in the command log `times` times; the moment it
// was seen, or Clock::time_point() on time-out.
inline Clock::time_point waitForLine(const K48Process &k48, const std::string &line, int times, testtime::Limit limit)
{
    const auto end = limit.deadline();
    while (Clock::now() < end) {
        if (countOf(k48.commandLog(), line) >= times)
            return Clock::now();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return Clock::time_point();
}

inline double seconds(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double>(to - from).count();
}

// Started and serving "AT+" commands (the access point has come up).
inline bool startServing(K48Process &k48, testtime::Limit limit = 30000)
{
    if (!k48.startAndWaitRunning())
        return false;
    Phone phone(k48);
    const auto end = limit.deadline();
    phone.send("AT+GETVER");
    while (Clock::now() < end) {
        if (phone.receive(testtime::window(500)) == kVersion)
            return true;
    }
    return false;
}

} // namespace wifi_e2e

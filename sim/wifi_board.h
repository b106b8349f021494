#pragma once
// The Wi-Fi side of the simulated board: the board image's three daemon
// files under /etc (written only when missing) and the answers of the tools
// the Wi-Fi manager reads: "ifconfig wlan0" (the access point up at
// 192.168.22.101), "ifconfig wlan1" (no such interface), "route -n" and
// "pidof" (no daemon running). A scenario's "commands" with the same prefix
// replace these answers.
namespace sim {

class WifiBoard {
public:
    // Seeds the missing daemon files.
    static void install();
    // Scripts the default answers (before the scenario's own).
    static void script();
};

} // namespace sim

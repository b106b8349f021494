#pragma once
// The 4G module of the simulated board. When the scenario has "modem4g" and
// nothing stands at <root>/dev/ttyS1, a pseudo-terminal is linked there
// before the links open their ports, and the module speaks the control frame
// protocol on it: it writes its report (a RAM write of present marker,
// version, ICCID, IMSI, IMEI, signal and online flag to 0xA1000000) at
// start and again after each reconfiguration frame the system sends, every
// half second until the system acknowledges it. The state dump shows it under
// "modem4g.".
#include "sim/scenario.h"

#include <cstdint>
#include <string>
#include <vector>

namespace sim {

class Modem4gBoard {
public:
    // Installs the module of `modem` (when present and the port is free):
    // true when it runs.
    static bool install(const Scenario::Modem4g &modem);
    // Stops it and removes its link (tests).
    static void uninstall();

    // The report as the module writes it (wire form).
    static std::vector<uint8_t> reportFrame(const Scenario::Modem4g &modem);
};

} // namespace sim

#include "sim/board.h"

#include "platform/command_runner.h"
#include "platform/host/host_soc.h"
#include "platform/paths.h"
#include "sim/fpga/fpga_board.h"
#include "sim/scaler/scaler_board.h"
#include "sim/state_dump.h"
#include "sim/wifi_board.h"

#include <memory>
#include <mutex>
#include <sys/stat.h>

namespace sim {

namespace {

std::mutex g_boardMutex;
std::unique_ptr<Scenario> g_scenario;

// The system asks whether eth0 exists with this command; it is the only
// answer its network sequences look at.
const char *const kEth0Check = "ifconfig eth0 &>/dev/null";

// The touch panel's event device: a FIFO that outside tools (or a person)
// write 16-byte records into. An existing file or FIFO is left as it is.
void makeTouchPanel()
{
    const std::string node = platform::Paths::map(std::string("/dev/input/event1"));
    struct stat st{};
    if (::lstat(node.c_str(), &st) != 0)
        ::mkfifo(node.c_str(), 0600);
}

} // namespace

void Board::apply(const Scenario::Data &data)
{
    platform::CommandRunner::clearScripts();
    WifiBoard::script();
    for (const auto &c : data.commands)
        platform::CommandRunner::script(c.prefix, c.status, c.output);
    // A board without eth0: the check fails with exit status 1, whatever
    // else the scenario scripts for ifconfig.
    if (data.fault("eth0_present", 1) == 0)
        platform::CommandRunner::script(kEth0Check, 256);
    platform::HostSoc &soc = platform::HostSoc::instance();
    for (int i = 0; i < 3; ++i)
        soc.setChipId(i, data.chipId[static_cast<size_t>(i)]);
    soc.setOpenFails(data.fault("soc_open_fails", 0) != 0);
    ScalerBoard::apply(data);
    FpgaBoard::apply(data);
}

void Board::install()
{
    std::lock_guard<std::mutex> lock(g_boardMutex);
    if (g_scenario)
        g_scenario->stopWatching();
    platform::Paths::prepare();
    makeTouchPanel();
    WifiBoard::install();
    ScalerBoard::install();
    FpgaBoard::install();
    g_scenario.reset(new Scenario());
    Scenario *scenario = g_scenario.get();
    apply(scenario->data());
    scenario->addListener([scenario] { apply(scenario->data()); });
    scenario->startWatching();
    StateDump::installSignalHandler();
}

void Board::uninstall()
{
    std::lock_guard<std::mutex> lock(g_boardMutex);
    StateDump::removeSignalHandler();
    ScalerBoard::uninstall();
    FpgaBoard::uninstall();
    if (g_scenario)
        g_scenario->stopWatching();
    g_scenario.reset();
}

Scenario *Board::scenario()
{
    std::lock_guard<std::mutex> lock(g_boardMutex);
    return g_scenario.get();
}

} // namespace sim

#include "input/vardosource.h"

#include "core/global.h"
#include "core/hdminfo.h"
#include "input/hdminfo_standin.h"

#include <chrono>
#include <cstring>
#include <mutex>

vardosource *vardosource::p_vardo_source = nullptr;

vardosource *vardosource::pInstance()
{
    static std::once_flag once;
    std::call_once(once, [] { p_vardo_source = new vardosource; });
    return p_vardo_source;
}

vardosource::vardosource()
{
    for (auto &f : edid_ram_table_from)
        f = 0;
    for (HDMI_INFO &r : hdminfo) {
        r = HDMI_INFO{};
        r.nosignal = 1;
        r.stable = 0;
    }
    g_source_hdminfo = hdminfo;
}

void vardosource::initialize()
{
    if (thread_.joinable())
        return;
    i2c_fd = i2c.initialize();
    thread_ = std::thread([this] { checksourceThread(); });
}

bool vardosource::checksourcePass()
{
    if (i2c_fd < 0)
        return false;
    clocks.clock_step(i2c, i2c_fd);
    return !clocks.allDone();
}

// The clock step runs until both generators are set up; a pass every 10 ms.
// Where the board reports its inputs, the input records then follow them.
void vardosource::checksourceThread()
{
    const bool standIn = hdminfo_standin::active();
    uint64_t seen = ~0ull;
    bool clocking = true;
    for (;;) {
        if (clocking)
            clocking = checksourcePass();
        if (clocking) {
            if (standIn)
                publishStandIn(seen);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            continue;
        }
        if (!standIn)
            return;
        publishStandIn(seen);
        // All six records are out once the clocks run: the inputs count as
        // published, and the FPGA engine may light the wall up.
        g_source_online = 2;
        hdminfo_standin::waitChange(seen, 1000);
    }
}

void vardosource::publishStandIn(uint64_t &seen)
{
    const uint64_t published = hdminfo_standin::publish(hdminfo, seen);
    if (published != seen)
        hdminfo_published();
    seen = published;
}

void vardosource::set_edid_ram_table(int input, const uint8_t *edid)
{
    if (input < 0 || input >= 6)
        return;
    std::lock_guard<std::mutex> lock(edidTableMutex_);
    std::memcpy(edid_ram_table + 256 * input, edid, 256);
    edid_ram_table_from[input] = 1;
}

bool vardosource::take_edid_ram_table(int input, uint8_t *edid)
{
    if (input < 0 || input >= 6)
        return false;
    std::lock_guard<std::mutex> lock(edidTableMutex_);
    if (edid_ram_table_from[input].load() != 1)
        return false;
    std::memcpy(edid, edid_ram_table + 256 * input, 256);
    edid_ram_table_from[input] = 0;
    return true;
}

void vardosource::copy_edid_ram_table(int input, uint8_t *edid) const
{
    if (input < 0 || input >= 6)
        return;
    std::lock_guard<std::mutex> lock(edidTableMutex_);
    std::memcpy(edid, edid_ram_table + 256 * input, 256);
}

/*
 * Restores factory defaults for the three reset levels. restoreNetwork stores the default address,
 * mask and gateway only when the current address differs from the default. restoreBlock copies the
 * default table over the persisted block range; on level 2 it skips [kKeptStart, kKeptEnd). reset
 * runs restoreBlock in one GuiHandoff write, followed by a callback that starts the LED hand-shake
 * when the canvas changed.
 */
#include "gui/system/factory_reset.h"

#include "core/global.h"
#include "core/network_defaults.h"
#include "core/ram_para_defaults.h"
#include "fpga/fpga_manage.h"
#include "gui/gui_handoff.h"
#include "gui/network_address.h"
#include "gui/setup/output_entry.h"

namespace {

// The EDID settings and the rest of their range up to the splice mode.
constexpr size_t kKeptStart = RamPara::EDID_REQUEST;
constexpr size_t kKeptEnd = RamPara::SPLICE_MODE;

} // namespace

bool FactoryReset::restoreNetwork()
{
    if (g_str_ip.get() == NetworkDefaults::address())
        return false;
    NetworkAddress::store(NetworkDefaults::address(), NetworkDefaults::mask(), NetworkDefaults::gateway());
    return true;
}

bool FactoryReset::restoreBlock(int level, RAM_PARA_BLOCK &live, const RAM_PARA_BLOCK &shadow)
{
    const auto &table = default_para_ramlist();
    for (size_t k = RamPara::PERSIST_START; k < RamPara::BLOCK_SIZE; ++k) {
        if (level == 2 && k >= kKeptStart && k < kKeptEnd)
            continue;
        // The default table begins with a file marker, so block byte PERSIST_START takes
        // table[FILE_MARKER_SIZE], and each later byte follows with the same offset.
        live.bytes[k] = table[k - RamPara::PERSIST_START + RamPara::FILE_MARKER_SIZE];
    }
    const bool led = OutputEntry::canvasChanged(live, shadow);
    if (led)
        live.setU16(RamPara::AUDIO_WINDOW, 0);
    return led;
}

void FactoryReset::reset(int level)
{
    // The network step runs before the block write, and its result is not used.
    if (level == 3)
        restoreNetwork();
    GuiHandoff::write([level](RAM_PARA_BLOCK &live, const RAM_PARA_BLOCK &shadow) { restoreBlock(level, live, shadow); },
                      [](const RAM_PARA_BLOCK &live, const RAM_PARA_BLOCK &shadow) {
                          // Once, with the defaults in the live block.
                          if (OutputEntry::canvasChanged(live, shadow))
                              fpga_manage::start_led_handshake();
                      });
}

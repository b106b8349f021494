#pragma once
// Writes of the pages into the live parameter block through the change
// hand-off, without ever waiting for para_mutex: when the scaler thread holds
// it, the write is kept (in order) and applied by a later tick. Every write
// runs with para_mutex held; `change` is the para_changed value to raise
// (0 raises nothing).
#include "core/ram_para_block.h"

#include <cstdint>
#include <functional>

class GuiHandoff {
public:
    using Writer = std::function<void(RAM_PARA_BLOCK &)>;

    // True when applied now, false when kept for a later tick.
    static bool write(const Writer &writer, uint8_t change = 1);
    // Applies the kept writes while the mutex is free; called by the tick.
    static void flush();
    static int pending();
    // Drops what is kept (tests).
    static void clear();
};

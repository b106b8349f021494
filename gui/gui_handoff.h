#pragma once
// Writes of the pages into the live parameter block through the change
// hand-off, without ever waiting for para_mutex: when the scaler thread holds
// it, the write is kept (in order) and applied by a later tick. Every write
// runs with para_mutex held; `change` is the para_changed value to raise
// (0 raises nothing).
//
// A page reads the block through view(), which shows the writes still kept:
// a second tap acts on what the first one asked for, not on what the block
// held before it.
#include "core/ram_para_block.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class GuiHandoff {
public:
    // The fields one write sets; they land together.
    class Fields {
    public:
        Fields &u8(size_t offset, uint8_t value);
        Fields &u16(size_t offset, uint16_t value);
        Fields &bytes(size_t offset, const uint8_t *data, size_t length);
        // Sets the fields in `block`.
        void applyTo(RAM_PARA_BLOCK &block) const;

    private:
        struct Field {
            size_t offset;
            std::vector<uint8_t> bytes;
        };
        std::vector<Field> m_fields;
    };

    // True when applied now, false when kept for a later tick.
    static bool write(const Fields &fields, uint8_t change = 1);
    // Applies the kept writes while the mutex is free; called by the tick.
    static void flush();
    static int pending();
    // Drops what is kept (tests).
    static void clear();

    // The live block with the kept writes on top (the live block itself
    // while nothing is kept). GUI thread only; valid until the next call.
    static const RAM_PARA_BLOCK &view();
};

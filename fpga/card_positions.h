#pragma once
// The cabinet layout of smart mapping and the canvas position of each card on
// a port's chain. The smart-mapping page fills `line_type` (12 bytes,
// little-endian: u16 cabinet width, u16 cabinet height, u16 x offset, u16 y
// offset, u8 global port 0-23, u8 rows, u8 columns, u8 wiring pattern 1-16);
// a job keeps its own copy from the moment it starts.
#include <atomic>
#include <cstdint>

extern std::atomic<uint8_t> line_type[12];

struct LineType {
    uint16_t width = 0;
    uint16_t height = 0;
    uint16_t x_offset = 0;
    uint16_t y_offset = 0;
    uint8_t port = 0;
    uint8_t rows = 0;
    uint8_t columns = 0;
    uint8_t pattern = 0;

    static LineType fromBytes(const uint8_t bytes[12]);
    // A copy of the global record.
    static LineType current();
};

class card_positions {
public:
    // The cards of a port form a rows x columns grid of cabinets and are
    // chained line by line: along the rows (patterns 1-4, 9-11) or along the
    // columns (5-8, 12-16), the serpentine patterns (1-8) turning on every
    // odd line. Writes the position of card `index` (16-bit products) and
    // returns true; a card past the grid lies on a further line of the same
    // walk. Writes nothing for a pattern of 0 or above 16, an empty grid, or
    // a negative index.
    static bool get_rcvcard_x_y(const LineType &layout, int index, uint16_t *x, uint16_t *y);
};

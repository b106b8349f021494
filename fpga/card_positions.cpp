#include "fpga/card_positions.h"

#include "core/little_endian.h"

std::atomic<uint8_t> line_type[12] = {};

namespace {

// How a wiring pattern walks the grid. Lines are rows or columns. Along a
// line the cards run in the reversed direction (right to left, upwards) when
// `reversedFirst` holds for the first line; serpentine patterns flip that on
// every odd line. `crossReversed`: the first line is the bottom row (rows) or
// the rightmost column (columns).
struct Walk {
    bool rows;
    bool serpentine;
    bool reversedFirst;
    bool crossReversed;
};

// Patterns 1-16. Pattern 12 runs like 15: columns from the left, upwards.
constexpr Walk kWalks[16] = {
    {true, true, true, true},     // 1
    {true, true, false, true},    // 2
    {true, true, true, false},    // 3
    {true, true, false, false},   // 4
    {false, true, true, true},    // 5
    {false, true, false, true},   // 6
    {false, true, false, false},  // 7
    {false, true, true, false},   // 8
    {true, false, true, true},    // 9
    {true, false, false, false},  // 10
    {true, false, false, true},   // 11
    {false, false, true, false},  // 12
    {false, false, true, true},   // 13
    {false, false, false, false}, // 14
    {false, false, true, false},  // 15
    {false, false, false, true},  // 16
};


} // namespace

LineType LineType::fromBytes(const uint8_t b[12])
{
    LineType t;
    t.width = LittleEndian::get16(b);
    t.height = LittleEndian::get16(b + 2);
    t.x_offset = LittleEndian::get16(b + 4);
    t.y_offset = LittleEndian::get16(b + 6);
    t.port = b[8];
    t.rows = b[9];
    t.columns = b[10];
    t.pattern = b[11];
    return t;
}

LineType LineType::current()
{
    uint8_t b[12];
    for (int i = 0; i < 12; ++i)
        b[i] = line_type[i].load();
    return fromBytes(b);
}

bool card_positions::get_rcvcard_x_y(const LineType &layout, int index, uint16_t *x, uint16_t *y)
{
    if (layout.pattern == 0 || layout.pattern > 16 || index < 0)
        return false;
    const Walk &w = kWalks[layout.pattern - 1];
    const int lines = w.rows ? layout.rows : layout.columns;
    const int length = w.rows ? layout.columns : layout.rows;
    if (lines == 0 || length == 0)
        return false;
    // A card past the grid lies on a further line of the same walk.
    const int line = index / length;
    const int place = index % length;
    const bool reversed = w.reversedFirst != (w.serpentine && (line & 1));
    const int along = reversed ? length - 1 - place : place;
    const int across = w.crossReversed ? lines - 1 - line : line;
    const int column = w.rows ? along : across;
    const int row = w.rows ? across : along;
    // 16-bit products, taken wide first so far lines cannot overflow.
    if (x)
        *x = static_cast<uint16_t>(int64_t(column) * layout.width);
    if (y)
        *y = static_cast<uint16_t>(int64_t(row) * layout.height);
    return true;
}

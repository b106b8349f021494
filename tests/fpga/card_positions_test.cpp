// Canvas positions of the cards of a port under the sixteen wiring patterns.
#include "fpga/card_positions.h"

#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <utility>
#include <vector>

namespace {

using Pos = std::pair<int, int>;

LineType grid(int rows, int columns, int pattern, uint16_t w = 10, uint16_t h = 100)
{
    LineType t;
    t.width = w;
    t.height = h;
    t.rows = uint8_t(rows);
    t.columns = uint8_t(columns);
    t.pattern = uint8_t(pattern);
    return t;
}

TEST(CardPositions, EveryPatternWalksTheGridAsItsRowSays)
{
    // Each pattern's x and y of card i, written out from the table of
    // patterns: rows: line r = i / C, place c = i % C; columns: line
    // k = i / R, place j = i % R. Pattern 12 runs like 15.
    const int R = 2, C = 3, w = 10, h = 100;
    using Rule = std::function<Pos(int)>;
    auto rows = [=](std::function<int(int, int)> x, std::function<int(int)> y) {
        return Rule([=](int i) { return Pos{x(i / C, i % C), y(i / C)}; });
    };
    auto cols = [=](std::function<int(int)> x, std::function<int(int, int)> y) {
        return Rule([=](int i) { return Pos{x(i / R), y(i / R, i % R)}; });
    };
    const std::vector<std::pair<int, Rule>> patterns = {
        {1, rows([=](int r, int c) { return r % 2 == 0 ? (C - 1 - c) * w : c * w; }, [=](int r) { return (R - 1 - r) * h; })},
        {2, rows([=](int r, int c) { return r % 2 == 0 ? c * w : (C - 1 - c) * w; }, [=](int r) { return (R - 1 - r) * h; })},
        {3, rows([=](int r, int c) { return r % 2 == 0 ? (C - 1 - c) * w : c * w; }, [=](int r) { return r * h; })},
        {4, rows([=](int r, int c) { return r % 2 == 0 ? c * w : (C - 1 - c) * w; }, [=](int r) { return r * h; })},
        {5, cols([=](int k) { return (C - 1 - k) * w; }, [=](int k, int j) { return k % 2 == 0 ? (R - 1 - j) * h : j * h; })},
        {6, cols([=](int k) { return (C - 1 - k) * w; }, [=](int k, int j) { return k % 2 == 0 ? j * h : (R - 1 - j) * h; })},
        {7, cols([=](int k) { return k * w; }, [=](int k, int j) { return k % 2 == 0 ? j * h : (R - 1 - j) * h; })},
        {8, cols([=](int k) { return k * w; }, [=](int k, int j) { return k % 2 == 0 ? (R - 1 - j) * h : j * h; })},
        {9, rows([=](int, int c) { return (C - 1 - c) * w; }, [=](int r) { return (R - 1 - r) * h; })},
        {10, rows([=](int, int c) { return c * w; }, [=](int r) { return r * h; })},
        {11, rows([=](int, int c) { return c * w; }, [=](int r) { return (R - 1 - r) * h; })},
        {12, cols([=](int k) { return k * w; }, [=](int, int j) { return (R - 1 - j) * h; })},
        {13, cols([=](int k) { return (C - 1 - k) * w; }, [=](int, int j) { return (R - 1 - j) * h; })},
        {14, cols([=](int k) { return k * w; }, [=](int, int j) { return j * h; })},
        {15, cols([=](int k) { return k * w; }, [=](int, int j) { return (R - 1 - j) * h; })},
        {16, cols([=](int k) { return (C - 1 - k) * w; }, [=](int, int j) { return j * h; })},
    };
    ASSERT_EQ(patterns.size(), 16u);
    for (const auto &p : patterns) {
        std::vector<Pos> seen;
        // Cards past the grid follow the same rule on further lines (16-bit).
        for (int i = 0; i < 2 * R * C + 1; ++i) {
            uint16_t x = 0xAAAA, y = 0xAAAA;
            ASSERT_TRUE(card_positions::get_rcvcard_x_y(grid(R, C, p.first), i, &x, &y)) << p.first << " " << i;
            const Pos rule = p.second(i);
            EXPECT_EQ(Pos(x, y), Pos(uint16_t(rule.first), uint16_t(rule.second)))
                << "pattern " << p.first << " card " << i;
            if (i < R * C)
                seen.emplace_back(x, y);
        }
        // Every cabinet of the grid gets exactly one card.
        std::sort(seen.begin(), seen.end());
        EXPECT_EQ(std::unique(seen.begin(), seen.end()), seen.end()) << "pattern " << p.first;
    }
}

TEST(CardPositions, WorkedExamples)
{
    // Pattern 1, 2 x 2: (w, h), (0, h), (0, 0), (w, 0); pattern 2, one row of
    // three 128 wide: 0, 128, 256 at y 0.
    const std::vector<Pos> one = {{64, 32}, {0, 32}, {0, 0}, {64, 0}};
    for (int i = 0; i < 4; ++i) {
        uint16_t x, y;
        ASSERT_TRUE(card_positions::get_rcvcard_x_y(grid(2, 2, 1, 64, 32), i, &x, &y));
        EXPECT_EQ(Pos(x, y), one[size_t(i)]) << i;
    }
    for (int i = 0; i < 3; ++i) {
        uint16_t x, y;
        ASSERT_TRUE(card_positions::get_rcvcard_x_y(grid(1, 3, 2, 128, 64), i, &x, &y));
        EXPECT_EQ(Pos(x, y), Pos(128 * i, 0)) << i;
    }
    // Products are 16-bit: the fourth 30000-wide cabinet wraps.
    uint16_t x, y;
    ASSERT_TRUE(card_positions::get_rcvcard_x_y(grid(1, 4, 10, 30000, 1), 3, &x, &y));
    EXPECT_EQ(x, uint16_t(90000 & 0xFFFF));
}

TEST(CardPositions, CardsBeyondTheGridContinueItsLines)
{
    // 2 x 2 cabinets of 10 x 100: card 4 and on lie on a third and fourth
    // line, placed as the pattern places any line.
    const struct {
        int pattern, index;
        Pos at;
    } cases[] = {
        {4, 4, {0, 200}},       // row 2, even: c·w, r·h
        {4, 6, {10, 300}},      // row 3, odd: (C-1-c)·w
        {14, 4, {20, 0}},       // column 2: k·w, j·h
        {14, 7, {30, 100}},     // column 3, place 1
        {1, 4, {10, 65436}},    // row 2 from the bottom: (R-1-r)·h = -100
        {5, 4, {65526, 100}},   // column 2 from the right: (C-1-k)·w = -10
    };
    for (const auto &c : cases) {
        uint16_t x = 0x1234, y = 0x5678;
        ASSERT_TRUE(card_positions::get_rcvcard_x_y(grid(2, 2, c.pattern), c.index, &x, &y))
            << "pattern " << c.pattern << " card " << c.index;
        EXPECT_EQ(Pos(x, y), c.at) << "pattern " << c.pattern << " card " << c.index;
    }
    // The last card index on one cabinet of the largest size: column 65535
    // of pattern 14, 65535 · 65535 taken as 16 bits.
    uint16_t x = 0x1234, y = 0x5678;
    ASSERT_TRUE(card_positions::get_rcvcard_x_y(grid(1, 1, 14, 65535, 65535), 65535, &x, &y));
    EXPECT_EQ(Pos(x, y), Pos(1, 0));
}

TEST(CardPositions, NothingWrittenOutsideThePatternsOrForAnEmptyGrid)
{
    const struct {
        int rows, columns, pattern, index;
    } cases[] = {
        {2, 2, 0, 0}, {2, 2, 17, 0}, {2, 2, 255, 0},
        {0, 3, 1, 0},  // no rows in a row pattern
        {2, 0, 1, 0},  // rows without a cabinet
        {3, 0, 5, 0},  // no columns in a column pattern
        {0, 3, 5, 0},  // columns without a cabinet
        {2, 2, 4, -1},
    };
    for (const auto &c : cases) {
        uint16_t x = 0x1234, y = 0x5678;
        EXPECT_FALSE(card_positions::get_rcvcard_x_y(grid(c.rows, c.columns, c.pattern), c.index, &x, &y))
            << c.rows << "x" << c.columns << " pattern " << c.pattern << " card " << c.index;
        EXPECT_EQ(x, 0x1234);
        EXPECT_EQ(y, 0x5678);
    }
}

TEST(CardPositions, LayoutRecordIsLittleEndian)
{
    const uint8_t b[12] = {0x80, 0x01, 0x40, 0x00, 0x10, 0x00, 0x20, 0x01, 13, 2, 3, 5};
    for (int i = 0; i < 12; ++i)
        line_type[i] = b[i];
    const LineType t = LineType::current();
    EXPECT_EQ(t.width, 0x180);
    EXPECT_EQ(t.height, 0x40);
    EXPECT_EQ(t.x_offset, 0x10);
    EXPECT_EQ(t.y_offset, 0x120);
    EXPECT_EQ(t.port, 13);
    EXPECT_EQ(t.rows, 2);
    EXPECT_EQ(t.columns, 3);
    EXPECT_EQ(t.pattern, 5);
    for (auto &v : line_type)
        v = 0;
}

} // namespace

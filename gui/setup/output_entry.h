#pragma once
// The entry rules of the output set-up page, apart from any widget: what the
// canvas, splice and OUT fields become when the operator chooses a splice or
// types a number, and what Apply stores. Canvas sides lie in 640..16376, the
// canvas area is at most 26000000 pixels and one output's side at most 8188;
// wider canvases split on 32-pixel steps.
#include "core/ram_para_block.h"

#include <cstdint>

class OutputEntry {
public:
    static constexpr int kMinSide = 640;
    static constexpr int kMaxSide = 16376;
    static constexpr int kMaxArea = 26000000;
    static constexpr int kMaxOutput = 8188;

    // Splice modes as the block stores them.
    enum Splice : uint8_t { Vertical = 2, Horizontal = 3, Copy = 4 };
    // The fields an entry can reach.
    enum Field { Width, Height, Out1Width, Out1Height, Other };

    // What the page shows: the canvas, the splice, the OUT fields.
    struct Fields {
        int width = 0, height = 0;
        int out1Width = 0, out1Height = 0, out2Width = 0, out2Height = 0;
        uint8_t splice = Copy;
        int comboIndex = 2;  // the splice box: 0 horizontal, 1 vertical, 2 copy

        bool operator==(const Fields &o) const;
    };

    static int half(int n) { return (n >> 1) + 2 * (n & 1); }
    static int up8(int n) { return (n + 7) / 8 * 8; }
    static int up32(int n) { return (n + 31) / 32 * 32; }
    // The combo index that shows a stored splice word (anything else: copy).
    static int comboOf(uint16_t splice) { return splice == Horizontal ? 0 : splice == Vertical ? 1 : 2; }

    // The operator chose splice `index` in the box. False (and `f` unchanged)
    // for a vertical splice of a canvas wider than one output.
    static bool choose(Fields &f, int index);
    // The operator typed `v` into `field`. False (and `f` unchanged) when
    // the entry would leave OUT2 at 0 or below.
    static bool enter(Fields &f, Field field, int v);

    // What Apply stores: the canvas, splice and OUT words of `f`.
    static void store(const Fields &f, RAM_PARA_BLOCK &block);
    // True when the canvas or splice of `live` differ from `shadow`.
    static bool canvasChanged(const RAM_PARA_BLOCK &live, const RAM_PARA_BLOCK &shadow);
    // Window 0 to the full canvas, windows 1 to 5 off.
    static void resetWindows(RAM_PARA_BLOCK &block, int width, int height);

private:
    static void horizontal8(Fields &f);
    static void horizontal32(Fields &f);
    static void layoutBySplice(Fields &f, bool verticalByHalf);
};

/*
 * Computes the canvas size and the two outputs' sizes for the horizontal, vertical and copy
 * splices, and writes them into a parameter block. enter works on a copy of the fields and assigns
 * it back only at the end, so a refused entry leaves the caller's fields unchanged; choose changes
 * them directly. store turns the fields into the block's output words, canvasChanged compares
 * those words between two blocks, and resetWindows puts window 0 over the whole canvas and
 * switches windows 1 to 5 off.
 */
#include "gui/setup/output_entry.h"

#include <initializer_list>

bool OutputEntry::Fields::operator==(const Fields &o) const
{
    // All eight fields take part, including the combo index.
    return width == o.width && height == o.height && out1Width == o.out1Width && out1Height == o.out1Height &&
           out2Width == o.out2Width && out2Height == o.out2Height && splice == o.splice && comboIndex == o.comboIndex;
}

void OutputEntry::horizontal8(Fields &f)
{
    f.out1Width = up8(half(f.width));
    // The second output takes the remainder, so the two widths always add up to the canvas width.
    f.out2Width = f.width - f.out1Width;
    f.out1Height = f.out2Height = f.height;
}

void OutputEntry::horizontal32(Fields &f)
{
    f.out1Width = up32(half(f.width));
    // The two widths add up to up32(width), not to width itself.
    f.out2Width = up32(f.width) - f.out1Width;
    f.out1Height = f.out2Height = f.height;
}

// The layout of the present splice after a canvas change: horizontal by 8
// or, beyond one output, by 32; vertical in two halves (the larger one
// below, or above with `verticalByHalf`); copy the whole canvas twice.
void OutputEntry::layoutBySplice(Fields &f, bool verticalByHalf)
{
    // Copy and any other splice value send the whole canvas to both outputs.
    switch (f.splice) {
    case Horizontal:
        if (f.width <= kMaxOutput)
            horizontal8(f);
        else
            horizontal32(f);
        break;
    case Vertical:
        if (verticalByHalf) {
            if (f.width <= kMaxOutput) {
                f.out1Width = f.out2Width = f.width;
            } else {
                f.out1Width = up32(half(f.width));
                f.out2Width = up32(f.width) - f.out1Width;
            }
            f.out1Height = half(f.height);
            f.out2Height = f.height - f.out1Height;
        } else {
            f.out1Width = f.out2Width = f.width;
            // The first output takes the larger half: height 1081 gives 541 on top and 540 below.
            f.out1Height = f.height - f.height / 2;
            f.out2Height = f.height / 2;
        }
        break;
    default:
        f.out1Width = f.out2Width = f.width;
        f.out1Height = f.out2Height = f.height;
        break;
    }
}

bool OutputEntry::choose(Fields &f, int index)
{
    switch (index) {
    case 0:
        f.splice = Horizontal;
        horizontal8(f);
        break;
    case 1:
        // One output cannot carry a canvas this wide.
        if (f.width > kMaxOutput)
            return false;
        f.splice = Vertical;
        f.out1Width = f.out2Width = f.width;
        // Same split as above: height 1081 gives out1Height 541 (1 + 540) and out2Height 540.
        f.out1Height = (f.height & 1) + f.height / 2;
        f.out2Height = f.height - f.out1Height;
        break;
    case 2:
        f.splice = Copy;
        // Copy clamps the canvas width to what one output carries before laying out.
        if (f.width > kMaxOutput)
            f.width = kMaxOutput;
        layoutBySplice(f, false);
        break;
    default:
        // Any other index is accepted without changing the splice, the sizes or comboIndex.
        return true;
    }
    f.comboIndex = index;
    return true;
}

bool OutputEntry::enter(Fields &f, Field field, int v)
{
    Fields n = f;
    const int W = n.width, H = n.height;
    // A width that is not a multiple of 32 gains a full 32: W = 4010 gives W32 = 4042.
    const int W32 = W + (W % 32 != 0 ? 32 : 0);
    switch (field) {
    case Out1Width:
        // A first width above one output forces the horizontal splice; when the canvas fits one
        // output, the second width becomes W - kMaxOutput.
        if (v > kMaxOutput) {
            n.out1Width = kMaxOutput;
            n.splice = Horizontal;
            if (W <= kMaxOutput) {
                n.out2Width = W - kMaxOutput;
            } else {
                // The first output is set to 8192 and the second takes what is left of W32.
                n.out1Width = 8192;
                n.out2Width = W32 - 8192;
            }
        } else if (W <= kMaxOutput) {
            n.out1Width = v;
            // Only the horizontal splice divides the width; the other splices give both outputs
            // the same width.
            n.out2Width = n.splice == Horizontal ? W - v : v;
        } else {
            n.out1Width = up32(v);
            n.out2Width = n.splice == Horizontal ? W32 - n.out1Width : n.out1Width;
        }
        // A second output with no width refuses the entry.
        if (n.out2Width <= 0)
            return false;
        break;
    case Out1Height:
        n.out1Height = v > kMaxOutput ? kMaxOutput : v;
        // Only the vertical splice divides the height; otherwise both outputs share the first
        // output's height.
        n.out2Height = n.splice == Vertical ? H - n.out1Height : n.out1Height;
        if (n.out2Height <= 0)
            return false;
        break;
    case Width:
        if (v > kMaxSide) {
            n.width = kMaxSide;
            // Past the area limit the height is set to 1587, and the splice is forced to
            // horizontal with 32-pixel widths.
            if (int64_t(n.height) * kMaxSide > kMaxArea)
                n.height = 1587;
            n.splice = Horizontal;
            horizontal32(n);
        } else if (v < kMinSide) {
            n.width = kMinSide;
            layoutBySplice(n, false);
        } else {
            n.width = v;
            // Integer division keeps width times height within kMaxArea.
            if (int64_t(v) * n.height > kMaxArea)
                n.height = kMaxArea / v;
            // A canvas wider than one output switches to the horizontal splice and combo index 0.
            if (v > kMaxOutput) {
                n.comboIndex = 0;
                n.splice = Horizontal;
                horizontal32(n);
            } else {
                layoutBySplice(n, false);
            }
        }
        break;
    case Height:
        if (v > kMaxSide) {
            n.height = kMaxSide;
            if (int64_t(n.width) * kMaxSide > kMaxArea)
                n.width = 1587;
        } else if (v < kMinSide) {
            n.height = kMinSide;
        } else {
            n.height = v;
            if (int64_t(n.width) * v > kMaxArea) {
                n.width = kMaxArea / v;
                // Copy cannot carry a width above one output, so the splice switches to
                // horizontal.
                if (n.width > kMaxOutput && n.splice == Copy)
                    n.splice = Horizontal;
            }
        }
        // Height changes lay out the vertical splice in halves, unlike width changes.
        layoutBySplice(n, true);
        break;
    case Other:
        break;
    }
    f = n;
    return true;
}

void OutputEntry::store(const Fields &f, RAM_PARA_BLOCK &b)
{
    // Values are cut to 16 bits when written.
    const auto w16 = [](int v) { return uint16_t(v); };
    b.setU16(RamPara::LED_WIDTH, w16(f.width));
    b.setU16(RamPara::LED_HEIGHT, w16(f.height));
    b.setU16(RamPara::SPLICE_MODE, f.splice);
    int o1w, o1h, o2x, o2y, o2w, o2h;
    switch (f.splice) {
    // The second output starts right of the first, at x = out1Width, and its width is taken from
    // the canvas width, not from out2Width.
    case Horizontal:
        o1w = f.out1Width;
        o1h = o2h = f.out1Height;
        o2w = f.width - o1w;
        o2x = o1w;
        o2y = 0;
        break;
    case Vertical:
        o1w = o2w = f.out1Width;
        // The second output starts below the first, at y = out1Height.
        o1h = o2y = f.out1Height;
        o2h = f.out2Height;
        o2x = 0;
        break;
    default:
        // Copy places both outputs at the origin with the full canvas.
        o1w = o2w = f.width;
        o1h = o2h = f.height;
        o2x = o2y = 0;
        break;
    }
    b.setU16(RamPara::OUT1_W, w16(o1w));
    b.setU16(RamPara::OUT1_H, w16(o1h));
    b.setU16(RamPara::OUT2_X, w16(o2x));
    b.setU16(RamPara::OUT2_Y, w16(o2y));
    b.setU16(RamPara::OUT2_W, w16(o2w));
    b.setU16(RamPara::OUT2_H, w16(o2h));
}

bool OutputEntry::canvasChanged(const RAM_PARA_BLOCK &live, const RAM_PARA_BLOCK &shadow)
{
    // Returns true at the first of the three words that differs.
    for (size_t off : {RamPara::LED_WIDTH, RamPara::LED_HEIGHT, RamPara::SPLICE_MODE})
        if (live.u16(off) != shadow.u16(off))
            return true;
    return false;
}

void OutputEntry::resetWindows(RAM_PARA_BLOCK &b, int width, int height)
{
    const size_t w0 = RamPara::window(0);
    // Window 0 covers the whole canvas at the origin; its on word is left as it was.
    b.setU16(w0 + RamPara::WIN_X, 0);
    b.setU16(w0 + RamPara::WIN_Y, 0);
    b.setU16(w0 + RamPara::WIN_W, uint16_t(width));
    b.setU16(w0 + RamPara::WIN_H, uint16_t(height));
    // Windows 1 to 5 are switched off without changing their rectangles.
    for (int w = 1; w <= 5; ++w)
        b.setU16(RamPara::window(w) + RamPara::WIN_ON, 0);
}

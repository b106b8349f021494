// On-screen text engine: settings, text store and line layout.
#include "scaler/c331_osd.h"

#include "scaler/c331_debug.h"

#include <algorithm>
#include <cstring>

namespace {

// Positions and sizes in dots (from the menu file or a host) are held to
// this far beyond any panel, so that the window sums stay inside int.
constexpr int kDotsLimit = 1 << 20;

// True for the setting types whose value is a position or size in dots; zuvApi_OsdSet clamps only
// these to ±kDotsLimit before using them.
bool inDots(int type)
{
    switch (type) {
    case 5: case 6: case 7: case 8: case 10: case 12: case 19: case 20: case 21: case 22:
        return true;
    default:
        return false;
    }
}

} // namespace

// Picks the cell sizes from three flags. Without 64-dot characters the cells are 16/32 at zoom 1.
// With 64-dot characters but no horizontal zoom they are 32/64 at zoom 1. Otherwise they are
// 64/128, or 128/256 when doubled, at zoom 2. The narrow cell is always half the wide one.
c331_osd::Cells c331_osd::cells() const
{
    if (!p_.PM_OSD_CHAR_64DOT)
        return Cells{16, 32, 1};
    if (!p_.PM_OSD_HZOOM_EN)
        return Cells{32, 64, 1};
    return p_.osd_char_double ? Cells{128, 256, 2} : Cells{64, 128, 2};
}

// The line's drawn width from its counts; for example, 3 wide and 4 narrow characters at 32-dot
// cells give 3*32 + 4*16 = 160. `line` must be in [0, kLines).
int32_t c331_osd::lineWidth(int line, const Cells &c) const
{
    return p_.osd_line_wide_count[line] * c.wide + p_.osd_line_narrow_count[line] * c.narrow;
}

// Resets the character layer to its defaults. The background takes the panel size, the character
// origin is 0, the text store is empty and both alignment offsets are zero. set_OSD_para calls
// this before it lays out new text.
void c331_osd::load_char()
{
    p_.PS_BG_HACT = panel_.hw;
    p_.PS_BG_VACT = panel_.vw;
    p_.PS_BG_COLOR = 0xFF0000;
    p_.PS_BG_TRANS = 0;
    p_.PS_CHAR_HST = 0;
    p_.PS_CHAR_VST = 0;
    p_.PS_CHAR_COLOR = 0xC0C0FF;
    p_.g_unicode_line = 0;
    // Cleared whole so that no line of an earlier caption outlives a shorter new one.
    std::memset(p_.osd_unicode_text, 0, sizeof p_.osd_unicode_text);
    p_.g_osd_h_alignment_vardo = 0;
    p_.g_osd_v_alignment_value_vardo = 0;
}

// The bitmap source takes the flash layout's two addresses and a fixed 1920x1080 size.
void c331_osd::load_bmp()
{
    p_.PS_BMP_ADDR = static_cast<int32_t>(c331_sflash::PS_BMP_ADDR);
    p_.PS_BMP_HACT = 1920;
    p_.PS_BMP_VACT = 1080;
    p_.PS_BMPCP_ADDR = static_cast<int32_t>(c331_sflash::PS_BMPCP_ADDR);
}

// Stores each character as two bytes, high byte first; for example, 'A' (0x41) becomes 0x00, 0x41.
// A code above 0xFFFF loses its upper bits. Drawing treats a zero code as the end of the line.
int c331_osd::zuvApi_OsdSetUnicode(int lines, const int *lengths, const unsigned int (*text)[kLineChars])
{
    // A null `lengths` or `text`, or a count of zero or less, leaves n at 0, so the call only
    // empties the store.
    const int n = (lines > 0 && lengths && text) ? std::min(lines, kLines) : 0;
    // Zeroing first leaves every unused cell at code 0, which the drawing code reads as the end of
    // the line.
    std::memset(p_.osd_unicode_text, 0, sizeof p_.osd_unicode_text);
    for (int i = 0; i < n; ++i) {
        const int len = std::min(std::max(lengths[i], 0), kLineChars);
        for (int k = 0; k < len; ++k) {
            const unsigned int c = text[i][k] & 0xFFFF;
            p_.osd_unicode_text[i][2 * k] = static_cast<uint8_t>(c >> 8);
            p_.osd_unicode_text[i][2 * k + 1] = static_cast<uint8_t>(c & 0xFF);
        }
    }
    p_.g_unicode_line = n;
    return 0;
}

// An out-of-range line is ignored. These counts feed lineWidth and the justify gap in
// horizontalAlignment.
void c331_osd::setLineCounts(int line, int chars, int wide, int narrow, int startX)
{
    if (line < 0 || line >= kLines)
        return;
    p_.osd_line_char_count[line] = chars;
    p_.osd_line_wide_count[line] = wide;
    p_.osd_line_narrow_count[line] = narrow;
    p_.g_osd_max_line_x_vardo[line] = startX;
}

// For example, 300 gives 44 and -300 gives -44.
int32_t c331_osd::scrollSpeedOf(int64_t value)
{
    // In 64 bits: the negation of the lowest int is no int.
    return static_cast<int32_t>(value >= 0 ? (value & 255) : -((-value) & 255));
}

// A handled type returns 1 and may raise the window or redraw request; an unknown type returns 0
// and changes nothing. The colour, transparency and dot-position types raise no request.
int c331_osd::zuvApi_OsdSet(int type, int value)
{
    const bool msg = osdMessages();
    const char *onOff = value ? "enable" : "disable";
    C331_PRN(msg, "[zuvApi_OsdSet] type:%d, val:%x\n", type, static_cast<unsigned>(value));
    // Holding these to ±2^20 keeps later sums such as hw - value - offset inside int.
    if (inDots(type))
        value = std::clamp(value, -kDotsLimit, kDotsLimit);
    bool window = false, redraw = false;
    switch (type) {
    case 0:
        p_.PM_OSD_EN = value != 0;
        C331_PRN(msg, "\t OSD display %s\n", onOff);
        window = true;
        break;
    case 1:
        p_.PM_OSD_HZOOM_EN = value != 0;
        C331_PRN(msg, "\t OSD horizontal zoom  %s\n", onOff);
        window = true;
        break;
    case 2:
        p_.PM_OSD_VZOOM_EN = value != 0;
        C331_PRN(msg, "\t OSD vertical zoom %s\n", onOff);
        window = true;
        break;
    case 3:
        p_.PM_OSD_DATA_MODE = value != 0;
        C331_PRN(msg, "\t OSD display data mode %s\n", value ? "char" : "bmp");
        redraw = true;
        break;
    case 4:
        // For example, 10 is kept as mode 1.
        p_.PM_OSD_SCROLL_MODE = value % 9;
        C331_PRN(msg, "\t OSD scroll mode %d\n", p_.PM_OSD_SCROLL_MODE);
        window = true;
        break;
    // Type 5 shifts x by the picture origin. Type 6 turns a width into a right margin, so type 5
    // must come before it. For example, hw=1920, x=100 and w=800 give margins 100 and 1020. Types
    // 7 and 8 work the same way down the panel.
    case 5: p_.PM_OSD_OUTPUT_OFFSET[0] = value + panel_.originX; break;
    case 6: p_.PM_OSD_OUTPUT_OFFSET[1] = panel_.hw - value - p_.PM_OSD_OUTPUT_OFFSET[0]; break;
    case 7: p_.PM_OSD_OUTPUT_OFFSET[2] = value; break;
    case 8: p_.PM_OSD_OUTPUT_OFFSET[3] = panel_.vw - value - p_.PM_OSD_OUTPUT_OFFSET[2]; break;
    // Types 9 and 11 ignore their value.
    case 9: p_.PM_OSD_INPUT_OFFSET[0] = 0; break;
    // Reads the stored line counts, the 64-dot flag and OUTPUT_OFFSET[0], so the text and types 14
    // and 5 must be set first.
    case 10: planeWidthFit(value); break;
    case 11: p_.PM_OSD_INPUT_OFFSET[2] = 0; break;
    // Depends on PS_BG_VACT (type 20) and OUTPUT_OFFSET[2] (type 7) as they stand at this call.
    case 12: p_.PM_OSD_INPUT_OFFSET[3] = p_.PS_BG_VACT - value - p_.PM_OSD_OUTPUT_OFFSET[2]; break;
    case 13:
        p_.PM_OSD_SCROLL_SPEED = scrollSpeedOf(value);
        C331_PRN(msg, "\t OSD scroll speed %d\n", p_.PM_OSD_SCROLL_SPEED);
        window = true;
        break;
    case 14:
        p_.PM_OSD_CHAR_64DOT = value != 0;
        C331_PRN(msg, "\t Charater size %s\n", value ? "64x64" : "32x32");
        redraw = true;
        break;
    case 15:
        p_.PM_OSD_UPDATE_BUTTON = value != 0;
        redraw = true;
        break;
    case 16:
        p_.PS_BG_COLOR = value & 0xFFFFFF;
        C331_PRN(msg, "\t background color BBGGRR %08x\n", static_cast<unsigned>(p_.PS_BG_COLOR));
        break;
    case 17:
        p_.PS_CHAR_COLOR = value & 0xFFFFFF;
        C331_PRN(msg, "\t character color BBGGRR %08x\n", static_cast<unsigned>(p_.PS_CHAR_COLOR));
        break;
    case 18:
        p_.PS_BG_TRANS = value != 0;
        C331_PRN(msg, "\t transparent background color %s\n", value ? "Enable" : "Disable");
        break;
    // Types 19 to 22 are stored as given and raise no request.
    case 19: p_.PS_BG_HACT = value; break;
    case 20: p_.PS_BG_VACT = value; break;
    case 21: p_.PS_CHAR_HST = value; break;
    case 22: p_.PS_CHAR_VST = value; break;
    // Bit 7 sets the window request and bit 6 sets the redraw request. A clear bit stores 0, so a
    // pending request is dropped; for example, 0x40 raises the redraw request and clears the
    // window request.
    case 32:
        osd_window_request = (value >> 7) & 1;
        osd_redraw_request = (value >> 6) & 1;
        break;
    case 33: p_.osd_layer_bottom = value != 0; break;
    case 34: horizontalAlignment(value); break;
    case 35: verticalAlignment(value); break;
    // Kept as given rather than reduced to 0 or 1; readers only test it for non-zero.
    case 48: p_.osd_char_double = value; break;
    default:
        return 0;
    }
    if (window)
        osd_window_request = 1;
    if (redraw)
        osd_redraw_request = 1;
    return 1;
}

// Only acts with 64-dot characters. It finds the widest stored line, and the first line wins a
// tie. If the background holds that line, INPUT_OFFSET[1] becomes a right margin. If not, the
// background width shrinks to the line's unzoomed width, at most 8191, and the margin is 0. For
// example, cells {64,128,2}, a line of 10 wide characters and PS_BG_HACT=1000 give 10*64 = 640.
void c331_osd::planeWidthFit(int value)
{
    if (!p_.PM_OSD_CHAR_64DOT)
        return;
    const Cells c = cells();
    int k = 0;
    // With no stored lines, widest stays -1 and the first branch is always taken.
    int32_t widest = -1;
    for (int i = 0; i < std::min(p_.g_unicode_line, kLines); ++i) {
        const int32_t w = lineWidth(i, c);
        if (w > widest) {
            widest = w;
            k = i;
        }
    }
    if (p_.PS_BG_HACT >= widest) {
        p_.PM_OSD_INPUT_OFFSET[1] = p_.PS_BG_HACT - value - p_.PM_OSD_OUTPUT_OFFSET[0];
    } else {
        const int32_t fit = p_.osd_line_wide_count[k] * (c.wide / c.z) + p_.osd_line_narrow_count[k] * (c.narrow / c.z);
        p_.PS_BG_HACT = std::min(fit, 8191);
        p_.PM_OSD_INPUT_OFFSET[1] = 0;
    }
    C331_DBG("\n PS_BG_HACT = %d PM_OSD_INPUT_OFFSET[1]=%d max_size=%d\n", p_.PS_BG_HACT, p_.PM_OSD_INPUT_OFFSET[1],
             widest);
}

// The mode is stored even when it is out of range, but only modes 0 to 3 rewrite the per-line
// arrays. W is the window width between the two output margins.
void c331_osd::horizontalAlignment(int value)
{
    p_.g_osd_h_alignment_vardo = value;
    const Cells c = cells();
    const int32_t W = panel_.hw - p_.PM_OSD_OUTPUT_OFFSET[0] - p_.PM_OSD_OUTPUT_OFFSET[1];
    C331_DBG("\n w_sze = %d g_osd_h_alignment_vardo=%d \n", W, value);
    if (value < 0 || value > 3)
        return;
    // Every line is rewritten, even past g_unicode_line, so mode 0 (left) zeroes all offsets. A
    // line wider than W gets offset 0 when centred or right-aligned.
    for (int i = 0; i < kLines; ++i) {
        const int32_t L = lineWidth(i, c);
        int32_t offset = 0, gap = 0, rest = 0;
        if (value == 1 && L <= W)
            offset = (W - L) / (2 * c.z);
        else if (value == 2 && L <= W)
            offset = (W - L) / c.z;
        else if (value == 3) {
            // Justify spreads the free space over the n-1 gaps between characters. For example,
            // W=1000, L=600, n=7 and z=1 give a gap of 66 with a remainder of 4, which gen_char
            // hands out as extra dots.
            const int32_t n = p_.osd_line_char_count[i];
            if (n < 2) {
                // With fewer than two characters there is no gap between them, so the whole
                // difference goes to gap, without the L <= W test.
                gap = (W - L) / c.z;
            } else if (L <= W) {
                gap = (W - L) / (c.z * (n - 1));
                rest = (W - L) % (c.z * (n - 1));
            }
            C331_DBG("\n remainder=%d \n", rest);
        }
        p_.g_osd_max_line_x_vardo[i] = offset;
        p_.g_osd_hmargin_vardo[i] = gap;
        p_.osd_line_remainder[i] = rest;
    }
    C331_DBG("\n g_osd_hmargin_vardo = %d,remainder=%d g_osd_max_line_x_vardo[0]=%d\n", p_.g_osd_hmargin_vardo[0],
             p_.osd_line_remainder[0], p_.g_osd_max_line_x_vardo[0]);
}

// T is the height of all stored lines at one wide cell each. For example, cells {32,64,1} and 3
// lines give T=192, and H=540 centred gives (540-192)/2 = 174. A value outside 0 to 2 keeps the
// previous offset. The mode itself is not stored.
void c331_osd::verticalAlignment(int value)
{
    const Cells c = cells();
    const int32_t H = panel_.vw - p_.PM_OSD_OUTPUT_OFFSET[3] - p_.PM_OSD_OUTPUT_OFFSET[2];
    const int32_t T = p_.g_unicode_line * c.wide;
    if (value == 0)
        p_.g_osd_v_alignment_value_vardo = 0;
    else if (value == 1)
        p_.g_osd_v_alignment_value_vardo = T <= H ? (H - T) / (2 * c.z) : 0;
    else if (value == 2)
        p_.g_osd_v_alignment_value_vardo = T <= H ? (H - T) / c.z : 0;
    C331_DBG("\n g_osd_v_alignment_value_vardo = %d val=%d cn_font_size=%d\n", p_.g_osd_v_alignment_value_vardo, value,
             c.wide);
}

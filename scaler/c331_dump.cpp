// Debug dumps and test sequences.
#include "scaler/c331_dump.h"

#include "core/hdminfo.h"
#include "platform/line_log.h"
#include "scaler/c331_debug.h"
#include "scaler/c331_manage.h"
#include "scaler/c331_reglist.h"

#include <chrono>
#include <cstdio>
#include <mutex>
#include <thread>

namespace {
// Holds the labels of the 14 groups that zuvDbg_c331_param folds its argument into. Only groups 0
// to 5 have a label other than "none".
const char *const kGroupNames[14] = {"c331_param", "c331_win", "c331_mem", "c331_mwi", "c331_mw1s", "c331_PI", "none",
                                     "none",       "none",     "none",     "none",     "none",      "none",    "none"};
const char *const kSlashes = "////////////////////////////////////////////////////////////////////////////////\n";

// Prints one rectangle as a labelled line with four fields, each five characters wide.
void rect(const char *name, int i, int32_t hst, int32_t hw, int32_t vst, int32_t vw)
{
    platform::LineLog::print("\t %s[%d] -- (%5d,%5d,%5d,%5d)\n", name, i, hst, hw, vst, vw);
}
} // namespace

// Checks print-enable groups 0 to 399 and lists each enabled one. The list appears only while
// C331_DBG output is on.
void c331_dump::c331_debugEnv()
{
    for (int g = 0; g < 400; ++g)
        if (m_.regs_.prn(g))
            C331_DBG("[c331_debugEnv] prnEn[%d] on\n", g);
}

// --- test sequences -------------------------------------------------------------

void c331_dump::slidebar(int bank, const uint8_t rgb[3], const uint8_t level[3], int kind, int width)
{
    // The bank sits in bits 16 and up of each register code, above the register number and count
    // byte. This is the same layout that c331_print builds.
    const int b = bank << 16;
    m_.wr(b | 0x5701, static_cast<uint32_t>(kind));
    m_.wr(b | 0x5801, 0);
    m_.wr(b | 0x5901, 0);
    m_.wr(b | 0x5A01, 0);
    m_.wr(b | 0x5B02, 160);
    m_.wr(b | 0x5D02, 0);
    m_.wr(b | 0x5F02, 32);
    m_.wr(b | 0x6102, static_cast<uint32_t>(width));
    for (int i = 0; i < 3; ++i)
        m_.wr(static_cast<uint32_t>(b | (0x63 + i) << 8 | 1), rgb[i]);
    for (int i = 0; i < 3; ++i)
        m_.wr(static_cast<uint32_t>(b | (0x66 + i) << 8 | 1), level[i]);
}

void c331_dump::output_slidebar()
{
    // The four bars go to banks 0x08, 0x18, 0x28 and 0x38 as white, red, green and blue, each with
    // kind 9 and width 1376.
    static const uint8_t rgb[4][3] = {{255, 255, 255}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
    static const uint8_t level[4][3] = {{3, 3, 3}, {3, 0, 0}, {0, 3, 0}, {0, 0, 3}};
    for (int i = 0; i < 4; ++i)
        slidebar(0x08 + 0x10 * i, rgb[i], level[i], 9, 1376);
    C331_DBG("\n output_slidebar over \n");
}

void c331_dump::input_slidebar()
{
    // The two bars go to banks 0x48 and 0x58, in white and green, with kind 137 and width 2752.
    static const uint8_t rgb[2][3] = {{255, 255, 255}, {0, 255, 0}};
    static const uint8_t level[2][3] = {{3, 3, 3}, {0, 3, 0}};
    for (int i = 0; i < 2; ++i)
        slidebar(0x48 + 0x10 * i, rgb[i], level[i], 137, 2752);
    C331_DBG("\n input_slidebar over \n");
}

void c331_dump::disable_slidebar()
{
    // Passes 0 with code 0x085701, the code slidebar uses for bank 0x08's kind, at offsets 0,
    // 0x10, up to 0x50.
    for (int i = 0; i < 6; ++i)
        m_.wr(0x085701, 0, 0x10 * i);
    C331_DBG("\n disable_slidebar over \n");
}

// V-by-One receiver k (0 or 1): select it (02:7F), then its registers from
// 02:40 + 0x1C k.
void c331_dump::vbyoneSeq(int k)
{
    // For k = 1 the base is 0x024001 + 0x1C00 = 0x025C01. The later offsets 0x0F00 and 0x0C00 then
    // land on registers 0x6B and 0x68.
    const uint32_t base = 0x024001 + static_cast<uint32_t>(0x1C * k) * 0x100;
    // Passes 14 - k first and then 15 to code 0x027F01, in that order, before any of the
    // receiver's own codes.
    m_.wr(0x027F01, static_cast<uint32_t>(14 - k));
    m_.wr(0x027F01, 15);
    m_.wr(base, 5);
    m_.wr(base + 0x0F00, 255);
    m_.wr(base + 0x0C00, 0xAB);
}

void c331_dump::vbyone_rx_ch1_seq()
{
    vbyoneSeq(0);
    C331_DBG("\n vbyone_rx_ch1_seq over \n");
}

void c331_dump::vbyone_rx_ch2_seq()
{
    vbyoneSeq(1);
    C331_DBG("\n vbyone_rx_ch2_seq over \n");
}

// Uses count-2 codes for registers 0x40, 0x42, 0x44 and 0x46 of bank 0xAE. It then uses count-3
// codes for 0x5C, 0x5F, 0x62 and 0x65, and prints each value plus one. The rd calls run even when
// debug output is off; only the lines are dropped.
void c331_dump::read_c331_b174bug()
{
    static const char *const hNames[4] = {"B174_VI11FHM", "B174_VI13FHM", "B174_VI15FHM", "B174_VI17FHM"};
    static const char *const vNames[4] = {"B174_VI11FVM", "B174_VI13FVM", "B174_VI15FVM", "B174_VI17FVM"};
    for (int i = 0; i < 4; ++i) {
        const uint32_t v = m_.rd(static_cast<uint32_t>(0xAE0002 | (0x40 + 2 * i) << 8));
        C331_DBG("\n read_c331_b174bug(%s=%d ) over \n", hNames[i], static_cast<int>(v + 1));
    }
    for (int i = 0; i < 4; ++i) {
        const uint32_t v = m_.rd(static_cast<uint32_t>(0xAE0003 | (0x5C + 3 * i) << 8));
        C331_DBG("\n read_c331_b174bug(%s=%d ) over \n", vNames[i], static_cast<int>(v + 1));
    }
    const uint32_t dual = m_.rd(0x031A01);
    C331_DBG("\n read_c331_b174bug(B3_IDUALCTCH56=%d ) over \n", static_cast<int>(dual));
}

void c331_dump::write_read_c331_b80_iacthstch5()
{
    // Takes the value, passes it back plus 100 and fetches it again, so the two printed values can
    // be compared. For example, 300 is followed by a request for 400.
    const uint32_t v = m_.rd(0x501702);
    C331_DBG("\n write_read_c331_b80_iacthstch5(B80_IACTHSTCH5=%d ) read \n", static_cast<int>(v));
    m_.wr(0x501702, v + 100);
    const uint32_t back = m_.rd(0x501702);
    C331_DBG("\n write_read_c331_b80_iacthstch5(B80_IACTHSTCH5=%d ) write=%#x,read=%#x \n", static_cast<int>(back),
             v + 100, back);
}

// Code 0x080F01 gets 196 for 100 ms and then 0, after the four bank-0 codes and 0x081802 are set.
void c331_dump::sync_c331_device_test_input()
{
    m_.wr(0x004801, 137);
    m_.wr(0x004901, 67);
    m_.wr(0x004A01, 2);
    m_.wr(0x004B01, 16);
    m_.wr(0x081802, 1);
    m_.wr(0x080F01, 196);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    m_.wr(0x080F01, 0);
    C331_DBG("\n sync_c331_device_test_input over \n");
}

void c331_dump::sync_c331_device_test_frame_lock()
{
    m_.wr(0x005502, 64);
    m_.wr(0x080F01, 4);
    m_.wr(0x080802, 1027);
    m_.wr(0x081802, 1);
    for (int c = 0; c < 8; ++c)
        m_.wr(0x080C02, 5489, 0x10 * c);
    C331_DBG("\n sync_c331_device_test_frame_lock over \n");
}

void c331_dump::sync_c331_device_test_frame_lock_vbyrx2()
{
    m_.wr(0x005502, 64);
    m_.wr(0x080F01, 132);
    m_.wr(0x080802, 1027);
    m_.wr(0x081802, 2);
    // Scales the panel's vertical total by 1.1 in float and truncates, so 2250 becomes 2475. Every
    // one of the eight channels gets that value together with 1 at 0x081D02.
    const int total = static_cast<int>(static_cast<float>(m_.panel_.PS_VTOTAL) * 1.1f);
    for (int c = 0; c < 8; ++c) {
        m_.wr(0x080C02, static_cast<uint32_t>(total), 0x10 * c);
        m_.wr(0x081D02, 1, 0x10 * c);
    }
    C331_DBG("\n sync_c331_device_test_frame_lock over total = %d ,och_vtt = %d\n", total, m_.panel_.PS_VTOTAL);
}

void c331_dump::sync_c331_device_test_frame_lock_vbyrx3()
{
    m_.wr(0x005502, 64);
    m_.wr(0x080F01, 4);
    m_.wr(0x080802, 1027);
    m_.wr(0x081802, 2);
    for (int c = 0; c < 8; ++c)
        m_.wr(0x080C02, 5489, 0x10 * c);
    C331_DBG("\n sync_c331_device_test_frame_lock_vbyrx3 over \n");
}

// Maps a bit index to one test sequence. Bit 6 and any value outside 0..7 do nothing.
void c331_dump::runDebugSequence(int bit)
{
    switch (bit) {
    case 0: input_slidebar(); break;
    case 1: output_slidebar(); break;
    case 2: disable_slidebar(); break;
    case 3: vbyone_rx_ch1_seq(); break;
    case 4: vbyone_rx_ch2_seq(); break;
    case 5: read_c331_b174bug(); break;
    case 7: write_read_c331_b80_iacthstch5(); break;
    default: break;
    }
}

// Maps bits 0..3 to the four sync tests; any other value does nothing.
void c331_dump::runSyncTest(int bit)
{
    switch (bit) {
    case 0: sync_c331_device_test_input(); break;
    case 1: sync_c331_device_test_frame_lock(); break;
    case 2: sync_c331_device_test_frame_lock_vbyrx2(); break;
    case 3: sync_c331_device_test_frame_lock_vbyrx3(); break;
    default: break;
    }
}

// --- the register list -------------------------------------------------------------

void c331_dump::c331_print()
{
    // Holds the sflash_ sequence mutex for the whole list, so any other code that locks it waits
    // until the dump ends.
    std::lock_guard<std::mutex> lock(m_.sflash_.sequence());
    for (const c331_reg_entry &e : kC331RegList) {
        // Rebuilds the code from the entry's fields. Bank 0x08, register 0x57 and count 1 give
        // 0x085701, which is printed as six hex digits.
        const uint32_t code = static_cast<uint32_t>(e.bank) << 16 | static_cast<uint32_t>(e.reg) << 8 | e.count;
        const uint32_t value = m_.rd(code);
        platform::LineLog::print("%06X  %08Xh\n", code, value);
        // Pauses 1 µs after each entry.
        std::this_thread::sleep_for(std::chrono::microseconds(1));
    }
}

// --- register groups ---------------------------------------------------------------

void c331_dump::zuvDbg_c331_print_regGrp(int group)
{
    // Prints a bold header first. Group 0 is the only one that leads to the channel tables.
    platform::LineLog::print("\033[1m[%s] grp:%d\n\033[0m", "zuvDbg_c331_print_regGrp", group);
    if (group != 0) {
        platform::LineLog::print("\t not found valid grp!!!!!!!\n");
        return;
    }
    channelTables();
}

void c331_dump::channelTables()
{
    platform::LineLog::print("%s", kSlashes);
    platform::LineLog::print("\t ICH:\n");
    // Lists at most six windows, bounded also by wincnt. Each window's input channels form a list
    // ended by the first negative entry, and each is printed 1-based.
    for (int w = 0; w < m_.plan_.wincnt && w < 6; ++w) {
        std::string line;
        char part[64];
        snprintf(part, sizeof part, "\t\t win:%d, port:%d ich_used: ", w, m_.plan_.PM_INPUT[w]);
        line = part;
        for (const int32_t *ich = m_.ich_.channels(w); *ich >= 0; ++ich) {
            snprintf(part, sizeof part, "ICH%d ", *ich + 1);
            line += part;
        }
        platform::LineLog::print("%s\n", line.c_str());
    }
    platform::LineLog::print("%s", kSlashes);
    platform::LineLog::print("\t OCH:\n");
    for (int w = 0; w < m_.plan_.wincnt && w < 6; ++w) {
        uint8_t och[8];
        // windowChannels gives the count of output channels filled into och. A window with none is
        // skipped, and the channels are printed 1-based.
        const int n = m_.plan_.windowChannels(w, och);
        if (n <= 0)
            continue;
        char part[96];
        snprintf(part, sizeof part, "\t\t win:%d, och_cnt:%d used och(left -> right):", w, n);
        std::string line = part;
        for (int i = 0; i < n; ++i) {
            snprintf(part, sizeof part, " OCH%d", och[i] + 1);
            line += part;
        }
        platform::LineLog::print("%s\n", line.c_str());
    }
    platform::LineLog::print("%s", kSlashes);
    for (int c = 0; c < 8; ++c) {
        const int b = 0x10 * c;
        platform::LineLog::print("\t CH%d\n", c + 1);
        platform::LineLog::print(
            "\t      OSFLD0,  OSFLD1,  OSFLD2,  OSFLD3,  OSFLD4   --- ISFLD0,  ISFLD1,  ISFLD2,  ISFLD3,  ISFLD4\n");
        uint32_t fld[10];
        // Uses ten count-4 codes for registers 0x08, 0x0C, up to 0x2C of bank 0x16, with the
        // channel offset. The first five are labelled output fields and the last five input
        // fields.
        for (int i = 0; i < 10; ++i)
            fld[i] = m_.rd(static_cast<uint32_t>(0x160004 | (0x08 + 4 * i) << 8), b);
        platform::LineLog::print("\t      %08X %08X %08X %08X %08X --- %08X %08X %08X %08X %08X\n", fld[0], fld[1],
                                 fld[2], fld[3], fld[4], fld[5], fld[6], fld[7], fld[8], fld[9]);
        platform::LineLog::print("\t      OSYCT    --- ISYCT,     OMWI     --- IMWI\n");
        platform::LineLog::print("\t      %04X     --- %02X,        %02X       --- %02X\n", m_.rd(0x080802, b),
                                 m_.rd(0x100901, b), m_.rd(0x163001, b), m_.rd(0x163101, b));
        platform::LineLog::print("\t OACT:HST,  HW,   VST,  VW   - IACT:HST,  HW,   VST,  VW\n");
        platform::LineLog::print("\t      %5u %5u %5u %5u  -      %5u %5u %5u %5u\n", m_.rd(0x084002, b),
                                 m_.rd(0x084202, b), m_.rd(0x084402, b), m_.rd(0x084602, b), m_.rd(0x101702, b),
                                 m_.rd(0x101902, b), m_.rd(0x101B02, b), m_.rd(0x101D02, b));
        platform::LineLog::print("\t        ICHSEL  ISCWCT  OSCWCT\n");
        // These three codes step by c<<8 with no offset argument, unlike the channel-offset codes
        // above.
        platform::LineLog::print(
            "\t        %02X      %02X      %02X\n", m_.rd(static_cast<uint32_t>(0x001001 + (c << 8))),
            m_.rd(static_cast<uint32_t>(0x007101 + (c << 8))), m_.rd(static_cast<uint32_t>(0x006901 + (c << 8))));
        platform::LineLog::print("%s", kSlashes);
    }
}

// --- parameter groups ----------------------------------------------------------------

void c331_dump::zuvDbg_c331_param(int group)
{
    // Folds any integer, including negatives, into 0..13; -1 becomes 13. Groups 3 and 4 have
    // labels but no case, so they print only the label line. Groups 6, 8 and 9 pass values to wr
    // instead of printing.
    const int g = ((group % 14) + 14) % 14;
    platform::LineLog::print("[zuvDbg_c331_param] %s\n", kGroupNames[g]);
    switch (g) {
    case 0: zuvDbg_c331_param(); break;
    case 1: portGroup(); break;
    case 2: windowGroup(); break;
    case 5: portInfoGroup(); break;
    case 6:
        for (int c = 0; c < 8; ++c) {
            // Group 6 passes 0xFFFFFF with a count-3 code and then 1, for each of the eight
            // channel offsets.
            m_.wr(0x084903, 0xFFFFFF, 0x10 * c);
            m_.wr(0x084801, 1, 0x10 * c);
        }
        break;
    case 8:
        for (int c = 0; c < 8; ++c) {
            m_.wr(0x504A01, 1, 0x10 * c);
            m_.wr(0x504B03, 0x80FF80, 0x10 * c);
        }
        platform::LineLog::print("\n .........input change........... \n");
        break;
    case 9:
        // Group 9 passes 3 to two codes in bank 0x0A and to their counterparts in bank 0x1A.
        m_.wr(0x0A4601, 3);
        m_.wr(0x0A4B01, 3);
        m_.wr(0x1A4601, 3);
        m_.wr(0x1A4B01, 3);
        platform::LineLog::print("\n .........B10_HZOOMCTCH1/B10_VZOOMCTCH1 change........... \n");
        break;
    case 10: input5Group(); break;
    default: break;
    }
}

void c331_dump::portGroup()
{
    // Prints the update and state fields, totals, active area and port record of each of the six
    // ports.
    for (int p = 0; p < 6; ++p) {
        platform::LineLog::print("\t port:%d\n", p);
        platform::LineLog::print("\t PI_UPDATE = %d\n\t PI_STATE = %d\n\t PI_HTOTAL = %d\n\t PI_VTOTAL = %d\n", m_.intake_.PI_UPDATE[p],
               m_.intake_.PI_STATE[p], m_.intake_.PI_HTOTAL[p], m_.intake_.PI_VTOTAL[p]);
        const _ImageWindowDef_st &a = m_.intake_.PI_ACT[p];
        platform::LineLog::print("\t PI_ACT = (%d, %d, %d, %d)\n", a.HST, a.HW, a.VST, a.VW);
        const PI_PORT_REC &i = m_.intake_.PI_PORT_INFO[p];
        platform::LineLog::print("\t PI_PORT_INFO = htt:%d vtt:%d hw:%d state:%d nosig:%d\n", i.htt, i.vtt, i.ACTHW, i.state, i.nosig);
    }
}

void c331_dump::windowGroup()
{
    platform::LineLog::print("==============WINDOW_MAX==============\n");
    for (int w = 0; w < 6; ++w) {
        rect("IWIN", w, m_.output_.IWIN[w].HST, m_.output_.IWIN[w].HW, m_.output_.IWIN[w].VST, m_.output_.IWIN[w].VW);
        rect("OWIN", w, m_.output_.OWIN[w].HST, m_.output_.OWIN[w].HW, m_.output_.OWIN[w].VST, m_.output_.OWIN[w].VW);
        const int port = m_.plan_.PM_INPUT[w];
        if (port >= 0 && port < 6) {
            const _ImageWindowDef_st &a = m_.intake_.PI_ACT[port];
            rect("g_pi_ifact", w, a.HST, a.HW, a.VST, a.VW);
        }
        // PI_SCAN_MODE shows the port record's IP field only for a port in 0..5, and 0 otherwise.
        platform::LineLog::print("\t PM_MEM_WMODE[%d] = %d, PS_MEM_WMODE[%d] = %d, PI_SCAN_MODE = %d\n", w, m_.inputs_.PM_MEM_WMODE[w], w,
               m_.panel_.PS_MEM_WMODE[w], port >= 0 && port < 6 ? m_.intake_.PI_PORT_INFO[port].IP : 0);
    }
    for (int p = 0; p < 6; ++p) {
        platform::LineLog::print("INPUT_PORT_%d\n", p);
        platform::LineLog::print("\t PM_IACTHST = %d, PM_IACTVST = %d, PI_FV = %.3f, PI_HTOTAL = %d, PI_VTOTAL = %d\n",
               m_.plan_.PM_IACTHST[p], m_.plan_.PM_IACTVST[p], m_.intake_.PI_FV[p], m_.intake_.PI_HTOTAL[p],
               m_.intake_.PI_VTOTAL[p]);
    }
    for (int p = 0; p < 4; ++p) {
        platform::LineLog::print("INPUT_CMOS_%d\n", p);
        platform::LineLog::print("\t PS_MEM_SC = %08X %08X %08X %08X %08X\n", m_.panel_.PS_MEM_SC[p][0], m_.panel_.PS_MEM_SC[p][1],
               m_.panel_.PS_MEM_SC[p][2], m_.panel_.PS_MEM_SC[p][3], m_.panel_.PS_MEM_SC[p][4]);
        platform::LineLog::print("\t PM_HNR = %d, PM_VNR = %d, PM_TNR = %d, PM_BNR = %d, PM_MNR = %d, PM_COMB = %d, PM_IPEN = %d, "
               "PM_DIAG = %d, PM_22PD = %d, PM_23PD = %d, PM_24SF = %d, PM_MVFLT = %d, PM_22PDSQTH = %d, "
               "PM_23PDSQTH = %d\n",
               m_.plan_.PM_HNR[p], m_.plan_.PM_VNR[p], m_.plan_.PM_TNR[p], m_.plan_.PM_BNR[p], m_.plan_.PM_MNR[p],
               m_.plan_.PM_COMB[p], m_.plan_.PM_IPEN[p], m_.plan_.PM_DIAG[p], m_.plan_.PM_22PD[p], m_.plan_.PM_23PD[p],
               m_.plan_.PM_24SF[p], m_.plan_.PM_MVFLT[p], m_.plan_.PM_22PDSQTH[p], m_.plan_.PM_23PDSQTH[p]);
    }
    for (int k = 0; k < 2; ++k) {
        platform::LineLog::print("INPUT_VBORX_%d\n", k);
        // Receivers 0 and 1 take their lane count from HDMI records 4 and 5. Each flag is 1 only
        // on an exact match, so a count of 3 shows all three flags as 0.
        const int lanes = m_.intake_.PI_HDMI_INFO[4 + k].lane;
        platform::LineLog::print("\t PS_VBO_2LANE = %d, PS_VBO_4LANE = %d, PS_VBO_8LANE = %d\n", lanes == 2, lanes == 4, lanes == 8);
    }
    // Prints all 64 entries of the 8x8 layer table, repeating the channel's layer count on every
    // line.
    for (int c = 0; c < 8; ++c)
        for (int l = 0; l < 8; ++l)
            platform::LineLog::print("\t g_och_layer[%d][%d]:%d , g_och_layer_cnt=%d \n", c, l, m_.output_.g_och_layer[c][l],
                   m_.output_.g_och_layer_cnt[c]);
    for (int w = 0; w < 6; ++w)
        platform::LineLog::print("\t PM_OVERLAY_PRI[%d] = %d\n", w, m_.plan_.PM_OVERLAY_PRI[w]);
}

void c331_dump::portInfoGroup()
{
    for (int p = 0; p < 6; ++p)
        platform::LineLog::print("PI_UPDATE[%d] = %d, PI_STATE[%d] = %d\n", p, m_.intake_.PI_UPDATE[p], p, m_.intake_.PI_STATE[p]);
    for (int p = 0; p < 6; ++p) {
        const PI_PORT_REC &i = m_.intake_.PI_PORT_INFO[p];
        platform::LineLog::print("PI_PORT_INFO[%d] -- htt:%5d, vtt:%5d, hw:%5d, state:%d, nosig:%d laneNum:%d\n", p, i.htt, i.vtt,
               i.ACTHW, i.state, i.nosig, m_.intake_.PI_HDMI_INFO[p].lane);
    }
    for (int p = 0; p < 6; ++p) {
        const PI_HDMI_REC &h = m_.intake_.PI_HDMI_INFO[p];
        // No signal takes precedence over the scan type, so a record flagged with no signal never
        // shows as interlaced.
        const char *state = h.nosignal ? "Nosignal" : h.ip ? "Interlaced" : "Progressive";
        platform::LineLog::print(
            "PI_HDMI_INFO[%d] -- %s - %s\t hact:%d, htt:%d, hsync:%d, hback:%d, vact:%d, vtt:%d, vsync:%d, "
            "vback:%d\n",
            p, h.type ? "IT6807" : "IT6602", state, h.Hact, h.Htotal, h.Hsync, h.Hback, h.Vact, h.Vtotal, h.Vsync,
            h.Vback);
    }
    for (int p = 0; p < 6; ++p) {
        const _ImageWindowDef_st &a = m_.intake_.PI_ACT[p];
        platform::LineLog::print("PI_ACT[%d] -- (%5d,%5d,%5d,%5d)\n", p, a.HST, a.HW, a.VST, a.VW);
    }
}

void c331_dump::input5Group()
{
    HDMI_INFO r{};
    // Fetches only record 5; the header prints that index twice.
    SourceHdminfo::read(5, r);
    platform::LineLog::print("[iTE6805_Get_Hdmi] dev_id:%d, idx:%d\n", 5, 5);
    platform::LineLog::print("\t Hact = %u\n\t Hsync = %u\n\t Hback = %u\n\t Hpol = %u\n\t Htotal = %u\n", r.Hact, r.Hsync, r.Hback,
           r.Hpol, r.Htotal);
    platform::LineLog::print("\t Vact = %u\n\t Vsync = %u\n\t Vback = %u\n\t Vpol = %u\n\t Vtotal = %u\n", r.Vact, r.Vsync, r.Vback,
           r.Vpol, r.Vtotal);
    platform::LineLog::print("\t PCLK = %f\n\t TYPE = %s\n\t DATAMOD = %s\n\t Lanes = %u\n\t IP = %s\n\t signal = %s\n", r.pfreq,
           r.type ? "IT6807" : "IT6602", r.datamode ? "DDR" : "SDR", r.lane, r.ip ? "Interlaced" : "Progressive",
           r.nosignal ? "No signal" : "Normal");
}

// --- the full parameter dump -----------------------------------------------------------

void c331_dump::zuvDbg_c331_param()
{
    // Takes a const reference, so the whole dump only inspects fields.
    const c331_manage &m = m_;
    platform::LineLog::print("<<===OCH SPEC\n");
    platform::LineLog::print("\t PS_ACTHW = %d\n\t PS_HSW = %d\n\t PS_HBP = %d\n\t PS_HFP = %d\n\t PS_HTOTAL = %d\n\t PS_VTOTAL = %d\n",
           m.panel_.PS_ACTHW, m.panel_.PS_HSW, m.panel_.PS_HBP, m.panel_.PS_HFP, m.panel_.PS_HTOTAL,
           m.panel_.PS_VTOTAL);
    platform::LineLog::print("\t PS_ACTVW = %d\n\t PS_VSW = %d\n\t PS_VBP = %d\n\t PS_OAOIHST = %d\n\t PS_OAOIHED = %d\n",
           m.panel_.PS_ACTVW, m.panel_.PS_VSW, m.panel_.PS_VBP, m.panel_.PS_OAOIHST, m.panel_.PS_OAOIHED);
    platform::LineLog::print("\t PS_ACTVST = %d\n\t PS_OAOIVST = %d\n\t PS_OAOIVED = %d\n\t PS_ACTHST = %d\n", m.panel_.PS_ACTVST,
           m.panel_.PS_OAOIVST, m.panel_.PS_OAOIVED, m.panel_.PS_ACTHST);
    platform::LineLog::print("<<===PS VBO\n\t PS_VBOTX_MODE = %d\n\t PS_VBOTX_LAYOUT = %d\n", m.panel_.PS_VBOTX_MODE,
           m.panel_.PS_VBOTX_LAYOUT);
    platform::LineLog::print("<<===PM_WIN_SHAPE\n");
    for (int w = 0; w < 6; ++w)
        platform::LineLog::print("\t PM_WIN_SHAPE[%d] = %d x %d\n", w, m.plan_.PM_WIN_SHAPE[w][0], m.plan_.PM_WIN_SHAPE[w][1]);
    platform::LineLog::print("<<===PM_WIN_FAD\n");
    for (int w = 0; w < 6; ++w)
        platform::LineLog::print("\t PM_WIN_FADE_EN[%d] = %d, PM_WIN_FADE_IN[%d] = %d, PM_WIN_FADE_OUT[%d] = %d\n", w,
               m.plan_.PM_WIN_FADE_EN[w], w, m.plan_.PM_WIN_FADE_IN[w], w, m.plan_.PM_WIN_FADE_OUT[w]);
    platform::LineLog::print("<<===PM_INPUT\n");
    for (int w = 0; w < 6; ++w)
        platform::LineLog::print("\t PM_INPUT[%d] = %d\n", w, m.plan_.PM_INPUT[w]);
    platform::LineLog::print("<<===PM_WIN_OFFSET\n");
    for (int w = 0; w < 6; ++w)
        platform::LineLog::print("\t PM_WIN_OFFSET[%d] = (%d, %d, %d, %d)\n", w, m.plan_.PM_WIN_OFFSET[w][0], m.plan_.PM_WIN_OFFSET[w][1],
               m.plan_.PM_WIN_OFFSET[w][2], m.plan_.PM_WIN_OFFSET[w][3]);
    platform::LineLog::print("<<===PM_INPUT_OFFSET_EN\n");
    for (int w = 0; w < 6; ++w)
        platform::LineLog::print("\t PM_INPUT_OFFSET_EN[%d] = %d, PM_INPUT_OFFSET[%d] = (%d, %d, %d, %d)\n", w,
               m.plan_.PM_INPUT_OFFSET_EN[w], w, m.plan_.PM_INPUT_OFFSET[w][0], m.plan_.PM_INPUT_OFFSET[w][1],
               m.plan_.PM_INPUT_OFFSET[w][2], m.plan_.PM_INPUT_OFFSET[w][3]);
    platform::LineLog::print("<<===PM_WIN_NUM\n");
    for (int c = 0; c < 8; ++c)
        platform::LineLog::print("\t PM_WIN_NUM[%d] = %d\n", c, m.plan_.PM_WIN_NUM[c]);
    platform::LineLog::print("<<===PM_AREA_NUM\n");
    for (int c = 0; c < 8; ++c)
        platform::LineLog::print("\t PM_AREA_NUM[%d] = %d\n", c, m.plan_.PM_AREA_NUM[c]);
    platform::LineLog::print("<<===PM_OVERLAY\n");
    for (int c = 0; c < 8; ++c)
        platform::LineLog::print("\t PM_OVERLAY[%d] = %08X\n", c, m.plan_.PM_OVERLAY[c]);
    osdSection();
    platform::LineLog::print("<<===PI HDMI INFO\n");
    // The records start zeroed before readAll fills them, and only the first six are printed.
    HDMI_INFO recs[SourceHdminfo::kRecords] = {};
    SourceHdminfo::readAll(recs);
    for (int i = 0; i < 6; ++i) {
        const HDMI_INFO &r = recs[i];
        platform::LineLog::print(
            "\t hdminfo[%d]: Hact=%u Hsync=%u Hback=%u Hpol=%u Htotal=%u Vact=%u Vsync=%u Vback=%u Vpol=%u "
            "Vtotal=%u pfreq=%f type=%u datamode=%u lane=%u ip=%u nosignal=%u stable=%u\n",
            i, r.Hact, r.Hsync, r.Hback, r.Hpol, r.Htotal, r.Vact, r.Vsync, r.Vback, r.Vpol, r.Vtotal, r.pfreq, r.type,
            r.datamode, r.lane, r.ip, r.nosignal, r.stable);
    }
}

void c331_dump::osdSection()
{
    const c331_osd::Params &p = m_.osd_.params();
    const c331_sflash::Fonts f = m_.sflash_.fonts();
    platform::LineLog::print("<<===PM OSD\n");
    platform::LineLog::print("\t PS_PANEL_HW = %d\n\t PS_PANEL_VW = %d\n\t PS_PANEL_HSHAPE = %d\n\t PS_PANEL_VSHAPE = %d\n",
           m_.panel_.PS_PANEL_HW, m_.panel_.PS_PANEL_VW, m_.panel_.PS_PANEL_HSHAPE, m_.panel_.PS_PANEL_VSHAPE);
    platform::LineLog::print("\t PM_OSD_EN = %d\n\t PM_OSD_HZOOM_EN = %d\n\t PM_OSD_VZOOM_EN = %d\n\t PM_OSD_DATA_MODE = %d\n",
           p.PM_OSD_EN, p.PM_OSD_HZOOM_EN, p.PM_OSD_VZOOM_EN, p.PM_OSD_DATA_MODE);
    platform::LineLog::print("\t PM_OSD_UPDATE_BUTTON = %d\n\t PM_OSD_SCROLL_MODE = %d\n\t PM_OSD_SCROLL_SPEED = %d\n",
           p.PM_OSD_UPDATE_BUTTON, p.PM_OSD_SCROLL_MODE, p.PM_OSD_SCROLL_SPEED);
    for (int i = 0; i < 4; ++i)
        platform::LineLog::print("\t PM_OSD_OUTPUT_OFFSET[%d] = %d\n\t PM_OSD_INPUT_OFFSET[%d] = %d\n", i,
                                 p.PM_OSD_OUTPUT_OFFSET[i], i, p.PM_OSD_INPUT_OFFSET[i]);
    platform::LineLog::print("\t PM_OSD_CHAR_64DOT = %d\n\t osd_char_double = %d\n\t osd_layer_bottom = %d\n",
                             p.PM_OSD_CHAR_64DOT, p.osd_char_double, p.osd_layer_bottom);
    platform::LineLog::print("\t g_osd_mwi = %d\n\t g_osd_mwi_shift = %d\n", p.g_osd_mwi, p.g_osd_mwi_shift);
    platform::LineLog::print("<<===OSD_WIN\n");
    platform::LineLog::print("\t OSD_WIN.HST = %d\n\t OSD_WIN.HW = %d\n\t OSD_WIN.VST = %d\n\t OSD_WIN.VW = %d\n",
                             p.OSD_WIN.HST, p.OSD_WIN.HW, p.OSD_WIN.VST, p.OSD_WIN.VW);
    platform::LineLog::print("\t g_font_addr_32ASCII = %#x\n\t g_font_addr_32CHN = %#x\n\t g_font_addr_64ASCII = %#x\n"
                             "\t g_font_addr_64CHN = %#x\n",
                             f.addr[0], f.addr[1], f.addr[2], f.addr[3]);
    platform::LineLog::print("\t g_unicode_line = %d\n", p.g_unicode_line);
    // Stops at whichever is smaller, g_unicode_line or kLines. Each line ends at its first pair of
    // zero bytes or after kLineChars characters, and every character is printed as its high and
    // low byte.
    for (int i = 0; i < p.g_unicode_line && i < c331_osd::kLines; ++i) {
        std::string line = " line" + std::to_string(i) + ": ";
        for (int k = 0; k < c331_osd::kLineChars; ++k) {
            const uint8_t hi = p.osd_unicode_text[i][2 * k], lo = p.osd_unicode_text[i][2 * k + 1];
            if (!hi && !lo)
                break;
            char part[24];
            snprintf(part, sizeof part, "[%#x,%#x] ", hi, lo);
            line += part;
        }
        platform::LineLog::print("%s\n", line.c_str());
    }
    // The address fields are cast to unsigned so that they match the %#x conversions.
    platform::LineLog::print("\t PS_BMP_ADDR = %#x\n\t PS_BMP_HACT = %d\n\t PS_BMP_VACT = %d\n\t PS_BMPCP_ADDR = %#x\n",
           static_cast<unsigned>(p.PS_BMP_ADDR), p.PS_BMP_HACT, p.PS_BMP_VACT, static_cast<unsigned>(p.PS_BMPCP_ADDR));
    platform::LineLog::print("\t PS_SFL_ADDR = %#x\n\t PS_MEM_OSD = %#x\n\t PS_MEM_OSD1 = %#x\n\t PS_FONT_ADDR = %#x\n",
           m_.panel_.PS_SFL_ADDR, m_.panel_.PS_MEM_OSD, m_.panel_.PS_MEM_OSD1, m_.panel_.PS_FONT_ADDR);
    platform::LineLog::print("\t PS_BG_HACT = %d\n\t PS_BG_VACT = %d\n\t PS_BG_COLOR = %#08x\n\t PS_BG_TRANS = %d\n", p.PS_BG_HACT,
           p.PS_BG_VACT, static_cast<unsigned>(p.PS_BG_COLOR), p.PS_BG_TRANS);
    platform::LineLog::print("\t PS_CHAR_HST = %d\n\t PS_CHAR_VST = %d\n\t PS_CHAR_COLOR = %#08x\n", p.PS_CHAR_HST, p.PS_CHAR_VST,
           static_cast<unsigned>(p.PS_CHAR_COLOR));
    static const char *const fonts[4] = {"32ASCII", "32CHN", "64ASCII", "64CHN"};
    for (int i = 0; i < 4; ++i)
        platform::LineLog::print("\t PS_CHAR_ADDR_%s = %#x\n\t PS_CHAR_SIZE_%s = %#x\n", fonts[i],
                                 c331_sflash::PS_CHAR_ADDR[i], fonts[i], c331_sflash::PS_CHAR_SIZE[i]);
    // Uses p2 as the loop name because p already names the OSD parameters.
    for (int p2 = 0; p2 < 6; ++p2)
        platform::LineLog::print(" port = %d  :%d \n", p2, m_.intake_.PI_STATE[p2]);
}

// Input measurement and port intake: the source manager's receiver records
// (hdminfo), the chip's own counters, the signal decisions and the
// reprogramming of the receivers when an input's timing changes; the
// receivers' set-up, the source selection of each window's input channels and
// the crop offsets of the windows that show a port.
#include "scaler/c331_input_intake.h"

#include "core/hdminfo.h"
#include "core/utils.h"
#include "core/zuvrampara.h"
#include "scaler/c331_debug.h"

#include <QMutexLocker>
#include <cstdlib>
#include <cstring>

namespace {
constexpr int kFrangeReads = 250;

// Range test used as the signal check for 16-bit counts: only 2 to 65534 pass, so readings of 0, 1
// or 65535 count as no signal.
bool valid2(int64_t v) { return v >= 2 && v <= 65534; }
// Same test for 24-bit counts such as the frame-period count: only 2 to 16777214 pass.
bool valid3(int64_t v) { return v >= 2 && v <= 16777214; }

} // namespace

// Every port starts with state 0 and every receiver record flagged as no signal, so no port counts
// as live until check_input_port measures it.
c331_input_intake::c331_input_intake(c331_regs &regs, const c331_panel_setup &panel, c331_window_plan &plan,
                                     const c331_ich_alloc &ich)
    : regs_(regs), panel_(panel), plan_(plan), ich_(ich)
{
    for (int i = 0; i < 6; ++i) {
        PI_HDMI_INFO[i].nosignal = 1;
    }
    for (int p = 0; p < 7; ++p) {
        PI_STATE[p] = 0;
        PI_PORT_INFO[p].state = 0;
    }
}

// Returns a copy of the port's record, state, frame rate and both active windows; an out-of-range
// port gets a default-constructed PortIntake.
c331_input_intake::PortIntake c331_input_intake::portIntake(int port) const
{
    if (port < 0 || port > 5)
        return PortIntake{};
    return PortIntake{PI_PORT_INFO[port], PI_STATE[port], PI_FV[port], PI_ACT[port], PI_ACT_FULL[port]};
}

// Filling each record with 0xFF bytes makes its integer fields read -1, so the next load_hdmi
// comparison finds them different from any other reading and flags the port's windows again.
void c331_input_intake::resetHdmiInfo()
{
    for (PI_HDMI_REC &h : PI_HDMI_INFO) {
        std::memset(&h, 0xFF, sizeof h);
        h.nosignal = 1;
    }
}

// Seven records are reset but only the first six get nosig=1. The -1 totals make the first
// measured signal exceed every tolerance in check_input_port (old htt -1 against 2200 differs by
// 2201), which forces a reprogram.
void c331_input_intake::resetPortInfo()
{
    for (int p = 0; p < 7; ++p) {
        std::memset(&PI_PORT_INFO[p], 0xFF, sizeof PI_PORT_INFO[p]);
        if (p < 6)
            PI_PORT_INFO[p].nosig = 1;
    }
}

namespace {

struct PortCounts {
    int32_t htt, vtt, fhw, fvm, acthw;
};
} // namespace

// Port to source-manager device: 0→3, 1→2, 2→1, 3→0, 4→5, 5→4; an out-of-range port falls back to
// device 3, the device of port 0.
int c331_input_intake::zuvApi_GetPortDevId(int port)
{
    static const int map[6] = {3, 2, 1, 0, 5, 4};
    return (port >= 0 && port < 6) ? map[port] : 3;
}

// A window with a dot-by-dot port list is matched only against that list, and its PM_INPUT is not
// consulted.
bool c331_input_intake::portInUse(int port) const
{
    for (int w = 0; w < plan_.wincnt && w < 6; ++w) {
        int list[6];
        if (plan_.zuvApi_GetWinDbdMultiPort(w, list)) {
            for (int i = 0; i < 6; ++i)
                if (list[i] == port)
                    return true;
        } else if (plan_.PM_INPUT[w] == port) {
            return true;
        }
    }
    return false;
}

// Only receivers 0 and 1, serving ports 4 and 5, exist; receiver registers sit 0x1C00 apart. The
// per-receiver value followed by 0x0F is written to 0x027F01, then 5 and the lane mask go to the
// receiver. With frange, set_VBORXfrange mode 1 flips the range bit.
void c331_input_intake::vboRearm(int k, uint32_t laneMask, bool frange)
{
    if (k < 0 || k > 1)
        return;
    wr(0x027F01, k == 0 ? 0x0E : 0x0D);
    wr(0x027F01, 0x0F);
    wr(0x024001 + 0x1C00 * k, 5);
    wr(0x024F01 + 0x1C00 * k, laneMask);
    if (frange)
        set_VBORXfrange(regs_.fd(), k, 1, 0.0);
}

// Returns whether any port's record changed. Ports whose record cannot be read or is not stable
// are skipped and keep their old values.
bool c331_input_intake::load_hdmi()
{
    bool any = false;
    // Names, destinations and sources share one index order; slot 10 (pfreq) is not an integer, so
    // it has no destination pointer and is compared on its own.
    static const char *names[16] = {"Hact", "Hsync", "Hback", "Hpol",  "Htotal", "Vact", "Vsync",    "Vback",
                                    "Vpol", "Vtotal", "pfreq", "type", "datamode", "lane", "ip", "nosignal"};
    for (int p = 0; p < 6; ++p) {
        const int dev = zuvApi_GetPortDevId(p);
        HDMI_INFO rec;
        if (!SourceHdminfo::read(dev, rec) || rec.stable == 0)
            continue;
        PI_HDMI_REC &h = PI_HDMI_INFO[p];
        int32_t *dst[16] = {&h.Hact, &h.Hsync, &h.Hback, &h.Hpol, &h.Htotal, &h.Vact, &h.Vsync,    &h.Vback,
                            &h.Vpol, &h.Vtotal, nullptr, &h.type, &h.datamode, &h.lane, &h.ip, &h.nosignal};
        const uint32_t src[16] = {rec.Hact, rec.Hsync, rec.Hback, rec.Hpol, rec.Htotal, rec.Vact,
                                  rec.Vsync, rec.Vback, rec.Vpol, rec.Vtotal, 0, rec.type, rec.datamode,
                                  rec.lane, rec.ip, rec.nosignal};
        bool changed = false;
        for (int f = 0; f < 16; ++f) {
            if (f == 10) {
                if (h.pfreq != rec.pfreq) {
                    C331_DBG("\n [load_hdmi]%s=%f,%f,chaned! \n", names[f], h.pfreq, rec.pfreq);
                    h.pfreq = rec.pfreq;
                    changed = true;
                }
                continue;
            }
            // Source values are unsigned and are compared after conversion to int32, matching how
            // they are stored.
            if (*dst[f] != static_cast<int32_t>(src[f])) {
                C331_DBG("\n [load_hdmi]%s=%d,%d,chaned! \n", names[f], *dst[f], static_cast<int32_t>(src[f]));
                *dst[f] = static_cast<int32_t>(src[f]);
                changed = true;
            }
        }
        if (!changed)
            continue;
        any = true;
        C331_DBG("[load_hdmi] chg_input[PI_HDMI_INFO], port:%d, dev_id:%d\n", p, dev);
        // Scans all six windows, not just the first wincnt. Dot-by-dot windows containing the port
        // are re-routed at once through set_ichsel. Single-input windows are only flagged, and
        // check_input_port picks up the flag.
        for (int w = 0; w < 6; ++w) {
            int list[6];
            bool inList = false;
            if (plan_.zuvApi_GetWinDbdMultiPort(w, list)) {
                for (int i = 0; i < 6; ++i)
                    inList = inList || list[i] == p;
                if (inList) {
                    plan_.g_chg_input[w] = 1;
                    C331_DBG("\n[load_hdmi] g_chg_input[%d] = 1 for dbd:%d\n", w, plan_.PM_WIN_DBD_MODE[w]);
                    set_ichsel(regs_.fd(), w);
                }
                continue;
            }
            if (plan_.PM_INPUT[w] == p) {
                plan_.g_chg_input[w] = 1;
                C331_DBG("\n[load_hdmi] g_chg_input[%d] = 1\n", w);
            }
        }
    }
    return any;
}

namespace {
// The 0x80 write to 0x002901 before the reads and the 0 after it bracket every counter read in
// this file. Ports 0 to 3 use a 0x200 stride (0x300 for the 3-byte period count), ports 4 and 5 a
// 0x800/0xC00 stride. htt, fhw and fvm are stored plus one; vtt and acthw raw.
PortCounts readCounters(c331_regs &regs, int p)
{
    PortCounts c{};
    auto rd = [&](uint32_t code) { return static_cast<int32_t>(regs.rd(code)); };
    regs.wr(0x002901, 0x80);
    if (p < 4) {
        c.htt = rd(0xAE0802 + 0x200 * p) + 1;
        c.vtt = rd(0xAE2002 + 0x200 * p);
        c.fhw = rd(0xAE3802 + 0x200 * p) + 1;
        c.fvm = rd(0xAE5003 + 0x300 * p) + 1;
        c.acthw = rd(0xAF0802 + 0x200 * p);
    } else {
        const int k = p - 4;
        c.htt = rd(0xAE1002 + 0x800 * k) + 1;
        c.vtt = rd(0xAE2802 + 0x800 * k);
        c.fhw = rd(0xAE4002 + 0x800 * k) + 1;
        c.fvm = rd(0xAE5C03 + 0xC00 * k) + 1;
        c.acthw = rd(0xAF1002 + 0x800 * k);
    }
    regs.wr(0x002901, 0);
    return c;
}

// One mask bit per lane from the top bit down, for 1, 2, 4 or 8 lanes; any other count is treated
// as one lane (0x80).
uint32_t laneMaskOf(int lanes)
{
    switch (lanes) {
    case 8: return 0xFF;
    case 4: return 0xF0;
    case 2: return 0xC0;
    default: return 0x80;
    }
}
} // namespace

// Measures only ports whose port_check byte has bit 7 set, then clears bit 0 for a valid signal or
// sets it for none. The mutex is held only around port_check, not around the register reads. A
// port shared by two windows is measured twice.
void c331_input_intake::check_port_valid(int fd)
{
    (void)fd;
    for (int w = 0; w < 6; ++w) {
        int ports[6];
        // Without a dot-by-dot port list, the list holds just PM_INPUT and the filler 6 is skipped
        // by the range check.
        if (!(plan_.PM_WIN_DBD_MODE[w] > 1 && plan_.zuvApi_GetWinDbdMultiPort(w, ports))) {
            for (int &p : ports)
                p = 6;
            ports[0] = plan_.PM_INPUT[w];
        }
        for (int i = 0; i < 6; ++i) {
            const int p = ports[i];
            if (p < 0 || p > 5)
                continue;
            uint8_t word;
            {
                QMutexLocker lock(&port_check_mutex);
                word = port_check[p];
            }
            if (!(word & 0x80))
                continue;
            const PortCounts c = readCounters(regs_, p);
            // vtt is not part of the test, only htt, fhw and fvm.
            const bool signal = valid2(c.htt) && valid2(c.fhw) && valid3(c.fvm);
            {
                QMutexLocker lock(&port_check_mutex);
                // The value is reread under the lock, so bits written by another thread since the
                // first read are kept.
                port_check[p] = static_cast<uint8_t>(signal ? (port_check[p] & ~1) : (port_check[p] | 1));
            }
            // Only the V-by-One receivers have a receiver to re-arm.
            if (!signal && p >= 4)
                vboRearm(p - 4, 0x80, true);
        }
    }
}

// For each port in use with a stable receiver record: measure the counters, handle loss of signal,
// reprogram when the timing moved or a change is pending, check the V-by-One link, then recompute
// crops when something was updated.
void c331_input_intake::check_input_port(int fd)
{
    for (int p = 0; p < 6; ++p) {
        if (!portInUse(p))
            continue;
        HDMI_INFO rec;
        if (!SourceHdminfo::read(zuvApi_GetPortDevId(p), rec) || rec.stable == 0)
            continue;
        // PI_UPDATE is cleared on every pass, so it marks only changes found in this pass.
        PI_UPDATE[p] = 0;
        PI_PORT_REC &pi = PI_PORT_INFO[p];
        const PI_PORT_REC old = pi;
        const PortCounts c = readCounters(regs_, p);
        pi.htt = c.htt;
        pi.vtt = c.vtt;
        pi.FHW = c.fhw;
        pi.FVM = c.fvm;
        pi.ACTHW = c.acthw;
        const PI_HDMI_REC &h = PI_HDMI_INFO[p];
        // The receiver's own no-signal flag overrides counters that pass the range tests.
        const bool nosig = !valid2(c.htt) || !valid3(c.fvm) || !valid2(c.fhw) || h.nosignal == 1;
        if (nosig) {
            pi.nosig = 1;
            // The blanking and state reset run only on the transition from signal to none. After
            // resetPortInfo nosig is -1, not 0, so a port already without signal skips this
            // branch.
            if (old.nosig == 0) {
                set_input_bkg(fd, p, 1);
                // Only a port that had a state marks an update, which makes the crops be
                // recomputed against the zeroed active windows.
                if (PI_STATE[p] != 0)
                    PI_UPDATE[p] = 1;
                PI_FV[p] = 0;
                PI_HTOTAL[p] = PI_VTOTAL[p] = 0;
                PI_STATE[p] = 0;
                pi.state = 0;
                pi.IP = 0;
                PI_ACT[p] = PI_ACT_FULL[p] = _ImageWindowDef_st{16, 0, 16, 0};
                if (p < 4)
                    set_pict(fd, 0, p);
                else
                    vboRearm(p - 4, 0x80, true);
            } else if (p >= 4) {
                vboRearm(p - 4, 0x80, true);
            }
            continue;
        }
        pi.nosig = 0;
        // Tolerances are 2 on the totals and 100 on the width and period counts, while acthw must
        // match exactly; htt going from 2200 to 2202 keeps the programming, 2203 reprograms.
        bool reprogram = !(std::abs(c.htt - old.htt) <= 2 && std::abs(c.vtt - old.vtt) <= 2 &&
                           std::abs(c.fhw - old.FHW) <= 100 && std::abs(c.fvm - old.FVM) <= 100 &&
                           c.acthw == old.ACTHW && g_chg_hdmi[p] == 0);
        if (!reprogram) {
            // A pending input change on a single-input window showing this port also forces a
            // reprogram; dot-by-dot windows were re-routed by load_hdmi instead.
            for (int w = 0; w < 6; ++w)
                if (plan_.PM_INPUT[w] == p && plan_.g_chg_input[w]) {
                    C331_DBG("\t port_info_chg:%d, g_chg_input[win_%d]:%d\n", 0, w, plan_.g_chg_input[w]);
                    reprogram = true;
                }
        }
        const uint32_t laneMask = laneMaskOf(h.lane);
        if (reprogram) {
            // Without a panel measurement clock, 200 MHz is assumed. fvm 3333334 gives fv ≈ 60.0
            // Hz, and Htotal 2200 × 60 × Vtotal 1125 gives pclk 148.5 MHz.
            const double measClk = panel_.PS_MEAS_CLK > 0 ? panel_.PS_MEAS_CLK : 200000000.0;
            const double fv = c.fvm > 0 ? measClk / c.fvm : 0.0;
            const double pclk = static_cast<double>(h.Htotal) * fv * h.Vtotal;
            PI_FV[p] = fv;
            int state;
            if (p < 4) {
                set_pict(fd, h.datamode, p);
                set_sypol(fd, 0, p);
                // Progressive inputs take state 4 for datamode 0 and 3 otherwise. Interlaced
                // inputs pick a state by Vtotal range; a Vtotal outside all three ranges keeps the
                // progressive state and IP 0.
                state = h.datamode == 0 ? 4 : 3;
                pi.IP = 0;
                if (h.ip) {
                    if (h.Vtotal >= 560 && h.Vtotal <= 565) {
                        state = fv >= 55.0 ? 5 : 6;
                        pi.IP = 1;
                    } else if (h.Vtotal >= 266 && h.Vtotal <= 350) {
                        state = 8;
                        pi.IP = 1;
                    } else if (h.Vtotal >= 260 && h.Vtotal <= 265) {
                        state = 7;
                        pi.IP = 1;
                    }
                }
            } else {
                const int k = p - 4;
                vboRearm(k, laneMask, false);
                // A lane count of 0 is taken as one lane to avoid dividing by zero; 594 MHz over 8
                // lanes gives 74.25 MHz per lane.
                const int lanes = h.lane > 0 ? h.lane : 1;
                set_VBORXfrange(fd, k, 0, pclk / lanes);
                set_VBOInput(fd, k);
                // For example, 1920 active, 148.5 MHz and 2 lanes gives state 4, while 3840
                // active, 594 MHz and 8 lanes gives state 1.
                state = (h.Hact < 2177 && pclk <= 324000000.0 && h.lane < 4) ? 4 : 1;
                pi.IP = 0;
            }
            PI_STATE[p] = state;
            pi.state = state;
            PI_HTOTAL[p] = h.Htotal;
            PI_VTOTAL[p] = h.Vtotal;
            // Horizontal start is sync plus back porch, so Hsync 44 and Hback 148 give 192.
            PI_ACT_FULL[p] = _ImageWindowDef_st{h.Hsync + h.Hback, h.Hact, h.Vsync + h.Vback, h.Vact};
            PI_ACT[p] = PI_ACT_FULL[p];
            // States below 4 halve the horizontal start and width, so 3840 becomes 1920;
            // zuvApi_CropGetOffset doubles the width back for ports 4 and 5.
            if (state < 4) {
                PI_ACT[p].HST /= 2;
                PI_ACT[p].HW /= 2;
            }
            // The dot-by-dot size keeps the full, unhalved active size.
            PI_DBD_SIZE[p][0] = h.Hact;
            PI_DBD_SIZE[p][1] = h.Vact;
            PI_UPDATE[p] = 1;
        }
        if (p >= 4) {
            // Link check: every lane that the lane count uses must count.
            const int k = p - 4;
            // Checks 4 lane counters for 8 lanes, 2 for 4 lanes and 1 otherwise, stopping at the
            // first bad one. A failure re-arms the receiver and skips the crop update of this
            // pass.
            const int lanesToCheck = h.lane == 8 ? 4 : (h.lane == 4 ? 2 : 1);
            bool good = true;
            wr(0x002901, 0x80);
            for (int i = 0; i < lanesToCheck && good; ++i) {
                const int64_t a = static_cast<int64_t>(rd(0xAE4002 + 0x200 * i + 0x800 * k)) + 1;
                const int64_t b = static_cast<int64_t>(rd(0xAE5C03 + 0x300 * i + 0xC00 * k)) + 1;
                good = valid2(a) && valid3(b);
            }
            wr(0x002901, 0);
            if (!good) {
                vboRearm(k, laneMask, false);
                continue;
            }
        }
        if (PI_UPDATE[p]) {
            C331_DBG("PortInfo Updated.  port=%d  STATE=%d  IP=%d  HTOTAL=%4d  VTOTAL=%4d\n", p, PI_STATE[p], pi.IP,
                     PI_HTOTAL[p], PI_VTOTAL[p]);
            C331_DBG("                   ACTHW=%4d  ACTVW=%4d  FV=%8.4f  FPICLK=%.4f\n", PI_ACT[p].HW, PI_ACT[p].VW,
                     PI_FV[p], PI_HTOTAL[p] * PI_FV[p] * PI_VTOTAL[p] / 1e6);
            C331_DBG("check_input_port [old]                        HTOTAL=%4d  VTOTAL=%4d\n", old.htt, old.vtt);
            C331_DBG("PI_PORT_INFO.        port=%d                   HTOTAL=%4d  VTOTAL=%4d\n", p, pi.htt, pi.vtt);
            zuvApi_updateCrop(p);
        }
    }
}

// --- receivers and routing ---------------------------------------------------------

void c331_input_intake::set_input_bkg(int chip, int port, int on)
{
    // The set_rtct 2 and 1 calls bracket the writes. Each channel of a window showing the port
    // gets colour and enable at bank offset 0x10 × channel. A forced colour wins; dot-by-dot
    // windows are never blanked; switching off keeps blanking while the port still has state 0.
    C331_DBG("[set_input_bkg] port_%d, onoff:%d\n", port, on);
    regs_.set_rtct(chip, 2);
    for (int w = 0; w < 6; ++w) {
        if (plan_.PM_INPUT[w] != port)
            continue;
        for (int c = 0; c < 8; ++c) {
            if (plan_.PM_WIN_NUM[c] != w)
                continue;
            uint32_t colour = 0;
            uint32_t enable;
            if (panel_.g_force_bkcolor == 1) {
                colour = 0x00FF00;
                enable = 1;
            } else if (plan_.PM_WIN_DBD_MODE[w] > 0) {
                enable = 0;
            } else if (on) {
                enable = 1;
            } else {
                enable = (port >= 0 && port < 7 && PI_STATE[port] == 0) ? 1 : 0;
            }
            wr(0x084903, colour, 0x10 * c);
            wr(0x084801, enable, 0x10 * c);
        }
    }
    regs_.set_rtct(chip, 1);
}

// Group g owns bit 4g of 0x001802, so group 2 is 0x100; the read-modify-write keeps the other
// groups' bits.
void c331_input_intake::set_pict(int chip, int on, int group)
{
    (void)chip;
    if (group < 0 || group > 3)
        return;
    uint32_t v = rd(0x001802);
    const uint32_t bit = 1u << (4 * group);
    v = on ? (v | bit) : (v & ~bit);
    wr(0x001802, v);
}

// Mode 1 only flips bit 0x08, so two calls restore it. Otherwise the bit is set below 50 MHz and
// cleared above. Unless the lock bit is already set, up to kFrangeReads reads wait for a
// measurement other than the two listed values or for lock. No outcome is reported.
void c331_input_intake::set_VBORXfrange(int chip, int rx, int mode, double pclk)
{
    (void)chip;
    if (rx < 0 || rx > 1)
        return;
    const uint32_t reg = rx == 0 ? 0x024C01 : 0x026801;
    if (mode == 1) {
        wr(reg, rd(reg) ^ 0x08);
        return;
    }
    const uint32_t v = rd(reg);
    wr(reg, pclk < 50000000.0 ? (v | 0x08) : (v & ~0x08u));
    const uint32_t lockBit = rx == 0 ? 0x20 : 0x80;
    if (rd(0xB26201) & lockBit)
        return;
    const uint32_t measure = rx == 0 ? 0xAE5C03 : 0xAE6803;
    for (int i = 0; i < kFrangeReads; ++i) {
        const uint32_t m = rd(measure);
        if (m != 0xFFFFFE && m != 0xFFFFFF)
            break;
        if (rd(0xB26201) & lockBit)
            break;
    }
}

// Polarity bits are Vpol in bit 0 and Hpol in bit 1. For V-by-One the 4-bit value is repeated four
// times in the receiver's 16-bit half, so Vpol 1, Hpol 0 on receiver 1 writes 0x11110000 there.
// For HDMI, bit 2 is added in the port's byte.
void c331_input_intake::set_sypol(int chip, int vbo, int port)
{
    (void)chip;
    if (vbo) {
        if (port < 0 || port > 1)
            return;
        const PI_HDMI_REC &h = PI_HDMI_INFO[4 + port];
        const uint32_t nib = static_cast<uint32_t>((h.Vpol & 1) + 2 * (h.Hpol & 1));
        wr(0x002901, 0x80);
        uint32_t v = rd(0x063C04);
        wr(0x002901, 0);
        const uint32_t field = nib | nib << 4 | nib << 8 | nib << 12;
        v = (v & ~(0xFFFFu << (16 * port))) | field << (16 * port);
        wr(0x063C04, v);
        return;
    }
    if (port < 0 || port > 3)
        return;
    const PI_HDMI_REC &h = PI_HDMI_INFO[port];
    uint32_t v = rd(0x063804);
    const uint32_t b = static_cast<uint32_t>((h.Vpol & 1) + 2 * (h.Hpol & 1) + 4);
    v = (v & ~(0xFFu << (8 * port))) | b << (8 * port);
    wr(0x063804, v);
}

// Lane counts other than 1, 2 or 4 take the last row, including 0 or any unexpected count.
void c331_input_intake::set_VBOInput(int chip, int rx)
{
    if (rx < 0 || rx > 1)
        return;
    set_sypol(chip, 1, rx);
    const int lanes = PI_HDMI_INFO[4 + rx].lane;
    uint32_t mode, laneByte;
    switch (lanes) {
    case 1: mode = 0; laneByte = 0x00; break;
    case 2: mode = 1; laneByte = 0x10; break;
    case 4: mode = 0x11; laneByte = 0x04; break;
    default: mode = 0x404; laneByte = 0x02; break;
    }
    wr(0x001E02 + 0x200 * rx, mode);
    uint32_t v = rd(0x003902);
    v = (v & ~(0xFFu << (8 * rx))) | laneByte << (8 * rx);
    wr(0x003902, v);
}

// Writes a source code into each of the window's input channels: HDMI port p is 2p, port 4 is 8,
// port 5 is 12. A V-by-One single input also fills the second register with code+2 above 4 lanes
// or code+1 otherwise, so port 5 with 8 lanes gives 12 and 14. A window with no channel is left
// alone.
void c331_input_intake::set_ichsel(int chip, int win)
{
    (void)chip;
    if (win < 0 || win > 5)
        return;
    const int mode = plan_.PM_WIN_DBD_MODE[win];
    C331_DBG("[set_ichsel] PM_WIN_DBD_MODE[win_%d]:%d\n", win, mode);
    const int first = ich_.channels(win)[0];
    if (first < 0)
        return;
    auto code = [](int p) { return p <= 3 ? 2 * p : (p == 4 ? 8 : 12); };
    auto secondHalf = [&](int p) {
        const int lanes = PI_HDMI_INFO[p].lane;
        C331_DBG(lanes > 4 ? "\t port_%d 8 lane\n" : "\t port_%d 4 lane\n", p);
        return code(p) + (lanes > 4 ? 2 : 1);
    };
    if (mode <= 1) {
        const int p = plan_.PM_INPUT[win];
        if (p < 0 || p > 5)
            return;
        wr(0x001001 + 0x100 * first, static_cast<uint32_t>(code(p)));
        if (p >= 4 && first < 7)
            wr(0x001101 + 0x100 * first, static_cast<uint32_t>(secondHalf(p)));
        return;
    }
    int codes[4];
    int n = 0;
    switch (mode) {
    case 20: case 21: codes[0] = 0; codes[1] = 2; n = 2; break;
    case 22: case 23: codes[0] = 4; codes[1] = 6; n = 2; break;
    case 30: codes[0] = 0; codes[1] = 2; codes[2] = 4; n = 3; break;
    case 40: case 41: codes[0] = 0; codes[1] = 2; codes[2] = 4; codes[3] = 6; n = 4; break;
    case 50: case 51: codes[0] = 8; codes[1] = secondHalf(4); codes[2] = 12; codes[3] = secondHalf(5); n = 4; break;
    default: return;
    }
    // Stops at the first unallocated channel, so fewer channels than codes leaves the remaining
    // codes unwritten.
    for (int i = 0; i < n && i < 8 && ich_.channels(win)[i] >= 0; ++i)
        wr(0x001001 + 0x100 * ich_.channels(win)[i], static_cast<uint32_t>(codes[i]));
}

// --- crops ----------------------------------------------------------------------------

int c331_input_intake::zuvApi_CropGetOffset(int port, const uint16_t crop[4], int i) const
{
    // With no signal W and H stay 0: offsets 1 and 3 then go negative and clamp to 0, while
    // offsets 0 and 2 still return the crop origin.
    int W = 0, H = 0;
    if (port >= 0 && port < 6) {
        W = PI_ACT[port].HW;
        if (port >= 4 && PI_STATE[port] < 4)
            W *= 2;
        H = PI_ACT[port].VW;
    }
    if (W == 0 || H == 0)
        C331_DBG("\t no signal, return 0\n");
    int v;
    switch (i) {
    case 0: v = crop[0]; break;
    // Right margin: W 1920 with crop x 100 and width 1600 gives 220.
    case 1: v = W - (crop[0] + crop[2]); break;
    case 2: v = crop[1]; break;
    case 3: v = H - (crop[1] + crop[3]); break;
    default: return 0;
    }
    if (v < 0) {
        C331_DBG("[zuvApi_CropGetOffset] offset:%d < 0, reset to zeruo\n", v);
        v = 0;
    }
    return v;
}

// Does nothing until the model configuration is loaded. Only windows below wincnt that show the
// port, have offsets enabled and name a crop record in range are updated.
void c331_input_intake::zuvApi_updateCrop(int port)
{
    const ZuvRamPara *model = ZuvRamPara::p_zuvrampara_config;
    if (!model)
        return;
    for (int w = 0; w < plan_.wincnt && w < 6; ++w) {
        if (plan_.PM_INPUT[w] != port || !plan_.PM_INPUT_OFFSET_EN[w] || plan_.gWininfo[w].crop >= RamPara::CROP_COUNT)
            continue;
        const size_t rec = RamPara::cropRecord(plan_.gWininfo[w].crop);
        const uint16_t crop[4] = {
            model->ram_para.u16(rec + RamPara::CROP_X), model->ram_para.u16(rec + RamPara::CROP_Y),
            model->ram_para.u16(rec + RamPara::CROP_W), model->ram_para.u16(rec + RamPara::CROP_H)};
        for (int i = 0; i < 4; ++i)
            plan_.PM_INPUT_OFFSET[w][i] = zuvApi_CropGetOffset(port, crop, i);
        C331_DBG("[zuvApi_updateCrop] win:%d, port:%d, cropWin:(%d,%d,%d,%d), PM_INPUT_OFFSET(%d,%d,%d,%d)\n", w, port,
                 crop[0], crop[1], crop[2], crop[3], plan_.PM_INPUT_OFFSET[w][0], plan_.PM_INPUT_OFFSET[w][1],
                 plan_.PM_INPUT_OFFSET[w][2], plan_.PM_INPUT_OFFSET[w][3]);
    }
}

int c331_input_intake::zuvApi_inputCvtC331(int port)
{
    // Same port map as zuvApi_GetPortDevId, but an out-of-range port gives 255 instead of 3.
    static const int map[6] = {3, 2, 1, 0, 5, 4};
    return (port >= 0 && port <= 5) ? map[port] : 255;
}

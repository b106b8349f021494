// Input measurement and port intake: the source manager's receiver records
// (hdminfo), the chip's own counters, the signal decisions and the
// reprogramming of the input side when an input's timing changes.
#include "scaler/c331_manage.h"

#include "core/hdminfo.h"
#include "core/utils.h"
#include "scaler/c331_debug.h"

#include <QMutexLocker>
#include <cstdlib>

namespace {
bool valid2(int64_t v) { return v >= 2 && v <= 65534; }
bool valid3(int64_t v) { return v >= 2 && v <= 16777214; }

} // namespace

bool c331_manage::takeRecord(int index, HDMI_INFO &out)
{
    QMutexLocker lock(&Utils::_source_hdminfo_mutex);
    HDMI_INFO *recs = g_source_hdminfo.load();
    if (!recs || index < 0 || index > 5)
        return false;
    out = recs[index];
    return true;
}

namespace {

struct PortCounts {
    int32_t htt, vtt, fhw, fvm, acthw;
};
} // namespace

int c331_manage::zuvApi_GetPortDevId(int port)
{
    static const int map[6] = {3, 2, 1, 0, 5, 4};
    return (port >= 0 && port < 6) ? map[port] : 3;
}

bool c331_manage::portInUse(int port) const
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

void c331_manage::vboRearm(int k, uint32_t laneMask, bool frange)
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

bool c331_manage::load_hdmi()
{
    bool any = false;
    static const char *names[16] = {"Hact", "Hsync", "Hback", "Hpol",  "Htotal", "Vact", "Vsync",    "Vback",
                                    "Vpol", "Vtotal", "pfreq", "type", "datamode", "lane", "ip", "nosignal"};
    for (int p = 0; p < 6; ++p) {
        const int dev = zuvApi_GetPortDevId(p);
        HDMI_INFO rec;
        if (!takeRecord(dev, rec) || rec.stable == 0)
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

void c331_manage::check_port_valid(int fd)
{
    (void)fd;
    for (int w = 0; w < 6; ++w) {
        int ports[6];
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
                QMutexLocker lock(&Utils::_check_nosig_mutex);
                word = port_check[p];
            }
            if (!(word & 0x80))
                continue;
            const PortCounts c = readCounters(regs_, p);
            const bool signal = valid2(c.htt) && valid2(c.fhw) && valid3(c.fvm);
            {
                QMutexLocker lock(&Utils::_check_nosig_mutex);
                port_check[p] = static_cast<uint8_t>(signal ? (port_check[p] & ~1) : (port_check[p] | 1));
            }
            // Only the V-by-One receivers have a receiver to re-arm.
            if (!signal && p >= 4)
                vboRearm(p - 4, 0x80, true);
        }
    }
}

void c331_manage::check_input_port(int fd)
{
    for (int p = 0; p < 6; ++p) {
        if (!portInUse(p))
            continue;
        HDMI_INFO rec;
        if (!takeRecord(zuvApi_GetPortDevId(p), rec) || rec.stable == 0)
            continue;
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
        const bool nosig = !valid2(c.htt) || !valid3(c.fvm) || !valid2(c.fhw) || h.nosignal == 1;
        if (nosig) {
            pi.nosig = 1;
            if (old.nosig == 0) {
                set_input_bkg(fd, p, 1);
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
        bool reprogram = !(std::abs(c.htt - old.htt) <= 2 && std::abs(c.vtt - old.vtt) <= 2 &&
                           std::abs(c.fhw - old.FHW) <= 100 && std::abs(c.fvm - old.FVM) <= 100 &&
                           c.acthw == old.ACTHW && g_chg_hdmi[p] == 0);
        if (!reprogram) {
            for (int w = 0; w < 6; ++w)
                if (plan_.PM_INPUT[w] == p && plan_.g_chg_input[w]) {
                    C331_DBG("\t port_info_chg:%d, g_chg_input[win_%d]:%d\n", 0, w, plan_.g_chg_input[w]);
                    reprogram = true;
                }
        }
        const uint32_t laneMask = laneMaskOf(h.lane);
        if (reprogram) {
            const double measClk = panel_.PS_MEAS_CLK > 0 ? panel_.PS_MEAS_CLK : 200000000.0;
            const double fv = c.fvm > 0 ? measClk / c.fvm : 0.0;
            const double pclk = static_cast<double>(h.Htotal) * fv * h.Vtotal;
            PI_FV[p] = fv;
            int state;
            if (p < 4) {
                set_pict(fd, h.datamode, p);
                set_sypol(fd, 0, p);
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
                const int lanes = h.lane > 0 ? h.lane : 1;
                set_VBORXfrange(fd, k, 0, pclk / lanes);
                set_VBOInput(fd, k);
                state = (h.Hact < 2177 && pclk <= 324000000.0 && h.lane < 4) ? 4 : 1;
                pi.IP = 0;
            }
            PI_STATE[p] = state;
            pi.state = state;
            PI_HTOTAL[p] = h.Htotal;
            PI_VTOTAL[p] = h.Vtotal;
            PI_ACT_FULL[p] = _ImageWindowDef_st{h.Hsync + h.Hback, h.Hact, h.Vsync + h.Vback, h.Vact};
            PI_ACT[p] = PI_ACT_FULL[p];
            if (state < 4) {
                PI_ACT[p].HST /= 2;
                PI_ACT[p].HW /= 2;
            }
            PI_DBD_SIZE[p][0] = h.Hact;
            PI_DBD_SIZE[p][1] = h.Vact;
            PI_UPDATE[p] = 1;
        }
        if (p >= 4) {
            // Link check: every lane that the lane count uses must count.
            const int k = p - 4;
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

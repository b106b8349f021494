/*
 * Turns the platform's reported input signals into HDMI_INFO records. publish rebuilds all six
 * records only when the signal generation has changed, then copies the first kFirstDriven of them
 * into the shared array under the source-info mutex and returns the new generation for the next
 * call. waitChange blocks until the generation moves or the timeout passes.
 */
#include "input/hdminfo_standin.h"

#include "core/utils.h"
#include "platform/input_signals.h"

#include <QMutexLocker>

bool hdminfo_standin::active()
{
    return platform::InputSignals::reported();
}

HDMI_INFO hdminfo_standin::recordOf(int input, bool present, int width, int height, int refresh, bool interlaced)
{
    HDMI_INFO r{};
    r.type = input >= 4 ? 1 : 0;
    r.stable = 1;
    // A missing input or any non-positive size or refresh yields a stable no-signal record with
    // every timing field 0.
    if (!present || width <= 0 || height <= 0 || refresh <= 0) {
        r.nosignal = 1;
        return r;
    }
    r.Hact = static_cast<uint32_t>(width);
    r.Hsync = 44;
    r.Hback = 148;
    r.Hpol = 1;
    // Blanking is fixed at 280 pixels by 45 lines: 1920 x 1080 at 60 gives totals 2200 x 1125,
    // back porch 1125 - 1080 - 5 - 4 = 36 and pfreq 148.5; interlaced 1080 gives 540 of 562 lines
    // and back porch 15.
    r.Htotal = static_cast<uint32_t>(width + 280);
    r.Vact = static_cast<uint32_t>(interlaced ? height / 2 : height);
    r.Vtotal = static_cast<uint32_t>(interlaced ? (height + 45) / 2 : height + 45);
    r.Vsync = 5;
    r.Vback = r.Vtotal - r.Vact - r.Vsync - (interlaced ? 2 : 4);
    r.Vpol = 1;
    r.pfreq = static_cast<float>(static_cast<double>(r.Htotal) * r.Vtotal * refresh / 1e6);
    r.datamode = 0;
    r.lane = input >= 4 ? (width > 1920 ? 8 : 4) : 0;
    r.ip = interlaced ? 1 : 0;
    r.nosignal = 0;
    return r;
}

uint64_t hdminfo_standin::publish(HDMI_INFO records[6], uint64_t seen)
{
    const uint64_t gen = platform::InputSignals::generation();
    // An unchanged generation returns at once without locking and leaves the records as they are.
    if (gen == seen)
        return seen;
    HDMI_INFO fresh[6];
    for (int i = 0; i < 6; ++i) {
        const platform::InputSignal s = platform::InputSignals::get(i);
        fresh[i] = recordOf(i, s.present, s.width, s.height, s.refresh, s.interlaced);
    }
    QMutexLocker lock(&Utils::_source_hdminfo_mutex);
    for (int i = 0; i < kFirstDriven; ++i)
        records[i] = fresh[i];
    return gen;
}

void hdminfo_standin::waitChange(uint64_t seen, int timeoutMs) { platform::InputSignals::waitChange(seen, timeoutMs); }

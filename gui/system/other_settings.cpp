/*
 * Reads and writes the other-settings fields of a parameter block by offset. record locates each
 * window's record, and windowOn underlies the audio-list lookups. The setters change single bytes
 * in place. differs compares a block with its shadow and stops at the first difference.
 */
#include "gui/system/other_settings.h"

#include <initializer_list>

namespace {

// Records follow one another WINDOW_SIZE bytes apart, so window 2 starts at WINDOW + 2 *
// WINDOW_SIZE. Callers must keep w within the block's records.
constexpr size_t record(int w) { return RamPara::WINDOW + RamPara::WINDOW_SIZE * size_t(w); }

} // namespace

bool OtherSettings::windowOn(const RAM_PARA_BLOCK &b, int w) { return b.u16(record(w) + RamPara::WIN_ON) != 0; }

int OtherSettings::nthWindowOn(const RAM_PARA_BLOCK &b, int n)
{
    if (n < 0)
        return -1;
    // n is decremented only for windows that are on. With windows 1, 3 and 4 on, n = 1 passes
    // window 1 (n becomes 0) and returns 3.
    for (int w = 0; w < kAudioWindows; ++w)
        if (windowOn(b, w) && n-- == 0)
            return w;
    return -1;
}

int OtherSettings::audioWindow(const RAM_PARA_BLOCK &b)
{
    const int w = b.u16(RamPara::AUDIO_WINDOW);
    // A stored 7 gives 0. So does a stored window that is off, even when window 0 is off as well.
    return w >= kAudioWindows || !windowOn(b, w) ? 0 : w;
}

int OtherSettings::audioItem(const RAM_PARA_BLOCK &b)
{
    const int audio = audioWindow(b);
    // This catches the fallback above: window 0 chosen while it is off gives -1. With windows 0, 2
    // and 3 on and audio window 3, two windows that are on come before it, so the item is 2.
    if (!windowOn(b, audio))
        return -1;
    int item = 0;
    for (int w = 0; w < audio; ++w)
        item += windowOn(b, w) ? 1 : 0;
    return item;
}

bool OtherSettings::audioOn(const RAM_PARA_BLOCK &b, int w) { return b.u8(record(w) + RamPara::WIN_AUDIO) & 0x80; }

void OtherSettings::setAudio(RAM_PARA_BLOCK &b, int w, bool on)
{
    // The index is written even when audio is switched off. audioOn tests bit 0x80, so the 128
    // written here reads back as on.
    b.setU16(RamPara::AUDIO_WINDOW, uint16_t(w));
    b.setU8(record(w) + RamPara::WIN_VOLUME, on ? 255 : 0);
    b.setU8(record(w) + RamPara::WIN_AUDIO, on ? 128 : 0);
}

void OtherSettings::setFade(RAM_PARA_BLOCK &b, bool fade)
{
    b.setU8(RamPara::SWITCH_EFFECT, fade ? 1 : 0);
    for (int w = 0; w < kAllWindows; ++w) {
        const size_t flags = record(w) + RamPara::WIN_FLAGS;
        b.setU8(flags, uint8_t(fade ? b.u8(flags) | RamPara::FLAG_FADE : b.u8(flags) & ~RamPara::FLAG_FADE));
        if (fade) {
            // Writes bytes 0 and 2 of window w's 4-byte fade entry.
            b.setU8(RamPara::FADE + 4 * size_t(w), kFadeTime);
            b.setU8(RamPara::FADE + 4 * size_t(w) + 2, kFadeTime);
        }
    }
}

bool OtherSettings::fadeOn(const RAM_PARA_BLOCK &b) { return b.u16(RamPara::SWITCH_EFFECT) != 0; }

bool OtherSettings::dotByDotOn(const RAM_PARA_BLOCK &b)
{
    // Any window that is on with a non-zero flags high byte returns true before the dot-by-dot
    // word is read.
    for (int w = 0; w < kAllWindows; ++w)
        if (b.u8(record(w) + RamPara::WIN_ON) != 0 && b.u8(record(w) + RamPara::WIN_FLAGS + 1) != 0)
            return true;
    return b.u16(RamPara::DOT_BY_DOT) != 0;
}

void OtherSettings::setDotByDot(RAM_PARA_BLOCK &b, bool on)
{
    b.setU8(RamPara::DOT_BY_DOT, on ? 1 : 0);
    for (int w = 0; w < kAllWindows; ++w)
        b.setU8(record(w) + RamPara::WIN_FLAGS + 1, on ? 1 : 0);
}

// The value is inverted: 0 means on, and any other value means off.
bool OtherSettings::wifiOn(const RAM_PARA_BLOCK &b) { return b.u8(RamPara::WIFI_SWITCH) == 0; }

void OtherSettings::setWifi(RAM_PARA_BLOCK &b, bool on) { b.setU8(RamPara::WIFI_SWITCH, on ? 0 : 1); }

bool OtherSettings::differs(const RAM_PARA_BLOCK &live, const RAM_PARA_BLOCK &shadow)
{
    // The audio window's volume and audio flag (an index past the records
    // names no window).
    const int audio = live.u16(RamPara::AUDIO_WINDOW);
    if (audio < kAllWindows && live.u16(record(audio) + RamPara::WIN_VOLUME) != shadow.u16(record(audio) + RamPara::WIN_VOLUME))
        return true;
    for (size_t word : {RamPara::SWITCH_EFFECT, RamPara::AUDIO_WINDOW})
        if (live.u16(word) != shadow.u16(word))
            return true;
    // Only the six audio-list windows are compared, on their on word and their flags word.
    for (int w = 0; w < kAudioWindows; ++w)
        for (size_t field : {RamPara::WIN_ON, RamPara::WIN_FLAGS})
            if (live.u16(record(w) + field) != shadow.u16(record(w) + field))
                return true;
    return false;
}

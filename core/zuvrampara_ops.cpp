// Parameter model operations: crops, window sources, freeze and black-out,
// EDID requests, the language check and the "input on screen" question, on
// the live block (the rules themselves are in CropTable and BlockSettings).
// Every index taken from the block is range-checked: a host can write any
// byte of it.
#include "core/zuvrampara.h"

#include "core/block_settings.h"
#include "core/crop_table.h"
#include "core/debug_switch.h"
#include "core/global.h"
#include "core/para_handoff.h"
#include "platform/line_log.h"

#include <cstdio>
#include <cstring>

namespace {

// Bit b = input * CROP_NUMBERS + number - 1 of g_cut_source_state lies in byte b >> 3 at bit b &
// 7, so b = 19 is byte 2, bit 3.
bool mapBit(int input, int number)
{
    const int b = input * RamPara::CROP_NUMBERS + (number - 1);
    return (g_cut_source_state[b >> 3] >> (b & 7)) & 1;
}

} // namespace

void ZuvRamPara::ZuvCropSourceInit() { ZuvCropSourceInit(ram_para); }

void ZuvRamPara::ZuvCropSourceInit(const RAM_PARA_BLOCK &block)
{
    // The map is rebuilt from scratch, so numbers of deleted crops come free again. A record not
    // in use, with an invalid input or with a number past CROP_NUMBERS adds no bit.
    std::memset(g_cut_source_state, 0, sizeof g_cut_source_state);
    for (int k = 0; k < RamPara::CROP_COUNT; ++k) {
        const uint16_t id = block.u16(RamPara::cropRecord(k));
        const int input = RamPara::cropInput(id), number = RamPara::cropNumber(id);
        if (!RamPara::cropInUse(id) || !RamPara::validInput(input) || number > RamPara::CROP_NUMBERS)
            continue;
        const int b = input * RamPara::CROP_NUMBERS + (number - 1);
        g_cut_source_state[b >> 3] |= uint8_t(1u << (b & 7));
    }
}

int ZuvRamPara::ZuvGetCropID(int input, int n)
{
    // Returns the n-th crop number in use, counting up from 1: with numbers 2 and 5 set, n = 1
    // gives 2, n = 2 gives 5 and n = 3 gives 0. Answers are only as current as the last
    // ZuvCropSourceInit.
    if (!RamPara::validInput(input) || n < 1)
        return 0;
    int seen = 0;
    for (int number = 1; number <= RamPara::CROP_NUMBERS; ++number)
        if (mapBit(input, number) && ++seen == n)
            return number;
    return 0;
}

int ZuvRamPara::ZuvAddCropID(int input)
{
    if (!RamPara::validInput(input))
        return 0;
    // The lowest free number wins, so after crop 2 of 1, 2, 3 is deleted the next add reuses 2; 0
    // when every number is taken.
    for (int number = 1; number <= RamPara::CROP_NUMBERS; ++number)
        if (!mapBit(input, number))
            return number;
    return 0;
}

int ZuvRamPara::ZuvGetSourceNum(int input, int count)
{
    if (count < 1)
        return 0;
    // Only the first `count` records are scanned, read straight from the block rather than through
    // the map.
    if (count > RamPara::CROP_COUNT)
        count = RamPara::CROP_COUNT;
    int found = 0;
    for (int k = 0; k < count; ++k) {
        const uint16_t id = ram_para.u16(RamPara::cropRecord(k));
        if (RamPara::cropInUse(id) && RamPara::cropInput(id) == input)
            ++found;
    }
    return found;
}

// --- the model's operations: the bodies on the live block ----------------

void ZuvRamPara::ZuvGetCropPara(int input, int n, CROP_PARA *para, int *index)
{
    // k is CROP_COUNT or more when no record matches; *index gets it either way, and *para is then
    // left untouched.
    const int k = CropTable::cropEntry(ram_para, input, n);
    if (index)
        *index = k;
    if (k < RamPara::CROP_COUNT)
        CropTable::cropAtEntry(ram_para, k, para);
}

void ZuvRamPara::ZuvSetCropPara(int input, int n, const CROP_PARA *para)
{
    // The caller holds para_mutex and raises the change.
    if (para)
        CropTable::setCropPara(ram_para, input, n, *para);
}

int ZuvRamPara::ZuvAddNewCrop(int input, const CROP_PARA *para)
{
    if (!para)
        return 0xFF;
    int result;
    {
        ParaHandoff hand;
        result = CropTable::addNewCrop(ram_para, input, *para);
        // Result 0 means a record was written; only then is the change raised and the map rebuilt.
        if (result == 0)
            hand.raise(1);
    }
    // Kept current here so that two adds in a row never share a number.
    if (result == 0)
        ZuvCropSourceInit();
    return result;
}

void ZuvRamPara::ZuvDeleteCrop(int input, int n)
{
    {
        ParaHandoff hand;
        // When deleteCrop finds nothing, no change is raised and the map is not rebuilt.
        if (!CropTable::deleteCrop(ram_para, input, n))
            return;
        hand.raise(1);
    }
    ZuvCropSourceInit();
}

int ZuvRamPara::ZuvGetImageSource(const uint8_t *image, int window, short *cropFlag, char *cropIndex, int imageKind)
{
    if (!image || !RamPara::validWindow(window))
        return 0;
    const CropTable::WindowSource s = CropTable::windowSource(image, window, imageKind);
    if (cropFlag)
        *cropFlag = s.crop ? 1 : 0;
    // cropIndex is written only for a crop source; otherwise the caller keeps its own earlier
    // value. A negative input becomes 0.
    if (s.crop && cropIndex)
        *cropIndex = char(s.entry);
    return s.input < 0 ? 0 : s.input;
}

void ZuvRamPara::ZuvSetImageSource(int cropN, int input, int window)
{
    ParaHandoff hand;
    // The shadow goes in with the block; the change is raised only when setImageSource reports
    // one.
    if (CropTable::setImageSource(ram_para, ram_para_shadow, cropN, input, window))
        hand.raise(1);
}

void ZuvRamPara::ZuvSetImageFreeze()
{
    // Freeze and black act on the window in g_image_current and do nothing when it is out of
    // range.
    const int w = g_image_current;
    if (!RamPara::validWindow(w))
        return;
    ParaHandoff hand;
    const size_t r = RamPara::window(w);
    // Freeze toggles only for a window that is on, yet the change is raised either way; a second
    // call undoes the first.
    if (ram_para.u16(r + RamPara::WIN_ON) & RamPara::WIN_ON_BIT) {
        const uint16_t flags = ram_para.u16(r + RamPara::WIN_FLAGS) ^ RamPara::FLAG_FREEZE;
        ram_para.setU16(r + RamPara::WIN_FLAGS, flags);
        if (debugOn())
            platform::LineLog::print("\n set freeze : %s \n", (flags & RamPara::FLAG_FREEZE) ? "freeze " : "normal");
    }
    hand.raise(1);
}

void ZuvRamPara::ZuvSetImageBlack()
{
    const int w = g_image_current;
    if (!RamPara::validWindow(w))
        return;
    ParaHandoff hand;
    const size_t r = RamPara::window(w) + RamPara::WIN_FLAGS;
    // Black toggles its flag whether or not the window is on, so two calls restore it.
    ram_para.setU16(r, ram_para.u16(r) ^ RamPara::FLAG_BLACK);
    hand.raise(1);
}

void ZuvRamPara::ZuvSetEDIDPara(int input, uint16_t width, uint16_t height, uint16_t rate)
{
    ParaHandoff hand;
    if (BlockSettings::setEDIDPara(ram_para, input, width, height, rate))
        hand.raise(1);
}

int ZuvRamPara::ZuvLanguageChanged()
{
    int offered = -1;
    const int changed = BlockSettings::languageCheck(ram_para, ram_para_shadow, &offered);
    // The block's language word takes the offered value when languageCheck offers one (offered >=
    // 0).
    if (offered >= 0)
        ram_para.setU16(RamPara::LANGUAGE, uint16_t(offered));
    return changed;
}

int ZuvRamPara::ZuvSourceId_is_on(int device)
{
    // The input of each window that is on (-1: off), read under para_mutex:
    // hosts and pages write the window and crop records meanwhile.
    int shown[RamPara::WINDOW_COUNT];
    {
        // Sources are copied out under the handoff and compared after it, so logging runs outside
        // the lock. Off windows hold -1; kind 0 reads the live block as the window image.
        ParaHandoff hand;
        for (int w = 0; w < RamPara::WINDOW_COUNT; ++w) {
            short crop = 0;
            char index = 0;
            const bool on = ram_para.u16(RamPara::window(w) + RamPara::WIN_ON) & RamPara::WIN_ON_BIT;
            shown[w] = on ? ZuvGetImageSource(ram_para.bytes, w, &crop, &index, 0) : -1;
        }
    }
    for (int w = 0; w < RamPara::WINDOW_COUNT; ++w) {
        if (shown[w] < 0)
            continue;
        const int input = shown[w];
        const int devId = input;  // inputs 1..5 are devices 1..5; input 0 has none
        if (debugOn())
            platform::LineLog::print("\n ZuvSourceId_is_on  source_id = %d, dev_id1 = %d ,dev_id = %d\n", input, devId,
                                     device);
        // A window on with no input yields 0, which never matches: input 0 has no device.
        if (input != 0 && devId == device)
            return 1;
    }
    return 0;
}

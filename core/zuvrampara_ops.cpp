// Parameter model operations: crops, window sources, freeze and black-out,
// EDID requests, the language check and the "input on screen" question.
// Every index taken from the block is range-checked: a host can write any
// byte of it.
#include "core/zuvrampara.h"

#include "core/debug_switch.h"
#include "core/global.h"
#include "core/para_handoff.h"
#include "platform/line_log.h"

#include <cstdio>
#include <cstring>

namespace {

bool validInput(int input) { return input >= 0 && input < RamPara::INPUT_COUNT; }
bool validWindow(int w) { return w >= 0 && w < RamPara::WINDOW_COUNT; }

bool cropInUse(uint16_t id) { return (id & RamPara::CROP_IN_USE) != 0; }
int cropInput(uint16_t id) { return id & RamPara::CROP_INPUT_MASK; }
int cropNumber(uint16_t id) { return ((id >> RamPara::CROP_NUMBER_SHIFT) & RamPara::CROP_NUMBER_MASK) + 1; }

bool mapBit(int input, int number)
{
    const int b = input * RamPara::CROP_NUMBERS + (number - 1);
    return (g_cut_source_state[b >> 3] >> (b & 7)) & 1;
}

} // namespace

void ZuvRamPara::ZuvCropSourceInit() { ZuvCropSourceInit(ram_para); }

void ZuvRamPara::ZuvCropSourceInit(const RAM_PARA_BLOCK &block)
{
    std::memset(g_cut_source_state, 0, sizeof g_cut_source_state);
    for (int k = 0; k < RamPara::CROP_COUNT; ++k) {
        const uint16_t id = block.u16(RamPara::cropRecord(k));
        const int input = cropInput(id), number = cropNumber(id);
        if (!cropInUse(id) || !validInput(input) || number > RamPara::CROP_NUMBERS)
            continue;
        const int b = input * RamPara::CROP_NUMBERS + (number - 1);
        g_cut_source_state[b >> 3] |= uint8_t(1u << (b & 7));
    }
}

int ZuvRamPara::ZuvGetCropID(int input, int n)
{
    if (!validInput(input) || n < 1)
        return 0;
    int seen = 0;
    for (int number = 1; number <= RamPara::CROP_NUMBERS; ++number)
        if (mapBit(input, number) && ++seen == n)
            return number;
    return 0;
}

int ZuvRamPara::ZuvAddCropID(int input)
{
    if (!validInput(input))
        return 0;
    for (int number = 1; number <= RamPara::CROP_NUMBERS; ++number)
        if (!mapBit(input, number))
            return number;
    return 0;
}

int ZuvRamPara::ZuvGetSourceNum(int input, int count)
{
    if (count < 1)
        return 0;
    if (count > RamPara::CROP_COUNT)
        count = RamPara::CROP_COUNT;
    int found = 0;
    for (int k = 0; k < count; ++k) {
        const uint16_t id = ram_para.u16(RamPara::cropRecord(k));
        if (cropInUse(id) && cropInput(id) == input)
            ++found;
    }
    return found;
}

// --- crops on a block ----------------------------------------------------

namespace {

// The crop in record k when it is in use and belongs to `input`.
bool cropOf(const RAM_PARA_BLOCK &block, int k, int input)
{
    const uint16_t id = block.u16(RamPara::cropRecord(k));
    return cropInUse(id) && cropInput(id) == input;
}

// Whether record a comes before record b in their input's list.
bool listedBefore(const RAM_PARA_BLOCK &block, int a, int b)
{
    const int na = cropNumber(block.u16(RamPara::cropRecord(a))), nb = cropNumber(block.u16(RamPara::cropRecord(b)));
    return na < nb || (na == nb && a < b);
}

void writeRectangle(RAM_PARA_BLOCK &block, size_t r, const CROP_PARA &para)
{
    block.setU16(r + RamPara::CROP_X, uint16_t(para.x));
    block.setU16(r + RamPara::CROP_Y, uint16_t(para.y));
    block.setU16(r + RamPara::CROP_W, uint16_t(para.width));
    block.setU16(r + RamPara::CROP_H, uint16_t(para.height));
}

} // namespace

int ZuvRamPara::cropCount(const RAM_PARA_BLOCK &block, int input)
{
    if (!validInput(input))
        return 0;
    int n = 0;
    for (int k = 0; k < RamPara::CROP_COUNT; ++k)
        n += cropOf(block, k, input) ? 1 : 0;
    return n;
}

int ZuvRamPara::cropRank(const RAM_PARA_BLOCK &block, int entry)
{
    if (entry < 0 || entry >= RamPara::CROP_COUNT || !cropInUse(block.u16(RamPara::cropRecord(entry))))
        return 0;
    const int input = cropInput(block.u16(RamPara::cropRecord(entry)));
    if (!validInput(input))
        return 0;
    int rank = 1;
    for (int k = 0; k < RamPara::CROP_COUNT; ++k)
        if (k != entry && cropOf(block, k, input) && listedBefore(block, k, entry))
            ++rank;
    return rank;
}

int ZuvRamPara::cropEntry(const RAM_PARA_BLOCK &block, int input, int n)
{
    if (!validInput(input) || n < 1)
        return RamPara::CROP_COUNT;
    for (int k = 0; k < RamPara::CROP_COUNT; ++k)
        if (cropOf(block, k, input) && cropRank(block, k) == n)
            return k;
    return RamPara::CROP_COUNT;
}

int ZuvRamPara::cropNumberAt(const RAM_PARA_BLOCK &block, int entry)
{
    if (entry < 0 || entry >= RamPara::CROP_COUNT)
        return 0;
    const uint16_t id = block.u16(RamPara::cropRecord(entry));
    return cropInUse(id) ? cropNumber(id) : 0;
}

int ZuvRamPara::freeCropNumber(const RAM_PARA_BLOCK &block, int input)
{
    if (!validInput(input))
        return 0;
    bool used[RamPara::CROP_NUMBERS + 1] = {};
    for (int k = 0; k < RamPara::CROP_COUNT; ++k) {
        const int number = cropNumber(block.u16(RamPara::cropRecord(k)));
        if (cropOf(block, k, input) && number <= RamPara::CROP_NUMBERS)
            used[number] = true;
    }
    for (int number = 1; number <= RamPara::CROP_NUMBERS; ++number)
        if (!used[number])
            return number;
    return 0;
}

int ZuvRamPara::freeCropEntry(const RAM_PARA_BLOCK &block)
{
    for (int k = 0; k < RamPara::CROP_COUNT; ++k)
        if (!cropInUse(block.u16(RamPara::cropRecord(k))))
            return k;
    return -1;
}

int ZuvRamPara::addNewCrop(RAM_PARA_BLOCK &block, int input, const CROP_PARA &para)
{
    const int number = freeCropNumber(block, input);
    if (number == 0)
        return 0xFF;  // no crop number left (0 would read as success)
    const int free = freeCropEntry(block);
    if (free < 0)
        return number;
    const size_t r = RamPara::cropRecord(free);
    block.setU16(r + RamPara::CROP_ID, uint16_t(RamPara::CROP_IN_USE | ((number - 1) << RamPara::CROP_NUMBER_SHIFT) | input));
    writeRectangle(block, r, para);
    return 0;
}

bool ZuvRamPara::setCropPara(RAM_PARA_BLOCK &block, int input, int n, const CROP_PARA &para)
{
    const int k = cropEntry(block, input, n);
    if (k >= RamPara::CROP_COUNT)
        return false;
    writeRectangle(block, RamPara::cropRecord(k), para);
    return true;
}

bool ZuvRamPara::deleteCrop(RAM_PARA_BLOCK &block, int input, int n)
{
    const int k = cropEntry(block, input, n);
    if (k >= RamPara::CROP_COUNT)
        return false;
    block.setU16(RamPara::cropRecord(k) + RamPara::CROP_ID, 0);
    for (int w = 0; w < RamPara::WINDOW_COUNT; ++w)
        if (block.u16(RamPara::window(w) + RamPara::WIN_SOURCE) == uint16_t(RamPara::SOURCE_CROP_BIT | k))
            block.setU16(RamPara::window(w) + RamPara::WIN_SOURCE, uint16_t(input));
    return true;
}

bool ZuvRamPara::setImageSource(RAM_PARA_BLOCK &block, const RAM_PARA_BLOCK &shadow, int cropN, int input, int window)
{
    if (!validWindow(window) || !validInput(input))
        return false;
    uint16_t source = uint16_t(input);
    if (cropN != 0) {
        const int k = cropEntry(block, input, cropN);
        source = k < RamPara::CROP_COUNT ? uint16_t(RamPara::SOURCE_CROP_BIT | k) : 0;
    }
    block.setU16(RamPara::window(window) + RamPara::WIN_SOURCE, source);
    // The picture no longer matches a stored mode, unless a mode change is
    // still pending.
    if (block.u16(RamPara::CURRENT_MODE) == shadow.u16(RamPara::CURRENT_MODE))
        block.setU16(RamPara::CURRENT_MODE, 0);
    return true;
}

bool ZuvRamPara::setEDIDPara(RAM_PARA_BLOCK &block, int input, uint16_t width, uint16_t height, uint16_t rate)
{
    if (!validInput(input))
        return false;
    const size_t r = RamPara::edidRequest(input);
    block.setU16(r, width);
    block.setU16(r + 2, height);
    block.setU16(r + 4, rate);
    return true;
}

// --- the model's operations: the bodies on the live block ----------------

void ZuvRamPara::ZuvGetCropPara(int input, int n, CROP_PARA *para, int *index)
{
    const int k = cropEntry(ram_para, input, n);
    if (index)
        *index = k;
    if (k < RamPara::CROP_COUNT)
        cropAtEntry(k, para);
}

bool ZuvRamPara::cropAtEntry(int entry, CROP_PARA *para) const { return cropAtEntry(ram_para, entry, para); }

bool ZuvRamPara::cropAtEntry(const RAM_PARA_BLOCK &block, int entry, CROP_PARA *para)
{
    if (entry < 0 || entry >= RamPara::CROP_COUNT || !cropInUse(block.u16(RamPara::cropRecord(entry))))
        return false;
    if (para) {
        const size_t r = RamPara::cropRecord(entry);
        para->id = block.u16(r + RamPara::CROP_ID);
        para->x = block.u16(r + RamPara::CROP_X);
        para->y = block.u16(r + RamPara::CROP_Y);
        para->width = block.u16(r + RamPara::CROP_W);
        para->height = block.u16(r + RamPara::CROP_H);
    }
    return true;
}

void ZuvRamPara::ZuvSetCropPara(int input, int n, const CROP_PARA *para)
{
    // The caller holds para_mutex and raises the change.
    if (para)
        setCropPara(ram_para, input, n, *para);
}

int ZuvRamPara::ZuvAddNewCrop(int input, const CROP_PARA *para)
{
    if (!para)
        return 0xFF;
    int result;
    {
        ParaHandoff hand;
        result = addNewCrop(ram_para, input, *para);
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
        if (!deleteCrop(ram_para, input, n))
            return;
        hand.raise(1);
    }
    ZuvCropSourceInit();
}

ZuvRamPara::WindowSource ZuvRamPara::windowSource(const uint8_t *image, int window, int imageKind)
{
    WindowSource s;
    if (!image || !validWindow(window))
        return s;
    const size_t base = imageKind == 1 ? RamPara::MODE_IMAGE_START : 0;
    const uint16_t source = RamPara::getU16(image, RamPara::window(window) + RamPara::WIN_SOURCE - base);
    int input = source & 0xFF;
    if (source & RamPara::SOURCE_CROP_BIT) {
        s.crop = true;
        s.entry = source & 0xFF;
        if (s.entry >= RamPara::CROP_COUNT)
            return s;
        input = cropInput(RamPara::getU16(image, RamPara::cropRecord(s.entry) - base));
    }
    if (validInput(input))
        s.input = input;
    return s;
}

int ZuvRamPara::ZuvGetImageSource(const uint8_t *image, int window, short *cropFlag, char *cropIndex, int imageKind)
{
    if (!image || !validWindow(window))
        return 0;
    const WindowSource s = windowSource(image, window, imageKind);
    if (cropFlag)
        *cropFlag = s.crop ? 1 : 0;
    if (s.crop && cropIndex)
        *cropIndex = char(s.entry);
    return s.input < 0 ? 0 : s.input;
}

void ZuvRamPara::ZuvSetImageSource(int cropN, int input, int window)
{
    ParaHandoff hand;
    if (setImageSource(ram_para, ram_para_shadow, cropN, input, window))
        hand.raise(1);
}

void ZuvRamPara::ZuvSetImageFreeze()
{
    const int w = g_image_current;
    if (!validWindow(w))
        return;
    ParaHandoff hand;
    const size_t r = RamPara::window(w);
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
    if (!validWindow(w))
        return;
    ParaHandoff hand;
    const size_t r = RamPara::window(w) + RamPara::WIN_FLAGS;
    ram_para.setU16(r, ram_para.u16(r) ^ RamPara::FLAG_BLACK);
    hand.raise(1);
}

void ZuvRamPara::ZuvSetEDIDPara(int input, uint16_t width, uint16_t height, uint16_t rate)
{
    ParaHandoff hand;
    if (setEDIDPara(ram_para, input, width, height, rate))
        hand.raise(1);
}

int ZuvRamPara::ZuvLanguageChanged()
{
    int offered = -1;
    const int changed = languageCheck(ram_para, ram_para_shadow, &offered);
    if (offered >= 0)
        ram_para.setU16(RamPara::LANGUAGE, uint16_t(offered));
    return changed;
}

int ZuvRamPara::languageCheck(const RAM_PARA_BLOCK &block, const RAM_PARA_BLOCK &shadow, int *offered)
{
    *offered = -1;
    if (block.u16(RamPara::LANGUAGE) == shadow.u16(RamPara::LANGUAGE))
        return 0;
    const unsigned lang = block.u8(RamPara::LANGUAGE);
    g_language = uint8_t(lang);
    const uint32_t mask = g_lcd_lang_valid.load();
    if (lang < unsigned(RamPara::LANGUAGE_COUNT) && (mask & (1u << lang)))
        return 1;
    for (int i = 0; i < RamPara::LANGUAGE_COUNT; ++i) {
        if (mask & (1u << i)) {
            *offered = i;
            g_language = uint8_t(i);
            break;
        }
    }
    return 1;
}

int ZuvRamPara::ZuvSourceId_is_on(int device)
{
    // The input of each window that is on (-1: off), read under para_mutex:
    // hosts and pages write the window and crop records meanwhile.
    int shown[RamPara::WINDOW_COUNT];
    {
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
        if (input != 0 && devId == device)
            return 1;
    }
    return 0;
}

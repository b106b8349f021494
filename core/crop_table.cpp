// The crop table and the window sources. Every index taken from the block is
// range-checked: a host can write any byte of it.
#include "core/crop_table.h"

namespace {

// The crop in record k when it is in use and belongs to `input`.
bool cropOf(const RAM_PARA_BLOCK &block, int k, int input)
{
    // The ID word packs the in-use flag, the input and the crop number; a record counts only if
    // both the flag and the input match.
    const uint16_t id = block.u16(RamPara::cropRecord(k));
    return RamPara::cropInUse(id) && RamPara::cropInput(id) == input;
}

// Whether record a comes before record b in their input's list.
bool listedBefore(const RAM_PARA_BLOCK &block, int a, int b)
{
    const int na = RamPara::cropNumber(block.u16(RamPara::cropRecord(a)));
    const int nb = RamPara::cropNumber(block.u16(RamPara::cropRecord(b)));
    // Ties in crop number fall back to record index, so the order is total and no two records of
    // an input share a rank.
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

int CropTable::cropCount(const RAM_PARA_BLOCK &block, int input)
{
    if (!RamPara::validInput(input))
        return 0;
    // Every record is scanned, since an input's crops can sit in any records, not in a run.
    int n = 0;
    for (int k = 0; k < RamPara::CROP_COUNT; ++k)
        n += cropOf(block, k, input) ? 1 : 0;
    return n;
}

int CropTable::cropRank(const RAM_PARA_BLOCK &block, int entry)
{
    if (entry < 0 || entry >= RamPara::CROP_COUNT || !RamPara::cropInUse(block.u16(RamPara::cropRecord(entry))))
        return 0;
    const int input = RamPara::cropInput(block.u16(RamPara::cropRecord(entry)));
    if (!RamPara::validInput(input))
        return 0;
    // Rank is one plus the same-input records listed before this one: if record 9 holds number 1
    // and record 5 number 3 on one input, record 9 ranks 1 and record 5 ranks 2.
    int rank = 1;
    for (int k = 0; k < RamPara::CROP_COUNT; ++k)
        if (k != entry && cropOf(block, k, input) && listedBefore(block, k, entry))
            ++rank;
    return rank;
}

int CropTable::cropEntry(const RAM_PARA_BLOCK &block, int input, int n)
{
    if (!RamPara::validInput(input) || n < 1)
        return RamPara::CROP_COUNT;
    // Ranks are unique per input, so the first match is the only one.
    for (int k = 0; k < RamPara::CROP_COUNT; ++k)
        if (cropOf(block, k, input) && cropRank(block, k) == n)
            return k;
    return RamPara::CROP_COUNT;
}

int CropTable::cropNumberAt(const RAM_PARA_BLOCK &block, int entry)
{
    if (entry < 0 || entry >= RamPara::CROP_COUNT)
        return 0;
    const uint16_t id = block.u16(RamPara::cropRecord(entry));
    return RamPara::cropInUse(id) ? RamPara::cropNumber(id) : 0;
}

int CropTable::freeCropNumber(const RAM_PARA_BLOCK &block, int input)
{
    if (!RamPara::validInput(input))
        return 0;
    // Indexed by crop number with slot 0 unused; numbers above CROP_NUMBERS are skipped so the
    // index stays in bounds.
    bool used[RamPara::CROP_NUMBERS + 1] = {};
    for (int k = 0; k < RamPara::CROP_COUNT; ++k) {
        const int number = RamPara::cropNumber(block.u16(RamPara::cropRecord(k)));
        if (cropOf(block, k, input) && number <= RamPara::CROP_NUMBERS)
            used[number] = true;
    }
    // The lowest gap wins: with numbers 1, 2 and 4 in use, 3 is returned.
    for (int number = 1; number <= RamPara::CROP_NUMBERS; ++number)
        if (!used[number])
            return number;
    return 0;
}

int CropTable::freeCropEntry(const RAM_PARA_BLOCK &block)
{
    for (int k = 0; k < RamPara::CROP_COUNT; ++k)
        if (!RamPara::cropInUse(block.u16(RamPara::cropRecord(k))))
            return k;
    return -1;
}

bool CropTable::cropAtEntry(const RAM_PARA_BLOCK &block, int entry, CROP_PARA *para)
{
    if (entry < 0 || entry >= RamPara::CROP_COUNT || !RamPara::cropInUse(block.u16(RamPara::cropRecord(entry))))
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

int CropTable::addNewCrop(RAM_PARA_BLOCK &block, int input, const CROP_PARA &para)
{
    const int number = freeCropNumber(block, input);
    // Checked before a record is looked for, so an input with no free number returns 0xFF even
    // when records are free.
    if (number == 0)
        return 0xFF;  // no crop number left (0 would read as success)
    const int free = freeCropEntry(block);
    // No free record: the block is left unchanged and the nonzero number signals that nothing was
    // added.
    if (free < 0)
        return number;
    const size_t r = RamPara::cropRecord(free);
    // The number is stored minus one: number 3 on input 2 writes CROP_IN_USE | (2 <<
    // CROP_NUMBER_SHIFT) | 2.
    block.setU16(r + RamPara::CROP_ID, uint16_t(RamPara::CROP_IN_USE | ((number - 1) << RamPara::CROP_NUMBER_SHIFT) | input));
    writeRectangle(block, r, para);
    return 0;
}

bool CropTable::setCropPara(RAM_PARA_BLOCK &block, int input, int n, const CROP_PARA &para)
{
    const int k = cropEntry(block, input, n);
    if (k >= RamPara::CROP_COUNT)
        return false;
    writeRectangle(block, RamPara::cropRecord(k), para);
    return true;
}

bool CropTable::deleteCrop(RAM_PARA_BLOCK &block, int input, int n)
{
    const int k = cropEntry(block, input, n);
    if (k >= RamPara::CROP_COUNT)
        return false;
    // A zero ID word clears the in-use flag, freeing the record for freeCropEntry.
    block.setU16(RamPara::cropRecord(k) + RamPara::CROP_ID, 0);
    // Matches only a source word of exactly the crop bit plus this record; plain sources of the
    // same input are left alone.
    for (int w = 0; w < RamPara::WINDOW_COUNT; ++w)
        if (block.u16(RamPara::window(w) + RamPara::WIN_SOURCE) == uint16_t(RamPara::SOURCE_CROP_BIT | k))
            block.setU16(RamPara::window(w) + RamPara::WIN_SOURCE, uint16_t(input));
    return true;
}

CropTable::WindowSource CropTable::windowSource(const uint8_t *image, int window, int imageKind)
{
    WindowSource s;
    if (!image || !RamPara::validWindow(window))
        return s;
    // A mode image begins at block byte MODE_IMAGE_START, so block offsets are shifted down by it.
    const size_t base = imageKind == 1 ? RamPara::MODE_IMAGE_START : 0;
    const uint16_t source = RamPara::getU16(image, RamPara::window(window) + RamPara::WIN_SOURCE - base);
    // The low byte is the input for a plain source and the record for a crop source.
    int input = source & 0xFF;
    if (source & RamPara::SOURCE_CROP_BIT) {
        s.crop = true;
        s.entry = source & 0xFF;
        // A record past the table leaves crop true with input -1 and the bad record in entry.
        if (s.entry >= RamPara::CROP_COUNT)
            return s;
        // The crop's input comes from its record in the same image, not from the source word.
        input = RamPara::cropInput(RamPara::getU16(image, RamPara::cropRecord(s.entry) - base));
    }
    if (RamPara::validInput(input))
        s.input = input;
    return s;
}

bool CropTable::setImageSource(RAM_PARA_BLOCK &block, const RAM_PARA_BLOCK &shadow, int cropN, int input, int window)
{
    if (!RamPara::validWindow(window) || !RamPara::validInput(input))
        return false;
    uint16_t source = uint16_t(input);
    if (cropN != 0) {
        const int k = cropEntry(block, input, cropN);
        // A crop the input does not have makes the window show input 0.
        source = k < RamPara::CROP_COUNT ? uint16_t(RamPara::SOURCE_CROP_BIT | k) : 0;
    }
    block.setU16(RamPara::window(window) + RamPara::WIN_SOURCE, source);
    // The picture no longer matches a stored mode, unless a mode change is
    // still pending.
    if (block.u16(RamPara::CURRENT_MODE) == shadow.u16(RamPara::CURRENT_MODE))
        block.setU16(RamPara::CURRENT_MODE, 0);
    return true;
}

// Parameter model operations: crops, window sources, freeze and black-out,
// EDID requests, the language check and "input on screen", including indices
// out of range in the block.
#include "zuvrampara_fixture.h"

#include "core/crop_table.h"

#include <chrono>
#include <cstring>
#include <future>

using namespace RamPara;

namespace {

// Writes crop record k straight into the block as five words two bytes apart: id, x, y, width,
// height. It raises no change flag and leaves the per-input crop state alone, so tests call
// ZuvCropSourceInit afterwards when they need that state.
void setCrop(ZuvRamPara &m, int k, uint16_t id, uint16_t x = 0, uint16_t y = 0, uint16_t w = 100, uint16_t h = 50)
{
    const size_t r = cropRecord(k);
    m.ram_para.setU16(r, id);
    m.ram_para.setU16(r + 2, x);
    m.ram_para.setU16(r + 4, y);
    m.ram_para.setU16(r + 6, w);
    m.ram_para.setU16(r + 8, h);
}

// Bit 15 marks the record as used, bits 8 and up hold the number minus one, and the low byte holds
// the input. For example, cropId(2, 2) = 0x8000 | 0x0100 | 2 = 0x8102.
uint16_t cropId(int input, int number) { return uint16_t(0x8000 | ((number - 1) << 8) | input); }

} // namespace

class CropTest : public ParaModelTest {
protected:
    void SetUp() override
    {
        ParaModelTest::SetUp();
        load();
    }
    ZuvRamPara &m() { return *model; }
};

// In a fresh block no record is in use. So number 1 reads as 0, the next number to add is 1, the
// record reported is 40 (one past the last of the 40 records), and the rectangle stays as passed
// in.
TEST_F(CropTest, NoCropInUse)
{
    for (int input = 0; input < 6; ++input) {
        EXPECT_EQ(m().ZuvGetCropID(input, 1), 0);
        EXPECT_EQ(m().ZuvAddCropID(input), 1);
        CROP_PARA p{-1, -1, -1, -1, -1};
        int index = -1;
        m().ZuvGetCropPara(input, 1, &p, &index);
        EXPECT_EQ(index, 40);
        EXPECT_EQ(p.id, -1);  // untouched
        EXPECT_EQ(m().ZuvGetSourceNum(input, 40), 0);
    }
}

// Input 1 holds numbers 1, 2 and 4 in records 0, 1 and 5, so 3 is its lowest free number.
// ZuvGetCropID takes a place counted in number order and gives the number there; place 0 or a
// place past the last crop gives 0.
TEST_F(CropTest, NumbersAreCountedPerInputAfterADeletion)
{
    setCrop(m(), 0, cropId(1, 1), 1, 2, 3, 4);
    setCrop(m(), 1, cropId(1, 2), 5, 6, 7, 8);
    setCrop(m(), 5, cropId(1, 4), 9, 10, 11, 12);
    setCrop(m(), 2, cropId(3, 1));
    m().ZuvCropSourceInit();

    EXPECT_EQ(m().ZuvAddCropID(1), 3);
    const int expectedIds[] = {1, 2, 4, 0};
    for (int n = 1; n <= 4; ++n)
        EXPECT_EQ(m().ZuvGetCropID(1, n), expectedIds[n - 1]) << n;
    EXPECT_EQ(m().ZuvGetCropID(1, 0), 0);
    EXPECT_EQ(m().ZuvAddCropID(3), 2);

    CROP_PARA p{};
    int index = -1;
    // Place 3 of input 1 is number 4, which sits in record 5 with the rectangle 9, 10, 11, 12.
    m().ZuvGetCropPara(1, 3, &p, &index);
    EXPECT_EQ(index, 5);
    EXPECT_EQ(p.id, cropId(1, 4));
    EXPECT_EQ(p.x, 9);
    EXPECT_EQ(p.y, 10);
    EXPECT_EQ(p.width, 11);
    EXPECT_EQ(p.height, 12);

    // Input 1 has three crops: a second argument of 40 or 1000 gives 3, 2 gives 2 and 0 gives 0.
    EXPECT_EQ(m().ZuvGetSourceNum(1, 40), 3);
    EXPECT_EQ(m().ZuvGetSourceNum(1, 2), 2);
    EXPECT_EQ(m().ZuvGetSourceNum(1, 0), 0);
    EXPECT_EQ(m().ZuvGetSourceNum(1, 1000), 3);
    EXPECT_EQ(m().ZuvGetSourceNum(3, 40), 1);
}

// Number 1 of input 2 sits in record 0, so the add takes number 2 and the first unused record, 1.
// The id is built from input and number (0x8102), not taken from p.id. Success returns 0 and
// raises the change flag.
TEST_F(CropTest, AddTakesTheLowestNumberAndTheFirstFreeRecord)
{
    setCrop(m(), 0, cropId(2, 1));
    m().ZuvCropSourceInit();
    const CROP_PARA p{0, 10, 20, 640, 360};
    EXPECT_EQ(m().ZuvAddNewCrop(2, &p), 0);
    EXPECT_EQ(changed(), 1);
    EXPECT_EQ(m().ram_para.u16(cropRecord(1)), 0x8102);
    EXPECT_EQ(m().ram_para.u16(cropRecord(1) + 2), 10);
    EXPECT_EQ(m().ram_para.u16(cropRecord(1) + 4), 20);
    EXPECT_EQ(m().ram_para.u16(cropRecord(1) + 6), 640);
    EXPECT_EQ(m().ram_para.u16(cropRecord(1) + 8), 360);
    // A second add without an outside rebuild gets the next number.
    EXPECT_EQ(m().ZuvAddNewCrop(2, &p), 0);
    EXPECT_EQ(m().ram_para.u16(cropRecord(2)), 0x8202);
    EXPECT_EQ(m().ZuvGetCropID(2, 3), 3);
}

// Using k % 5 and k / 5 + 1 gives inputs 0..4 the numbers 1..8 each, which fills all 40 records.
// Input 5 still gets its free number back, but nothing is written and no flag is raised.
TEST_F(CropTest, AddWithEveryRecordInUseChangesNothing)
{
    for (int k = 0; k < 40; ++k)
        setCrop(m(), k, cropId(k % 5, k / 5 + 1));  // inputs 0..4
    m().ZuvCropSourceInit();
    RAM_PARA_BLOCK before = m().ram_para;
    const CROP_PARA p{0, 1, 1, 1, 1};
    EXPECT_EQ(m().ZuvAddNewCrop(5, &p), 1);  // the number it would have had
    EXPECT_EQ(changed(), 0);
    EXPECT_EQ(0, std::memcmp(before.bytes, m().ram_para.bytes, 4096));
}

// All 40 records hold input 4, so it has no free number and the add returns 0xFF. An input past 5
// and a null rectangle also return 0xFF, and none of these calls writes anything.
TEST_F(CropTest, AddForAnInputWithAllFortyNumbersFailsVisibly)
{
    for (int k = 0; k < 40; ++k)
        setCrop(m(), k, cropId(4, k + 1));
    m().ZuvCropSourceInit();
    RAM_PARA_BLOCK before = m().ram_para;
    const CROP_PARA p{0, 1, 1, 1, 1};
    EXPECT_EQ(m().ZuvAddCropID(4), 0);
    EXPECT_EQ(m().ZuvAddNewCrop(4, &p), 0xFF);
    EXPECT_EQ(m().ZuvAddNewCrop(6, &p), 0xFF);
    EXPECT_EQ(m().ZuvAddNewCrop(0, nullptr), 0xFF);
    EXPECT_EQ(changed(), 0);
    EXPECT_EQ(0, std::memcmp(before.bytes, m().ram_para.bytes, 4096));
}

// Only the id word of record 3 is cleared, and number 2 becomes the next one to add. Deleting a
// number the input lacks (5), or using input 9, changes nothing and raises no flag.
TEST_F(CropTest, DeleteClearsTheIdAndKeepsTheRectangle)
{
    setCrop(m(), 0, cropId(0, 1), 1, 2, 3, 4);
    setCrop(m(), 3, cropId(0, 2), 5, 6, 7, 8);
    m().ZuvCropSourceInit();
    m().ZuvDeleteCrop(0, 2);
    EXPECT_EQ(changed(), 1);
    EXPECT_EQ(m().ram_para.u16(cropRecord(3)), 0);
    EXPECT_EQ(m().ram_para.u16(cropRecord(3) + 2), 5);
    EXPECT_EQ(m().ram_para.u16(cropRecord(3) + 8), 8);
    EXPECT_EQ(m().ZuvGetCropID(0, 2), 0);
    EXPECT_EQ(m().ZuvAddCropID(0), 2);

    ParaHandoff::changed() = 0;
    RAM_PARA_BLOCK before = m().ram_para;
    m().ZuvDeleteCrop(0, 5);
    m().ZuvDeleteCrop(9, 1);
    EXPECT_EQ(changed(), 0);
    EXPECT_EQ(0, std::memcmp(before.bytes, m().ram_para.bytes, 4096));
}

// Only x through height are rewritten: the id stays cropId(5, 1) even though p.id is 0x1234, and
// no change flag is raised. Place 2 does not exist, so the second call writes nothing.
TEST_F(CropTest, SetCropParaWritesTheRectangleOnly)
{
    setCrop(m(), 7, cropId(5, 1), 1, 1, 1, 1);
    m().ZuvCropSourceInit();
    const CROP_PARA p{0x1234, 11, 22, 33, 44};
    m().ZuvSetCropPara(5, 1, &p);
    EXPECT_EQ(m().ram_para.u16(cropRecord(7)), cropId(5, 1));
    EXPECT_EQ(m().ram_para.u16(cropRecord(7) + 2), 11);
    EXPECT_EQ(m().ram_para.u16(cropRecord(7) + 8), 44);
    EXPECT_EQ(changed(), 0);
    RAM_PARA_BLOCK before = m().ram_para;
    m().ZuvSetCropPara(5, 2, &p);
    EXPECT_EQ(0, std::memcmp(before.bytes, m().ram_para.bytes, 4096));
}

TEST_F(CropTest, RecordsWithInputsOrNumbersOutOfRangeAreIgnored)
{
    // The low byte 9 is the input, and 0x7F in bits 8..14 makes the number 128.
    setCrop(m(), 0, 0xFF09);            // input 9, number 128
    setCrop(m(), 1, cropId(6, 1));      // input 6
    setCrop(m(), 2, 0x8000 | (40 << 8) | 1);  // number 41
    setCrop(m(), 3, cropId(5, 40));     // the last valid bit
    m().ZuvCropSourceInit();
    // The state holds one bit per input and number, 240 bits in all, at bit input * 40 + number -
    // 1. Input 5, number 40 is bit 239 (byte 29, bit 7), and it is the only bit set.
    uint8_t expected[30] = {};
    const int bit = 5 * 40 + 39;
    expected[bit >> 3] = uint8_t(1u << (bit & 7));
    EXPECT_EQ(0, std::memcmp(g_cut_source_state, expected, 30));
    EXPECT_EQ(m().ZuvGetCropID(6, 1), 0);
    EXPECT_EQ(m().ZuvGetCropID(-1, 1), 0);
    EXPECT_EQ(m().ZuvAddCropID(200), 0);
}

// A source word with bit 15 clear names an input directly, so 0x0005 gives input 5 and crop 0.
// With bit 15 set, its low byte is a crop record and the input is taken from that record's id. An
// input past 5 answers 0.
TEST_F(CropTest, ImageSourceOfABlockAndOfAModeImage)
{
    ZuvRamPara &z = m();
    setCrop(z, 3, cropId(4, 1));
    z.ram_para.setU16(window(1) + WIN_SOURCE, 0x8003);
    z.ram_para.setU16(window(2) + WIN_SOURCE, 0x0005);
    z.ram_para.setU16(window(3) + WIN_SOURCE, 0x0009);  // no such input
    z.ram_para.setU16(window(4) + WIN_SOURCE, 0x80FF);  // no such crop record
    setCrop(z, 6, 0x800E);                               // crop of input 14
    z.ram_para.setU16(window(5) + WIN_SOURCE, 0x8006);

    // An index of -1 leaves the index unchecked. Window 0 keeps its default input 2.
    struct Case {
        int window;
        int input;
        short crop;
        int index;
    } cases[] = {{0, 2, 0, -1}, {1, 4, 1, 3}, {2, 5, 0, -1}, {3, 0, 0, -1}, {4, 0, 1, 0xFF}, {5, 0, 1, 6}};
    for (const Case &c : cases) {
        short crop = -1;
        char index = -1;
        EXPECT_EQ(z.ZuvGetImageSource(z.ram_para.bytes, c.window, &crop, &index, 0), c.input) << c.window;
        EXPECT_EQ(crop, c.crop) << c.window;
        if (c.index >= 0) {
            EXPECT_EQ(uint8_t(index), c.index) << c.window;
        }
    }
    EXPECT_EQ(z.ZuvGetImageSource(z.ram_para.bytes, 6, nullptr, nullptr, 0), 0);
    EXPECT_EQ(z.ZuvGetImageSource(nullptr, 0, nullptr, nullptr, 0), 0);

    // The same in a mode image (which starts at block byte 896): the crop
    // record is read from the image, not from the live block.
    std::vector<uint8_t> image(z.ram_para.bytes + 896, z.ram_para.bytes + 4096);
    // The image was copied before this change, so it still holds input 4 in record 3. With the
    // last argument set to 1, the record is read from the image rather than from the live block.
    setCrop(z, 3, cropId(1, 1));
    short crop = 0;
    char index = 0;
    EXPECT_EQ(z.ZuvGetImageSource(image.data(), 1, &crop, &index, 1), 4);
    EXPECT_EQ(crop, 1);
    EXPECT_EQ(index, 3);
}

// The arguments are place, input and window. Place 0 sets the input itself; place n sets the crop
// at that place as 0x8000 | record. Input 3's number 2 sits in record 4, so place 2 gives 0x8004.
TEST_F(CropTest, SetImageSource)
{
    ZuvRamPara &z = m();
    setCrop(z, 9, cropId(3, 1));
    setCrop(z, 4, cropId(3, 2));
    z.ZuvCropSourceInit();

    z.ZuvSetImageSource(2, 3, 1);
    EXPECT_EQ(z.ram_para.u16(window(1) + WIN_SOURCE), 0x8004);
    EXPECT_EQ(changed(), 1);
    z.ZuvSetImageSource(0, 5, 1);
    EXPECT_EQ(z.ram_para.u16(window(1) + WIN_SOURCE), 5);
    z.ZuvSetImageSource(3, 3, 1);  // no third crop: input 0
    EXPECT_EQ(z.ram_para.u16(window(1) + WIN_SOURCE), 0);

    // Current user mode: dropped when it equals its shadow, kept when pending.
    z.ram_para.setU16(CURRENT_MODE, 4);
    z.ram_para_shadow.setU16(CURRENT_MODE, 4);
    z.ZuvSetImageSource(0, 2, 0);
    EXPECT_EQ(z.ram_para.u16(CURRENT_MODE), 0);
    z.ram_para.setU16(CURRENT_MODE, 7);
    z.ZuvSetImageSource(0, 2, 0);
    EXPECT_EQ(z.ram_para.u16(CURRENT_MODE), 7);

    ParaHandoff::changed() = 0;
    RAM_PARA_BLOCK before = z.ram_para;
    z.ZuvSetImageSource(0, 2, 6);
    z.ZuvSetImageSource(0, 6, 0);
    z.ZuvSetImageSource(0, -1, 0);
    EXPECT_EQ(changed(), 0);
    EXPECT_EQ(0, std::memcmp(before.bytes, z.ram_para.bytes, 4096));
}

// g_image_current picks the window. Window 0 is on in the fresh block, so FLAG_FREEZE flips.
// Window 1 is off, so its flags stay 0, yet the change flag is still raised. Window 6 is refused
// by both calls.
TEST_F(CropTest, FreezeTogglesOnlyAWindowThatIsOnButAlwaysRaisesTheFlag)
{
    ZuvRamPara &z = m();
    g_image_current = 0;
    z.ZuvSetImageFreeze();
    EXPECT_EQ(z.ram_para.u16(window(0) + WIN_FLAGS), FLAG_FREEZE);
    EXPECT_EQ(changed(), 1);
    z.ZuvSetImageFreeze();
    EXPECT_EQ(z.ram_para.u16(window(0) + WIN_FLAGS), 0);

    ParaHandoff::changed() = 0;
    g_image_current = 1;  // off by default
    z.ZuvSetImageFreeze();
    EXPECT_EQ(z.ram_para.u16(window(1) + WIN_FLAGS), 0);
    EXPECT_EQ(changed(), 1);

    ParaHandoff::changed() = 0;
    g_image_current = 6;
    RAM_PARA_BLOCK before = z.ram_para;
    z.ZuvSetImageFreeze();
    z.ZuvSetImageBlack();
    EXPECT_EQ(changed(), 0);
    EXPECT_EQ(0, std::memcmp(before.bytes, z.ram_para.bytes, 4096));
}

TEST_F(CropTest, BlackTogglesWhetherTheWindowIsOnOrNot)
{
    ZuvRamPara &z = m();
    z.ram_para.setU16(window(2) + WIN_FLAGS, FLAG_DOT_BY_DOT);
    g_image_current = 2;
    z.ZuvSetImageBlack();
    EXPECT_EQ(z.ram_para.u16(window(2) + WIN_FLAGS), FLAG_DOT_BY_DOT | FLAG_BLACK);
    EXPECT_EQ(changed(), 1);
    z.ZuvSetImageBlack();
    EXPECT_EQ(z.ram_para.u16(window(2) + WIN_FLAGS), FLAG_DOT_BY_DOT);
}

// Input 4's request is three words at 896 + 6 * 4 = 920: width, height and rate. The word at 926
// is input 5's width. Inputs 6 and -1 are refused.
TEST_F(CropTest, EdidRequests)
{
    ZuvRamPara &z = m();
    z.ZuvSetEDIDPara(4, 2560, 1440, 30);
    EXPECT_EQ(z.ram_para.u16(896 + 24), 2560);
    EXPECT_EQ(z.ram_para.u16(896 + 26), 1440);
    EXPECT_EQ(z.ram_para.u16(896 + 28), 30);
    EXPECT_EQ(z.ram_para.u16(896 + 30), 3840);  // input 5 untouched
    EXPECT_EQ(changed(), 1);
    ParaHandoff::changed() = 0;
    RAM_PARA_BLOCK before = z.ram_para;
    z.ZuvSetEDIDPara(6, 1, 1, 1);
    z.ZuvSetEDIDPara(-1, 1, 1, 1);
    EXPECT_EQ(changed(), 0);
    EXPECT_EQ(0, std::memcmp(before.bytes, z.ram_para.bytes, 4096));
}

TEST_F(CropTest, SourceIdIsOn)
{
    ZuvRamPara &z = m();
    // window 0 on with input 2 (default), window 1 off with input 5,
    // window 2 on with a crop of input 3, window 3 on with input 0.
    setCrop(z, 0, cropId(3, 1));
    z.ram_para.setU16(window(2) + WIN_ON, 1);
    z.ram_para.setU16(window(2) + WIN_SOURCE, 0x8000);
    z.ram_para.setU16(window(3) + WIN_ON, 1);
    z.ram_para.setU16(window(3) + WIN_SOURCE, 0);
    // Only windows that are on count. Window 3 is on with the direct source 0, yet device 0 still
    // answers 0.
    const int expected[] = {0, 0, 1, 1, 0, 0, 0};
    for (int device = 0; device <= 6; ++device)
        EXPECT_EQ(z.ZuvSourceId_is_on(device), expected[device]) << device;
}

// The handoff holds the block until the closing brace, so the query on the other thread must still
// be waiting after 100 ms. Once released, the query sees window 0 on with input 3.
TEST_F(CropTest, SourceIdIsOnWaitsForAWriterHoldingTheBlock)
{
    // A host writes window 0's source under para_mutex while the source
    // thread asks: the answer comes after the write, from the new source.
    ZuvRamPara &z = m();
    std::future<int> asked;
    {
        ParaHandoff hand;
        asked = std::async(std::launch::async, [&z] { return z.ZuvSourceId_is_on(3); });
        EXPECT_EQ(asked.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
        hand.block().setU16(window(0) + WIN_ON, 1);
        hand.block().setU16(window(0) + WIN_SOURCE, 3);
    }
    EXPECT_EQ(asked.get(), 1);
}

struct LangCheckCase {
    uint16_t shadow;
    uint16_t block;
    uint32_t mask;
    int result;
    uint16_t blockAfter;
};

class LanguageChangedTest : public ParaModelTest, public ::testing::WithParamInterface<LangCheckCase> {};

// When block and shadow are equal, the result is 0 and g_language stays at 9. Otherwise the result
// is 1, and g_language takes the block's language after any repair.
TEST_P(LanguageChangedTest, RepairsADisabledLanguage)
{
    ZuvRamPara &z = load();
    const LangCheckCase c = GetParam();
    z.ram_para_shadow.setU16(LANGUAGE, c.shadow);
    z.ram_para.setU16(LANGUAGE, c.block);
    g_lcd_lang_valid = c.mask;
    g_language = 9;
    EXPECT_EQ(z.ZuvLanguageChanged(), c.result);
    EXPECT_EQ(z.ram_para.u16(LANGUAGE), c.blockAfter);
    const uint8_t languageAfter = c.result ? uint8_t(c.blockAfter) : 9;
    EXPECT_EQ(g_language.load(), languageAfter);
}

// A language whose bit is clear in a nonzero mask becomes the lowest set bit: 2 with mask 0x1B
// gives 0, and 9 with mask 0x18 gives 3. A mask of 0 keeps language 3.
INSTANTIATE_TEST_SUITE_P(Cases, LanguageChangedTest,
                         ::testing::Values(LangCheckCase{1, 1, 0x1F, 0, 1}, LangCheckCase{1, 2, 0x1F, 1, 2},
                                           LangCheckCase{1, 2, 0x1B, 1, 0}, LangCheckCase{0, 9, 0x18, 1, 3},
                                           LangCheckCase{0, 3, 0x0, 1, 3}));

// The operations on a block: an input's crops are listed by crop number,
// whatever records they sit in, and every operation names a crop by that place.
class CropBlockTest : public ::testing::Test {
protected:
    void SetUp() override { std::memset(b.bytes, 0, sizeof b.bytes); }
    void crop(int k, int input, int number, uint16_t w = 100, uint16_t h = 50)
    {
        b.setU16(cropRecord(k), cropId(input, number));
        b.setU16(cropRecord(k) + CROP_W, w);
        b.setU16(cropRecord(k) + CROP_H, h);
    }
    RAM_PARA_BLOCK b;
};

TEST_F(CropBlockTest, PlacesFollowCropNumbersNotRecords)
{
    // Input 2: number 3 in record 0 (a record freed and taken again),
    // number 1 in record 4, number 2 in record 7; input 5 in between.
    crop(0, 2, 3);
    crop(2, 5, 1);
    crop(4, 2, 1);
    crop(7, 2, 2);
    EXPECT_EQ(CropTable::cropCount(b, 2), 3);
    EXPECT_EQ(CropTable::cropCount(b, 5), 1);
    struct {
        int entry, rank, number;
    } cases[] = {{4, 1, 1}, {7, 2, 2}, {0, 3, 3}, {2, 1, 1}, {1, 0, 0}, {40, 0, 0}, {-1, 0, 0}};
    for (auto c : cases) {
        EXPECT_EQ(CropTable::cropRank(b, c.entry), c.rank) << c.entry;
        EXPECT_EQ(CropTable::cropNumberAt(b, c.entry), c.number) << c.entry;
        if (c.rank > 0 && c.entry != 2) {
            EXPECT_EQ(CropTable::cropEntry(b, 2, c.rank), c.entry);
        }
    }
    EXPECT_EQ(CropTable::cropEntry(b, 2, 4), CROP_COUNT);
    EXPECT_EQ(CropTable::cropEntry(b, 2, 0), CROP_COUNT);
    // Input 2 uses numbers 1 to 3, so 4 is free, while input 6 gets 0. Record 1 is the first
    // unused record.
    EXPECT_EQ(CropTable::freeCropNumber(b, 2), 4);
    EXPECT_EQ(CropTable::freeCropNumber(b, 6), 0);
    EXPECT_EQ(CropTable::freeCropEntry(b), 1);

    // A window chooses the second crop: record 7.
    RAM_PARA_BLOCK shadow = b;
    // Place 2 of input 2 is number 2 in record 7, so window 3's source becomes 0x8007.
    ASSERT_TRUE(CropTable::setImageSource(b, shadow, 2, 2, 3));
    EXPECT_EQ(b.u16(window(3) + WIN_SOURCE), 0x8007);
    // The edit of the third crop lands in record 0, its number kept.
    ASSERT_TRUE(CropTable::setCropPara(b, 2, 3, CROP_PARA{0, 7, 8, 9, 10}));
    EXPECT_EQ(b.u16(cropRecord(0)), cropId(2, 3));
    EXPECT_EQ(b.u16(cropRecord(0) + CROP_X), 7);
    EXPECT_EQ(b.u16(cropRecord(0) + CROP_H), 10);
}

TEST_F(CropBlockTest, DeletingACropShownByWindowsPointsThemAtItsInput)
{
    crop(3, 4, 1);
    crop(5, 4, 2);
    b.setU16(window(0) + WIN_SOURCE, 0x8005);
    b.setU16(window(2) + WIN_SOURCE, 0x8005);
    b.setU16(window(4) + WIN_SOURCE, 0x8003);  // the other crop
    b.setU16(window(5) + WIN_SOURCE, 0x0001);
    // Windows 0 and 2 showed record 5, so the delete points them at input 4 itself. Window 4 keeps
    // record 3, and window 5 keeps its direct input.
    ASSERT_TRUE(CropTable::deleteCrop(b, 4, 2));
    EXPECT_EQ(b.u16(cropRecord(5)), 0);
    EXPECT_EQ(b.u16(cropRecord(5) + CROP_W), 100);  // the rectangle stays
    EXPECT_EQ(b.u16(window(0) + WIN_SOURCE), 4);
    EXPECT_EQ(b.u16(window(2) + WIN_SOURCE), 4);
    EXPECT_EQ(b.u16(window(4) + WIN_SOURCE), 0x8003);
    EXPECT_EQ(b.u16(window(5) + WIN_SOURCE), 1);
    // A crop added later takes the record but is no window's source.
    EXPECT_EQ(CropTable::addNewCrop(b, 1, CROP_PARA{0, 0, 0, 10, 10}), 0);
    EXPECT_EQ(b.u16(cropRecord(0)), cropId(1, 1));
    EXPECT_EQ(CropTable::addNewCrop(b, 1, CROP_PARA{0, 0, 0, 10, 10}), 0);
    EXPECT_EQ(b.u16(cropRecord(1)), cropId(1, 2));
    for (int k = 2; k < 5; ++k)
        EXPECT_EQ(CropTable::addNewCrop(b, 1, CROP_PARA{0, 0, 0, 10, 10}), 0);
    EXPECT_EQ(b.u16(cropRecord(5)), cropId(1, 5));
    EXPECT_EQ(b.u16(window(0) + WIN_SOURCE), 4);
    EXPECT_FALSE(CropTable::deleteCrop(b, 4, 2));
}

// This test has no fixture, so it resets the process globals itself at both ends. Input 3 has
// number 2 in record 0 and number 1 in record 6, and window 1 shows record 0.
TEST(CropModelTest, TheModelsOperationsUseTheBlockOrder)
{
    resetProcessGlobals();
    ZuvRamPara m;
    std::memset(m.ram_para.bytes, 0, 4096);
    m.ram_para.setU16(cropRecord(0), cropId(3, 2));
    m.ram_para.setU16(cropRecord(6), cropId(3, 1));
    m.ram_para.setU16(window(1) + WIN_SOURCE, 0x8000);
    m.ram_para_shadow = m.ram_para;
    m.ZuvCropSourceInit();
    CROP_PARA p{};
    int entry = -1;
    m.ZuvGetCropPara(3, 1, &p, &entry);
    EXPECT_EQ(entry, 6);
    m.ZuvSetImageSource(1, 3, 2);
    EXPECT_EQ(m.ram_para.u16(window(2) + WIN_SOURCE), 0x8006);
    // Record 0 is cleared, and window 1, which showed it, now shows input 3. Window 2 keeps record
    // 6.
    m.ZuvDeleteCrop(3, 2);
    EXPECT_EQ(m.ram_para.u16(cropRecord(0)), 0);
    EXPECT_EQ(m.ram_para.u16(window(1) + WIN_SOURCE), 3);
    EXPECT_EQ(m.ram_para.u16(window(2) + WIN_SOURCE), 0x8006);
    EXPECT_EQ(ParaHandoff::changed().load(), 1);
    resetProcessGlobals();
}

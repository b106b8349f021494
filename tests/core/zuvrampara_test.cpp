// Parameter block: the fresh file, reload, damaged files, start-up
// normalisation, the register image and the protocol RAM map.
#include "core/ram_para_defaults.h"
#include "zuvrampara_fixture.h"

#include <QDir>
#include <atomic>
#include <cstring>
#include <thread>

namespace {

// The fresh parameter file, written out from the field table by hand
// (file byte = block byte - 766), independent of the code's own table.
std::vector<uint8_t> expectedFreshFile()
{
    // Each field is written little-endian at its block offset minus 766. So file bytes 0 and 1,
    // which are block bytes 766 and 767, hold the marker 0xAA 0xAA.
    std::vector<uint8_t> f(4096, 0);
    auto w = [&f](size_t blockOffset, uint16_t v) {
        f[blockOffset - 766] = uint8_t(v);
        f[blockOffset - 765] = uint8_t(v >> 8);
    };
    f[0] = 0xAA;
    f[1] = 0xAA;
    w(770, 100);
    // The six inputs' requests are three words each, starting at 896. Inputs 0..3 get 1920x1080,
    // inputs 4 and 5 get 3840x2160, and all use rate 60.
    for (int i = 0; i < 6; ++i) {
        w(896 + 6 * i, i < 4 ? 1920 : 3840);
        w(898 + 6 * i, i < 4 ? 1080 : 2160);
        w(900 + 6 * i, 60);
    }
    w(1376, 4);
    w(1378, 1920);
    w(1380, 1080);
    w(1386, 1);
    w(1388, 1);
    w(1390, 1920);
    w(1392, 1080);
    w(1412, 1920);
    w(1414, 1080);
    w(1420, 1920);
    w(1422, 1080);
    // Each record's id word is 0x0002, with bit 15 clear, so no crop is in use in the fresh block.
    for (int k = 0; k < 64; ++k) {  // 40 records and the pattern up to 2111
        w(1472 + 10 * k, 0x0002);
        w(1478 + 10 * k, 1920);
        w(1480 + 10 * k, 1080);
    }
    const uint16_t picture[] = {100, 50, 10, 50, 2, 64, 64, 64};
    for (int i = 0; i < 8; ++i)
        w(2176 + 2 * i, picture[i]);
    for (int p = 0; p < 16; ++p)
        w(2208 + 2 * p, uint16_t(p));
    w(2270, 1);
    const uint16_t inputs[] = {2, 5, 3, 4, 1, 0};
    // Windows are 26 bytes each, starting at 2272. The on word at +0 is set only for window 0. The
    // source at +8 holds inputs 2, 5, 3, 4, 1 and 0, and width and height sit at +14 and +16.
    for (int win = 0; win < 6; ++win) {
        w(2272 + 26 * win, win == 0 ? 1 : 0);
        w(2280 + 26 * win, inputs[win]);
        w(2286 + 26 * win, 1920);
        w(2288 + 26 * win, 1080);
    }
    return f;
}

// A full, valid file with the fresh contents and some fields changed.
std::vector<uint8_t> fileWith(const std::function<void(std::vector<uint8_t> &)> &edit)
{
    std::vector<uint8_t> f = expectedFreshFile();
    edit(f);
    return f;
}

size_t fo(size_t blockOffset) { return blockOffset - 766; }  // file offset of a block byte

} // namespace

// The saved file must match both the hand-written table and the code's own default list. Block
// bytes below 768 stay zero, fade(3) reads 60, 0, 60, and the shadow equals the block.
TEST_F(ParaModelTest, FreshRootWritesTheDefaultTableByteForByte)
{
    ZuvRamPara &m = load();
    const std::vector<uint8_t> file = readFile(kRamParaFile);
    ASSERT_EQ(file.size(), 4096u);
    EXPECT_EQ(file, expectedFreshFile());
    EXPECT_EQ(std::vector<uint8_t>(default_para_ramlist().begin(), default_para_ramlist().end()), expectedFreshFile());

    // The block holds the defaults with the start-up changes.
    EXPECT_EQ(m.ram_para.u16(RamPara::LED_WIDTH), 1920);
    EXPECT_EQ(m.ram_para.u16(RamPara::window(0) + RamPara::WIN_SOURCE), 2);
    EXPECT_EQ(m.ram_para.u16(RamPara::edidRequest(5)), 3840);
    EXPECT_EQ(m.ram_para.u8(RamPara::fade(3)), 60);
    EXPECT_EQ(m.ram_para.u8(RamPara::fade(3) + 2), 60);
    EXPECT_EQ(m.ram_para.u8(RamPara::fade(3) + 1), 0);
    EXPECT_EQ(0, std::memcmp(m.ram_para.bytes, m.ram_para_shadow.bytes, 4096));
    for (int i = 0; i < 768; ++i)
        ASSERT_EQ(m.ram_para.bytes[i], 0) << "byte " << i;
}

// Loading a valid file a second time gives the same block and leaves the file bytes as they were.
TEST_F(ParaModelTest, ReloadGivesTheSameBlockAndLeavesTheFile)
{
    ZuvRamPara &first = load();
    RAM_PARA_BLOCK before = first.ram_para;
    const std::vector<uint8_t> file = readFile(kRamParaFile);
    ZuvRamPara &second = load();
    EXPECT_EQ(0, std::memcmp(before.bytes, second.ram_para.bytes, 4096));
    EXPECT_EQ(readFile(kRamParaFile), file);
}

// Stored fields load as saved, while transient ones are cleared at start: black-out, bytes 864 and
// 865, the current user mode, the high byte of 868, and window flag bit 0x0002, so 0x0103 becomes
// 0x0101. Words 2816 and 2818 get 60 in their low byte, so 0x1234 becomes 0x123C.
TEST_F(ParaModelTest, StoredFieldsLoadAndTransientOnesAreCleared)
{
    writeFile(kRamParaFile, fileWith([](std::vector<uint8_t> &f) {
        put16(f, fo(2176), 77);        // brightness, kept
        put16(f, fo(1378), 3840);      // LED width, kept
        put16(f, fo(2116), 1);         // black-out
        f[fo(864)] = 3;                // test pattern
        put16(f, fo(866), 5);          // current user mode
        put16(f, fo(868), 0x0207);     // save request: high byte dropped
        for (int w = 0; w < 6; ++w)
            put16(f, fo(2272 + 26 * w + 18), 0x0103);  // black, freeze, dot-by-dot
        put16(f, fo(2816), 0x1234);
        put16(f, fo(2818), 0x5678);
    }));
    ZuvRamPara &m = load();
    const RAM_PARA_BLOCK &b = m.ram_para;
    EXPECT_EQ(b.u16(2176), 77);
    EXPECT_EQ(b.u16(1378), 3840);
    EXPECT_EQ(b.u16(2116), 0);
    EXPECT_EQ(b.u8(864), 0);
    EXPECT_EQ(b.u8(865), 0);
    EXPECT_EQ(b.u16(866), 0);
    EXPECT_EQ(b.u16(868), 0x0007);
    for (int w = 0; w < 6; ++w)
        EXPECT_EQ(b.u16(2272 + 26 * w + 18), 0x0101) << "window " << w;
    EXPECT_EQ(b.u16(2816), 0x123C);  // low byte 60
    EXPECT_EQ(b.u16(2818), 0x563C);
    EXPECT_EQ(0, std::memcmp(b.bytes, m.ram_para_shadow.bytes, 4096));
}

struct BadFileCase {
    const char *name;
    std::vector<uint8_t> content;
    bool keepsLeading;  // language 768 = 3 and word 770 = 55 survive
};

class ParaBadFileTest : public ParaModelTest, public ::testing::WithParamInterface<BadFileCase> {};

// Any rejected file is replaced by the default file, and the block matches it except for bytes
// 2816..2879, which are set at start. When the file holds the marker and the words at 768 and 770,
// those two words survive into both the file and the block.
TEST_P(ParaBadFileTest, GivesDefaultsAndACleanRewrite)
{
    writeFile(kRamParaFile, GetParam().content);
    ZuvRamPara &m = load();
    std::vector<uint8_t> expected = expectedFreshFile();
    if (GetParam().keepsLeading) {
        put16(expected, fo(768), 3);
        put16(expected, fo(770), 55);
    }
    EXPECT_EQ(readFile(kRamParaFile), expected);
    // The block is the rewritten file, apart from the fade bytes set at start.
    EXPECT_EQ(0, std::memcmp(m.ram_para.bytes + 768, expected.data() + 2, 2816 - 768));
    EXPECT_EQ(0, std::memcmp(m.ram_para.bytes + 2880, expected.data() + fo(2880), 4096 - 2880));
    EXPECT_EQ(m.ram_para.u16(RamPara::LED_WIDTH), 1920);
    EXPECT_EQ(m.ram_para.u16(RamPara::BRIGHTNESS), 100);
    EXPECT_EQ(m.ram_para.u16(RamPara::window(0) + RamPara::WIN_ON), 1);
    EXPECT_EQ(m.ram_para.u16(768), GetParam().keepsLeading ? 3 : 0);
}

namespace {
// This is the marked fresh file with language 3 and 55 in the low byte of 770, cut to size bytes.
// Even 10 bytes still cover block bytes 766..775.
std::vector<uint8_t> shortMarked(size_t size)
{
    std::vector<uint8_t> f = expectedFreshFile();
    f[fo(768)] = 3;
    f[fo(770)] = 55;
    f.resize(size);
    return f;
}
// Without the marker the whole file is rejected, so neither language 3 nor the byte at 1378
// survives.
std::vector<uint8_t> unmarked()
{
    std::vector<uint8_t> f = expectedFreshFile();
    f[0] = 0;
    f[1] = 0;
    f[fo(768)] = 3;
    f[fo(1378)] = 7;
    return f;
}
} // namespace

// A half marker, 0xAA 0x55, counts as no marker.
INSTANTIATE_TEST_SUITE_P(
    Files, ParaBadFileTest,
    ::testing::Values(BadFileCase{"empty", {}, false}, BadFileCase{"oneByte", {0xAA}, false},
                      BadFileCase{"markerOnly", {0xAA, 0xAA}, false},
                      BadFileCase{"shortAfterLeadingFields", shortMarked(10), true},
                      BadFileCase{"tornMidway", shortMarked(1800), true},
                      BadFileCase{"unmarked", unmarked(), false},
                      BadFileCase{"halfMarker", {0xAA, 0x55, 1, 2, 3}, false}),
    [](const ::testing::TestParamInfo<BadFileCase> &i) { return std::string(i.param.name); });

// The file ends at file byte 1434, which is block byte 2200. Brightness at 2176 lies inside the
// cut and is kept, while the priorities from 2208 and window 0's flags lie past it and come from
// the defaults. The rewritten file is full size.
TEST_F(ParaModelTest, ATornFileKeepsWhatItHoldsAndTakesTheRestFromTheDefaults)
{
    std::vector<uint8_t> f = expectedFreshFile();
    put16(f, fo(2176), 42);   // brightness inside the part that survived
    put16(f, fo(2290), 0x0002);  // window 0 flags (freeze): beyond the cut
    f.resize(fo(2200));
    writeFile(kRamParaFile, f);
    ZuvRamPara &m = load();
    EXPECT_EQ(m.ram_para.u16(2176), 42);
    EXPECT_EQ(m.ram_para.u16(2208 + 2 * 5), 5);  // a priority after the cut: default
    const std::vector<uint8_t> rewritten = readFile(kRamParaFile);
    ASSERT_EQ(rewritten.size(), 4096u);
    EXPECT_EQ(le16(rewritten, fo(2176)), 42);
    EXPECT_EQ(le16(rewritten, fo(2270)), 1);
}

TEST_F(ParaModelTest, AFileThatCannotBeReplacedStillGivesTheDefaultsInMemory)
{
    // A directory in the file's place can be neither read nor replaced.
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(root.file(kRamParaFile))));
    // A subdirectory keeps the directory non-empty, so it cannot be removed and replaced by a
    // file.
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(root.file(kRamParaFile) + "/keep")));
    ZuvRamPara &m = load();
    EXPECT_EQ(m.ram_para.u16(RamPara::LED_WIDTH), 1920);
    EXPECT_EQ(m.ram_para.u16(RamPara::LED_HEIGHT), 1080);
    EXPECT_EQ(m.ram_para.u16(RamPara::window(0) + RamPara::WIN_ON), 1);
    EXPECT_EQ(m.ram_para.u16(RamPara::BRIGHTNESS), 100);
}

// The fields are the mask before load, the stored language, the mask after load, and the language
// expected in the block, in g_language and in the shadow.
struct LanguageCase {
    uint32_t mask;
    uint16_t stored;
    uint32_t maskAfter;
    uint16_t language;
};

class ParaLanguageTest : public ParaModelTest, public ::testing::WithParamInterface<LanguageCase> {};

// In these cases, a mask with 0x20000 set keeps only bits 1 to 15, so 0x2001D becomes 0x1C. A
// language whose bit is clear in a nonzero mask becomes the lowest set bit: 0 with 0x1C gives 2, 7
// with 0x1001F gives 0, and 1 with 0x10 gives 4.
TEST_P(ParaLanguageTest, StartUpNormalisesTheLanguage)
{
    const LanguageCase c = GetParam();
    writeFile(kRamParaFile, fileWith([&c](std::vector<uint8_t> &f) { put16(f, fo(768), c.stored); }));
    g_lcd_lang_valid = c.mask;
    ZuvRamPara &m = load();
    EXPECT_EQ(g_lcd_lang_valid.load(), c.maskAfter);
    EXPECT_EQ(m.ram_para.u16(768), c.language);
    EXPECT_EQ(g_language.load(), uint8_t(c.language));
    EXPECT_EQ(m.ram_para_shadow.u16(768), c.language);
}

INSTANTIATE_TEST_SUITE_P(Masks, ParaLanguageTest,
                         ::testing::Values(LanguageCase{0x2001D, 0, 0x1C, 2}, LanguageCase{0x1001F, 3, 0x1001F, 3},
                                           LanguageCase{0x1001F, 7, 0x1001F, 0}, LanguageCase{0x0, 1, 0x0, 1},
                                           LanguageCase{0x20003, 1, 0x2, 1}, LanguageCase{0x10, 1, 0x10, 4},
                                           LanguageCase{0x20001, 0, 0x0, 0}));

// Load sets register bytes 37..39 to 0x80, 0x1F and 0x06 and zeroes bytes 40..1060 of the 1064. It
// leaves the 0x5A fill at bytes 36 and 1061. A newly built model starts with bytes 32..36 at zero.
TEST_F(ParaModelTest, RegisterImageAfterStart)
{
    ZuvRamPara m;
    for (auto &b : m.ram_reg)
        b = 0x5A;
    ZuvRamPara::p_zuvrampara_config = &m;
    m.load();
    EXPECT_EQ(sizeof m.ram_reg, 1064u);
    EXPECT_EQ(m.ram_reg[37], 0x80);
    EXPECT_EQ(m.ram_reg[38], 0x1F);
    EXPECT_EQ(m.ram_reg[39], 0x06);
    for (int r = 40; r <= 1060; ++r)
        ASSERT_EQ(m.ram_reg[r], 0) << r;
    EXPECT_EQ(m.ram_reg[36], 0x5A);  // load leaves the bytes below 37
    EXPECT_EQ(m.ram_reg[1061], 0x5A);
    ZuvRamPara fresh;
    for (int r = 32; r <= 36; ++r)
        EXPECT_EQ(fresh.ram_reg[r], 0);
    ZuvRamPara::p_zuvrampara_config = nullptr;
}

struct RamWriteCase {
    uint32_t address;
    std::vector<uint8_t> data;
    int result;
};

class ParaRamWriteTest : public ParaModelTest, public ::testing::WithParamInterface<RamWriteCase> {};

// Addresses below 0x1000 go to the block; higher ones go to user mode slot (address >> 12) - 1 at
// offset address & 0xFFF. A refused or empty write changes nothing, and an accepted write reads
// back the same bytes through ram_read.
TEST_P(ParaRamWriteTest, ProtocolWritesFollowTheAddressMap)
{
    ZuvRamPara &m = load();
    const RamWriteCase c = GetParam();
    RAM_PARA_BLOCK blockBefore = m.ram_para;
    std::vector<USER_MODE_SLOT> slotsBefore(m.user_mode, m.user_mode + 16);
    const uint16_t len = uint16_t(c.data.size());
    const int r = c.address < 0x1000 ? m.ZuvRamParaDeal(c.data.data(), len, c.address)
                                     : m.ZuvModeUserRamParaDeal(c.data.data(), len, c.address);
    EXPECT_EQ(r, c.result);
    EXPECT_EQ(changed(), 0);  // a raw write raises no change flag
    if (c.result != 0 || c.data.empty()) {
        EXPECT_EQ(0, std::memcmp(blockBefore.bytes, m.ram_para.bytes, 4096));
        for (int s = 0; s < 16; ++s)
            EXPECT_EQ(0, std::memcmp(slotsBefore[s].bytes, m.user_mode[s].bytes, 4098));
        return;
    }
    std::vector<uint8_t> back(c.data.size());
    EXPECT_TRUE(m.ram_read(c.address, back.data(), uint32_t(back.size())));
    EXPECT_EQ(back, c.data);
    if (c.address < 0x1000) {
        EXPECT_EQ(0, std::memcmp(m.ram_para.bytes + c.address, c.data.data(), c.data.size()));
    } else {
        const int slot = int(c.address >> 12) - 1;
        EXPECT_EQ(0, std::memcmp(m.user_mode[slot].bytes + (c.address & 0xFFF), c.data.data(), c.data.size()));
    }
}

// 0x0FF0 + 16 ends exactly at 0x1000 and is accepted, while 0x0FF1 runs one byte past. Slot 0's
// 4098 bytes take 0x1FFE + 4 but not 0x1FFF + 4. 0x10002 is slot 15, and 0x11000 would be slot 16,
// past the 16 slots.
INSTANTIATE_TEST_SUITE_P(
    Addresses, ParaRamWriteTest,
    ::testing::Values(RamWriteCase{0x0FF0, std::vector<uint8_t>(16, 0x11), 0},
                      RamWriteCase{0x0FF1, std::vector<uint8_t>(16, 0x11), 1}, RamWriteCase{0x0000, {}, 0},
                      RamWriteCase{0x0300, {1, 2, 3}, 0}, RamWriteCase{0x1000, {0xAA, 0xAA}, 0},
                      RamWriteCase{0x1FFE, {1, 2, 3, 4}, 0}, RamWriteCase{0x1FFF, {1, 2, 3, 4}, 1},
                      RamWriteCase{0x10002, {9, 9}, 0}, RamWriteCase{0x11000, {0xAA, 0xAA}, 1}));

// Writing 0xAA 0xAA at slot 0's offset 0 marks the slot as saved, and the slot's 3200-byte image
// stays as it was.
TEST_F(ParaModelTest, ProtocolMarkerWriteMarksTheSlotWithoutTouchingItsImage)
{
    ZuvRamPara &m = load();
    std::vector<uint8_t> image(m.user_mode[0].image(), m.user_mode[0].image() + 3200);
    const uint8_t marker[] = {0xAA, 0xAA};
    ASSERT_EQ(m.ZuvModeUserRamParaDeal(marker, 2, 0x1000), 0);
    EXPECT_EQ(m.ZuvUserModeSaved(0), 1);
    EXPECT_EQ(0, std::memcmp(image.data(), m.user_mode[0].image(), 3200));
}

// Reads refuse the same ranges that writes refuse; 0x0FFF + 2 crosses the end of the block. The
// LED width comes back little-endian.
TEST_F(ParaModelTest, ProtocolReadsRefuseWhatWritesRefuse)
{
    ZuvRamPara &m = load();
    uint8_t buf[32] = {};
    EXPECT_EQ(m.ZuvRamParaRead(buf, 16, 0x0FF0), 0);
    EXPECT_EQ(m.ZuvRamParaRead(buf, 16, 0x0FF1), 1);
    EXPECT_EQ(m.ZuvModeUserRamParaRead(buf, 4, 0x1FFF), 1);
    EXPECT_EQ(m.ZuvModeUserRamParaRead(buf, 2, 0x11000), 1);
    EXPECT_FALSE(m.ram_read(0x20000, buf, 1));
    EXPECT_FALSE(m.ram_write(0x0FFF, buf, 2));
    EXPECT_TRUE(m.ram_read(RamPara::LED_WIDTH, buf, 2));
    EXPECT_EQ(buf[0] | (buf[1] << 8), 1920);
}

// ram_para_reset replaces a damaged file with the defaults and brings the edited block and the
// shadow back to them.
TEST_F(ParaModelTest, ResetRebuildsTheFileAndTheShadowFollows)
{
    ZuvRamPara &m = load();
    m.ram_para.setU16(RamPara::BRIGHTNESS, 12);
    m.ram_para.setU16(RamPara::LED_WIDTH, 640);
    writeFile(kRamParaFile, std::vector<uint8_t>(100, 0x33));
    m.ram_para_reset();
    EXPECT_EQ(readFile(kRamParaFile), expectedFreshFile());
    EXPECT_EQ(m.ram_para.u16(RamPara::BRIGHTNESS), 100);
    EXPECT_EQ(m.ram_para.u16(RamPara::LED_WIDTH), 1920);
    EXPECT_EQ(0, std::memcmp(m.ram_para.bytes, m.ram_para_shadow.bytes, 4096));
}

// A writer thread alternates two summaries for input 3 while this thread reads them 20000 times,
// both by protocol address and through input_summary. Every read must equal one of the two
// summaries whole.
TEST_F(ParaModelTest, InputSummariesAreReadWholeWhileTheyChange)
{
    ZuvRamPara &m = load();
    // Two summaries the input alternates between while hosts and pages read.
    const uint8_t a[6] = {0x80, 0x07, 0x38, 0x04, 0x3C, 0x00};
    const uint8_t b[6] = {0x00, 0x05, 0xD0, 0x02, 0x32, 0x00};
    const uint8_t zero[6] = {};
    m.set_input_summary(3, a);
    std::atomic<bool> stop{false};
    std::thread writer([&] {
        for (unsigned n = 0; !stop.load(); ++n)
            m.set_input_summary(3, (n & 1) ? a : b);
    });
    int torn = 0;
    for (int i = 0; i < 20000; ++i) {
        uint8_t viaHost[6];
        uint8_t viaPage[6];
        ASSERT_EQ(m.ZuvRamParaRead(viaHost, 6, uint32_t(RamPara::inputSummary(3))), 0);
        m.input_summary(3, viaPage);
        for (const uint8_t *got : {viaHost, viaPage})
            torn += std::memcmp(got, a, 6) != 0 && std::memcmp(got, b, 6) != 0;
    }
    stop = true;
    writer.join();
    EXPECT_EQ(torn, 0);
    // Inputs outside 0..5 are not written and read as zeros.
    const RAM_PARA_BLOCK before = m.ram_para;
    m.set_input_summary(6, b);
    m.set_input_summary(-1, b);
    EXPECT_EQ(std::memcmp(before.bytes, m.ram_para.bytes, sizeof before.bytes), 0);
    uint8_t out[6] = {1, 1, 1, 1, 1, 1};
    m.input_summary(6, out);
    EXPECT_EQ(std::memcmp(out, zero, 6), 0);
}

// The EDID images and the builder that picks or builds an input's image.
#include "input/edid_tables.h"
#include "source_fixture.h"

#include <cstring>
#include <string>

namespace {

using Bytes = std::vector<uint8_t>;

// Copies bytes [from, to) of an image so ranges compare as vectors.
Bytes slice(const uint8_t *p, int from, int to) { return Bytes(p + from, p + to); }
std::string text(const uint8_t *p, int from, int n) { return std::string(reinterpret_cast<const char *>(p + from), n); }
// sum8 over one 128-byte block starting from 0. Every whole block checked here must give 0.
int sum(const uint8_t *p) { return edid_tables::sum8(0, p, 128); }

// Manufacturer letters of bytes 8-9 (three 5-bit codes, 'A' = 1).
std::string maker(const uint8_t *p)
{
    const int v = (p[8] << 8) | p[9];
    // '@' is one below 'A', so a code of 22 gives '@' + 22 = 'V'.
    return {char('@' + ((v >> 10) & 31)), char('@' + ((v >> 5) & 31)), char('@' + (v & 31))};
}

TEST(EdidTables, EveryImageIsAWholeEdidWithItsNames)
{
    const uint8_t header[8] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};
    struct Case {
        const char *name;
        const edid_tables::Image *image;
        std::string maker;
        int product, week, year, revision;
        int nameAt;
        std::string monitor;
    };
    // The six default images and the sixteen prepared ones must all start with the fixed header
    // and have two zero-sum blocks and one extension. Each must also carry its maker, product,
    // week, year, version 1, revision and monitor name.
    std::vector<Case> cases = {
        {"6602 input 0", &edid_tables::default6602(0), "VRD", 0x0001, 4, 2018, 4, 108, "ZUV-EXT\n"},
        {"6602 input 1", &edid_tables::default6602(1), "VRD", 0x0001, 4, 2018, 4, 108, "ZUV-DVI\n"},
        {"6602 input 2", &edid_tables::default6602(2), "VRD", 0x0001, 4, 2018, 4, 108, "ZUV-HD1\n"},
        {"6602 input 3", &edid_tables::default6602(3), "VRD", 0x0001, 4, 2018, 4, 108, "ZUV-HD2\n"},
        {"6805 input 4", &edid_tables::default6805(0), "ZUV", 0x6805, 46, 2015, 3, 90, "ZUV_K48HD3\n"},
        {"6805 input 5", &edid_tables::default6805(1), "ZUV", 0x6805, 46, 2015, 3, 90, "ZUV_K48HD4\n"},
    };
    // Product codes of prepared images 0 to 7, the same in both sets.
    const int products[8] = {0x41, 0x40, 0x39, 0x43, 0x39, 0x39, 0x38, 0x37};
    for (int set = 0; set < 2; ++set)
        for (int k = 0; k < 8; ++k)
            cases.push_back({set ? "4k" : "1080p", &edid_tables::prepared(set == 1, k), "VRD", products[k], 42, 2024, 4,
                             108, "ZUV-HDMI\n"});
    for (const Case &c : cases) {
        const uint8_t *p = c.image->data();
        SCOPED_TRACE(std::string(c.name) + " product " + std::to_string(c.product));
        EXPECT_EQ(std::memcmp(p, header, 8), 0);
        EXPECT_EQ(sum(p), 0);
        EXPECT_EQ(sum(p + 128), 0);
        EXPECT_EQ(p[128], 0x02);
        EXPECT_EQ(p[129], 0x03);
        EXPECT_EQ(p[126], 1) << "one extension";
        EXPECT_EQ(maker(p), c.maker);
        EXPECT_EQ(p[10] | (p[11] << 8), c.product);
        EXPECT_EQ(p[16], c.week);
        // Byte 17 counts years from 1990, so 2018 is stored as 28.
        EXPECT_EQ(p[17] + 1990, c.year);
        EXPECT_EQ(p[18], 1);
        EXPECT_EQ(p[19], c.revision);
        // The name descriptor's tag byte lies three bytes into it, and its text starts two bytes
        // after the tag.
        EXPECT_EQ(p[c.nameAt + 3], 0xFC);
        EXPECT_EQ(text(p, c.nameAt + 5, int(c.monitor.size())), c.monitor);
        EXPECT_TRUE(edid_tables::baseBlockGood(p));
    }
    // The first timing of the IT6602 images: 1920x1080 at 148.5 MHz, 280/45.
    EXPECT_EQ(slice(edid_tables::default6602(0).data(), 54, 62), (Bytes{0x02, 0x3A, 0x80, 0x18, 0x71, 0x38, 0x2D, 0x40}));
    // The IT6805 images open with 3840x2160 at 594 MHz, 560/90.
    EXPECT_EQ(slice(edid_tables::default6805(0).data(), 54, 62), (Bytes{0x08, 0xE8, 0x00, 0x30, 0xF2, 0x70, 0x5A, 0x80}));
    // Serial-number text of the IT6805 images.
    EXPECT_EQ(text(edid_tables::default6805(1).data(), 77, 13), "ZUV_K48HDMI20");
    // The prepared images differ only in product code, timing and checksum.
    const uint8_t *a = edid_tables::prepared(false, 0).data();
    const uint8_t *b = edid_tables::prepared(false, 7).data();
    for (int i = 0; i < 128; ++i) {
        // Byte 10 is the product's low byte, 54 to 71 the first timing descriptor and 127 the
        // checksum. Every other base byte must match.
        if (i == 10 || (i >= 54 && i < 72) || i == 127)
            continue;
        EXPECT_EQ(a[i], b[i]) << i;
    }
    // Prepared timing k = 3: 1920x1080 at 148.5 MHz; k = 7: 594 MHz.
    EXPECT_EQ(slice(edid_tables::prepared(false, 3).data(), 54, 56), (Bytes{0x02, 0x3A}));
    EXPECT_EQ(slice(edid_tables::prepared(true, 7).data(), 54, 56), (Bytes{0x08, 0xE8}));
}

TEST(EdidTables, TheTwoPreparedSetsDifferOnlyInTheVideoBlock)
{
    const uint8_t *hd = edid_tables::prepared(false, 3).data();
    const uint8_t *uhd = edid_tables::prepared(true, 3).data();
    EXPECT_EQ(std::memcmp(hd, uhd, 128), 0);
    // Video data block (tag 2) right after the extension header.
    const int n1080 = hd[132] & 31;
    const int n4k = uhd[132] & 31;
    EXPECT_EQ(hd[132] >> 5, 2);
    EXPECT_EQ(n1080, 17);
    EXPECT_EQ(n4k, 27);
    const Bytes first = {5, 0x84, 3, 1, 18, 19, 20, 22, 7, 0x90, 31, 32, 34};
    EXPECT_EQ(slice(hd, 133, 146), first);
    EXPECT_EQ(slice(uhd, 133, 146), first);
    EXPECT_EQ(slice(uhd, 146, 156), (Bytes{93, 95, 96, 97, 98, 100, 101, 102, 94, 99}));
    EXPECT_EQ(slice(hd, 146, 150), (Bytes{2, 6, 17, 21}));
    EXPECT_EQ(slice(uhd, 156, 160), (Bytes{2, 6, 17, 21}));
}

// src, the source manager under test, comes from SourceFixture.
class EdidBuilder : public SourceFixture {};

TEST_F(EdidBuilder, AnUnlistedTimingGetsABuiltDescriptorInTheDefaultImage)
{
    struct Case {
        int w, h, hz, input;
        Bytes descriptor;
    } cases[] = {
        // 59 x 2080 x 1142 / 10000 = 14014 (140.14 MHz), blanking 160/62.
        {1920, 1080, 59, 0, {0xBE, 0x36, 0x80, 0xA0, 0x70, 0x38, 0x3E, 0x40, 0x30, 0x20, 0x3A, 0x00}},
        // Inputs 4-5: 50 x 2480 x 1170 / 10000 = 14508, blanking 560/90.
        {1920, 1080, 50, 4, {0xAC, 0x38, 0x80, 0x30, 0x72, 0x38, 0x5A, 0x40, 0xB0, 0x58, 0x8A, 0x00}},
    };
    // An unlisted timing fills the twelve bytes at 54 and again at 72 with the built bytes. Each
    // slot then takes the default's six bytes from 66. The rest of the default is kept and the
    // checksum is redone.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.input);
        ASSERT_TRUE(src->Set_Custom_HDMI_EDID(c.w, c.h, c.hz, c.input));
        const uint8_t *out = src->edidTable;
        const uint8_t *def = edid_tables::defaultFor(c.input).data();
        EXPECT_EQ(slice(out, 54, 66), c.descriptor);
        EXPECT_EQ(slice(out, 72, 84), c.descriptor);
        // The rest of the descriptor is the image's own, copied whole.
        EXPECT_EQ(slice(out, 66, 72), slice(def, 66, 72));
        EXPECT_EQ(slice(out, 84, 90), slice(def, 66, 72));
        EXPECT_EQ(slice(out, 0, 54), slice(def, 0, 54));
        EXPECT_EQ(slice(out, 90, 127), slice(def, 90, 127));
        EXPECT_EQ(sum(out), 0);
        EXPECT_EQ(slice(out, 128, 256), slice(def, 128, 256));
    }
    // The defaults themselves are left as they were (the builder works on a copy).
    EXPECT_EQ(slice(edid_tables::default6602(0).data(), 54, 56), (Bytes{0x02, 0x3A}));
}

TEST_F(EdidBuilder, AListedTimingTakesThePreparedImageWithTheInputsName)
{
    struct Case {
        int input;
        bool fourK;
        std::string name;
        Bytes product;
    } cases[] = {
        {0, false, "ZUV-EXT\n ", {0x38, 0x00}},
        {3, false, "ZUV-HD2\n ", {0x38, 0x00}},
        {4, true, "ZUV-HD3\n ", {0x14, 0x00}},
        {5, true, "ZUV-HD4\n ", {0x14, 0x01}},
    };
    // A listed 3840x2160 at 30 takes prepared image 6, from the 4k set for inputs 4 and 5. The
    // input's name is written at 113, and the product bytes follow the table.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.input);
        ASSERT_TRUE(src->Set_Custom_HDMI_EDID(3840, 2160, 30, c.input));
        const uint8_t *out = src->edidTable;
        const uint8_t *prep = edid_tables::prepared(c.fourK, 6).data();
        EXPECT_EQ(text(out, 113, 9), c.name);
        EXPECT_EQ(slice(out, 10, 12), c.product);
        EXPECT_EQ(slice(out, 54, 72), slice(prep, 54, 72));
        EXPECT_EQ(sum(out), 0);
        EXPECT_EQ(slice(out, 128, 256), slice(prep, 128, 256));
    }
}

TEST_F(EdidBuilder, AnUploadedImageIsTakenOnceExactlyAsSent)
{
    uint8_t upload[256];
    for (int i = 0; i < 256; ++i)
        upload[i] = uint8_t(i * 7 + 1);  // its checksum is wrong on purpose
    // The upload is used once, byte for byte, wrong checksum included. edid_ram_table_from[2]
    // drops to 0, so the next call builds prepared image 3 from the setting.
    src->set_edid_ram_table(2, upload);
    ASSERT_TRUE(src->Set_Custom_HDMI_EDID(1920, 1080, 60, 2));
    EXPECT_EQ(std::memcmp(src->edidTable, upload, 256), 0);
    EXPECT_EQ(src->edid_ram_table_from[2].load(), 0);
    // The next request builds from the setting again.
    ASSERT_TRUE(src->Set_Custom_HDMI_EDID(1920, 1080, 60, 2));
    EXPECT_EQ(slice(src->edidTable, 54, 72), slice(edid_tables::prepared(false, 3).data(), 54, 72));
}

TEST_F(EdidBuilder, ATimingItCannotHoldLeavesTheImageAlone)
{
    struct Case {
        int w, h, hz;
    } cases[] = {{0, 0, 0}, {1920, 1080, 0}, {5000, 1080, 60}, {1920, 4096, 30}, {3840, 2160, 240}, {-5, 1080, 60},
                 {65535, 65535, 65535}};
    // Filling with 0x5A first lets any partial write by a rejected call show up.
    std::memset(src->edidTable, 0x5A, sizeof src->edidTable);
    for (const Case &c : cases) {
        EXPECT_FALSE(src->Set_Custom_HDMI_EDID(c.w, c.h, c.hz, 1)) << c.w << "x" << c.h << "@" << c.hz;
        for (uint8_t b : src->edidTable)
            ASSERT_EQ(b, 0x5A);
    }
    // Inputs 6 and -1 are rejected even with a timing that input 2 accepts.
    EXPECT_FALSE(src->Set_Custom_HDMI_EDID(1920, 1080, 60, 6));
    EXPECT_FALSE(src->Set_Custom_HDMI_EDID(1920, 1080, 60, -1));
}

} // namespace

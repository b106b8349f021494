// User-mode slots: file names, save, load, recall and delete with the files
// checked byte for byte, caption copies and the slot stepping.
#include "zuvrampara_fixture.h"

#include <QDir>
#include <cstring>

using namespace RamPara;

namespace {

// Builds a 4096-byte slot file: two marker bytes, then fill. In these tests 0xAA,0xAA makes the
// slot count as saved, while other markers are loaded but not saved.
std::vector<uint8_t> slotFile(uint8_t m0, uint8_t m1, uint8_t fill)
{
    std::vector<uint8_t> f(4096, fill);
    f[0] = m0;
    f[1] = m1;
    return f;
}

} // namespace

class UserModeTest : public ParaModelTest {};

// Slots are numbered from 0. The mode file takes index+1 in decimal; the caption file takes
// index+1 as two lowercase hex digits, so 9 gives 10, which is "0a", and 15 gives 16, which is
// "10".
TEST_F(UserModeTest, FileNames)
{
    EXPECT_EQ(ZuvRamPara::modeFilePath(0), "/data/modes/custom_mode1");
    EXPECT_EQ(ZuvRamPara::modeFilePath(9), "/data/modes/custom_mode10");
    EXPECT_EQ(ZuvRamPara::captionFilePath(9), "/data/modes/MO0a.json");
    EXPECT_EQ(ZuvRamPara::modeFilePath(15), "/data/modes/custom_mode16");
    EXPECT_EQ(ZuvRamPara::captionFilePath(15), "/data/modes/MO10.json");
    EXPECT_EQ(ZuvRamPara::captionFilePath(0), "/data/modes/MO01.json");
}

TEST_F(UserModeTest, StartUpLoadsEverySlotFile)
{
    writeFile("/data/modes/custom_mode1", slotFile(0xAA, 0xAA, 0x11));
    writeFile("/data/modes/custom_mode7", slotFile(0x12, 0x34, 0x22));  // loaded as it is, not "stored"
    // A file shorter than 4096 bytes is not loaded. The slot stays empty, with 0xFF markers, like
    // slots 1, 2 and 15 that have no file.
    writeFile("/data/modes/custom_mode9", std::vector<uint8_t>(4000, 0xAA));  // short: empty
    ZuvRamPara &m = load();
    EXPECT_EQ(m.ZuvUserModeSaved(0), 1);
    EXPECT_EQ(m.user_mode[0].bytes[2], 0x11);
    EXPECT_EQ(m.user_mode[0].bytes[4095], 0x11);
    EXPECT_EQ(m.ZuvUserModeSaved(6), 0);
    EXPECT_EQ(m.user_mode[6].bytes[0], 0x12);
    EXPECT_EQ(m.user_mode[6].bytes[1], 0x34);
    EXPECT_EQ(m.user_mode[6].bytes[100], 0x22);
    EXPECT_EQ(m.ZuvUserModeSaved(8), 0);
    EXPECT_EQ(m.user_mode[8].bytes[0], 0xFF);
    for (int s : {1, 2, 15}) {
        EXPECT_EQ(m.user_mode[s].bytes[0], 0xFF) << s;
        EXPECT_EQ(m.user_mode[s].bytes[1], 0xFF) << s;
    }
    // With kind 0, mode_file_deal reports whether a slot is saved. Only 0 to 15 are slots, so 16
    // and -1 give 0.
    EXPECT_EQ(m.mode_file_deal(0, 0), 1);
    EXPECT_EQ(m.mode_file_deal(16, 0), 0);
    EXPECT_EQ(m.mode_file_deal(-1, 0), 0);
}

TEST_F(UserModeTest, SaveWritesTheSlotByteForByte)
{
    ZuvRamPara &m = load();
    // A distinct pattern fills block bytes 896 to 4095. These are the 3200 bytes a save copies
    // after the two markers, since 896 + 3200 = 4096.
    for (size_t i = 896; i < 4096; ++i)
        m.ram_para.bytes[i] = uint8_t(i * 7);
    m.ram_para.setU16(OSD_ENABLE, 0);
    // The slot holds 4098 bytes. Bytes 3202 on are not written by the save, and only the first
    // 4096 bytes reach the file, so 3202 to 4095 appear there unchanged.
    std::memset(m.user_mode[4].bytes + 3202, 0x5C, 4098 - 3202);  // reserved tail travels as it is
    // Kind 1 fills the slot with AA AA and the block's bytes 896 to 4095, then writes the slot's
    // first 4096 bytes to custom_mode5. With OSD_ENABLE at 0 no caption file is made.
    ASSERT_EQ(m.mode_file_write(4, 1), 1);

    std::vector<uint8_t> expected(4096);
    expected[0] = 0xAA;
    expected[1] = 0xAA;
    std::memcpy(expected.data() + 2, m.ram_para.bytes + 896, 3200);
    std::memset(expected.data() + 3202, 0x5C, 4096 - 3202);
    EXPECT_EQ(readFile("/data/modes/custom_mode5"), expected);
    EXPECT_EQ(0, std::memcmp(m.user_mode[4].bytes, expected.data(), 4096));
    EXPECT_EQ(m.ZuvUserModeSaved(4), 1);
    EXPECT_FALSE(exists("/data/modes/MO05.json"));

    // Kind 2 rewrites the slot as it is.
    m.user_mode[4].bytes[10] = 0x99;
    ASSERT_EQ(m.mode_file_write(4, 2), 1);
    EXPECT_EQ(readFile("/data/modes/custom_mode5")[10], 0x99);
    // Slot 16 is out of range, so nothing is written and 0 comes back.
    EXPECT_EQ(m.mode_file_write(16, 1), 0);
}

TEST_F(UserModeTest, SaveCopiesTheCaptionFileWhenTheCaptionIsOn)
{
    ZuvRamPara &m = load();
    writeText("/data/configs/omenu.json", "{\"osd\":1}");
    m.ram_para.setU16(OSD_ENABLE, 1);
    // Kind 0 with OSD_ENABLE at 1 copies omenu.json byte for byte to the slot's caption file; slot
    // 9 gives MO0a.json.
    ASSERT_EQ(m.mode_file_write(9, 0), 1);
    const std::vector<uint8_t> caption = readFile("/data/modes/MO0a.json");
    EXPECT_EQ(std::string(caption.begin(), caption.end()), "{\"osd\":1}");

    // Kind 1 and 2 never copy.
    ASSERT_EQ(m.mode_file_write(10, 1), 1);
    EXPECT_FALSE(exists("/data/modes/MO0b.json"));
    // Caption off: no copy.
    m.ram_para.setU16(OSD_ENABLE, 0);
    ASSERT_EQ(m.mode_file_write(11, 0), 1);
    EXPECT_FALSE(exists("/data/modes/MO0c.json"));
}

TEST_F(UserModeTest, AFailedWriteLeavesTheSlot)
{
    ZuvRamPara &m = load();
    // A directory where the file should be: the file cannot be replaced.
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(root.file("/data/modes/custom_mode3/x"))));
    // A copy of the whole 4098-byte slot shows that a failed write does not leave the block's
    // bytes in the slot.
    USER_MODE_SLOT before = m.user_mode[2];
    m.ram_para.bytes[1000] = 0x42;
    EXPECT_EQ(m.mode_file_write(2, 1), 0);
    EXPECT_EQ(0, std::memcmp(before.bytes, m.user_mode[2].bytes, 4098));
}

TEST_F(UserModeTest, DeleteRemovesTheFileAndTheCaptionOnlyWhenTheCaptionIsOn)
{
    writeFile("/data/modes/custom_mode2", slotFile(0xAA, 0xAA, 0));
    writeFile("/data/modes/custom_mode3", slotFile(0xAA, 0xAA, 0));
    writeText("/data/modes/MO02.json", "{}");
    writeText("/data/modes/MO03.json", "{}");
    ZuvRamPara &m = load();
    // The slot's SLOT_CAPTION word decides whether a delete also removes the caption file: 0 keeps
    // MO02.json, while 1 removes MO03.json.
    setU16(m.user_mode[1].bytes, SLOT_CAPTION, 0);
    setU16(m.user_mode[2].bytes, SLOT_CAPTION, 1);

    // Kind 1 deletes the mode file and returns 0. The slot goes back to 0xFF markers and is no
    // longer saved.
    EXPECT_EQ(m.mode_file_deal(1, 1), 0);
    EXPECT_FALSE(exists("/data/modes/custom_mode2"));
    EXPECT_TRUE(exists("/data/modes/MO02.json"));
    EXPECT_EQ(m.ZuvUserModeSaved(1), 0);
    EXPECT_EQ(m.user_mode[1].bytes[0], 0xFF);

    EXPECT_EQ(m.mode_file_deal(2, 1), 0);
    EXPECT_FALSE(exists("/data/modes/custom_mode3"));
    EXPECT_FALSE(exists("/data/modes/MO03.json"));
    // When the caption file is removed, the slot's caption word is cleared as well.
    EXPECT_EQ(getU16(m.user_mode[2].bytes, SLOT_CAPTION), 0);
    EXPECT_EQ(m.user_mode[2].bytes[1], 0xFF);
}

TEST_F(UserModeTest, DeleteStaysInsideTheModesFolder)
{
    ZuvRamPara &m = load();
    writeText("/data/modes/other.json", "{}");
    // Indexes out of range delete nothing, so other files in the folder survive.
    EXPECT_EQ(m.mode_file_deal(16, 1), 0);
    EXPECT_EQ(m.mode_file_deal(-3, 1), 0);
    EXPECT_TRUE(exists("/data/modes/other.json"));
}

TEST_F(UserModeTest, RecallCopiesAStoredSlotIntoTheBlock)
{
    ZuvRamPara &m = load();
    std::vector<uint8_t> f = slotFile(0xAA, 0xAA, 0);
    for (size_t i = 2; i < 3202; ++i)
        f[i] = uint8_t(i * 3);
    writeFile("/data/modes/custom_mode6", f);
    // Loading slot 5 through kind 0 must report it as saved, and that is what makes it recallable.
    ASSERT_EQ(m.mode_file_deal(5, 0), 1);
    // The changed flag is cleared first, so only the recall below can set it.
    ParaHandoff::changed() = 0;
    // Recall copies file bytes 2 to 3201 into the block at 896, sets CURRENT_MODE to slot+1, here
    // 6, and sets the changed flag.
    EXPECT_EQ(m.ZuvUserModeRecall(5), 1);
    EXPECT_EQ(0, std::memcmp(m.ram_para.bytes + 896, f.data() + 2, 3200));
    EXPECT_EQ(m.ram_para.u16(CURRENT_MODE), 6);
    EXPECT_EQ(m.ZuvGetCurrentModeIndex(), 6);
    EXPECT_EQ(changed(), 1);

    ParaHandoff::changed() = 0;
    RAM_PARA_BLOCK before = m.ram_para;
    // An empty slot and slot 16 both return 0 and leave the block and the changed flag untouched.
    EXPECT_EQ(m.ZuvUserModeRecall(6), 0);  // empty
    EXPECT_EQ(m.ZuvUserModeRecall(16), 0);
    EXPECT_EQ(changed(), 0);
    EXPECT_EQ(0, std::memcmp(before.bytes, m.ram_para.bytes, 4096));
}

TEST_F(UserModeTest, CurrentModeIndex)
{
    ZuvRamPara &m = load();
    const struct {
        uint16_t word;
        int index;
    } cases[] = {{0, 0}, {1, 1}, {16, 16}, {17, 0}, {0x0105, 0}};
    for (const auto &c : cases) {
        m.ram_para.setU16(CURRENT_MODE, c.word);
        EXPECT_EQ(m.ZuvGetCurrentModeIndex(), c.index) << c.word;
    }
}

TEST_F(UserModeTest, SteppingOverStoredSlots)
{
    ZuvRamPara &m = load();
    for (int d = 0; d <= 2; ++d)
        EXPECT_EQ(m.ZuvUserModeIndex(3, d), 256) << d;
    m.user_mode[1].setMarker(0xAA);
    m.user_mode[3].setMarker(0xAA);
    const struct {
        int current, direction, result;
    } cases[] = {{3, 1, 1}, {1, 1, 3}, {3, 0, 1}, {1, 0, 3}, {2, 2, 3}, {3, 2, 3}, {15, 1, 1}, {0, 0, 3}, {3, 7, 256}};
    for (const auto &c : cases)
        EXPECT_EQ(m.ZuvUserModeIndex(c.current, c.direction), c.result) << c.current << "," << c.direction;
}

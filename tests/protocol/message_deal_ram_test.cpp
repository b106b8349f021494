// 0x60 / 0x61 address map and 0xB0 single parameters.
#include "protocol_fixture.h"

#include "protocol/screen_shot.h"

#include "core/ram_para_defaults.h"
#include "scaler/c331_manage.h"
#include "bounded_thread.h"
#include "spin_until.h"

#include <QCoreApplication>
#include <QImage>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

namespace {

// RAM-map reads (0x61) and writes (0x60) and 0xB0 item lists, run against the protocol fixture's
// parameter block.
class RamAccessTest : public ProtocolFixture {};

TEST_F(RamAccessTest, FixedDescriptionBytes)
{
    // Answers start with a status byte. The 16 bytes after it are fixed.
    EXPECT_EQ(answerOf(ramRequest(0x61, 0x600000, 16)),
              (Bytes{0, 6, 3, 9, 9, 8, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
}

// Each global set here shows up at its own offset in the page at 0x600040.
TEST_F(RamAccessTest, CapabilityPageReflectsLanguagesPixelsAnd4G)
{
    g_lcd_lang_valid = 0x2001E;
    g_zuv_max_pixel = 0x01020304;
    g_4G_RAM.write(0, "\xAA", 1);
    const Bytes a = answerOf(ramRequest(0x61, 0x600040, 0x40));
    ASSERT_EQ(a.size(), 0x41u);
    // c skips the status byte, so c[n] is page offset n.
    const uint8_t *c = a.data() + 1;
    EXPECT_EQ(c[0x00], 0x1E);
    EXPECT_EQ(c[0x01], 0x10);
    EXPECT_EQ(c[0x03], 0xF8);
    EXPECT_EQ(c[0x05], 0x3F);
    // g_zuv_max_pixel appears low byte first at offsets 0x0C–0x0F.
    EXPECT_EQ(Bytes(c + 0x0C, c + 0x10), (Bytes{0x04, 0x03, 0x02, 0x01}));
    EXPECT_EQ(c[0x10], 0x06);
    EXPECT_EQ(c[0x1C], 0x06);
    EXPECT_EQ(c[0x1D], 0x28);
    EXPECT_EQ(c[0x2D], 0x80);
    EXPECT_EQ(c[0x34], 0xE0);
    EXPECT_EQ(c[0x36], 1);
    EXPECT_EQ(c[0x39], 2);
    EXPECT_EQ(c[0x3C], 1);
    EXPECT_EQ(c[0x3D], 0);
    // With 4G RAM cleared and kind 1, mask 0x1F, offsets 0x36–0x39 read 0, 0x1F, 0x1F, 1. Offset
    // 0x39 follows the bits of g_lcd_lang_valid from 16 up: 2 before, 1 now.
    g_4G_RAM.clear();
    g_lcd_lang_valid = 0x1001F;
    const Bytes b = answerOf(ramRequest(0x61, 0x600040 + 0x36, 4));
    EXPECT_EQ(b, (Bytes{0, 0, 0x1F, 0x1F, 1}));
}

TEST_F(RamAccessTest, SecondCapabilityPage)
{
    // The second page at 0x600440 is 0x44 bytes long. Its last four bytes are at offset 0x40.
    const Bytes a = answerOf(ramRequest(0x61, 0x600440, 0x44));
    ASSERT_EQ(a.size(), 0x45u);
    EXPECT_EQ(Bytes(a.begin() + 1, a.begin() + 8), (Bytes{0x52, 0x76, 0x19, 0, 0x0C, 0, 1}));
    EXPECT_EQ(a[1 + 0x26], 2);
    EXPECT_EQ(Bytes(a.begin() + 1 + 0x40, a.end()), (Bytes{0x0F, 0x0F, 3, 3}));
}

TEST_F(RamAccessTest, RegisterStatusWindowReadsRamReg)
{
    // Three bytes from the register status window at 0x600880, taken from the register image.
    const Bytes a = answerOf(ramRequest(0x61, 0x600880, 3));
    EXPECT_EQ(a, (Bytes{0, 0x80, 0x1F, 0x06}));
    // The last byte of the window is still inside the register image.
    EXPECT_EQ(answerOf(ramRequest(0x61, 0x600C7F, 2)).size(), 3u);
}

TEST_F(RamAccessTest, DefaultBlockIsReadBack)
{
    // The read's data matches the default list from its third element on.
    const auto &defaults = default_para_ramlist();
    const Bytes a = answerOf(ramRequest(0x61, 768, 256));
    ASSERT_EQ(a.size(), 257u);
    EXPECT_EQ(a[0], 0);
    EXPECT_TRUE(std::equal(a.begin() + 1, a.end(), defaults.begin() + 2));
}

TEST_F(RamAccessTest, BlockWriteLandsWithoutChangeFlagAndReadsBack)
{
    // A block write of 60 (two bytes, low first) at 2176 lands in the parameter block. Unlike 0xB0
    // items, it leaves the change flag at 0.
    EXPECT_EQ(answerOf(ramRequest(0x60, 2176, 2, {60, 0})), Bytes{0});
    EXPECT_EQ(block().u16(2176), 60);
    EXPECT_EQ(changed(), 0);
    EXPECT_EQ(answerOf(ramRequest(0x61, 2176, 2)), (Bytes{0, 60, 0}));
}

TEST_F(RamAccessTest, RefusedWritesChangeNothing)
{
    // A copy of the block, so the byte comparison below can prove that no refused write touched
    // it.
    const RAM_PARA_BLOCK before = block();
    struct Case {
        const char *name;
        Bytes request;
    } cases[] = {
        {"past_block_end", ramRequest(0x60, 0x0FFF, 2, {1, 2})},
        {"data_missing_from_frame", ramRequest(0x60, 100, 8, {1, 2, 3})},
        {"outside_map", ramRequest(0x60, 0x600000, 1, {1})},
        {"to_fpga", ramRequest(0x60, 100, 1, {1}, 0x0001)},
        {"slot_past_end", ramRequest(0x60, 0x1FFF, 4, {1, 2, 3, 4})},
        {"no_such_slot", ramRequest(0x60, 0x11000, 1, {1})},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(answerOf(c.request), Bytes{1}) << c.name;
    }
    EXPECT_EQ(std::memcmp(before.bytes, block().bytes, sizeof before.bytes), 0);
}

TEST_F(RamAccessTest, UserModeSlotWriteAndRead)
{
    // Slot 3 (address 0x4000): marker and first image bytes.
    EXPECT_EQ(answerOf(ramRequest(0x60, 0x4000, 4, {0xAA, 0xAA, 7, 8})), Bytes{0});
    EXPECT_TRUE(model->user_mode[3].stored());
    EXPECT_EQ(answerOf(ramRequest(0x61, 0x4000, 4)), (Bytes{0, 0xAA, 0xAA, 7, 8}));
}

TEST_F(RamAccessTest, FourGMirrorWindow)
{
    // A write at 0xA1000010 lands at mirror offset 0. A read at 0xA1000080 returns those same
    // first bytes.
    EXPECT_EQ(answerOf(ramRequest(0x60, 0xA1000010, 3, {0xAA, 5, 6})), Bytes{0});
    const auto mirror = g_4G_RAM.snapshot();
    EXPECT_EQ(Bytes(mirror.begin(), mirror.begin() + 3), (Bytes{0xAA, 5, 6}));
    EXPECT_EQ(answerOf(ramRequest(0x61, 0xA1000080, 2)), (Bytes{0, 0xAA, 5}));
    // Two bytes at 0xA10000FF run past the window, so the whole write is refused.
    EXPECT_EQ(answerOf(ramRequest(0x60, 0xA10000FF, 2, {1, 2})), Bytes{1});
    g_4G_RAM.clear();
}

TEST_F(RamAccessTest, DevicePageLayout)
{
    g_uKel_cloudserverip.clear();
    g_uKel_cloudserverport = 0x1F90;
    g_uKel_clouduserid = QStringLiteral("ab");
    g_uKel_controllername = QStringLiteral("X");
    // 2000 ticks appear at offset 0x1C as the four bytes 100, 0, 0, 0.
    G_timeTicks = 2000;
    block().setU16(RamPara::LED_WIDTH, 0x0780);
    const Bytes a = answerOf(ramRequest(0x61, 0xA0000000, 0x90));
    ASSERT_EQ(a.size(), 0x91u);
    const uint8_t *p = a.data() + 1;
    EXPECT_EQ(p[1], 1);
    EXPECT_EQ(Bytes(p + 4, p + 9), (Bytes{0x52, 0x76, 0x27, 0x0B, 0x18}));
    EXPECT_EQ(Bytes(p + 0x1C, p + 0x20), (Bytes{100, 0, 0, 0}));
    // LED_WIDTH 0x0780 is stored high byte first at 0x80–0x81.
    EXPECT_EQ(p[0x80], 0x07);
    EXPECT_EQ(p[0x81], 0x80);
    // Empty server address: length 0, then the port low / high byte.
    EXPECT_EQ(Bytes(p + 0x84, p + 0x8C), (Bytes{0, 0x90, 0x1F, 2, 'a', 'b', 1, 'X'}));
    // A one-byte read inside the page returns that page byte alone: offset 0x85 holds 0x90.
    EXPECT_EQ(answerOf(ramRequest(0x61, 0xA0000085, 1)), (Bytes{0, 0x90}));
    // These globals are shared with later tests, so they are reset here.
    g_uKel_cloudserverport = 0;
    g_uKel_clouduserid.clear();
    g_uKel_controllername.clear();
}

TEST_F(RamAccessTest, ReadsOutsideTheMapAnswerZeros)
{
    EXPECT_EQ(answerOf(ramRequest(0x61, 0x00500000, 3)), (Bytes{0, 0, 0, 0}));
    // A read running off the 32-bit address space stays in bounds.
    EXPECT_EQ(answerOf(ramRequest(0x61, 0xFFFFFFFE, 4)).size(), 5u);
}

TEST_F(RamAccessTest, LongestReadFitsTheBuffer)
{
    // 0xFFFF data bytes plus the status byte make 0x10000.
    const Bytes a = answerOf(ramRequest(0x61, 0, 0xFFFF));
    EXPECT_EQ(a.size(), 0x10000u);
}

TEST_F(RamAccessTest, AReadTooLongForADatagramAnswersStatus1)
{
    // Zeros outside the map: nothing to escape, so the answer takes its
    // length + 16 bytes on the wire (lead-in 3, header 10, status, check
    // byte, end byte). A datagram carries 65507 bytes.
    const struct {
        const char *name;
        uint32_t link;
        uint16_t length;
        bool whole;
    } cases[] = {
        {"tcp_longest", message_deal::LinkTcp, 0xFFFF, true},
        {"serial_longest", message_deal::LinkSerial, 0xFFFF, true},
        {"udp_longest", message_deal::LinkUdp, 0xFFFF, false},
        {"udp_one_over_a_datagram", message_deal::LinkUdp, 65507 - 16 + 1, false},
        {"udp_a_full_datagram", message_deal::LinkUdp, 65507 - 16, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes a = answerOf(ramRequest(0x61, 0x00500000, c.length), c.link);
        if (c.whole) {
            ASSERT_EQ(a.size(), size_t(c.length) + 1);
            EXPECT_EQ(a[0], 0);
            EXPECT_TRUE(std::all_of(a.begin() + 1, a.end(), [](uint8_t b) { return b == 0; }));
        } else {
            EXPECT_EQ(a, (Bytes{1, 0}));
        }
    }
}

// --- 0xB0 ---------------------------------------------------------------

Bytes items(std::initializer_list<std::pair<uint8_t, uint16_t>> list)
{
    // Payload 0x31, 0x00, then per item a one-byte code and a two-byte value.
    Bytes p{0x31, 0x00};
    for (const auto &i : list) {
        p.push_back(i.first);
        putLe(p, i.second, 2);
    }
    return p;
}

TEST_F(RamAccessTest, SingleParametersAppliedWithChangeFlag)
{
    // Codes 6, 11, 10, 29 and 60 write brightness, red gain, colour temperature, window 1's
    // source, and BLACKOUT (which reads 1 after value 0). Any applied item raises the change flag
    // to 1.
    const Bytes a = answerOf(withPayload(0xB0, items({{6, 60}, {11, 90}, {10, 3}, {29, 4}, {60, 0}})));
    EXPECT_EQ(a, (Bytes{0, 0x31}));
    EXPECT_EQ(block().u16(RamPara::BRIGHTNESS), 60);
    EXPECT_EQ(block().u16(RamPara::GAIN_R), 90);
    EXPECT_EQ(block().u16(RamPara::COLOR_TEMP), 3);
    EXPECT_EQ(block().u16(RamPara::window(1) + RamPara::WIN_SOURCE), 4);
    EXPECT_EQ(block().u16(RamPara::BLACKOUT), 1);
    EXPECT_EQ(changed(), 1);
}

TEST_F(RamAccessTest, OutOfRangeItemsAreSkippedSilently)
{
    const uint16_t bright = block().u16(RamPara::BRIGHTNESS);
    // Brightness 101, colour temperature 4, unknown code 99 and code 21 with 6 are each dropped.
    // The request is still answered with status 0.
    const Bytes a = answerOf(withPayload(0xB0, items({{6, 101}, {10, 4}, {99, 1}, {21, 6}})));
    EXPECT_EQ(a, (Bytes{0, 0x31}));
    EXPECT_EQ(block().u16(RamPara::BRIGHTNESS), bright);
    EXPECT_EQ(changed(), 0);
}

TEST_F(RamAccessTest, TruncatedLastItemIsNotApplied)
{
    const uint16_t bright = block().u16(RamPara::BRIGHTNESS);
    ASSERT_NE(bright, 55);
    Bytes req = withPayload(0xB0, items({{6, 55}}));
    req.pop_back(); // the value's high byte is missing
    EXPECT_EQ(answerOf(req), (Bytes{0, 0x31}));
    EXPECT_EQ(block().u16(RamPara::BRIGHTNESS), bright);
    EXPECT_EQ(changed(), 0);
    // A first payload byte of 0x32 instead of 0x31 refuses the whole request.
    EXPECT_EQ(answerOf(withPayload(0xB0, {0x32, 0, 6, 50, 0})), Bytes{1});
}

TEST_F(RamAccessTest, UserModeRecallBySlotCode)
{
    // Slot 8 gets a marker and a zeroed image whose only set field is brightness 33. Its offset in
    // the image is the block offset minus MODE_IMAGE_START.
    USER_MODE_SLOT &slot = model->user_mode[8];
    slot.setMarker(0xAA);
    std::memset(slot.image(), 0, RamPara::MODE_IMAGE_SIZE);
    RamPara::setU16(slot.image(), RamPara::BRIGHTNESS - RamPara::MODE_IMAGE_START, 33);
    EXPECT_EQ(answerOf(withPayload(0xB0, items({{54, 8}}))), (Bytes{0, 0x31}));
    EXPECT_EQ(changed(), 0); // bit 3 is not a slot code
    // Code 16 recalls slot 8: its brightness is copied in, CURRENT_MODE becomes 9, SAVE_REQUEST
    // stays 0, and the change flag is raised.
    EXPECT_EQ(answerOf(withPayload(0xB0, items({{54, 16}}))), (Bytes{0, 0x31}));
    EXPECT_EQ(block().u16(RamPara::BRIGHTNESS), 33);
    EXPECT_EQ(block().u16(RamPara::CURRENT_MODE), 9);
    EXPECT_EQ(block().u16(RamPara::SAVE_REQUEST), 0);
    EXPECT_EQ(changed(), 1);
}

TEST_F(RamAccessTest, AudioItemActsOnTheAudioWindow)
{
    block().setU16(RamPara::AUDIO_WINDOW, 2);
    // Item 93 with value 1 sets window 2's volume to 100 and its audio byte to 0x80. Value 0
    // clears the audio byte.
    answerOf(withPayload(0xB0, items({{93, 1}})));
    EXPECT_EQ(block().u8(RamPara::window(2) + RamPara::WIN_VOLUME), 100);
    EXPECT_EQ(block().u8(RamPara::window(2) + RamPara::WIN_AUDIO), 0x80);
    answerOf(withPayload(0xB0, items({{93, 0}})));
    EXPECT_EQ(block().u8(RamPara::window(2) + RamPara::WIN_AUDIO), 0);
    block().setU16(RamPara::AUDIO_WINDOW, 9); // no such window: nothing written
    // Cleared so that only the next item could raise it.
    ParaHandoff::changed() = 0;
    answerOf(withPayload(0xB0, items({{93, 1}})));
    EXPECT_EQ(changed(), 0);
}

TEST_F(RamAccessTest, AReadWaitsForAWriterEvenBeforeTheScalerExists)
{
    // No scaler object exists. The read must still wait on the handoff alone.
    ASSERT_EQ(c331_manage::p_c331_manage, nullptr);
    std::atomic<bool> answered{false};
    Bytes answer;
    std::thread reader;
    {
        // While this ParaHandoff lives, the write is in progress and a reader must wait for its
        // end.
        ParaHandoff writer;
        block().setU8(RamPara::LED_WIDTH, 0x34); // the first byte of a two-byte change
        reader = std::thread([&] {
            answer = answerOf(ramRequest(0x61, RamPara::LED_WIDTH, 2));
            answered = true;
        });
        // spinUntil returning false means the reader was still blocked after the whole window.
        EXPECT_FALSE(spinUntil([&] { return answered.load(); }, testtime::window(100))) << "the read waits for the writer";
        // The second byte completes the change. Leaving the scope then ends the writer and frees
        // the reader.
        block().setU8(RamPara::LED_WIDTH + 1, 0x12);
    }
    reader.join();
    EXPECT_EQ(answer, (Bytes{0, 0x34, 0x12})) << "the read sees the whole change";
}

} // namespace

namespace {

// The screen the GUI would show: a picture whose corners and middle differ,
// so a file of another picture (or of a black screen) does not pass.
QImage testScreen()
{
    // An 800×480 picture with its upper-right quarter in another colour, so a wrong image or
    // orientation fails the comparison.
    QImage image(800, 480, QImage::Format_RGB888);
    image.fill(QColor(10, 20, 30));
    for (int y = 0; y < 240; ++y)
        for (int x = 400; x < 800; ++x)
            image.setPixelColor(x, y, QColor(200, 100, 50));
    return image;
}

class ScreenshotTest : public ProtocolFixture {
protected:
    void SetUp() override
    {
        ProtocolFixture::SetUp();
        // Every grab in these tests goes through this hook instead of a real screen.
        ScreenShot::grab_screen = &testScreen;
    }
    void TearDown() override
    {
        // Reset before the base teardown so no later test grabs this picture.
        ScreenShot::grab_screen = nullptr;
        ProtocolFixture::TearDown();
    }
    // The PNG length the header reports at offsets 12-15 (reading offset 12
    // alone takes no screenshot).
    uint32_t reportedLength()
    {
        // Reads offsets 12–15 only. The header read at offset 0 is what takes a new screenshot.
        const Bytes len = answerOf(ramRequest(0x61, 0x80000C, 4));
        // Assembles the four bytes low byte first.
        return uint32_t(len.at(1) | len.at(2) << 8 | len.at(3) << 16 | len.at(4) << 24);
    }
};

TEST_F(ScreenshotTest, HeaderReadTakesScreenshotAndBufferHoldsThePng)
{
    const Bytes head = answerOf(ramRequest(0x61, 0x800000, 16));
    ASSERT_EQ(head.size(), 17u);
    // After status: 0xAA, 0xAA, width 800 (0x20, 0x03), height 480 (0xE0, 0x01), then 24, 0.
    EXPECT_EQ(Bytes(head.begin(), head.begin() + 9), (Bytes{0, 0xAA, 0xAA, 0x20, 0x03, 0xE0, 0x01, 24, 0}));
    // head[13..16] are header offsets 12–15, because head[0] is the status.
    const uint32_t len = uint32_t(head[13] | head[14] << 8 | head[15] << 16 | head[16] << 24);
    ASSERT_GT(len, 8u);
    const std::string file = readFile("/123.png");
    EXPECT_EQ(file.size(), len);
    QImage image;
    ASSERT_TRUE(image.loadFromData(QByteArray::fromStdString(file), "PNG"));
    EXPECT_EQ(image.size(), QSize(800, 480));
    // The buffer: two 0xAA bytes, then the file.
    const Bytes buf = answerOf(ramRequest(0x61, 0x800080, 10));
    // The buffer at 0x800080 starts with two 0xAA bytes, then the PNG signature bytes.
    EXPECT_EQ(buf, (Bytes{0, 0xAA, 0xAA, 0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A}));
    // The file itself starts at 0x800082. The read is capped at 60000 bytes to stay within one
    // answer.
    const Bytes all = answerOf(ramRequest(0x61, 0x800082, uint16_t(std::min<uint32_t>(len, 60000))));
    const Bytes fileBytes(file.begin(), file.end());
    EXPECT_EQ(Bytes(all.begin() + 1, all.end()), Bytes(fileBytes.begin(), fileBytes.begin() + (all.size() - 1)));
    // Reading the header's later bytes only does not take another one.
    QFile::remove(QString::fromStdString(root.file("/123.png")));
    answerOf(ramRequest(0x61, 0x80000C, 4));
    EXPECT_FALSE(QFile::exists(QString::fromStdString(root.file("/123.png"))));
    // The file is the picture of the screen the GUI answered.
    EXPECT_EQ(image.convertToFormat(QImage::Format_RGB888), testScreen());
}

// A plain picture, unlike the test screen.
QImage plainScreen()
{
    QImage image(800, 480, QImage::Format_RGB888);
    image.fill(QColor(0, 200, 0));
    return image;
}

TEST_F(ScreenshotTest, ALinkThreadGoesOnWhenTheGuiThreadDoesNotGrabAndTheNextGrabIsItsOwn)
{
    // A first picture, grabbed on this (the GUI) thread.
    answerOf(ramRequest(0x61, 0x800000, 2));
    const uint32_t len = reportedLength();
    ASSERT_GT(len, 8u);

    // A link thread asks while the GUI thread runs no events.
    std::atomic<bool> answered{false};
    Bytes head;
    BoundedThread link([&] {
        head = answerOf(ramRequest(0x61, 0x800000, 16));
        answered = true;
    });
    // Waits up to six GUI waits without running events, so the GUI thread cannot serve the link
    // thread's request.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(6 * ScreenShot::GUI_WAIT_MS);
    while (!answered && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const bool wentOn = answered.load();
    // Either way the link thread is let go before the verdict.
    spinUntil([&] { return answered.load(); }, 5000);
    ASSERT_TRUE(link.endsWithin(5000)) << "the link thread never came back";
    ASSERT_TRUE(wentOn) << "the link thread waited for the GUI thread without a limit";
    // Answered with the picture before.
    ASSERT_EQ(head.size(), 17u);
    // The answer reports the length of the picture taken before, so no new screenshot was made.
    EXPECT_EQ(uint32_t(head[13] | head[14] << 8 | head[15] << 16 | head[16] << 24), len);

    // The withdrawn request is never served late; the next one gets a grab
    // of its own once the GUI thread runs its events.
    QCoreApplication::processEvents();
    // A different picture marks the next grab as the next request's own.
    ScreenShot::grab_screen = &plainScreen;
    answered = false;
    BoundedThread again([&] {
        head = answerOf(ramRequest(0x61, 0x800000, 16));
        answered = true;
    });
    EXPECT_TRUE(spinUntil([&] { return answered.load(); }, 5000)) << "the next request was never answered";
    ASSERT_TRUE(again.endsWithin(5000)) << "the link thread never came back";
    QImage image;
    ASSERT_TRUE(image.loadFromData(QByteArray::fromStdString(readFile("/123.png")), "PNG"));
    EXPECT_EQ(image.convertToFormat(QImage::Format_RGB888), plainScreen());
    ASSERT_EQ(head.size(), 17u);
    // The reported length matches the new file, so header and file come from the same grab.
    EXPECT_EQ(uint32_t(head[13] | head[14] << 8 | head[15] << 16 | head[16] << 24), uint32_t(readFile("/123.png").size()));
}

TEST_F(ScreenshotTest, WithoutTheGuisPictureNoScreenshotIsTakenAndTheLastOneStays)
{
    // Takes a first screenshot, records its length and buffer, then deletes the file to detect any
    // new write.
    answerOf(ramRequest(0x61, 0x800000, 2));
    const uint32_t len = reportedLength();
    ASSERT_GT(len, 8u);
    const Bytes before = answerOf(ramRequest(0x61, 0x800080, 64));
    QFile::remove(QString::fromStdString(root.file("/123.png")));

    // Nobody to ask (no screen in this process), then a screen that answers
    // no picture: the command fails both times.
    QImage (*const none)() = [] { return QImage(); };
    // First no hook at all, then a hook with no picture.
    for (QImage (*grab)() : {static_cast<QImage (*)()>(nullptr), none}) {
        ScreenShot::grab_screen = grab;
        const Bytes head = answerOf(ramRequest(0x61, 0x800000, 16));
        ASSERT_EQ(head.size(), 17u);
        // Length and buffer stay those of the last good screenshot, and no new file is written.
        EXPECT_EQ(uint32_t(head[13] | head[14] << 8 | head[15] << 16 | head[16] << 24), len);
        EXPECT_FALSE(QFile::exists(QString::fromStdString(root.file("/123.png"))));
        EXPECT_EQ(answerOf(ramRequest(0x61, 0x800080, 64)), before);
    }
}

} // namespace

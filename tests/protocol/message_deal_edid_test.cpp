// 0xC1 EDID tables: the image stored per input, handed to the source manager
// and announced in the block; refusals that change nothing; the read-back.
#include "protocol_fixture.h"

#include "core/hdminfo.h"
#include "core/source_requests.h"
#include "input/vardosource.h"

#include <QDir>
#include <array>
#include <memory>

namespace {

// A 288-byte image: 2-3 width, 4-5 height, 6-7 refresh, EDID from 32.
Bytes image(uint16_t w, uint16_t h, uint16_t hz, uint8_t seed)
{
    Bytes b(288);
    for (size_t i = 0; i < b.size(); ++i)
        b[i] = uint8_t(seed + i);
    b[2] = uint8_t(w);
    b[3] = uint8_t(w >> 8);
    b[4] = uint8_t(h);
    b[5] = uint8_t(h >> 8);
    b[6] = uint8_t(hz);
    b[7] = uint8_t(hz >> 8);
    return b;
}

// Sub 1: input 11-12, 13-16 unread, image length 17-18, image from 19.
Bytes writeRequest(uint16_t input, const Bytes &img, int declared = -1)
{
    Bytes p{1};
    putLe(p, input, 2);
    putLe(p, 0, 4);
    putLe(p, declared < 0 ? img.size() : size_t(declared), 2);
    p.insert(p.end(), img.begin(), img.end());
    return withPayload(0xC1, p);
}

Bytes readRequest(uint16_t input)
{
    Bytes p{2};
    putLe(p, input, 2);
    return withPayload(0xC1, p);
}

// Each test gets a source manager of its own (no thread), so the images and
// EDID requests one test leaves behind never reach the next; the process's
// own source manager and the globals it set stay as they were.
class EdidTableTest : public ProtocolFixture {
protected:
    void SetUp() override
    {
        ProtocolFixture::SetUp();
        savedSource = vardosource::p_vardo_source;
        savedRecords = SourceHdminfo::publish(nullptr);
        savedRequests = g_source_requests.load();
        owned.reset(vardosource::createForTest());
        source = owned.get();
        vardosource::p_vardo_source = source;
    }
    void TearDown() override
    {
        vardosource::p_vardo_source = savedSource;
        SourceHdminfo::publish(savedRecords);
        g_source_requests = savedRequests;
        source = nullptr;
        owned.reset();
        ProtocolFixture::TearDown();
    }
    Bytes slot(int input)
    {
        Bytes out(256);
        source->copy_edid_ram_table(input, out.data());
        return out;
    }
    size_t tableFiles() const
    {
        return size_t(QDir(QString::fromStdString(root.file("/data/edidramtable"))).entryList(QDir::Files).size());
    }
    vardosource *source = nullptr;

private:
    std::unique_ptr<vardosource> owned;
    vardosource *savedSource = nullptr;
    HDMI_INFO *savedRecords = nullptr;
    SourceRequests *savedRequests = nullptr;
};

TEST_F(EdidTableTest, WrittenImageIsStoredHandedOnAndReadBack)
{
    const Bytes img = image(1920, 1080, 60, 5);
    EXPECT_EQ(answerOf(writeRequest(3, img)), (Bytes{0, 1}));
    // The file, as the host sent it.
    const QByteArray stored = root.read("/data/edidramtable/0003.bin");
    EXPECT_EQ(Bytes(stored.begin(), stored.end()), img);
    // The EDID (image bytes 32-287) for the source manager, flagged for input 3 only.
    EXPECT_EQ(slot(3), Bytes(img.begin() + 32, img.end()));
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(source->edid_ram_table_from[i].load(), i == 3 ? 1 : 0) << i;
        // Written by the source manager whether or not the timing changed.
        EXPECT_EQ(source->edid_req[i].load(), i == 3 ? 1 : 0) << i;
    }
    // Block bytes 914-919: width, height, refresh; the hand-off raised.
    EXPECT_EQ(Bytes(block().bytes + 914, block().bytes + 920), (Bytes{0x80, 0x07, 0x38, 0x04, 0x3C, 0x00}));
    EXPECT_EQ(changed(), 1);
    // Read back: 00 02, input, 32, 288, the 288 bytes.
    Bytes expect{0, 2, 3, 0, 32, 0, 0x20, 0x01};
    expect.insert(expect.end(), img.begin(), img.end());
    EXPECT_EQ(answerOf(readRequest(3)), expect);
    // The image is handed out once.
    uint8_t edid[256];
    EXPECT_TRUE(source->take_edid_ram_table(3, edid));
    EXPECT_FALSE(source->take_edid_ram_table(3, edid));
    // Input 5 is the last one: 0005.bin.
    EXPECT_EQ(answerOf(writeRequest(5, image(3840, 2160, 30, 9))), (Bytes{0, 1}));
    EXPECT_TRUE(QFile::exists(QString::fromStdString(root.file("/data/edidramtable/0005.bin"))));
}

TEST_F(EdidTableTest, RefusedWritesChangeNothing)
{
    const Bytes img = image(1280, 720, 50, 1);
    Bytes shortImage = img;
    shortImage.resize(287);
    Bytes cut = writeRequest(2, img);
    cut.resize(cut.size() - 1); // announced 288, 287 in the frame
    const struct {
        const char *name;
        Bytes request;
        Bytes answer;
    } cases[] = {
        {"input 6", writeRequest(6, img), {2, 1}},
        {"input 0x100", writeRequest(0x100, img), {2, 1}},
        {"image of 287 bytes", writeRequest(2, shortImage), {2, 1}},
        {"image past the frame", cut, {2, 1}},
        {"no image length", withPayload(0xC1, {1, 2, 0, 0, 0, 0, 0}), {2, 1}},
    };
    const RAM_PARA_BLOCK before = block();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(answerOf(c.request), c.answer);
    }
    // Without the source manager the same.
    vardosource::p_vardo_source = nullptr;
    EXPECT_EQ(answerOf(writeRequest(2, img)), (Bytes{2, 1}));
    vardosource::p_vardo_source = source;
    EXPECT_EQ(tableFiles(), 0u);
    EXPECT_EQ(std::memcmp(before.bytes, block().bytes, RamPara::BLOCK_SIZE), 0);
    EXPECT_EQ(changed(), 0);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(source->edid_ram_table_from[i].load(), 0) << i;
        EXPECT_EQ(source->edid_req[i].load(), 0) << i;
    }
}

TEST_F(EdidTableTest, AnUnwritableFileAnswersOneAndTouchesNothingElse)
{
    QDir(QString::fromStdString(root.file("/data/edidramtable"))).removeRecursively();
    QFile f(QString::fromStdString(root.file("/data/edidramtable")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    const RAM_PARA_BLOCK before = block();
    EXPECT_EQ(answerOf(writeRequest(1, image(800, 600, 60, 2))), (Bytes{1, 1}));
    EXPECT_EQ(source->edid_ram_table_from[1].load(), 0);
    EXPECT_EQ(changed(), 0);
    EXPECT_EQ(std::memcmp(before.bytes, block().bytes, RamPara::BLOCK_SIZE), 0);
}

TEST_F(EdidTableTest, ReadingAnUnwrittenInputAnswersEightBytes)
{
    EXPECT_EQ(answerOf(readRequest(4)), (Bytes{0, 2, 4, 0, 0, 0, 0, 0}));
    EXPECT_EQ(answerOf(readRequest(0x1234)), (Bytes{0, 2, 0x34, 0x12, 0, 0, 0, 0}));
    // A shorter file reads as zeros after its end.
    QFile f(QString::fromStdString(root.file("/data/edidramtable/0004.bin")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("\x01\x02\x03", 3);
    f.close();
    const Bytes a = answerOf(readRequest(4));
    ASSERT_EQ(a.size(), 296u);
    EXPECT_EQ(Bytes(a.begin() + 8, a.begin() + 12), (Bytes{1, 2, 3, 0}));
    EXPECT_TRUE(std::all_of(a.begin() + 11, a.end(), [](uint8_t b) { return b == 0; }));
    // Other sub-commands answer nothing; a read without its input is refused.
    EXPECT_EQ(answerOf(withPayload(0xC1, {3, 0, 0})), Bytes{});
    EXPECT_EQ(answerOf(withPayload(0xC1, {2, 4})), (Bytes{1, 2}));
}

} // namespace

// File transfer, EDID tables, cloud-module files and flash commands as a host
// sees them: the running program spoken to over loopback TCP and UDP, its
// files, partitions and simulated flashes looked at under its root.
#include "fake_cloud_server.h"
#include "k48_suite.h"
#include "protocol_e2e_client.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <thread>

using namespace e2e;

namespace {

using Clock = std::chrono::steady_clock;
using Transact = std::function<Bytes(const Bytes &)>;

// Fills n bytes with a pattern that shifts every 256 bytes so that misplaced blocks show up. For
// example, seed 4 and i = 300 give 4 + 2100 + 1 = 2105, which is stored as 57.
Bytes content(size_t n, uint8_t seed)
{
    Bytes b(n);
    for (size_t i = 0; i < n; ++i)
        b[i] = uint8_t(seed + 7 * i + (i >> 8));
    return b;
}

// The helpers are static and reach the running program only through the suite's k48, so each test
// starts its links and reads files the same way.
class FilesE2E : public K48SuiteTest {
protected:
    // Writing a partition is synchronous page by page: an end may take a while.
    static constexpr int kAnswerMs = 30000;

    static Transact tcp()
    {
        // The client is held in a shared_ptr so that every copy of the returned function talks
        // over one TCP connection for as long as any copy lives.
        auto client = std::make_shared<TcpClient>(k48->port(5005));
        return [client](const Bytes &plain) { return answer(client->transact(plain, kAnswerMs)); };
    }
    static Transact udp()
    {
        // This UDP client is likewise shared by all copies of the function; the port is looked up
        // once, when the link is made.
        auto client = std::make_shared<UdpClient>();
        const int port = k48->port(10005);
        return [client, port](const Bytes &plain) { return answer(client->transact(port, plain, kAnswerMs)); };
    }

    // An upload in blocks of `piece`; the end's answer.
    static Bytes upload(const Transact &t, const Bytes &start, const Bytes &data, size_t piece = 16384)
    {
        const Bytes started = t(start);
        // A start is accepted with 1 or 7 as its second byte. Names sent through definedStartReq
        // are answered with 7, as their refusals below show.
        EXPECT_TRUE(started == (Bytes{0, 1, 0}) || started == (Bytes{0, 7, 0})) << "start refused";
        for (size_t at = 0; at < data.size(); at += piece) {
            // The last block is cut at the data's end, so data of 40000 bytes goes out as 16384,
            // 16384 and 7232 bytes.
            const Bytes part(data.begin() + long(at), data.begin() + long(std::min(data.size(), at + piece)));
            EXPECT_EQ(t(blockReq(uint32_t(at), part)), (Bytes{0, 2}));
        }
        // The end carries the MD5 of all the data; the program's answer to it is returned
        // unchecked for the caller to judge.
        return t(endReq(md5(data)));
    }

    static Bytes file(const std::string &systemPath)
    {
        const std::string s = k48->readFile(systemPath);
        return Bytes(s.begin(), s.end());
    }
    static Bytes fileBytes(const std::string &systemPath, size_t at, size_t n)
    {
        // Reads straight from the file under the program's root, at an offset, for partitions and
        // flash images too large to read whole.
        std::ifstream f(k48->file(systemPath), std::ios::binary);
        Bytes out(n, 0);
        f.seekg(std::streamoff(at));
        f.read(reinterpret_cast<char *>(out.data()), std::streamsize(n));
        // If the file is shorter than at + n, the read fails and an empty vector comes back, so
        // callers can compare its size.
        return f ? out : Bytes();
    }
    static size_t entries(const std::string &folder)
    {
        // Counts files and subfolders but not . and .., so an emptied folder gives 0.
        return size_t(QDir(QString::fromStdString(k48->file(folder))).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot).size());
    }
};

TEST_F(FilesE2E, NameFileUploadedOnTcpComesBackOnUdpWithItsDigest)
{
    const Bytes names = text("{\"namelist\": {\"source\": [{\"id\": 2, \"valid\": \"on\", \"name\": \"Stage\"}]}}");
    Bytes big = names;
    // Padding with spaces to 40000 bytes keeps the JSON valid and makes the upload span three
    // blocks.
    big.resize(40000, ' ');
    EXPECT_EQ(upload(tcp(), startReq("ALIS", uint32_t(big.size())), big), (Bytes{0, 3, 0}));
    EXPECT_EQ(file("/data/configs/alias.json"), big);
    const Transact u = udp();
    // The answer ends with the file size as four little-endian bytes: 0x40, 0x9C, 0, 0 is 0x9C40,
    // which is 40000.
    EXPECT_EQ(u(request(0xC0, {4, 0, 0, 'A', 'L', 'I', 'S'})), (Bytes{0, 4, 1, 0x40, 0x9C, 0, 0}));
    Bytes got;
    for (uint32_t at = 0; at < big.size(); at += 16384) {
        Bytes p{5, 0, 0, 0, 0};
        // The read request carries the offset and then the wanted length, each as four
        // little-endian bytes.
        le(p, at, 4);
        le(p, 16384, 4);
        const Bytes a = u(request(0xC0, p));
        ASSERT_GE(a.size(), 2u);
        // The first two bytes of each answer are its header; the rest is file content appended in
        // order.
        got.insert(got.end(), a.begin() + 2, a.end());
    }
    EXPECT_EQ(got, big);
    Bytes digest{0, 6};
    const Bytes sum = md5(big);
    digest.insert(digest.end(), sum.begin(), sum.end());
    // Sub-command 6 returns the MD5 of the stored file after the same two-byte header.
    EXPECT_EQ(u(request(0xC0, {6})), digest);
}

TEST_F(FilesE2E, WrongDigestKeepsTheCaptionFile)
{
    ASSERT_TRUE(k48->writeFile("/data/configs/omenu.json", "{\"menu\": 1}"));
    const Transact t = tcp();
    const Bytes data = text("{\"menu\": 2}");
    EXPECT_EQ(t(startReq("OSDS", uint32_t(data.size()))), (Bytes{0, 1, 0}));
    EXPECT_EQ(t(blockReq(0, data)), (Bytes{0, 2}));
    Bytes wrong = md5(data);
    // Flipping one byte of the digest makes the end answer 3 with status 1, and the old caption
    // file must stay as it was.
    wrong[0] ^= 0xFF;
    EXPECT_EQ(t(endReq(wrong)), (Bytes{0, 3, 1}));
    EXPECT_EQ(k48->readFile("/data/configs/omenu.json"), "{\"menu\": 1}");
}

TEST_F(FilesE2E, TagsAndNamesReachOnlyTheirFolders)
{
    const Transact t = tcp();
    EXPECT_EQ(upload(t, startReq("MO10", 5), text("mode!")), (Bytes{0, 3, 0}));
    EXPECT_EQ(file("/data/modes/MO10.json"), text("mode!"));
    // Only MO10 is accepted as a mode tag; its neighbours MO11 and MO00 are refused at start with
    // status 2.
    for (const char *tag : {"MO11", "MO00"})
        EXPECT_EQ(t(startReq(tag, 5)), (Bytes{1, 1, 2})) << tag;
    // The last argument picks the folder: 9 goes with rcvrecovery and 13 with smartmapping, as the
    // stored paths below show. JXFX under 13 is therefore refused.
    EXPECT_EQ(t(startReq("JXFX", 5, 13)), (Bytes{1, 1, 2}));
    EXPECT_EQ(upload(t, startReq("JXFX", 4, 9), text("rcv!")), (Bytes{0, 3, 0}));
    EXPECT_EQ(upload(t, startReq("JXFR", 4, 13), text("map!")), (Bytes{0, 3, 0}));
    EXPECT_EQ(upload(t, definedStartReq("hall 2.jxfile", 13, 4), text("scan")), (Bytes{0, 3, 0}));
    EXPECT_EQ(upload(t, definedStartReq("rec1", 9, 3), text("rec")), (Bytes{0, 3, 0}));
    EXPECT_EQ(file("/data/rcvrecovery/JXFX"), text("rcv!"));
    EXPECT_EQ(file("/data/smartmapping/JXFR"), text("map!"));
    EXPECT_EQ(file("/data/smartmapping/hall 2.jxfile"), text("scan"));
    EXPECT_EQ(file("/data/rcvrecovery/rec1"), text("rec"));
    // Names that climb out with .. are refused at start, and the check below confirms nothing was
    // written above the folders.
    EXPECT_EQ(t(definedStartReq("../x", 13, 1)), (Bytes{1, 7, 2}));
    EXPECT_EQ(t(definedStartReq("../../configs/alias.json", 9, 1)), (Bytes{1, 7, 2}));
    EXPECT_FALSE(k48->exists("/data/x"));
    // Delete empties both folders.
    EXPECT_EQ(t(request(0xC0, {10})), (Bytes{0, 10}));
    EXPECT_EQ(entries("/data/smartmapping"), 0u);
    EXPECT_EQ(entries("/data/rcvrecovery"), 0u);
    EXPECT_TRUE(k48->exists("/data/modes/MO10.json"));
}

TEST_F(FilesE2E, BootLogoAndKernelPartitions)
{
    const Transact t = tcp();
    const Bytes logo = content(1001, 4);
    EXPECT_EQ(upload(t, startReq("LOGO", 1001), logo), (Bytes{0, 3, 0}));
    // The partition image is checked at four fixed offsets: the text at 0, a four-byte value at
    // 360, the logo itself from 372 on, and zeros in the last four bytes before 0x60000.
    EXPECT_EQ(fileBytes("/dev/mtd8", 0, 5), text("SSTAR"));
    EXPECT_EQ(fileBytes("/dev/mtd8", 360, 4), (Bytes{0xEC, 0x03, 0, 0}));
    EXPECT_EQ(fileBytes("/dev/mtd8", 372, 1001), logo);
    EXPECT_EQ(fileBytes("/dev/mtd8", 0x60000 - 4, 4), (Bytes{0, 0, 0, 0}));

    const Bytes kernel = content(70000, 9);
    // Blocks of 30000 bytes send the 70000-byte kernel as 30000, 30000 and 10000.
    EXPECT_EQ(upload(t, startReq("FKRN", uint32_t(kernel.size())), kernel, 30000), (Bytes{0, 3, 0}));
    const Bytes image = fileBytes("/dev/mtd10", 0, 0x600000);
    // The read of 0x600000 bytes only succeeds if the partition file is at least that long.
    ASSERT_EQ(image.size(), 0x600000u);
    EXPECT_EQ(Bytes(image.begin(), image.begin() + 70000), kernel);
    // After the kernel the partition is zero up to 0x500000 and 0xFF from there to its end.
    EXPECT_TRUE(std::all_of(image.begin() + 70000, image.begin() + 0x500000, [](uint8_t b) { return b == 0; }));
    EXPECT_TRUE(std::all_of(image.begin() + 0x500000, image.end(), [](uint8_t b) { return b == 0xFF; }));
}

TEST_F(FilesE2E, UploadsOnTcpAndUdpAtOnceNeverMix)
{
    // Step by step: the later start wins, the other link's blocks and end are refused.
    const Transact t = tcp(), u = udp();
    const Bytes a = content(3000, 1), b = content(2000, 2);
    EXPECT_EQ(t(startReq("ALIS", 3000)), (Bytes{0, 1, 0}));
    EXPECT_EQ(t(blockReq(0, Bytes(a.begin(), a.begin() + 1000))), (Bytes{0, 2}));
    EXPECT_EQ(u(startReq("JXFR", 2000, 13)), (Bytes{0, 1, 0}));
    // The UDP start replaced the TCP upload, so the next TCP block is refused with status 1.
    EXPECT_EQ(t(blockReq(1000, Bytes(a.begin() + 1000, a.end()))), (Bytes{1, 2}));
    EXPECT_EQ(u(blockReq(0, b)), (Bytes{0, 2}));
    EXPECT_EQ(t(endReq(md5(a))), (Bytes{1, 3, 1}));
    EXPECT_EQ(u(endReq(md5(b))), (Bytes{0, 3, 0}));
    EXPECT_EQ(file("/data/smartmapping/JXFR"), b);
    // The half-sent TCP upload must not have replaced the alias file.
    EXPECT_NE(file("/data/configs/alias.json"), a);

    // Both hosts at once, again and again: whatever was stored is one host's file whole.
    const Bytes mine = content(60000, 3), theirs = content(50000, 5);
    // The count is atomic because both threads increment it.
    std::atomic<int> stored{0};
    auto run = [&](Transact link, const Bytes &start, const Bytes &data, const std::string &path) {
        for (int round = 0; round < 8; ++round) {
            // A round stops at its first refusal: a refused start or block means the other link
            // has taken over the upload.
            bool refused = link(start) != Bytes{0, 1, 0};
            for (size_t at = 0; at < data.size() && !refused; at += 8192) {
                const Bytes part(data.begin() + long(at), data.begin() + long(std::min(data.size(), at + 8192)));
                refused = link(blockReq(uint32_t(at), part)) != Bytes{0, 2};
            }
            if (!refused && link(endReq(md5(data))) == Bytes{0, 3, 0}) {
                ++stored;
                // The file is checked right after this round's own accepted end, before this
                // thread starts another upload.
                EXPECT_EQ(file(path), data);
            }
        }
    };
    std::thread one(run, tcp(), startReq("JXFX", uint32_t(mine.size()), 9), mine, "/data/rcvrecovery/JXFX");
    std::thread two(run, udp(), startReq("OSDS", uint32_t(theirs.size())), theirs, "/data/configs/omenu.json");
    one.join();
    two.join();
    EXPECT_GT(stored.load(), 0);
    // Each file may only be one host's upload whole, or empty; the caption file may also still
    // hold the one-menu text.
    const Bytes recovery = file("/data/rcvrecovery/JXFX"), captions = file("/data/configs/omenu.json");
    EXPECT_TRUE(recovery.empty() || recovery == mine);
    EXPECT_TRUE(captions == theirs || captions == text("{\"menu\": 1}") || captions.empty());
}

TEST_F(FilesE2E, EdidTablesOfTheInputs)
{
    Bytes img(288);
    for (size_t i = 0; i < img.size(); ++i)
        img[i] = uint8_t(i);
    const Bytes wh{0x80, 0x07, 0x38, 0x04, 0x3C, 0x00};
    std::copy(wh.begin(), wh.end(), img.begin() + 2);
    auto writeReq = [](uint16_t input, const Bytes &image) {
        // Write request: sub-command 1, the input as two bytes, an offset of four zero bytes, the
        // length as two bytes, then the image.
        Bytes p{1};
        le(p, input, 2);
        le(p, 0, 4);
        le(p, image.size(), 2);
        p.insert(p.end(), image.begin(), image.end());
        return request(0xC1, p);
    };
    const Transact t = tcp(), u = udp();
    EXPECT_EQ(t(writeReq(3, img)), (Bytes{0, 1}));
    EXPECT_EQ(file("/data/edidramtable/0003.bin"), img);
    // The read answer carries the image length as 0x20, 0x01, which is 0x0120 or 288, followed by
    // the image itself.
    Bytes back{0, 2, 3, 0, 32, 0, 0x20, 0x01};
    back.insert(back.end(), img.begin(), img.end());
    EXPECT_EQ(u(request(0xC1, {2, 3, 0})), back);
    Bytes blockBytes{0};
    blockBytes.insert(blockBytes.end(), wh.begin(), wh.end());
    // The six bytes placed at image offset 2 must come back from RAM after a zero status byte.
    EXPECT_EQ(t(ram(0x61, 914, 6)), blockBytes);
    // Input 6 and a short image: status 2, no file.
    EXPECT_EQ(t(writeReq(6, img)), (Bytes{2, 1}));
    // Input 2 is valid, but 200 bytes is shorter than the 288-byte image, so this is refused as
    // input 6 was.
    EXPECT_EQ(t(writeReq(2, Bytes(img.begin(), img.begin() + 200))), (Bytes{2, 1}));
    EXPECT_FALSE(k48->exists("/data/edidramtable/0006.bin"));
    EXPECT_FALSE(k48->exists("/data/edidramtable/0002.bin"));
    // An input never written: eight bytes.
    EXPECT_EQ(t(request(0xC1, {2, 4, 0})), (Bytes{0, 2, 4, 0, 0, 0, 0, 0}));
}

TEST_F(FilesE2E, CloudModuleFiles)
{
    const Transact t = tcp();
    auto startCloud = [](const char *name, uint32_t length) {
        // Cloud start: the four-character name, the length as four little-endian bytes, then a
        // flag byte of 1.
        Bytes p(name, name + 4);
        le(p, length, 4);
        p.push_back(1);
        return request(0xCC, p);
    };
    auto data = [](uint16_t id, uint32_t offset, const Bytes &piece) {
        Bytes p;
        le(p, id, 2);
        le(p, offset, 4);
        le(p, piece.size(), 2);
        p.insert(p.end(), piece.begin(), piece.end());
        return request(0xC5, p);
    };
    auto idLength = [](uint8_t cmd, uint16_t id, uint32_t length) {
        Bytes p;
        le(p, id, 2);
        le(p, length, 4);
        return request(cmd, p);
    };
    // F003 is refused at start; F004 and F002 are accepted with the ids 102 and 101 in answer
    // bytes 3 and 4.
    EXPECT_EQ(t(startCloud("F003", 10)), (Bytes{1, 64, 1, 0, 0}));
    // Ten set-up bytes in two pieces; a piece that skips ahead is refused.
    EXPECT_EQ(t(startCloud("F004", 10)), (Bytes{0, 200, 0, 102, 0}));
    EXPECT_EQ(t(data(102, 0, text("ABCDE"))), (Bytes{0, 200, 0, 102, 0}));
    // Five bytes are stored so far. A piece at offset 7 would leave 5 and 6 unwritten, so it is
    // refused with 75, and the piece at offset 5 is then accepted.
    EXPECT_EQ(t(data(102, 7, text("HIJ"))), (Bytes{1, 75, 1, 102, 0}));
    EXPECT_EQ(t(data(102, 5, text("FGHIJ"))), (Bytes{0, 200, 0, 102, 0}));
    EXPECT_EQ(t(idLength(0xC6, 102, 10)), (Bytes{0, 200, 0, 102, 0}));
    // The stored file is three bytes in front of the ten uploaded ones.
    EXPECT_EQ(file("/data/configs/cloud_setinfo"), (Bytes{0xAA, 0x0C, 0x00, 'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I', 'J'}));
    EXPECT_EQ(k48->stateValue("cloud.g_reconfig_4g"), "1");

    // A CA file of 2000 bytes comes back in pieces of 768, 768 and 464.
    const Bytes ca = content(2000, 11);
    EXPECT_EQ(t(startCloud("F002", 2000)), (Bytes{0, 200, 0, 101, 0}));
    for (uint32_t at = 0; at < 2000; at += 1000)
        EXPECT_EQ(t(data(101, at, Bytes(ca.begin() + at, ca.begin() + at + 1000))), (Bytes{0, 200, 0, 101, 0}));
    EXPECT_EQ(t(idLength(0xC6, 101, 2000)), (Bytes{0, 200, 0, 101, 0}));
    // The lookup by name answers the id and the length 2000 as D0 07 00 00.
    EXPECT_EQ(t(request(0xC8, text("F002"))), (Bytes{0, 200, 0, 101, 0, 0xD0, 0x07, 0, 0}));
    Bytes got;
    uint32_t at = 0;
    // The pieces sum to 2000. Each read is asked for by id and offset, and the answer's length
    // field must match.
    for (uint32_t piece : {768u, 768u, 464u}) {
        Bytes p;
        le(p, 101, 2);
        le(p, at, 4);
        const Bytes a = t(request(0xC9, p));
        ASSERT_EQ(a.size(), 11u + piece);
        // The answer's length is little-endian at offsets 9 and 10, and the data starts at offset
        // 11.
        EXPECT_EQ(uint32_t(a[9] | a[10] << 8), piece);
        got.insert(got.end(), a.begin() + 11, a.end());
        at += piece;
    }
    EXPECT_EQ(got, ca);
    EXPECT_EQ(t(idLength(0xCA, 101, 2000)), (Bytes{0, 200, 0, 101, 0}));
    // The module's state and the online check: no module, no cloud connection.
    const Bytes info = t(request(0x8E, {1}));
    ASSERT_EQ(info.size(), 60u);
    EXPECT_EQ(Bytes(info.begin(), info.begin() + 2), (Bytes{0, 1}));
    EXPECT_EQ(t(request(0x8F, {})), (Bytes{1, 2, 0}));
}

TEST_F(FilesE2E, FlashCommandsReachTheSimulatedFlashes)
{
    const Transact t = tcp();
    const auto litBy = testtime::deadline(40000);
    // Flash commands are only tried once FPGA 1 reports 18 in its state, waiting at most 40
    // seconds and polling every 200 ms.
    while (k48->stateValue("mcu_fpga1.lighton") != "18" && Clock::now() < litBy)
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    ASSERT_EQ(k48->stateValue("mcu_fpga1.lighton"), "18");
    auto flashReq = [](uint8_t cmd, uint32_t address, const Bytes &tail, uint8_t b7 = 0, bool controller = true) {
        Bytes p;
        le(p, address, 4);
        p.insert(p.end(), tail.begin(), tail.end());
        // Byte 7 of the built frame is overwritten afterwards with b7, which the parameter save
        // below sets to 2.
        Bytes f = request(cmd, p, controller ? 0xF100 : 0x0001);
        f[7] = b7;
        return f;
    };
    auto lengthAndData = [](const Bytes &d) {
        Bytes p;
        // Program payload: the length as two bytes, two zero bytes, then the data.
        le(p, d.size(), 2);
        le(p, 0, 2);
        p.insert(p.end(), d.begin(), d.end());
        return p;
    };
    // Program: the log window lands at 0x6F3000 of FPGA 0's flash; past it, refused.
    const Bytes sample = content(300, 21);
    EXPECT_EQ(t(flashReq(0x70, 0x004B0000, {1, 1})), Bytes{0});
    EXPECT_EQ(t(flashReq(0x71, 0x004B0000, lengthAndData(sample))), Bytes{0});
    // The 300 bytes sent to address 0x4B0000 must sit at file offset 0x4B0000 + 0x273000 of FPGA
    // 0's flash.
    EXPECT_EQ(fileBytes("/sim/fpga0-flash.bin", 0x4B0000 + 0x273000, 300), sample);
    EXPECT_EQ(t(flashReq(0x71, 0x00500000, lengthAndData({1, 2}))), Bytes{1});
    Bytes readBack{0};
    readBack.insert(readBack.end(), sample.begin(), sample.end());
    // The read length 0x2C, 0x01 is 300, and the answer is status 0 followed by the programmed
    // bytes.
    EXPECT_EQ(t(flashReq(0x72, 0x004B0000, {0x2C, 0x01})), readBack);
    // A read at an address outside the window answers status 0 and two zero bytes for the two
    // asked.
    EXPECT_EQ(t(flashReq(0x72, 0x08000000, {2, 0})), (Bytes{0, 0, 0}));

    // Parameter save with byte 7 = 2: FPGA 1's flash only.
    const Bytes before0 = fileBytes("/sim/fpga0-flash.bin", 0x6C7000, 1025);
    // The read must succeed, which proves FPGA 1's flash file reaches the save offset before the
    // save.
    ASSERT_EQ(fileBytes("/sim/fpga1-flash.bin", 0x6C7000, 1).size(), 1u);
    // at(0) throws on an empty answer, which fails the test instead of reading past the end.
    EXPECT_EQ(t(flashReq(0x81, 0, {}, 2)).at(0), 0);
    EXPECT_EQ(fileBytes("/sim/fpga1-flash.bin", 0x6C7000, 1), Bytes{0xAA});
    // The same 1025 bytes of FPGA 0's flash must be unchanged by a save aimed at FPGA 1.
    EXPECT_EQ(fileBytes("/sim/fpga0-flash.bin", 0x6C7000, 1025), before0);

    // Version and identifier.
    const Bytes version = t(request(0x82, {}));
    ASSERT_EQ(version.size(), 17u);
    EXPECT_EQ(Bytes(version.begin() + 2, version.begin() + 11), (Bytes{0x08, 0x52, 0x76, 0x0B, 0x01, 0x30, 0x03, 0x26, 0x02}));
    EXPECT_EQ(t(request(0x83, {})), (Bytes{0, 0xC2, 0x25, 0x17, 0x4B, 0x10, 0x20, 0x30, 0x40}));

    // Reload: 0x00 echoes and leaves FPGA 0 alone; 0x02 resets it and it comes
    // up again. (Addressed to the FPGAs from a source other than 0xF010, which
    // would pass the frame through to the cards.)
    const std::string resets = k48->stateValue("fpga0.resets");
    auto toFpga0 = [](uint8_t data) {
        Bytes f = request(0x84, {data}, 0x0001);
        f[2] = 0x11;
        f[7] = 1;
        return f;
    };
    EXPECT_EQ(t(toFpga0(0x00)), Bytes{0x00});
    // The reset count is kept as text and compared before and after; data 0x00 must leave it
    // unchanged.
    EXPECT_EQ(k48->stateValue("fpga0.resets"), resets);
    const Bytes reload = toFpga0(0x02);
    EXPECT_EQ(t(reload), Bytes{0});
    const auto end = testtime::deadline(30000);
    bool again = false;
    while (!again && Clock::now() < end) {
        std::map<std::string, std::string> dump;
        // The dump may fail while FPGA 0 restarts, and count guards the reset key before it is
        // read.
        again = k48->tryStateDump(dump) && dump.count("fpga0.resets") && dump.at("fpga0.resets") != resets && dump.at("fpga0.running") == "1" &&
                dump.at("mcu_fpga0.lighton") == "18";
        if (!again)
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    EXPECT_TRUE(again) << "FPGA 0 did not run again after its reload";
}

TEST(FilesInstallE2E, StagedExecutableIsInstalledByRegister14)
{
    // This test starts a process of its own rather than the suite's shared k48.
    K48Process k48;
    ASSERT_TRUE(k48.startAndWaitRunning()) << k48.output();
    TcpClient c(k48.port(5005));
    const Bytes program = content(50000, 17);
    // These transacts pass no timeout, unlike the suite's links, so the client's own default
    // applies.
    ASSERT_EQ(answer(c.transact(startReq("FMCU", uint32_t(program.size())))), (Bytes{0, 1, 0}));
    for (size_t at = 0; at < program.size(); at += 20000) {
        const Bytes part(program.begin() + long(at), program.begin() + long(std::min(program.size(), at + 20000)));
        ASSERT_EQ(answer(c.transact(blockReq(uint32_t(at), part))), (Bytes{0, 2}));
    }
    ASSERT_EQ(answer(c.transact(endReq(md5(program)))), (Bytes{0, 3, 0}));
    const std::string staged = k48.readFile("/data/app/zuvK48N2");
    EXPECT_EQ(Bytes(staged.begin(), staged.end()), program);
    // Register 14 bit 0 installs it.
    EXPECT_EQ(answer(c.transact(request(0xA0, {14, 0x01, 0, 0x01}))), Bytes{0});
    const std::string installed = k48.readFile("/data/app/zuvK48N");
    EXPECT_EQ(Bytes(installed.begin(), installed.end()), program);
    EXPECT_FALSE(k48.exists("/data/app/zuvK48N2"));
    EXPECT_TRUE(QFileInfo(QString::fromStdString(k48.file("/data/app/zuvK48N"))).isExecutable());
    // QSettings reads the INI under the program's root; the key is the app_path entry of group
    // app-1.
    QSettings ini(QString::fromStdString(k48.file("/data/configs/led_load_config.ini")), QSettings::IniFormat);
    EXPECT_EQ(ini.value(QStringLiteral("app-1/app_path")).toString(), QStringLiteral("/data/app/zuvK48N -platform linuxfb"));
}

TEST(FilesCloudE2E, AStoredSetupSendsTheCloudClientToItsServer)
{
    // The fake server starts first, so its port is known when the set-up bytes are built.
    FakeCloudServer server;
    ASSERT_TRUE(server.listening());
    K48Process k48;
    ASSERT_TRUE(k48.startAndWaitRunning()) << k48.output();
    // Payload bytes 18-24 are file bytes 21-27: endpoint flag, IPv4, port.
    Bytes setup(27, 0);
    setup[18] = 1;
    setup[19] = 127;
    setup[22] = 1;
    setup[23] = uint8_t(server.port());
    setup[24] = uint8_t(server.port() >> 8);
    TcpClient c(k48.port(5005));
    // Same layout as the cloud start in CloudModuleFiles: name, four-byte length, flag 1.
    Bytes start(text("F004"));
    le(start, setup.size(), 4);
    start.push_back(1);
    ASSERT_EQ(answer(c.transact(request(0xCC, start))), (Bytes{0, 200, 0, 102, 0}));
    Bytes piece;
    le(piece, 102, 2);
    le(piece, 0, 4);
    le(piece, setup.size(), 2);
    piece.insert(piece.end(), setup.begin(), setup.end());
    ASSERT_EQ(answer(c.transact(request(0xC5, piece))), (Bytes{0, 200, 0, 102, 0}));
    // This local endReq hides the helper of the same name for the rest of the test.
    Bytes endReq;
    le(endReq, 102, 2);
    le(endReq, setup.size(), 4);
    ASSERT_EQ(answer(c.transact(request(0xC6, endReq))), (Bytes{0, 200, 0, 102, 0}));
    // The client must connect to the fake server within 20 seconds of the set-up file's end.
    EXPECT_TRUE(server.waitConnections(1, 20000)) << k48.output();
    EXPECT_EQ(k48.stateValue("cloud.endpoint"), "127.0.0.1:" + std::to_string(server.port()));
}

} // namespace

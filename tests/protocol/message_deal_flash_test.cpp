// Flash and device commands against the simulated FPGAs and their
// configuration flashes: targets, erase units and bounds, programming and
// reading, the parameter save, version blocks, the unique identifier and the
// FPGA reload.
#include "tests/fpga/fpga_engine_fixture.h"

#include "drivers/fpga_drv.h"
#include "platform/spi.h"
#include "protocol/message_deal.h"
#include "scaler/c331_manage.h"
#include "sim/nor_flash.h"
#include "sim/scaler/scaler_chip.h"

#include <algorithm>

namespace {

using Bytes = std::vector<uint8_t>;

// Appends the low n bytes of v to b, least significant first; for example le(b, 0x01010000, 4)
// pushes 00 00 01 01.
void le(Bytes &b, uint64_t v, int n)
{
    for (int i = 0; i < n; ++i)
        b.push_back(uint8_t(v >> (8 * i)));
}

// Header to the controller (0xF100) or to the FPGAs (0x0001 with selector bytes 6, 7).
Bytes head(uint8_t cmd, bool controller = true, uint8_t b6 = 0, uint8_t b7 = 0)
{
    const uint16_t dst = controller ? 0xF100 : 0x0001;
    // The destination goes out little-endian in bytes 0 and 1, so 0xF100 becomes 00 F1, as in the
    // hand-built "too short" frame. The selector bytes sit at 6 and 7 and the command code at 9,
    // so each request body starts at byte 10.
    return Bytes{uint8_t(dst), uint8_t(dst >> 8), 0x10, 0xF0, 0, 0, b6, b7, 0, cmd};
}

Bytes erase(uint32_t address, uint8_t unit, uint8_t count, bool controller = true, uint8_t b6 = 0, uint8_t b7 = 0)
{
    // The erase body is the 4-byte address, then the unit code and the count.
    Bytes f = head(0x70, controller, b6, b7);
    le(f, address, 4);
    f.push_back(unit);
    f.push_back(count);
    return f;
}

Bytes program(uint32_t address, const Bytes &data, bool controller = true, uint8_t b6 = 0, uint8_t b7 = 0)
{
    // The program body is the address, a 2-byte length and two zero bytes, so the data begins at
    // byte 18 of the frame (10 header + 8). ProgramAndReadBack relies on this offset when it
    // slices the sent data.
    Bytes f = head(0x71, controller, b6, b7);
    le(f, address, 4);
    le(f, data.size(), 2);
    le(f, 0, 2);
    f.insert(f.end(), data.begin(), data.end());
    return f;
}

Bytes readReq(uint32_t address, uint16_t len, bool controller = true, uint8_t b6 = 0, uint8_t b7 = 0)
{
    // The read body is the address and a 2-byte length; the answer is a status byte followed by
    // the bytes read.
    Bytes f = head(0x72, controller, b6, b7);
    le(f, address, 4);
    le(f, len, 2);
    return f;
}

// The bytes run seed, seed+3, seed+6, ... and wrap at 256; seed 5 gives 5, 8, 11. Neighbouring
// bytes always differ, so a data offset by one byte shows up as a mismatch.
Bytes pattern(size_t n, uint8_t seed)
{
    Bytes b(n);
    for (size_t i = 0; i < n; ++i)
        b[i] = uint8_t(seed + 3 * i);
    return b;
}

// Requests built by the helpers above go through run, which plays them through message_deal and
// returns the answer body. The flashes are checked through the fixture's readFlash.
class FlashCommandsTest : public FpgaEngineTest {
protected:
    Bytes run(const Bytes &request, uint32_t link = message_deal::LinkTcp)
    {
        // The frame is prefilled with 0xEE so leftover bytes cannot pass as a real answer. The
        // answer is read back from the same buffer at byte 10 with the returned length n, so the
        // slice holds the status byte plus any data.
        buffer.assign(message_deal::FRAME_CAPACITY, 0xEE);
        std::copy(request.begin(), request.end(), buffer.begin());
        const uint32_t n = deal.message_group_deal(buffer.data(), uint32_t(request.size()), link);
        return Bytes(buffer.begin() + 10, buffer.begin() + 10 + n);
    }

    // Both flashes hold a known pattern in the sectors the cases touch.
    void fill(uint32_t address, uint32_t length)
    {
        // Every 4 KiB sector in the range is erased before the zeros are programmed, so both
        // flashes start as a zero background and a later erase stands out as 0xFF.
        for (int i = 0; i < 2; ++i) {
            auto &f = sim::FpgaBoard::flash(i)->flash();
            for (uint32_t s = address; s < address + length; s += 4096)
                f.eraseSector(s);
            const Bytes zeros(length, 0x00);
            f.program(address, zeros.data(), zeros.size());
        }
    }

    // Reads length bytes of the given flash and checks each equals value; a length of 0 gives
    // true.
    bool all(int flash, uint32_t address, uint32_t length, uint8_t value)
    {
        const Bytes b = readFlash(flash, address, length);
        return std::all_of(b.begin(), b.end(), [value](uint8_t v) { return v == value; });
    }

    // deal is the handler under test and keeps no state between runs, as far as these tests need;
    // buffer is the frame reused by every run.
    message_deal deal;
    Bytes buffer;
};

// Each case refills the zero background, sends one erase and checks that only [from, to) of the
// expected flash turned 0xFF. The neighbouring sectors and the other flash must keep their zeros.
// The table expects units 1, 2 and 4 to be 4, 32 and 64 KiB, and a count of 0 to act as 1.
// Unaligned addresses and units 0 or 3 answer 1. Top address bytes 0x01, 0x02 and 0x05 reach FPGA
// 0's flash and 0x03 reaches FPGA 1's. The window at 0x480000 lands at flash offset 0x6F3000, and
// 0x08 is accepted without touching either flash.
TEST_F(FlashCommandsTest, EraseTargetsUnitsAndBounds)
{
    start();
    const struct {
        const char *name;
        Bytes request;
        uint8_t status;
        int flash;          // -1: nothing erased
        uint32_t from, to;  // erased flash range [from, to)
    } cases[] = {
        {"64 KiB x2 on FPGA 0's flash", erase(0x01010000, 4, 2), 0, 0, 0x10000, 0x30000},
        {"64 KiB unaligned", erase(0x01011000, 4, 1), 1, -1, 0, 0},
        {"32 KiB x1", erase(0x02008000, 2, 1), 0, 0, 0x8000, 0x10000},
        {"32 KiB unaligned", erase(0x02004000, 2, 1), 1, -1, 0, 0},
        {"sector, count 0 is 1", erase(0x05003000, 1, 0), 0, 0, 0x3000, 0x4000},
        {"FPGA 1's flash", erase(0x03002000, 1, 1), 0, 1, 0x2000, 0x3000},
        {"not on a sector", erase(0x01000800, 1, 1), 1, -1, 0, 0},
        {"unit 3", erase(0x01000000, 3, 1), 1, -1, 0, 0},
        {"unit 0", erase(0x01000000, 0, 1), 1, -1, 0, 0},
        {"last sector", erase(0x017FF000, 1, 1), 0, 0, 0x7FF000, 0x800000},
        {"past the flash", erase(0x017FF000, 1, 2), 1, -1, 0, 0},
        {"log window start", erase(0x00480000, 1, 1), 0, 0, 0x6F3000, 0x6F4000},
        {"log window last sector", erase(0x004C0000, 1, 1), 0, 0, 0x733000, 0x734000},
        {"log window overrun", erase(0x004C0000, 4, 1), 1, -1, 0, 0},
        {"below the log window", erase(0x0047F000, 1, 1), 1, -1, 0, 0},
        {"input chip", erase(0x08000000, 1, 1), 0, -1, 0, 0},
        {"FPGAs, byte 7 = 2", erase(0x00004000, 1, 1, false, 0, 2), 0, 1, 0x4000, 0x5000},
        {"FPGAs, byte 6 set", erase(0x00005000, 1, 1, false, 1, 2), 0, 0, 0x5000, 0x6000},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The three fills cover every erased range plus one sector on each side of it. Log window
        // addresses map by adding 0x6F3000 - 0x480000, so 0x4C0000 lands at 0x733000 and the
        // window's last sector ends at 0x734000.
        fill(0, 0x40000);
        fill(0x6F2000, 0x43000);
        fill(0x7FE000, 0x2000);
        EXPECT_EQ(run(c.request), Bytes{c.status});
        for (int f = 0; f < 2; ++f) {
            if (f == c.flash) {
                EXPECT_TRUE(all(f, c.from, c.to - c.from, 0xFF));
                // A neighbour check is skipped when it would fall outside the 8 MiB flash
                // (0x800000); the "last sector" case erases up to exactly 0x800000 and so has no
                // sector after it.
                if (c.from > 0) {
                    EXPECT_TRUE(all(f, c.from - 0x1000, 0x1000, 0x00)) << "the sector before stays";
                }
                if (c.to < 0x800000) {
                    EXPECT_TRUE(all(f, c.to, 0x1000, 0x00)) << "the sector after stays";
                }
            } else {
                // Cases with flash -1 land here for both flashes, so a refused or input-chip erase
                // must leave every filled range at zero.
                EXPECT_TRUE(all(f, 0, 0x40000, 0x00)) << "flash " << f;
                EXPECT_TRUE(all(f, 0x6F2000, 0x43000, 0x00)) << "flash " << f;
            }
        }
    }
    // Both flashes when the FPGAs are addressed without a selector.
    fill(0x6000, 0x2000);
    EXPECT_EQ(run(erase(0x6000, 1, 1, false, 0, 0)), Bytes{0});
    EXPECT_TRUE(all(0, 0x6000, 0x1000, 0xFF));
    EXPECT_TRUE(all(1, 0x6000, 0x1000, 0xFF));
    // The next sector of flash 0 is still zero, so a count of 1 erased one 4 KiB sector and no
    // more.
    EXPECT_TRUE(all(0, 0x7000, 0x1000, 0x00));
}

TEST_F(FlashCommandsTest, ScalerFlashWithoutTheScalerEngineIsRefused)
{
    start();
    ASSERT_EQ(c331_manage::p_c331_manage, nullptr);
    // With no scaler manager registered, target 0x04 answers status 1 for erase, program and read
    // alike.
    EXPECT_EQ(run(erase(0x04010000, 4, 2)), Bytes{1});
    EXPECT_EQ(run(program(0x04000000, {1, 2})), Bytes{1});
    EXPECT_EQ(run(readReq(0x04000000, 2)), Bytes{1});
}

// Target 4 reaches the scaler's serial flash through the scaler engine: a
// simulated scaler with its flash, a manager whose set-up opened the chip.
class ScalerFlashCommandsTest : public FlashCommandsTest {
protected:
    void SetUp() override
    {
        // The flash image (32u << 20 = 32 MiB, in a file under the fixture root) goes into the
        // simulated chip first. The chip is then attached at the scaler's SPI node, and only after
        // that does setupPass run, so the node it opens already has the chip behind it.
        FlashCommandsTest::SetUp();
        chip = std::make_shared<sim::ScalerChip>();
        serialFlash = std::make_shared<sim::NorFlash>(root.file("/scaler-flash.bin"), 32u << 20);
        chip->setFlash(serialFlash);
        platform::attachSpiTarget("/dev/spidev32766.0", chip);
        scaler = std::make_unique<c331_manage>();
        c331_manage::p_c331_manage = scaler.get();
        scaler->setupPass(); // opens the scaler's node
        ASSERT_GE(scaler->c331Fd(), 0);
    }
    void TearDown() override
    {
        // Teardown runs in reverse order: the static pointer is cleared before the manager it
        // points to is destroyed, and the SPI node is detached afterwards.
        c331_manage::p_c331_manage = nullptr;
        scaler.reset();
        platform::attachSpiTarget("/dev/spidev32766.0", nullptr);
        FlashCommandsTest::TearDown();
    }
    Bytes flashBytes(uint32_t at, size_t n)
    {
        Bytes b(n);
        // This reads the simulated flash directly, so the checks do not depend on the read command
        // being tested.
        serialFlash->read(at, b.data(), n);
        return b;
    }
    std::shared_ptr<sim::ScalerChip> chip;
    std::shared_ptr<sim::NorFlash> serialFlash;
    std::unique_ptr<c331_manage> scaler;
};

TEST_F(ScalerFlashCommandsTest, EraseProgramAndReadReachTheScalersFlash)
{
    // The old pattern fills both 64 KiB blocks first, so the erase must turn all 0x20000 bytes
    // into 0xFF. Address 0x040100FE lands at scaler flash offset 0x100FE.
    start();
    // Two 64 KiB blocks from 0x010000 (units 4), then a program over three
    // pages, not page aligned, and its read-back.
    const Bytes old = pattern(0x20000, 9);
    ASSERT_TRUE(serialFlash->program(0x10000, old.data(), old.size()));
    EXPECT_EQ(run(erase(0x04010000, 4, 2)), Bytes{0});
    EXPECT_EQ(flashBytes(0x10000, 0x20000), Bytes(0x20000, 0xFF));
    const Bytes data = pattern(600, 5);
    EXPECT_EQ(run(program(0x040100FE, data)), Bytes{0});
    EXPECT_EQ(flashBytes(0x100FE, 600), data);
    Bytes expected{0};
    expected.insert(expected.end(), data.begin(), data.end());
    EXPECT_EQ(run(readReq(0x040100FE, 600)), expected);
    // The bytes around the program stay erased.
    EXPECT_EQ(flashBytes(0x100FD, 1), Bytes{0xFF});
    EXPECT_EQ(flashBytes(0x100FE + 600, 1), Bytes{0xFF});
}

TEST_F(ScalerFlashCommandsTest, EmptyRequestsAtTheFirstAddressAreRefused)
{
    start();
    // The scaler's flash takes an empty program or read; the command's bound
    // (a - 1 + L below the size, without sign) refuses it at address 0.
    const Bytes old = pattern(16, 3);
    // With a = 0 and L = 0, a - 1 + L wraps to 0xFFFFFFFF, so both requests are refused. The old
    // bytes stay unchanged, showing the refused program wrote nothing. At a = 1 the bound is 0 + 0
    // = 0, which is inside the flash.
    ASSERT_TRUE(serialFlash->program(0, old.data(), old.size()));
    EXPECT_EQ(run(program(0x04000000, {})), Bytes{1});
    EXPECT_EQ(run(readReq(0x04000000, 0)), Bytes{1});
    EXPECT_EQ(flashBytes(0, 16), old);
    // At address 1 the empty range lies inside the flash.
    EXPECT_EQ(run(readReq(0x04000001, 0)), Bytes{0});
}

TEST_F(ScalerFlashCommandsTest, AStuckFlashControllerAnswersFailure)
{
    start();
    // With the simulated flash controller stuck, each of the three commands answers status 1.
    chip->setFlashStuck(true);
    EXPECT_EQ(run(erase(0x04010000, 1, 1)), Bytes{1});
    EXPECT_EQ(run(program(0x04010000, {1, 2})), Bytes{1});
    EXPECT_EQ(run(readReq(0x04010000, 2)), Bytes{1});
}

TEST_F(FlashCommandsTest, ProgramAndReadBack)
{
    start();
    // Every case expects status 0, finds the data at c.at on its own flash, and reads it back as
    // status 0 followed by the data. "log window end" writes 0x4C0FF8 + 8 = 0x4C1000, exactly the
    // window's end.
    const Bytes data = pattern(600, 5); // over three pages, not page aligned
    const struct {
        const char *name;
        Bytes request;
        Bytes readBack; // a read that shows it
        int flash;      // -1: nothing written
        uint32_t at;
    } cases[] = {
        {"log window", program(0x00480000, data), readReq(0x00480000, 600), 0, 0x6F3000},
        {"log window end", program(0x004C0FF8, Bytes(8, 0x11)), readReq(0x004C0FF8, 8), 0, 0x733FF8},
        {"FPGA 0", program(0x010100FE, data), readReq(0x010100FE, 600), 0, 0x100FE},
        {"FPGA 1", program(0x030200FE, data), readReq(0x030200FE, 600), 1, 0x200FE},
        {"FPGAs, byte 7 = 2", program(0x300FE, data, false, 0, 2), readReq(0x300FE, 600, false, 0, 2), 1, 0x300FE},
        {"FPGAs, byte 6 set", program(0x400FE, data, false, 1, 2), readReq(0x400FE, 600, false, 1, 2), 0, 0x400FE},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(run(c.request), Bytes{0});
        const uint32_t n = uint32_t(c.request.size() - 18);
        const Bytes sent(c.request.begin() + 18, c.request.end());
        EXPECT_EQ(readFlash(c.flash, c.at, n), sent);
        // 1 - c.flash selects the other of flashes 0 and 1. The mask rounds c.at down to its
        // sector start, so 0x100FE becomes 0x10000.
        EXPECT_TRUE(all(1 - c.flash, c.at & ~0xFFFu, 0x1000, 0xFF)) << "the other flash stays erased";
        Bytes expect{0};
        expect.insert(expect.end(), sent.begin(), sent.end());
        EXPECT_EQ(run(c.readBack), expect);
    }
    // Both flashes, each with the whole data.
    EXPECT_EQ(run(program(0x500FE, data, false, 0, 0)), Bytes{0});
    EXPECT_EQ(readFlash(0, 0x500FE, 600), data);
    EXPECT_EQ(readFlash(1, 0x500FE, 600), data);
}

TEST_F(FlashCommandsTest, ProgramAndReadRefusals)
{
    start();
    // The length field announces 8 data bytes but the frame carries 7, and the table expects
    // status 1 for it. The "too short" frame stops after 7 body bytes, before the 8-byte program
    // header is complete.
    Bytes cut = program(0x01000000, Bytes(8, 1));
    cut.resize(cut.size() - 1); // announced 8, 7 in the frame
    const struct {
        const char *name;
        Bytes request;
        Bytes answer;
    } cases[] = {
        {"past the log window", program(0x00500000, {1, 2}), {1}},
        {"log window overrun", program(0x004C0FF8, Bytes(9, 1)), {1}},
        {"below the log window", program(0x0047FFFF, {1, 2}), {1}},
        // Empty at the first address: a - 1 + L wraps to the top of 32 bits.
        {"nothing at 0", program(0x01000000, {}), {1}},
        {"nothing at 0 of FPGA 1", program(0x03000000, {}), {1}},
        {"nothing at 0 of the input chip", program(0x08000000, {}), {1}},
        {"nothing at 0 of the FPGAs", program(0x000000, {}, false, 0, 0), {1}},
        {"past the flash", program(0x017FFFFF, {1, 2}), {1}},
        {"data past the frame", cut, {1}},
        {"read past the flash", readReq(0x017FFFFF, 2), {1}},
        {"read past the log window", readReq(0x004C0FFF, 2), {1}},
        {"read nothing at 0", readReq(0x01000000, 0), {1}},
        {"read nothing at 0 of the input chip", readReq(0x08000000, 0), {1}},
        {"read nothing at 0 of FPGA 1", readReq(0x000000, 0, false, 0, 2), {1}},
        {"too short", Bytes{0x00, 0xF1, 0x10, 0xF0, 0, 0, 0, 0, 0, 0x71, 0, 0, 0, 1, 2, 0, 0}, {1}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(run(c.request), c.answer);
    }
    // The last sector and the first sector of flash 0 are still erased, so the refusals past the
    // flash and at address 0 wrote nothing.
    EXPECT_TRUE(all(0, 0x7FF000, 0x1000, 0xFF));
    EXPECT_TRUE(all(0, 0x000000, 0x1000, 0xFF));
    // The input chip's flash: accepted, zeros read. No flash is behind it,
    // so only the bound refuses an empty request at its first address; one
    // address further the same request lies inside it.
    EXPECT_EQ(run(readReq(0x08000001, 0)), Bytes{0});
    EXPECT_EQ(run(program(0x08000001, {})), Bytes{0});
    EXPECT_EQ(run(program(0x08000010, {1, 2})), Bytes{0});
    EXPECT_EQ(run(readReq(0x08000010, 4)), (Bytes{0, 0, 0, 0, 0}));
    // Here a - 1 + L = 0xFFFE + 2 = 0x10000 is refused, so the input chip's range is at most
    // 0x10000 bytes, while 0x10 + 4 - 1 lies inside it.
    EXPECT_EQ(run(readReq(0x0800FFFF, 2)), Bytes{1});
}

TEST_F(FlashCommandsTest, ReadsThatDoNotFitTheLinkAreRefused)
{
    start();
    // At two wire bytes each, 33000 bytes become 66000 on the wire. UDP and serial refuse that
    // read, while TCP answers the full 33001 bytes (status plus data), and 32000 bytes still fit a
    // UDP answer.
    const Bytes escaped(33000, 0xA5); // two wire bytes each
    EXPECT_EQ(run(program(0x01100000, escaped)), Bytes{0});
    EXPECT_EQ(run(readReq(0x01100000, 33000), message_deal::LinkUdp), Bytes{1});
    EXPECT_EQ(run(readReq(0x01100000, 33000), message_deal::LinkSerial), Bytes{1});
    EXPECT_EQ(run(readReq(0x01100000, 33000), message_deal::LinkTcp).size(), 33001u);
    EXPECT_EQ(run(readReq(0x01100000, 32000), message_deal::LinkUdp).size(), 32001u);
}

TEST_F(FlashCommandsTest, WithoutTheEngineFlashRequestsAreRefused)
{
    // start() is not called in this test. Flash requests and the controller's 0x81 and 0x83 answer
    // 1, while 0x83 addressed to the FPGAs gets an empty answer (n = 0).
    EXPECT_EQ(run(erase(0x01000000, 1, 1)), Bytes{1});
    EXPECT_EQ(run(program(0x01000000, {1})), Bytes{1});
    EXPECT_EQ(run(readReq(0x01000000, 1)), Bytes{1});
    EXPECT_EQ(run(head(0x81)), Bytes{1});
    EXPECT_EQ(run(head(0x83)), Bytes{1});
    EXPECT_EQ(run(head(0x83, false)), Bytes{});
    EXPECT_EQ(run(head(0x82, false)), Bytes{1});
    EXPECT_EQ(run(head(0x84, false)), Bytes{1});
}

TEST_F(FlashCommandsTest, ParameterSaveTouchesTheSelectedFlashesOnly)
{
    // Bytes 300 to 309 get values that differ per FPGA (0x40 + 16*i + k, truncated to 8 bits), so
    // a save taken from the wrong mirror shows. The expected saved image is the marker 0xAA
    // followed by the 1024-byte mirror.
    lightUp();
    {
        // The braces end the locked access m before any command runs.
        auto m = fpga_manage::p_fpga_manage->bus().mirrors().lock();
        for (int i = 0; i < 2; ++i)
            for (int k = 300; k < 310; ++k)
                m->MCU_RAM_PARA_func[i][k] = uint8_t(0x40 + 16 * i + k);
    }
    const struct {
        uint8_t b7;
        bool flash0, flash1;
    } cases[] = {{2, false, true}, {1, true, false}, {0, true, true}, {7, true, true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(int(c.b7));
        for (int i = 0; i < 2; ++i)
            sim::FpgaBoard::flash(i)->flash().eraseSector(fpga_manage::kParaFlashAddress);
        EXPECT_EQ(run(head(0x81, true, 0, c.b7)), Bytes{0});
        for (int i = 0; i < 2; ++i) {
            const bool saved = i == 0 ? c.flash0 : c.flash1;
            const Bytes stored = readFlash(i, fpga_manage::kParaFlashAddress, 1 + 1024);
            if (saved) {
                EXPECT_EQ(stored[0], 0xAA) << i;
                EXPECT_EQ(Bytes(stored.begin() + 1, stored.end()),
                          [i] {
                              const auto p = fpga_manage::p_fpga_manage->bus().mirrors().para(uint8_t(i));
                              return Bytes(p.begin(), p.end());
                          }())
                    << i;
            } else {
                EXPECT_TRUE(std::all_of(stored.begin(), stored.end(), [](uint8_t b) { return b == 0xFF; })) << i;
            }
        }
    }
    // Saving both applies FPGA 0's image to its RAM and sets register 2 bit 0.
    fpga(0)->clearAccesses();
    EXPECT_EQ(run(head(0x81, false, 0, 0)), Bytes{0});
    bool ramWritten = false, reg2 = false;
    for (const auto &a : fpga(0)->accesses()) {
        ramWritten = ramWritten || (a.ram && !a.read && a.block == 1 && a.length == 1024);
        reg2 = reg2 || (!a.ram && !a.read && a.address == 2 && (a.mask & 1));
    }
    EXPECT_TRUE(ramWritten);
    EXPECT_TRUE(reg2);
}

TEST_F(FlashCommandsTest, ParameterSaveReportsAFlashThatFails)
{
    lightUp();
    // A 5 ms program timeout and a flash 1 that stays busy for a million polls make saving to FPGA
    // 1's flash fail, while FPGA 0's flash still answers 0. Both settings are restored because
    // they are static and outlive the test.
    fpga_drv::s_program_timeout_ms = 5;
    sim::FpgaBoard::flash(1)->flash().setBusyPolls(1000000);
    EXPECT_EQ(run(head(0x81, true, 0, 2)), Bytes{1});
    EXPECT_EQ(run(head(0x81, true, 0, 1)), Bytes{0});
    sim::FpgaBoard::flash(1)->flash().setBusyPolls(0);
    fpga_drv::s_program_timeout_ms = 50;
}

TEST_F(FlashCommandsTest, VersionBlocksAndTheUniqueIdentifier)
{
    lightUp();
    // The time appears as 100 at answer byte 13, since 2000 / 20 = 100.
    G_timeTicks = 2000; // 100 in twentieths
    g_update_status = 1;
    EXPECT_EQ(run(head(0x82)), (Bytes{0, 1, 0x08, 0x52, 0x76, 0x0B, 0x01, 0x30, 0x03, 0x26, 0x02, 0, 0, 100, 0, 0, 0}));
    for (uint8_t i = 0; i < 2; ++i) {
        // Register 21 (0x21 + i) and registers 28 to 31 (r + 16*i) come back at answer bytes 1 and
        // 6 to 9. Selector byte 7 = 2 picks FPGA 1, while byte 6 set, byte 7 = 1, 0 or 5 pick FPGA
        // 0.
        engine->write_to_register(21, 0xFF, uint8_t(0x21 + i), i);
        for (uint8_t r = 28; r <= 31; ++r)
            engine->write_to_register(r, 0xFF, uint8_t(r + 16 * i), i);
    }
    const struct {
        uint8_t b6, b7, fpga;
    } sel[] = {{0, 1, 0}, {0, 2, 1}, {1, 2, 0}, {0, 0, 0}, {0, 5, 0}};
    for (const auto &s : sel) {
        const uint8_t i = s.fpga;
        const Bytes expect{0, uint8_t(0x21 + i), 0, 0x27, 0x0B, 0x0B, uint8_t(28 + 16 * i), uint8_t(29 + 16 * i),
                           uint8_t(30 + 16 * i), uint8_t(31 + 16 * i), 0, 0, 0, 100, 0, 0, 0};
        EXPECT_EQ(run(head(0x82, false, s.b6, s.b7)), expect) << int(s.b6) << " " << int(s.b7);
    }
    // The unique identifier of FPGA 0's configuration flash, whatever the address.
    const Bytes uid = sim::SpiNorSim::uid(0);
    Bytes expect{0};
    expect.insert(expect.end(), uid.begin(), uid.end());
    EXPECT_EQ(run(head(0x83)), expect);
    // The selector does not matter here: byte 7 = 2 still answers with FPGA 0's flash identifier.
    EXPECT_EQ(run(head(0x83, false, 0, 2)), expect);
}

TEST_F(FlashCommandsTest, ReloadLoadsTheDataAndRestartsTheSelectedFpgas)
{
    lightUp();
    const Bytes data = pattern(256, 0x30);
    // The fixture's flash 2 holds 0x99 at 0x6C0000 followed by the 256-byte pattern.
    writeFlash(2, 0x6C0000, [&] { Bytes b{0x99}; b.insert(b.end(), data.begin(), data.end()); return b; }());
    // withByte appends one byte to a copy of the frame, so it becomes body byte 0 or the next one.
    auto withByte = [](Bytes f, uint8_t b) { f.push_back(b); return f; };
    const struct {
        const char *name;
        Bytes request;
        Bytes answer;
        bool fpga0, fpga1;
    } cases[] = {
        {"controller", head(0x84), {0}, false, false},
        {"echo 0x00", withByte(head(0x84, false), 0x00), {0x00}, false, false},
        {"echo 0x01", withByte(head(0x84, false), 0x01), {0x01}, false, false},
        {"two data bytes", withByte(withByte(head(0x84, false), 0x02), 0x02), {1}, false, false},
        {"0x02, FPGA 1", withByte(head(0x84, false, 0, 2), 0x02), {0}, false, true},
        {"no data, FPGA 0", head(0x84, false, 0, 1), {0}, true, false},
        {"no data, both", head(0x84, false, 0, 0), {0}, true, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts with both FPGAs lit, since an earlier reload restarted them. The reset
        // counts are sampled first, so an increase shows a reset caused by this command.
        ASSERT_GE(runUntil([this] { return bothLit(); }), 0);
        const int resets[2] = {fpga(0)->resetCount(), fpga(1)->resetCount()};
        for (int i = 0; i < 2; ++i)
            fpga(i)->clearAccesses();
        EXPECT_EQ(run(c.request), c.answer);
        const bool expected[2] = {c.fpga0, c.fpga1};
        for (int i = 0; i < 2; ++i) {
            SCOPED_TRACE(i);
            // The FPGA got the reload data in RAM block 10 and register 23
            // bit 6 before its reset line went low (a reset clears the chip).
            bool ram = false, reg23 = false;
            for (const auto &a : fpga(i)->accesses()) {
                ram = ram || (a.ram && !a.read && a.block == 10 && a.address == 0 && a.length == 256 &&
                              Bytes(a.data.begin(), a.data.end()) == Bytes(data.begin(), data.begin() + 16));
                reg23 = reg23 || (!a.ram && !a.read && a.address == 23 && a.mask == 0x40);
            }
            EXPECT_EQ(ram, expected[i]);
            EXPECT_EQ(reg23, expected[i]);
            EXPECT_EQ(fpga(i)->resetCount() > resets[i], expected[i]);
        }
        // A reloaded FPGA comes up again.
        tick(60);
    }
    ASSERT_GE(runUntil([this] { return bothLit(); }), 0);
}

} // namespace

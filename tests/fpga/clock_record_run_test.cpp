/*
 * Tests the clock record runner against a NOR flash held in memory. Each runner gets read, write
 * and erase hooks on that memory and a clock callback that returns seven BCD bytes; it is
 * initialized, then driven by raising G_timeTicks 6001 at a time and calling clock_record_deal.
 * The checks read flash back at window addresses to see the group records at 0x481000, their
 * mirror at 0x482000, the 16-byte sequence entries at 0x483000 and the marker at 0x480000,
 * together with the static snapshot. Some tests seed or tear flash by hand before init to check
 * recovery.
 */
#include "core/clock_record_run.h"
#include "core/global.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// FPGA 0's configuration flash as NOR in memory, with a log of writes.
struct MemoryNor {
    // Eight MiB of 0xFF, the erased state of NOR, so anything never written reads back as 0xFF.
    std::vector<uint8_t> bytes = std::vector<uint8_t>(0x800000, 0xFF);
    struct Write {
        uint32_t address;
        uint32_t length;
    };
    std::vector<Write> writes;
    std::vector<uint32_t> erases;

    // The hooks capture this object, so the MemoryNor must outlive every runner built from them.
    clock_record_run::Flash flash()
    {
        clock_record_run::Flash f;
        f.read = [this](uint32_t a, uint32_t n, uint8_t *out) {
            std::memcpy(out, bytes.data() + a, n);
            return true;
        };
        f.write = [this](uint32_t a, uint8_t *buffer, uint32_t n) {
            // Data is taken from buffer + 4 and ANDed in, so a write can only clear bits, as NOR
            // programming does; writing 0xFF over a byte leaves it unchanged.
            for (uint32_t i = 0; i < n; ++i)
                bytes[a + i] &= buffer[4 + i];
            writes.push_back({a, n});
            return true;
        };
        f.eraseSector = [this](uint32_t s) {
            // Sector s covers s * 4096 up to the next sector and is refilled with 0xFF.
            std::memset(bytes.data() + s * 4096, 0xFF, 4096);
            erases.push_back(s);
            return true;
        };
        return f;
    }
    // Window address -> bytes.
    std::vector<uint8_t> at(uint32_t window, uint32_t n) const
    {
        // Window addresses become flash offsets by adding kWindowToFlash.
        const uint32_t a = window + clock_record_run::kWindowToFlash;
        return std::vector<uint8_t>(bytes.begin() + a, bytes.begin() + a + n);
    }
    // Gives a writable pointer for seeding or tearing flash directly, outside the write log.
    uint8_t *raw(uint32_t window) { return bytes.data() + window + clock_record_run::kWindowToFlash; }
};

const uint8_t kStart[7] = {0x24, 0x20, 0x05, 0x06, 0x07, 0x08, 0x09};

class ClockRecordTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        resetProcessGlobals();
        G_timeTicks = 500;
        bcd.assign(kStart, kStart + 7);
    }
    void TearDown() override { resetProcessGlobals(); }

    std::unique_ptr<clock_record_run> recorder()
    {
        // The callback reads bcd at call time, so a test changes the clock by reassigning bcd
        // before it builds a recorder.
        return std::make_unique<clock_record_run>(nor.flash(), [this](uint8_t out[7]) {
            std::memcpy(out, bcd.data(), 7);
        });
    }
    // `minutes` minute steps, each 6001 ticks apart.
    void runMinutes(clock_record_run &r, int minutes)
    {
        for (int m = 0; m < minutes; ++m) {
            // Each step counts as one minute: 28 steps leave minutes_since_start at 28.
            G_timeTicks += 6001;
            r.clock_record_deal();
        }
    }
    // A first group after 30 minutes: 0xAA validity byte, start time, zero total in bytes 8-11,
    // 0xFF in byte 12, sequence 0 in bytes 13-15, start time again at 33, and progress from byte
    // 48.
    std::vector<uint8_t> expectedGroup30() const
    {
        std::vector<uint8_t> g(512, 0xFF);
        g[0] = 0xAA;
        std::memcpy(&g[1], kStart, 7);
        g[8] = g[9] = g[10] = g[11] = 0;
        g[12] = 0xFF;
        g[13] = g[14] = g[15] = 0;
        std::memcpy(&g[33], kStart, 7);
        // Progress 0x55, 0x55, 0x55, 0xD5 is 8 + 8 + 8 + 6 = 30 minutes.
        g[48] = 0x55;
        g[49] = 0x55;
        g[50] = 0x55;
        g[51] = 0xD5;
        return g;
    }

    MemoryNor nor;
    std::vector<uint8_t> bcd;
};

TEST(ClockRecordMinutes, CountedFromProgressBytes)
{
    struct Case {
        std::vector<uint8_t> head;
        uint32_t minutes;
    };
    const std::vector<Case> cases = {
        {{0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0xF5}, 84},
        {{0xFF}, 0},
        {{0x55, 0x55, 0xD5, 0xFF}, 22},
        {{0xFD}, 2},
        {{0x55, 0x00}, 8},
    };
    for (const Case &c : cases) {
        std::vector<uint8_t> p(360, 0xFF);
        std::copy(c.head.begin(), c.head.end(), p.begin());
        // Each two-bit pair cleared to 01 counts two minutes, low pair first: 0x55 is 8, 0xD5 is
        // 6, 0xF5 is 4, 0xFD is 2, so ten 0x55 and 0xF5 give 84; counting ends at the first byte
        // that counts nothing, such as 0x00 or 0xFF.
        EXPECT_EQ(clock_record_run::countMinutes(p.data()), c.minutes);
    }
    std::vector<uint8_t> full(360, 0x55);
    // 360 bytes of 0x55 make 2880 minutes, 48 hours.
    EXPECT_EQ(clock_record_run::countMinutes(full.data()), 2880u);
}

TEST_F(ClockRecordTest, BlankFlashGetsItsFirstGroupAfterThirtyMinutes)
{
    auto r = recorder();
    r->clock_record_init();
    // Init on blank flash writes the three-byte marker.
    EXPECT_EQ(nor.at(0x480000, 3), (std::vector<uint8_t>{0xAA, 0x5A, 0xA5}));
    runMinutes(*r, 28);
    EXPECT_EQ(nor.at(0x481000, 1)[0], 0xFF) << "nothing before 30 minutes";
    EXPECT_EQ(clock_record_run::snapshot().minutes_since_start, 28u);
    runMinutes(*r, 2);
    EXPECT_EQ(nor.at(0x481000, 512), expectedGroup30());
    EXPECT_EQ(nor.at(0x482000, 512), expectedGroup30()) << "mirror";
    std::vector<uint8_t> entry(16, 0xFF);
    entry[0] = 0xAA;
    std::memcpy(&entry[1], kStart, 7);
    entry[13] = entry[14] = entry[15] = 0;
    EXPECT_EQ(nor.at(0x483000, 16), entry);
    runMinutes(*r, 2);
    // Minute 32 turns byte 51 from 0xD5 to 0x55; byte 52 is still blank.
    EXPECT_EQ(nor.at(0x481000 + 51, 2), (std::vector<uint8_t>{0x55, 0xFF})) << "32 minutes";
    runMinutes(*r, 2);
    EXPECT_EQ(nor.at(0x481000 + 51, 2), (std::vector<uint8_t>{0x55, 0xFD})) << "34 minutes";
    EXPECT_EQ(nor.at(0x482000 + 52, 1)[0], 0xFD);
    runMinutes(*r, 1);
    // Progress moves in two-minute pairs, so minute 35 changes nothing.
    EXPECT_EQ(nor.at(0x481000 + 52, 1)[0], 0xFD) << "odd minutes write nothing";
}

TEST_F(ClockRecordTest, RestartAfterHundredMinutes)
{
    {
        auto r = recorder();
        r->clock_record_init();
        // Leaving the block destroys the runner, as a power loss would; 100 minutes give twelve
        // 0x55 and one 0xF5.
        runMinutes(*r, 100);
    }
    EXPECT_EQ(nor.at(0x481000 + 48, 14),
              (std::vector<uint8_t>{0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0xF5, 0xFF}));
    bcd = {0x24, 0x20, 0x05, 0x06, 0x09, 0x00, 0x00};
    auto r = recorder();
    r->clock_record_init();
    // At the next init, entry 0 gets the 100 closed minutes, low byte first.
    EXPECT_EQ(nor.at(0x483000 + 8, 4), (std::vector<uint8_t>{0x64, 0, 0, 0})) << "100 minutes in entry 0";
    EXPECT_EQ(clock_record_run::snapshot().group_index, 1);
    EXPECT_EQ(clock_record_run::snapshot().total_closed, 100u);
    // Group 1 lies 512 bytes on, at 0x481200; it carries the closed total 100 in bytes 8-11 and
    // sequence 1 in byte 13, and its entry is the second 16-byte one at 0x483010.
    runMinutes(*r, 30);
    const auto g1 = nor.at(0x481200, 52);
    EXPECT_EQ(g1[0], 0xAA);
    EXPECT_EQ(std::vector<uint8_t>(g1.begin() + 1, g1.begin() + 8), bcd);
    EXPECT_EQ(std::vector<uint8_t>(g1.begin() + 8, g1.begin() + 16),
              (std::vector<uint8_t>{100, 0, 0, 0, 0xFF, 1, 0, 0}));
    EXPECT_EQ(nor.at(0x483010, 1)[0], 0xAA) << "entry 1 opened";
    EXPECT_EQ(nor.at(0x483010 + 13, 3), (std::vector<uint8_t>{1, 0, 0}));
}

TEST_F(ClockRecordTest, ValidMainWithTornMirrorIsCopiedValidityLast)
{
    {
        auto r = recorder();
        r->clock_record_init();
        runMinutes(*r, 40);
    }
    {
        auto r = recorder();
        r->clock_record_init();
        runMinutes(*r, 30);  // group 1 opened
    }
    // Power lost while group 1's mirror was being written.
    std::memset(nor.raw(0x482200), 0xFF, 512);
    // Kept to check that init copies the whole main sector over the torn mirror.
    const auto main = nor.at(0x481000, 4096);
    nor.writes.clear();
    auto r = recorder();
    r->clock_record_init();
    EXPECT_EQ(nor.at(0x482000, 4096), main);
    uint32_t lastMirrorWrite = 0;
    bool any = false;
    const uint32_t mirror = 0x482000 + clock_record_run::kWindowToFlash;
    for (const auto &w : nor.writes) {
        if (w.address >= mirror && w.address < mirror + 4096) {
            lastMirrorWrite = w.address;
            any = true;
        }
    }
    ASSERT_TRUE(any);
    // The last write into the mirror sector goes to its offset 0.
    EXPECT_EQ(lastMirrorWrite, mirror) << "byte 0 written last";
    EXPECT_EQ(clock_record_run::snapshot().group_index, 1);
    EXPECT_EQ(clock_record_run::snapshot().total_closed, 40u);
}

TEST_F(ClockRecordTest, TornMainIsRestoredFromTheMirror)
{
    {
        auto r = recorder();
        r->clock_record_init();
        runMinutes(*r, 40);
    }
    // Group 1 torn in both copies: data in the main without its validity byte.
    nor.raw(0x481200)[1] = 0x24;
    nor.raw(0x481200)[2] = 0x20;
    auto r = recorder();
    r->clock_record_init();
    EXPECT_EQ(nor.at(0x481000, 4096), nor.at(0x482000, 4096));
    // After init both sectors match and the partial bytes read 0xFF again.
    EXPECT_EQ(nor.at(0x481200, 2), (std::vector<uint8_t>{0xFF, 0xFF}));
    EXPECT_EQ(clock_record_run::snapshot().group_index, 1);
    EXPECT_EQ(nor.at(0x483000 + 8, 4), (std::vector<uint8_t>{40, 0, 0, 0}));
}

TEST_F(ClockRecordTest, SequenceEntryRollsIntoTheNextSector)
{
    // Group 0 valid in both copies with sequence number 255 and 10 minutes.
    for (uint32_t base : {0x481000u, 0x482000u}) {
        uint8_t *g = nor.raw(base);
        g[0] = 0xAA;
        std::memcpy(g + 1, kStart, 7);
        g[8] = 50;
        g[9] = g[10] = g[11] = 0;
        g[13] = 0xFF;
        g[14] = 0;
        g[15] = 0;
        g[48] = 0x55;
        g[49] = 0xFD;
    }
    std::memcpy(nor.raw(0x480000), "\xAA\x5A\xA5", 3);
    std::memset(nor.raw(0x484000), 0x00, 64);  // stale data in sector 1156
    auto r = recorder();
    r->clock_record_init();
    // Entry 255 sits at 0x483FF0, the last slot in its sector, and gets 10 minutes at init.
    EXPECT_EQ(nor.at(0x483000 + 255 * 16 + 8, 4), (std::vector<uint8_t>{10, 0, 0, 0}));
    EXPECT_EQ(nor.at(0x484000, 64), std::vector<uint8_t>(64, 0xFF)) << "sector 1156 erased first";
    const CLOCK_RECORD s = clock_record_run::snapshot();
    // Sequence 256 starts sector 1 at 0x484000, and total_closed is 50 + 10 = 60.
    EXPECT_EQ(s.sequence, 256u);
    EXPECT_EQ(s.sector_index, 1);
    EXPECT_EQ(s.entry_address, 0x484000u);
    EXPECT_EQ(s.total_closed, 60u);
    runMinutes(*r, 30);
    EXPECT_EQ(nor.at(0x484000, 1)[0], 0xAA);
    // The new group stores total 60 and sequence 256 as 00 01 00.
    EXPECT_EQ(nor.at(0x481200 + 8, 8), (std::vector<uint8_t>{60, 0, 0, 0, 0xFF, 0x00, 0x01, 0x00}));
}

TEST_F(ClockRecordTest, ClockSetWhilePendingMarksTheNextGroup)
{
    auto r = recorder();
    r->clock_record_init();
    runMinutes(*r, 10);
    // Called before the first group exists, after 10 minutes.
    r->dealwith_record_timing();
    runMinutes(*r, 20);
    // When the group is written at minute 30, byte 44 of the group, its mirror and entry byte 12
    // all carry 0x5A.
    EXPECT_EQ(nor.at(0x481000 + 44, 1)[0], 0x5A);
    EXPECT_EQ(nor.at(0x482000 + 44, 1)[0], 0x5A);
    EXPECT_EQ(nor.at(0x483000 + 12, 1)[0], 0x5A);
}

TEST_F(ClockRecordTest, ClockSetWhileOpenMarksTheGroupAndItsEntry)
{
    auto r = recorder();
    r->clock_record_init();
    runMinutes(*r, 40);
    EXPECT_EQ(nor.at(0x481000 + 44, 1)[0], 0xFF);
    // With a group already open the marks are written at once.
    r->dealwith_record_timing();
    EXPECT_EQ(nor.at(0x481000 + 44, 1)[0], 0x5A);
    EXPECT_EQ(nor.at(0x483000 + 12, 1)[0], 0x5A);
}

TEST_F(ClockRecordTest, FullGroupClosesAfterFortyEightHours)
{
    auto r = recorder();
    r->clock_record_init();
    // 2880 minutes in total, counted from the first minute.
    runMinutes(*r, 30 + 2880 - 30);
    // 48 hours in group 0: 360 progress bytes of 0x55, nothing beyond them.
    EXPECT_EQ(nor.at(0x481000 + 48, 360), std::vector<uint8_t>(360, 0x55));
    EXPECT_EQ(nor.at(0x481000 + 408, 1)[0], 0xFF);
    // 0x0B40 is 2880, the full group's total.
    EXPECT_EQ(nor.at(0x483000 + 8, 4), (std::vector<uint8_t>{0x40, 0x0B, 0, 0})) << "2880 minutes";
    const auto g1 = nor.at(0x481200, 16);
    EXPECT_EQ(g1[0], 0xAA);
    EXPECT_EQ(std::vector<uint8_t>(g1.begin() + 8, g1.begin() + 12), (std::vector<uint8_t>{0x40, 0x0B, 0, 0}));
    EXPECT_EQ(g1[13], 1);
    EXPECT_EQ(nor.at(0x483010, 1)[0], 0xFF) << "a rollover group's entry gets only its minutes";
    EXPECT_EQ(clock_record_run::snapshot().group_index, 1);
}

TEST_F(ClockRecordTest, NinthGroupWrapsToGroupZero)
{
    // Eight valid groups in both copies.
    for (uint32_t g = 0; g < 8; ++g) {
        for (uint32_t base : {0x481000u, 0x482000u}) {
            uint8_t *p = nor.raw(base + 512 * g);
            p[0] = 0xAA;
            std::memcpy(p + 1, kStart, 7);
            std::memset(p + 8, 0, 4);
            p[13] = static_cast<uint8_t>(g);
            p[14] = p[15] = 0;
            p[48] = 0xFD;
        }
    }
    std::memcpy(nor.raw(0x480000), "\xAA\x5A\xA5", 3);
    auto r = recorder();
    r->clock_record_init();
    EXPECT_EQ(clock_record_run::snapshot().group_index, 8);
    runMinutes(*r, 30);
    // Group 0 is reused only after both sectors were erased.
    EXPECT_EQ(nor.at(0x481000, 1)[0], 0xAA);
    EXPECT_EQ(nor.at(0x481200, 1)[0], 0xFF) << "group sector erased before group 0 was reused";
    EXPECT_EQ(nor.at(0x482200, 1)[0], 0xFF) << "mirror sector erased too";
    EXPECT_EQ(nor.at(0x482000, 1)[0], 0xAA);
    // Every seeded total is 0, and group 7's 0xFD adds its two minutes.
    EXPECT_EQ(nor.at(0x481000 + 8, 4), (std::vector<uint8_t>{2, 0, 0, 0})) << "group 7's two minutes";
}

} // namespace

// The input records' owner: publication and withdrawal, the copies it hands
// out, and changes that a reader on another thread sees whole.
#include "core/global.h"
#include "core/hdminfo.h"
#include "bounded_thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

namespace {

// The sixteen 32-bit fields of a record (pfreq is the seventeenth).
constexpr uint32_t HDMI_INFO::*kRecordWords[] = {
    &HDMI_INFO::Hact,   &HDMI_INFO::Hsync, &HDMI_INFO::Hback,    &HDMI_INFO::Hpol,     &HDMI_INFO::Htotal,
    &HDMI_INFO::Vact,   &HDMI_INFO::Vsync, &HDMI_INFO::Vback,    &HDMI_INFO::Vpol,     &HDMI_INFO::Vtotal,
    &HDMI_INFO::type,   &HDMI_INFO::datamode, &HDMI_INFO::lane,  &HDMI_INFO::ip,       &HDMI_INFO::nosignal,
    &HDMI_INFO::stable};

// A record whose every field holds n.
HDMI_INFO recordOfValue(uint32_t n)
{
    HDMI_INFO r{};
    for (uint32_t HDMI_INFO::*f : kRecordWords)
        r.*f = n;
    r.pfreq = float(n);
    return r;
}

// True when every field of r holds the same value, as every change below
// leaves it.
bool recordIsWhole(const HDMI_INFO &r)
{
    for (uint32_t HDMI_INFO::*f : kRecordWords)
        if (r.*f != r.Hact)
            return false;
    return r.pfreq == float(r.Hact);
}

bool sameRecord(const HDMI_INFO &a, const HDMI_INFO &b) { return std::memcmp(&a, &b, sizeof a) == 0; }

class SourceHdminfoTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        resetProcessGlobals();
        for (int i = 0; i < SourceHdminfo::kRecords; ++i)
            records[i] = recordOfValue(uint32_t(10 + i));
    }
    void TearDown() override { resetProcessGlobals(); }

    HDMI_INFO records[SourceHdminfo::kRecords];
};

TEST_F(SourceHdminfoTest, RecordsAreReachedOnlyWhilePublishedAndOnlyAtIndices0To5)
{
    const HDMI_INFO marker = recordOfValue(77);
    struct Case {
        const char *name;
        bool published;
        int index;
        bool reached;
    } cases[] = {
        {"none published, first record", false, 0, false},
        {"none published, last record", false, 5, false},
        {"published, first record", true, 0, true},
        {"published, last record", true, 5, true},
        {"published, below the first", true, -1, false},
        {"published, past the last", true, 6, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SourceHdminfo::publish(c.published ? records : nullptr);
        HDMI_INFO one = marker;
        EXPECT_EQ(SourceHdminfo::read(c.index, one), c.reached);
        EXPECT_TRUE(sameRecord(one, c.reached ? records[c.index] : marker)) << "a refused read leaves the copy";
        bool ran = false;
        EXPECT_EQ(SourceHdminfo::update(c.index, [&ran](HDMI_INFO &) { ran = true; }), c.reached);
        EXPECT_EQ(ran, c.reached) << "a refused change is not run";
        HDMI_INFO all[SourceHdminfo::kRecords];
        for (HDMI_INFO &r : all)
            r = marker;
        EXPECT_EQ(SourceHdminfo::readAll(all), c.published);
        for (int i = 0; i < SourceHdminfo::kRecords; ++i)
            EXPECT_TRUE(sameRecord(all[i], c.published ? records[i] : marker)) << "record " << i;
    }
}

TEST_F(SourceHdminfoTest, PublishingAnswersThePreviousRecordsAndChangesReachThePublishedOnes)
{
    HDMI_INFO others[SourceHdminfo::kRecords] = {};
    EXPECT_EQ(SourceHdminfo::publish(records), nullptr);
    EXPECT_EQ(SourceHdminfo::publish(others), records);

    ASSERT_TRUE(SourceHdminfo::update(3, [](HDMI_INFO &r) { r.Hact = 1920; }));
    EXPECT_EQ(others[3].Hact, 1920u) << "the change went to the records published now";
    EXPECT_EQ(records[3].Hact, 13u) << "the records published before are left alone";

    HDMI_INFO copy{};
    ASSERT_TRUE(SourceHdminfo::read(3, copy));
    copy.Hact = 1;
    EXPECT_EQ(others[3].Hact, 1920u) << "a read hands out a copy";

    EXPECT_EQ(SourceHdminfo::publish(nullptr), others);
    EXPECT_FALSE(SourceHdminfo::read(3, copy)) << "withdrawn";
}

// The writer changes one field at a time with a pause after each, as slow as
// a receiver driver filling a record from its registers; the reader, on the
// main thread, copies one record and all six at once the whole time. Every
// copy must be a record from before or after a whole change.
TEST_F(SourceHdminfoTest, AReaderSeesEachRecordBeforeOrAfterAWholeChange)
{
    SourceHdminfo::publish(records);
    constexpr int kRounds = 120;
    std::atomic<bool> done{false};
    std::atomic<int> reads{0};
    BoundedThread writer([&done, &reads] {
        for (int round = 0; round < kRounds; ++round) {
            const uint32_t n = uint32_t(100 + round);
            SourceHdminfo::update(round % SourceHdminfo::kRecords, [n](HDMI_INFO &r) {
                for (uint32_t HDMI_INFO::*f : kRecordWords) {
                    r.*f = n;
                    std::this_thread::sleep_for(std::chrono::microseconds(20));
                }
                r.pfreq = float(n);
            });
            // The reader reads each state at least once, however the threads
            // are scheduled (two reads: one began after the change).
            const int seen = reads.load();
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (reads.load() < seen + 2 && std::chrono::steady_clock::now() < deadline)
                std::this_thread::yield();
        }
        done = true;
    });
    int torn = 0;
    uint32_t lastSeen = 0, changesSeen = 0;
    const auto end = testtime::Limit(10000).deadline();
    while (!done.load() && std::chrono::steady_clock::now() < end) {
        HDMI_INFO one{};
        EXPECT_TRUE(SourceHdminfo::read(0, one));
        torn += recordIsWhole(one) ? 0 : 1;
        HDMI_INFO all[SourceHdminfo::kRecords];
        EXPECT_TRUE(SourceHdminfo::readAll(all));
        for (const HDMI_INFO &r : all)
            torn += recordIsWhole(r) ? 0 : 1;
        changesSeen += one.Hact != lastSeen ? 1 : 0;
        lastSeen = one.Hact;
        ++reads;
    }
    ASSERT_TRUE(writer.endsWithin(2000)) << "the writer never finished its changes";
    EXPECT_EQ(torn, 0) << "copies caught in the middle of a change, of " << reads.load() << " reads";
    EXPECT_GT(changesSeen, 1u) << "the reader read while the writer changed the record";
    for (int i = 0; i < SourceHdminfo::kRecords; ++i)
        EXPECT_EQ(records[i].Hact, uint32_t(100 + kRounds - SourceHdminfo::kRecords + i))
            << "last change of record " << i;
}

} // namespace

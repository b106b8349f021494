// Lines on standard output: a line printed in pieces by one thread reaches the
// output whole while other threads print theirs; long lines keep together; an
// unfinished line is ended when its thread ends or when it grows too long;
// threads that print go on when nobody reads the output.
#include "platform/line_log.h"
#include "bounded_thread.h"
#include "signal_storm.h"
#include "test_time.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <cstdio>
#include <map>
#include <memory>
#include <regex>
#include <sstream>
#include <sys/ioctl.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

using platform::LineLog;

namespace
{

std::vector<std::string> lines(const std::string &text)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line))
        out.push_back(line);
    return out;
}

// Standard output goes into a pipe that a reader drains while the test runs.
class LineLogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::fflush(stdout);
        saved_ = ::dup(STDOUT_FILENO);
        ASSERT_GE(saved_, 0);
        int fds[2];
        ASSERT_EQ(::pipe(fds), 0);
        ASSERT_GE(::dup2(fds[1], STDOUT_FILENO), 0);
        ::close(fds[1]);
        reader_ = std::thread([this, in = fds[0]] {
            char buf[4096];
            ssize_t n;
            while ((n = ::read(in, buf, sizeof buf)) > 0)
                got_.append(buf, static_cast<size_t>(n));
            ::close(in);
        });
    }

    void TearDown() override { restore(); }

    // Gives standard output back and returns all that reached the pipe.
    std::string restore()
    {
        if (saved_ >= 0) {
            std::fflush(stdout);
            ::dup2(saved_, STDOUT_FILENO);
            ::close(saved_);
            saved_ = -1;
            reader_.join();
        }
        return got_;
    }

private:
    int saved_ = -1;
    std::thread reader_;
    std::string got_;
};

// The filler of line i of a thread: lengths from 0 to 4999, so that lines
// gather into batches of every size around one pipe write.
size_t fillerLength(int i)
{
    return static_cast<size_t>(i * 937 % 5000);
}

TEST_F(LineLogTest, LinesPrintedInPiecesByManyThreadsArriveWhole)
{
    constexpr int kThreads = 8;
    constexpr int kLines = 300;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([t] {
            const char mark = static_cast<char>('a' + t);
            for (int i = 0; i < kLines; ++i) {
                LineLog::print("thread %d", t);
                LineLog::print(" line %04d ", i);
                LineLog::write(std::string(fillerLength(i), mark));
                if (i % 10 == 9 && i + 1 < kLines) {
                    // This line's end and the whole next line in one call.
                    ++i;
                    LineLog::print(" end\nthread %d line %04d %s end\n", t, i,
                                   std::string(fillerLength(i), mark).c_str());
                } else {
                    LineLog::print(" end\n");
                }
            }
        });
    for (std::thread &th : threads)
        th.join();
    const std::string out = restore();

    ASSERT_FALSE(out.empty());
    EXPECT_EQ(out.back(), '\n');
    const std::regex form("thread ([0-9]) line ([0-9]{4}) ([a-h]*) end");
    std::map<int, int> next;
    size_t broken = 0;
    std::string firstBroken;
    for (const std::string &line : lines(out)) {
        std::smatch m;
        const bool ok = std::regex_match(line, m, form);
        if (!ok) {
            if (broken++ == 0)
                firstBroken = line.substr(0, 200);
            continue;
        }
        const int t = std::stoi(m[1]);
        const int i = std::stoi(m[2]);
        EXPECT_EQ(i, next[t]) << "thread " << t << " out of order";
        next[t] = i + 1;
        EXPECT_EQ(m[3].length(), fillerLength(i)) << line.substr(0, 200);
        EXPECT_EQ(m[3].str().find_first_not_of(static_cast<char>('a' + t)), std::string::npos) << line.substr(0, 200);
    }
    EXPECT_EQ(broken, 0u) << "first broken line: " << firstBroken;
    for (int t = 0; t < kThreads; ++t)
        EXPECT_EQ(next[t], kLines) << "thread " << t;
}

TEST_F(LineLogTest, LinesLongerThanOnePipeWriteKeepTogether)
{
    constexpr int kLong = 40;
    const size_t longSize = 3 * PIPE_BUF + 17;
    std::thread longs([&] {
        for (int i = 0; i < kLong; ++i)
            LineLog::print("long %02d %s\n", i, std::string(longSize, 'L').c_str());
    });
    std::vector<std::thread> shorts;
    for (int t = 0; t < 4; ++t)
        shorts.emplace_back([t] {
            for (int i = 0; i < 500; ++i)
                LineLog::print("short %d %03d\n", t, i);
        });
    longs.join();
    for (std::thread &th : shorts)
        th.join();
    const std::string out = restore();

    const std::regex longForm("long ([0-9]{2}) (L*)");
    const std::regex shortForm("short [0-3] [0-9]{3}");
    int longSeen = 0;
    for (const std::string &line : lines(out)) {
        std::smatch m;
        if (std::regex_match(line, m, longForm)) {
            EXPECT_EQ(std::stoi(m[1]), longSeen);
            EXPECT_EQ(m[2].length(), longSize);
            ++longSeen;
        } else {
            EXPECT_TRUE(std::regex_match(line, shortForm)) << line.substr(0, 200);
        }
    }
    EXPECT_EQ(longSeen, kLong);
}

TEST_F(LineLogTest, AnUnfinishedLineIsEndedWhenItsThreadEnds)
{
    std::thread([] { LineLog::print("left open by %s", "a thread"); }).join();
    LineLog::print("next\n");
    EXPECT_EQ(restore(), "left open by a thread\nnext\n");
}

TEST_F(LineLogTest, EndLineEndsOnlyAnUnfinishedLine)
{
    LineLog::print("one");
    LineLog::endLine();
    LineLog::endLine();
    LineLog::print("two\n");
    LineLog::endLine();
    LineLog::write("\nthree", 6);
    LineLog::endLine();
    EXPECT_EQ(restore(), "one\ntwo\n\nthree\n");
}

TEST_F(LineLogTest, ALineThatNeverEndsGoesOutAtTheLongestLength)
{
    for (size_t i = 0; i < LineLog::kLongestLine + 5; ++i)
        LineLog::write(i % 2 ? "y" : "x", 1);
    std::string before;
    for (size_t i = 0; i < LineLog::kLongestLine; ++i)
        before += i % 2 ? 'y' : 'x';
    LineLog::print(" the end\n");
    EXPECT_EQ(restore(), before + "\nxyxyx the end\n");
}

TEST_F(LineLogTest, LongFormattedTextIsNotCut)
{
    const std::string big(10000, 'b');
    LineLog::print("[%s]\n", big.c_str());
    EXPECT_EQ(restore(), "[" + big + "]\n");
}

// Standard output goes into a pipe that nobody reads until the test says so.
class LineLogUnreadTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::fflush(stdout);
        saved_ = ::dup(STDOUT_FILENO);
        ASSERT_GE(saved_, 0);
        int fds[2];
        ASSERT_EQ(::pipe(fds), 0);
        ASSERT_GE(::dup2(fds[1], STDOUT_FILENO), 0);
        ::close(fds[1]);
        in_ = fds[0];
    }

    void TearDown() override { restore(); }

    // Starts draining the pipe (once).
    void startReading()
    {
        if (reader_.joinable() || in_ < 0)
            return;
        reader_ = std::thread([this] {
            char buf[4096];
            ssize_t n;
            while ((n = ::read(in_, buf, sizeof buf)) > 0)
                got_.append(buf, static_cast<size_t>(n));
        });
    }

    // Starts draining the pipe and waits (generously) until it is empty.
    bool drain()
    {
        startReading();
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        int pending = 1;
        while (::ioctl(in_, FIONREAD, &pending) == 0 && pending > 0 && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return pending == 0;
    }

    // Gives standard output back and returns all that reached the pipe.
    std::string restore()
    {
        if (saved_ >= 0) {
            startReading();
            std::fflush(stdout);
            ::dup2(saved_, STDOUT_FILENO);
            ::close(saved_);
            saved_ = -1;
            reader_.join();
            ::close(in_);
            in_ = -1;
        }
        return got_;
    }

private:
    int saved_ = -1;
    int in_ = -1;
    std::thread reader_;
    std::string got_;
};

// Waits (generously) until `done` holds; the printing threads of a test are
// expected to end on their own.
bool endsWithin(const std::atomic<int> &done, int want, std::chrono::seconds limit)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (done.load() < want && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return done.load() >= want;
}

TEST_F(LineLogUnreadTest, ThreadsThatPrintGoOnWhileNobodyReadsAndTheDroppedLinesAreCounted)
{
    // Twice what a pipe holds, from two threads, and one line longer than a
    // pipe write.
    constexpr int kThreads = 2;
    constexpr int kLines = 700;
    const std::string filler(90, '.');
    std::atomic<int> done{0};
    std::vector<std::unique_ptr<BoundedThread>> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back(new BoundedThread([&, t] {
            for (int i = 0; i < kLines; ++i)
                LineLog::print("unread %d %03d %s\n", t, i, filler.c_str());
            LineLog::print("long %s\n", std::string(3 * PIPE_BUF, 'L').c_str());
            ++done;
        }));
    const bool ended = endsWithin(done, kThreads, std::chrono::seconds(60));
    // Either way the threads are let go before the verdict.
    startReading();
    for (const auto &th : threads)
        EXPECT_TRUE(th->endsWithin(10000)) << "a thread still printed while standard output was read";

    // Once the output takes lines again, the next one goes out after the count.
    const bool drained = drain();
    LineLog::print("read again\n");
    // Standard output is the test's own again before the verdict.
    const std::string out = restore();
    ASSERT_TRUE(ended) << "printing stopped while nobody read standard output";
    ASSERT_TRUE(drained);
    const std::regex unread("unread [01] [0-9]{3} \\.{90}");
    const std::regex dropped("LineLog: ([0-9]+) lines dropped \\(standard output took none\\)");
    const std::regex longLine("long L{" + std::to_string(3 * PIPE_BUF) + "}");
    size_t printed = 0, counted = 0, notices = 0;
    const std::vector<std::string> all = lines(out);
    ASSERT_FALSE(all.empty());
    EXPECT_EQ(all.back(), "read again");
    for (size_t k = 0; k + 1 < all.size(); ++k) {
        const std::string &line = all[k];
        std::smatch m;
        if (std::regex_match(line, unread) || std::regex_match(line, longLine)) {
            ++printed;
        } else if (std::regex_match(line, m, dropped)) {
            counted += std::stoul(m[1]);
            ++notices;
        } else {
            // Only a line cut by the drop, right before its notice.
            EXPECT_TRUE(k + 1 < all.size() && std::regex_match(all[k + 1], dropped)) << line.substr(0, 200);
            ++printed;
        }
    }
    EXPECT_EQ(notices, 1u);
    EXPECT_GT(counted, 0u);
    EXPECT_EQ(printed + counted, size_t(kThreads * (kLines + 1)));
}

TEST_F(LineLogUnreadTest, APrintingThreadThatSignalsKeepInterruptingStillGivesUpOnAnUnreadOutput)
{
    // More than a pipe holds, from one thread, while signals keep cutting
    // into its wait for room.
    std::atomic<int> done{0};
    BoundedThread printer([&] {
        for (int i = 0; i < 1000; ++i)
            LineLog::print("signalled %03d %s\n", i, std::string(90, '.').c_str());
        ++done;
    });
    bool ended = false;
    uint64_t taken = 0;
    {
        SignalStorm storm(::getpid(), printer.tid());
        // Its one wait of a few seconds, however often it is interrupted.
        ended = endsWithin(done, 1, std::chrono::seconds(testtime::scaledMs(30000) / 1000));
        storm.stop();
        taken = storm.taken();
    }
    startReading();
    EXPECT_TRUE(printer.endsWithin(10000)) << "the thread still printed while standard output was read";
    const bool drained = drain();
    LineLog::print("read again\n");
    // Standard output is the test's own again before the verdict.
    const std::vector<std::string> all = lines(restore());
    EXPECT_TRUE(ended) << "the wait for room began again with each of " << taken << " signals";
    EXPECT_GT(taken, 0u);
    ASSERT_TRUE(drained);
    ASSERT_FALSE(all.empty());
    EXPECT_EQ(all.back(), "read again");
    const std::regex dropped("LineLog: ([0-9]+) lines dropped \\(standard output took none\\)");
    EXPECT_TRUE(std::any_of(all.begin(), all.end(), [&](const std::string &l) { return std::regex_match(l, dropped); }));
}

} // namespace

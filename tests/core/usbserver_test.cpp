// USB hot-plug watcher: which events a uevent line gives, the events from
// lines written to the host FIFO, the readiness wait and the idle switch.
#include "core/usbserver.h"
#include "zuvrampara_fixture.h"

#include <QDir>
#include <atomic>
#include <fcntl.h>
#include <mutex>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

namespace {

struct ParseCase {
    const char *line;
    std::vector<int> codes;
    bool ready;
};

} // namespace

class UsbParseTest : public ::testing::TestWithParam<ParseCase> {};

TEST_P(UsbParseTest, EventsOfTheFirstField)
{
    const UsbServer::Parsed p = UsbServer::parse(GetParam().line);
    EXPECT_EQ(p.codes, GetParam().codes);
    EXPECT_EQ(p.partitionAdded, GetParam().ready);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, UsbParseTest,
    ::testing::Values(
        ParseCase{"add@/devices/platform/ehci/usb1/1-1", {100}, false},
        ParseCase{"add@/devices/platform/ehci/usb1/1-1/1-1:1.0/host0/target0:0:0/0:0:0:0/block/sda/sda1", {100}, true},
        ParseCase{"add@/devices/platform/ehci/usb1/1-1/host0/block/sda", {100}, false},
        ParseCase{"add@/devices/platform/ehci/usb1/1-1/host0/block/sdb/sdb1", {100}, false},
        ParseCase{"add@/devices/platform/ehci/usb1/1-1/host0/block/sda/sda10", {100}, false},
        ParseCase{"add@/devices/platform/ehci/usb1/1-1/host0/block/sda/sdax", {100}, false},
        ParseCase{"remove@/devices/platform/ehci/usb1/1-1/host0/block/sda/sda1", {101}, false},
        ParseCase{"change@/devices/platform/ehci/usb1/1-1/host0/block/sda/sda1", {}, false},
        ParseCase{"", {}, false}, ParseCase{"add@", {100}, false}));

namespace {
// The settings menu's Back, pressed by the watcher (through its hook).
std::atomic<int> g_optionBacks{0};
void pressOptionBack() { ++g_optionBacks; }
} // namespace

class UsbServerTest : public ParaModelTest {
protected:
    void SetUp() override
    {
        ParaModelTest::SetUp();
        // Ticks start from a known value and only move when a test moves them: in
        // ReadinessWaitsForTheTicks nothing is ready while they stand still, and adding 301
        // releases the code 102.
        G_timeTicks = 1000;
        // These limits are shorter than the 10000, 10000 that TearDown puts back, so a readiness
        // wait that never succeeds ends within a test's time.
        UsbServer::setReadyWaitLimits(2000, 2000);
        g_optionBacks = 0;
        // The hook is set before start() so that every Back press the watcher makes is counted
        // from the first line on.
        UsbServer::option_back = &pressOptionBack;
    }
    void TearDown() override
    {
        // The server is destroyed first, so the static switch and wait limits keep this test's
        // values for as long as it lives.
        server.reset();
        UsbServer::setEnabled(false);
        UsbServer::setReadyWaitLimits(10000, 10000);
        ParaModelTest::TearDown();
    }

    void start()
    {
        server = std::make_unique<UsbServer>();
        // With a direct connection the lambda runs on whichever thread emits, with no event loop
        // needed; that is why codes is guarded by the mutex. Codes are kept in the order they were
        // emitted.
        QObject::connect(server.get(), &UsbServer::sig_usb_update, server.get(),
                         [this](int code) {
                             std::lock_guard<std::mutex> l(mutex);
                             codes.push_back(code);
                         },
                         Qt::DirectConnection);
        // An ASSERT inside a helper leaves only start(), not the test; a test that goes on after a
        // failed start gets no codes and then fails on its own wait.
        ASSERT_EQ(server->initialize(), 0);
    }

    void send(const std::string &line)
    {
        const std::string fifo = root.file("/sim/uevent");
        // Opening a FIFO for writing with O_NONBLOCK fails when no process holds it open for
        // reading, so this assert also checks that the server has already opened the FIFO.
        int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
        ASSERT_GE(fd, 0);
        // The newline ends the line. Sending it in a single write keeps it whole, because pipe
        // writes of up to PIPE_BUF bytes are atomic.
        const std::string text = line + "\n";
        ASSERT_EQ(::write(fd, text.data(), text.size()), ssize_t(text.size()));
        ::close(fd);
    }

    std::vector<int> got()
    {
        std::lock_guard<std::mutex> l(mutex);
        return codes;
    }

    // This returns true once at least count codes have arrived, and false after ms milliseconds
    // without them.
    bool waitFor(size_t count, int ms = 10000)
    {
        return spinUntil([this, count] { return got().size() >= count; }, ms);
    }

    std::unique_ptr<UsbServer> server;
    std::mutex mutex;
    std::vector<int> codes;
};

TEST_F(UsbServerTest, EventsFromTheFifoWhileSwitchedOn)
{
    start();
    UsbServer::setEnabled(true);
    // Only the first field counts. The ACTION= and SUBSYSTEM= words after the path change nothing.
    send("add@/devices/soc/usb1/1-1 ACTION=add SUBSYSTEM=usb");
    ASSERT_TRUE(waitFor(1));
    send("remove@/devices/soc/usb1/1-1/host0/block/sda/sda1 ACTION=remove SUBSYSTEM=block");
    ASSERT_TRUE(waitFor(2));
    // A predicate that never holds turns spinUntil into a plain wait. It gives a stray third code
    // time to arrive before the exact comparison.
    spinUntil([] { return false; }, testtime::window(300));
    EXPECT_EQ(got(), (std::vector<int>{100, 101}));
}

TEST_F(UsbServerTest, AStickPartitionIsReadyWhenStorageIsListedAndTicksPassed)
{
    // Creating the file, even empty, is all this test and the next have that WithoutUsbStorage…
    // lacks, and there the stick is never ready.
    QFile f(QString::fromStdString(root.file("/proc/scsi/usb-storage")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    start();
    UsbServer::setEnabled(true);
    // With g_page_focus at 5 the watcher presses Back once. ReadinessWaitsForTheTicks leaves the
    // focus alone and sees no press.
    g_page_focus = 5;
    std::atomic<bool> ticking{true};
    // The ticker adds 10 ticks about every millisecond, so the tick part of the readiness wait
    // passes on its own.
    std::thread ticker([&ticking] {
        while (ticking) {
            G_timeTicks += 10;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    send("add@/devices/soc/usb1/1-1/host0/target0:0:0/0:0:0:0/block/sda/sda1 ACTION=add");
    const bool both = waitFor(2);
    // The ticker is stopped and joined before the ASSERT. An early return from the ASSERT would
    // otherwise destroy a joinable std::thread, and that calls std::terminate.
    ticking = false;
    ticker.join();
    ASSERT_TRUE(both);
    EXPECT_EQ(got(), (std::vector<int>{100, 102}));
    // The settings menu in front is closed on this (the GUI) thread.
    EXPECT_TRUE(spinUntil([] { return g_optionBacks == 1; }, 10000));
}

TEST_F(UsbServerTest, ReadinessWaitsForTheTicks)
{
    QFile f(QString::fromStdString(root.file("/proc/scsi/usb-storage")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    start();
    UsbServer::setEnabled(true);
    // The path carries no USB prefix and the partition is sda2, yet it still gives 100 and later
    // 102.
    send("add@/x/block/sda/sda2");
    ASSERT_TRUE(waitFor(1));
    spinUntil([] { return false; }, testtime::window(300));
    EXPECT_EQ(got(), std::vector<int>{100});  // ticks stand still
    // Adding 301 ticks to a clock that stood still is enough to pass the tick wait and bring the
    // code 102.
    G_timeTicks += 301;
    ASSERT_TRUE(waitFor(2));
    EXPECT_EQ(got(), (std::vector<int>{100, 102}));
    EXPECT_EQ(g_optionBacks.load(), 0);  // the settings menu was not in front
}

TEST_F(UsbServerTest, WithoutUsbStorageTheStickIsNeverReadyAndTheWaitEnds)
{
    // A 300/300 limit lets the failing wait end well inside the 700 window waited below.
    UsbServer::setReadyWaitLimits(300, 300);
    start();
    UsbServer::setEnabled(true);
    // The ticks are moved ahead so that only the missing usb-storage file holds readiness back.
    G_timeTicks += 1000;
    send("add@/x/block/sda/sda1");
    ASSERT_TRUE(waitFor(1));
    spinUntil([] { return false; }, testtime::window(700));
    // The watcher is back at work after the bounded wait.
    send("remove@/x/block/sda/sda1");
    ASSERT_TRUE(waitFor(2));
    EXPECT_EQ(got(), (std::vector<int>{100, 101}));
}

TEST_F(UsbServerTest, SwitchedOffItReportsNothingAndStaysIdle)
{
    start();
    // getrusage gives the whole process's user and system CPU time. Over the 1.2 s sleep the sum
    // must stay under 100000 µs: for example 0 s + 40000 µs user plus 10000 µs system is 50000,
    // which passes, and a busy poll would not.
    rusage before{};
    getrusage(RUSAGE_SELF, &before);
    send("add@/devices/soc/usb1/1-1");
    std::this_thread::sleep_for(std::chrono::milliseconds(1200));
    rusage after{};
    getrusage(RUSAGE_SELF, &after);
    // This lets anything queued for this thread run, so a late code would show up before the empty
    // check.
    QCoreApplication::processEvents();
    EXPECT_TRUE(got().empty());
    const long usedUs = (after.ru_utime.tv_sec - before.ru_utime.tv_sec) * 1000000L +
                        (after.ru_utime.tv_usec - before.ru_utime.tv_usec) +
                        (after.ru_stime.tv_sec - before.ru_stime.tv_sec) * 1000000L +
                        (after.ru_stime.tv_usec - before.ru_stime.tv_usec);
    EXPECT_LT(usedUs, 100000) << "CPU time while idle";
    // Switched on, the line that waited in the FIFO is read.
    UsbServer::setEnabled(true);
    ASSERT_TRUE(waitFor(1));
    EXPECT_EQ(got(), std::vector<int>{100});
}

TEST_F(UsbServerTest, UsbSignalEmitsTheCode)
{
    start();
    // The code is checked with no wait: usb_signal emits it during the call and returns 1.
    EXPECT_EQ(server->usb_signal(104), 1);
    EXPECT_EQ(got(), std::vector<int>{104});
}

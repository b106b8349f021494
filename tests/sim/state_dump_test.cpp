/*
 * Exercises StateDump, which gathers lines from named providers registered with add() and the SoC
 * register writes held by HostSoc, and writes them to /sim/state.txt under the test root. The
 * fixture registers two providers and resets HostSoc before and after each test, so register
 * writes from other tests never show up. write() puts a new file in place instead of rewriting the
 * old one. With the handler installed, raising SIGUSR1 also produces the file.
 */
#include "k48_test_root.h"
#include "platform/host/host_soc.h"
#include "platform/soc_window.h"
#include "sim/state_dump.h"
#include "sim_test_files.h"
#include "wait_until.h"

#include <QDir>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using sim::StateDump;

namespace {

class StateDumpTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform::HostSoc::instance().reset();
        StateDump::add("fpga0", [](StateDump::Lines &l) {
            l.addHex("reg006", 0x80);
            l.add("state", "running");
        });
        // A width of 2 pads the value to two hex digits, giving 0x01.
        StateDump::add("scaler", [](StateDump::Lines &l) { l.addHex("b0C.r14", 0x1, 2); });
    }
    void TearDown() override
    {
        StateDump::remove("fpga0");
        StateDump::remove("scaler");
        platform::HostSoc::instance().reset();
    }
    std::string stateFile() const { return root_.file("/sim/state.txt"); }
    K48TestRoot root_;
};

} // namespace

TEST_F(StateDumpTest, WritesEveryModelAndTheSocRegisters)
{
    // Offsets are relative to this base. The write16 at 0x207810 shows as soc.0x1F207810, with
    // four hex digits for 16 bits and eight for 32.
    auto window = platform::SocWindow::open(0x1F000000, 0x2B0000);
    ASSERT_TRUE(window);
    window->write16(0x207810, 16);
    window->write32(0x400C, 0x00000EFF);

    ASSERT_TRUE(StateDump::write());
    const std::string text = readFile(stateFile());
    // SoC lines come in address order, not write order, so 0x1F00400C comes before 0x1F207810.
    EXPECT_EQ(text,
              "fpga0.reg006=0x80\n"
              "fpga0.state=running\n"
              "scaler.b0C.r14=0x01\n"
              "soc.0x1F00400C=0x00000EFF\n"
              "soc.0x1F207810=0x0010\n");

    StateDump::remove("scaler");
    ASSERT_TRUE(StateDump::write());
    EXPECT_EQ(readFile(stateFile()).find("scaler."), std::string::npos);
}

TEST_F(StateDumpTest, ReplacesTheFileWithoutTouchingTheOldOne)
{
    { std::ofstream(stateFile()) << "old content\n"; }
    // A reader that opened the old file keeps reading it whole.
    const int reader = ::open(stateFile().c_str(), O_RDONLY);
    ASSERT_GE(reader, 0);
    ASSERT_TRUE(StateDump::write());
    char buf[64] = {};
    // The open descriptor still reads the old text, so write() put a new file in place rather than
    // truncating the old one.
    ASSERT_GT(::read(reader, buf, sizeof buf - 1), 0);
    ::close(reader);
    EXPECT_STREQ(buf, "old content\n");
    EXPECT_EQ(readFile(stateFile()).rfind("fpga0.reg006=0x80\n", 0), 0u);
    // No temporary file is left behind.
    const QStringList entries = QDir(QString::fromStdString(root_.file("/sim"))).entryList(QDir::Files | QDir::Hidden);
    // Hidden files are listed too, so a leftover temporary file would show up here.
    EXPECT_EQ(entries, QStringList{QStringLiteral("state.txt")});
}

TEST_F(StateDumpTest, FailsCleanlyWhenTheFolderIsMissing)
{
    ASSERT_TRUE(QDir(QString::fromStdString(root_.file("/sim"))).removeRecursively());
    // Without the /sim folder there is nowhere to write, so write() reports false.
    EXPECT_FALSE(StateDump::write());
}

TEST_F(StateDumpTest, SignalWritesTheFile)
{
    ASSERT_TRUE(StateDump::installSignalHandler());
    ASSERT_TRUE(StateDump::installSignalHandler());  // again is harmless
    struct stat st{};
    // The file must not exist yet, so its appearance can only come from the signal.
    ASSERT_NE(stat(stateFile().c_str(), &st), 0);
    ASSERT_EQ(raise(SIGUSR1), 0);
    EXPECT_TRUE(waitUntil([&] { return stat(stateFile().c_str(), &st) == 0; }, 5000));
    StateDump::removeSignalHandler();
    // The file appears whole (renamed into place).
    EXPECT_EQ(readFile(stateFile()), "fpga0.reg006=0x80\nfpga0.state=running\nscaler.b0C.r14=0x01\n");
}

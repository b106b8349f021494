/*
 * Tests that sim::Board::install loads a scenario from /sim/board.json under the test root and
 * sends platform calls through it: scripted command answers, chip IDs, fault knobs such as a
 * failing SoC window open or a missing eth0, and a touch node made as a FIFO. Rewriting the file
 * after install changes later answers without a second install, once the board has picked the file
 * up again.
 */
#include "sim_board_fixture.h"
#include "platform/command_runner.h"
#include "platform/host/host_soc.h"
#include "platform/paths.h"
#include "platform/soc_window.h"
#include "platform/touch_source.h"
#include "sim/board.h"
#include "sim_test_files.h"
#include "wait_until.h"

#include <chrono>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cstdio>
#include <fstream>
#include <gtest/gtest.h>
#include <thread>

namespace {

// This text also starts with the scripted "ifconfig eth0" prefix, yet the first test expects
// status 256 while eth0_present is 0, so for this check the eth0 fault decides the result.
const char *const kEth0Check = "ifconfig eth0 &>/dev/null";

using BoardTest = SimBoardFixture;

} // namespace

TEST_F(BoardTest, InstallAppliesTheScenarioAndFollowsIt)
{
    replaceFile(root_.file("/sim/board.json"), R"({
      "commands": [{"prefix": "ifconfig eth0", "status": 0, "output": "HWaddr 00:11:22:33:44:55"}],
      "faults": {"soc_open_fails": 1, "eth0_present": 0},
      "chip_id": ["0x11111111", "0x22222222", "0x33333333"]
    })");
    // Until install runs, no scenario exists.
    EXPECT_EQ(sim::Board::scenario(), nullptr);
    sim::Board::install();
    ASSERT_NE(sim::Board::scenario(), nullptr);

    EXPECT_EQ(platform::CommandRunner::capture(platform::Command::fromText("ifconfig eth0")),
              "HWaddr 00:11:22:33:44:55");
    EXPECT_EQ(platform::HostSoc::instance().chipId(0), 0x11111111u);
    EXPECT_EQ(platform::HostSoc::instance().chipId(2), 0x33333333u);
    // With soc_open_fails set, opening the SoC window yields null.
    EXPECT_FALSE(platform::SocWindow::open(0x1F000000, 0x2B0000));
    // Without eth0 its check fails with exit status 1; the other ifconfig
    // commands keep their scripted answer.
    EXPECT_EQ(platform::CommandRunner::run(platform::Command::fromText(kEth0Check)), 256);
    // Status 0 here: this command still matches the scripted "ifconfig eth0" entry, which has
    // status 0.
    EXPECT_EQ(platform::CommandRunner::run(platform::Command::fromText("ifconfig eth0 10.0.0.2 up")), 0);

    // Re-cabled from outside: the knobs and answers follow.
    replaceFile(root_.file("/sim/board.json"), R"({"faults": {"soc_open_fails": 0}})");
    // The rewritten file is not taken up at once, so poll until the window opens again, giving up
    // after 5000.
    ASSERT_TRUE(waitUntil([] { return platform::SocWindow::open(0x1F000000, 0x2B0000) != nullptr; }, 5000));
    // The new file lists no chip_id and no commands, so chip IDs fall back to HostSoc's defaults
    // and the capture gets empty output.
    EXPECT_EQ(platform::HostSoc::instance().chipId(0), platform::HostSoc::kDefaultChipId[0]);
    EXPECT_EQ(platform::CommandRunner::capture(platform::Command::fromText("ifconfig eth0")), "");
    EXPECT_EQ(platform::CommandRunner::run(platform::Command::fromText(kEth0Check)), 0);  // present again
}

TEST_F(BoardTest, PlainRunComesUpWithTheDefaults)
{
    sim::Board::install();
    ASSERT_NE(sim::Board::scenario(), nullptr);
    EXPECT_TRUE(sim::Board::scenario()->input(2).present);
    EXPECT_TRUE(platform::SocWindow::open(0x1F000000, 0x2B0000));
    sim::Board::install();  // installing again is harmless
    EXPECT_TRUE(sim::Board::scenario()->input(2).present);
}

TEST_F(BoardTest, TouchPanelIsAFifoThatDeliversWrittenRecords)
{
    sim::Board::install();
    // Paths::map turns the device path into its place under the test root, where install made the
    // FIFO.
    const std::string node = platform::Paths::map(std::string("/dev/input/event1"));
    struct stat st{};
    ASSERT_EQ(::stat(node.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));

    const int fd = platform::TouchSource::open();
    ASSERT_GE(fd, 0);
    // A non-blocking write-only open of a FIFO fails when no reader has it open; TouchSource::open
    // above already opened the read end, so this open succeeds.
    const int writer = ::open(node.c_str(), O_WRONLY | O_NONBLOCK);
    ASSERT_GE(writer, 0);
    // Bytes 8-9, 10-11 and 12-15 come back as type 3, code 0x39 and value 7, read little-endian.
    const uint8_t record[16] = {1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0x39, 0, 7, 0, 0, 0};
    ASSERT_EQ(::write(writer, record, sizeof record), 16);
    platform::TouchRecord got{};
    EXPECT_EQ(platform::TouchSource::read(fd, &got, 1), 1);
    EXPECT_EQ(got.type, 3);
    EXPECT_EQ(got.code, 0x39);
    EXPECT_EQ(got.value, 7);
    ::close(writer);
    platform::TouchSource::close(fd);
}

#pragma once
// A fresh root for tests that install the simulated board: the SoC stand-in
// reset before and after; the board and its scripted answers removed after.
#include "k48_test_root.h"
#include "platform/command_runner.h"
#include "platform/host/host_soc.h"
#include "sim/board.h"

#include <gtest/gtest.h>

class SimBoardFixture : public ::testing::Test {
protected:
    void SetUp() override { platform::HostSoc::instance().reset(); }
    void TearDown() override
    {
        sim::Board::uninstall();
        platform::CommandRunner::clearScripts();
        platform::HostSoc::instance().reset();
    }
    K48TestRoot root_;
};

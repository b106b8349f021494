#pragma once
// A fresh root and a command runner with an empty journal, no scripted
// results and no hook (scripts and hook are dropped again afterwards).
#include "k48_test_root.h"
#include "platform/command_runner.h"

#include <gtest/gtest.h>

class CommandRunnerFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform::CommandRunner::clearJournal();
        platform::CommandRunner::clearScripts();
        platform::CommandRunner::setHook(nullptr);
    }
    void TearDown() override
    {
        platform::CommandRunner::clearScripts();
        platform::CommandRunner::setHook(nullptr);
    }
    K48TestRoot root;
};

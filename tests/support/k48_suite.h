#pragma once
// One running program for all the tests of a suite: started with a fresh
// root before the suite's first test, stopped after its last. Each test
// starts only while it still runs. (Suites run one after the other, so the
// suites deriving from this share the one pointer in turn.)
#include "k48_process.h"

#include <gtest/gtest.h>
#include <string>

class K48SuiteTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        k48 = new K48Process();
        ASSERT_TRUE(k48->startAndWaitRunning()) << k48->output();
    }
    static void TearDownTestSuite()
    {
        delete k48;
        k48 = nullptr;
    }
    void SetUp() override { ASSERT_TRUE(k48 && k48->running()) << (k48 ? k48->output() : std::string()); }

    static inline K48Process *k48 = nullptr;
};

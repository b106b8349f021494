#pragma once
// A fresh root (the partitions are files under it) and an empty log of the
// MTD requests.
#include "k48_test_root.h"
#include "platform/mtd.h"

#include <gtest/gtest.h>

class MtdFixture : public ::testing::Test {
protected:
    void SetUp() override { platform::Mtd::clearRequests(); }
    K48TestRoot root;
};

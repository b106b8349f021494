// The page ids of g_page_focus: each page's number, and which numbers name a page.
#include "core/page_id.h"

#include <gtest/gtest.h>

namespace {

// Each enumerator has a fixed number. Nothing is numbered 13 to 15 or 17 to 23, so the list has
// gaps after AdvancedOption.
TEST(PageIdTest, EachPageHasItsNumber)
{
    const struct {
        PageId::Value id;
        int number;
    } pages[] = {
        {PageId::LockWindow, 0},    {PageId::MainWindow, 1},     {PageId::MachineState, 2},
        {PageId::InputChoose, 3},   {PageId::CustomMode, 4},     {PageId::Option, 5},
        {PageId::OutputSet, 6},     {PageId::InputCut, 7},       {PageId::EDIDset, 8},
        {PageId::ImageLayout, 9},   {PageId::LinkOption, 10},    {PageId::ImageQuality, 11},
        {PageId::AdvancedOption, 12}, {PageId::test_chart, 16}, {PageId::SmartMapping, 24},
    };
    // The cast compares the plain integer, the form a page number takes when stored as a number.
    for (const auto &p : pages)
        EXPECT_EQ(int(p.id), p.number);
}

TEST(PageIdTest, OnlyThePagesNumbersAreKnown)
{
    // The scan runs from one below a byte's range to one above it. known must be true for exactly
    // 0 to 12, 16 and 24.
    for (int id = -1; id <= 256; ++id) {
        const bool page = (id >= 0 && id <= 12) || id == 16 || id == 24;
        EXPECT_EQ(PageId::known(id), page) << id;
    }
}

} // namespace

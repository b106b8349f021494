// Input channel allocation over a window set the test lays out: which
// channels each window takes, when another window's channel moves, the
// demand limit and the frame-memory blocks of dot-by-dot windows.
#include "scaler/c331_ich_alloc.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

class IchAllocTest : public ::testing::Test {
protected:
    IchAllocTest()
    {
        for (int c = 0; c < 8; ++c)
            for (int i = 0; i < 5; ++i)
                channelMemory[c][i] = 0x2000u * c + 0x08800000u * i;
        for (int i = 0; i < 5; ++i)
            groupMemory[i] = 0x2A800000u + 0x0B280000u * i;
    }

    // Window w shown (one piece) on chip port p, taken up whole.
    void show(int w, int p, int dbdMode = 0)
    {
        shape[w][0] = shape[w][1] = 1;
        port[w] = p;
        dbd[w] = dbdMode;
        relayout[w] = 1;
    }
    void hide(int w) { shape[w][0] = shape[w][1] = 0; }
    std::vector<int> channelsOf(int w) const
    {
        std::vector<int> out;
        for (int i = 0; i < 8 && alloc.channels(w)[i] >= 0; ++i)
            out.push_back(alloc.channels(w)[i]);
        return out;
    }

    int32_t shape[6][2] = {};
    int32_t port[6] = {6, 6, 6, 6, 6, 6};
    int32_t dbd[6] = {};
    int32_t relayout[6] = {};
    int32_t kind[6] = {};
    PI_PORT_REC ports[7] = {};
    _ImageWindowDef_st actFull[6] = {};
    uint32_t channelMemory[8][5] = {};
    uint32_t groupMemory[5] = {};
    c331_ich_alloc alloc{
        c331_ich_alloc::Windows{shape, port, dbd, relayout, kind, ports, actFull, channelMemory, groupMemory, 64}};
};

TEST_F(IchAllocTest, SingleChannelsAreTakenInTheirOrder)
{
    for (int w = 0; w < 6; ++w) {
        show(w, w % 4);
        ASSERT_EQ(alloc.set_input(w, w % 4), 0);
        EXPECT_EQ(channelsOf(w), std::vector<int>{w}) << "window " << w;
        EXPECT_EQ(alloc.owner(w), w);
    }
    // Channels 0 and 2 held, 1 and 3 free: the next one gets 1.
    hide(1);
    hide(3);
    alloc.reset_ich(1);
    alloc.reset_ich(3);
    ASSERT_EQ(alloc.owner(1), -1);
    ASSERT_EQ(alloc.owner(3), -1);
    EXPECT_EQ(alloc.check_ich(0, 0), 1);
}

TEST_F(IchAllocTest, VByOnePairs)
{
    show(0, 5);
    ASSERT_EQ(alloc.set_input(0, 5), 0);
    EXPECT_EQ(channelsOf(0), (std::vector<int>{4, 5}));
    // Two more V-by-One windows take (6, 7) and (2, 3): only (0, 1) is left.
    show(1, 4);
    ASSERT_EQ(alloc.set_input(1, 4), 0);
    EXPECT_EQ(channelsOf(1), (std::vector<int>{6, 7}));
    show(2, 5);
    ASSERT_EQ(alloc.set_input(2, 5), 0);
    EXPECT_EQ(channelsOf(2), (std::vector<int>{2, 3}));
    EXPECT_EQ(alloc.check_ich(0, 1), 0);
}

TEST_F(IchAllocTest, DemandOfEightPassesNineFails)
{
    show(0, 4);     // 2
    show(1, 5);     // 2
    show(2, 0, 22); // 2
    show(3, 2);     // 1
    show(4, 3);     // 1
    EXPECT_EQ(alloc.check_ich_all(0), 8);
    show(5, 1); // 9
    EXPECT_EQ(alloc.check_ich_all(5), -1);
    EXPECT_EQ(alloc.set_input(5, 1), 2);
    EXPECT_EQ(alloc.ichCount(5), 0);
}

TEST_F(IchAllocTest, InterlacedPortMovesAProgressiveHolder)
{
    // Windows 0-3 on progressive ports hold channels 0-3.
    const int32_t wport[4] = {0, 2, 2, 3};
    for (int w = 0; w < 4; ++w) {
        show(w, wport[w]);
        ASSERT_EQ(alloc.set_input(w, wport[w]), 0);
        ASSERT_EQ(alloc.owner(w), w);
    }
    ports[1].IP = 1;
    show(4, 1);
    EXPECT_EQ(alloc.set_input(4, 1), 1) << "allocated by moving another window";
    EXPECT_EQ(alloc.owner(0), 4) << "the interlaced window gets channel 0";
    EXPECT_EQ(alloc.owner(4), 0) << "its holder moved to the first free channel above";
    EXPECT_EQ(kind[0], 2) << "and is reprogrammed";
    for (int w = 1; w < 4; ++w)
        EXPECT_EQ(kind[w], 0) << w;
}

TEST_F(IchAllocTest, DotByDotMemoryBlocks)
{
    show(0, 3, 1);
    ASSERT_EQ(alloc.set_input(0, 3), 0);
    ASSERT_EQ(alloc.first(0), 0);
    actFull[3] = {0, 2560, 0, 1080};
    EXPECT_EQ(alloc.check_dbd_input(0, 3), 0);
    EXPECT_EQ(alloc.set_dbd_mem(0, 0), 0);
    EXPECT_EQ(alloc.dbdBlock(0, 0), -1) << "the channel's own memory";
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(alloc.dbdMemory(0)[i], channelMemory[0][i]) << i;
    EXPECT_EQ(alloc.dbdPitch(0), 64);
    actFull[3] = {0, 2561, 0, 1080};
    EXPECT_EQ(alloc.check_dbd_input(0, 3), 1);
    EXPECT_EQ(alloc.set_dbd_mem(0, 0), 0);
    EXPECT_EQ(alloc.dbdBlock(0, 0), 0);
    EXPECT_EQ(alloc.dbdBlock(0, 1), -1);
    EXPECT_EQ(alloc.dbdPitch(0), (2561 + 319) / 320);
    EXPECT_EQ(alloc.dbdMemory(0)[0], groupMemory[0]);
    // Downward modes take blocks from the top. Four single channels, one
    // choice at a time, none needing a move: 1 (2 free, 1 free), 2 (1 now
    // taken), 3, then 4 (4 and 6 free).
    show(1, 0, 41);
    ASSERT_EQ(alloc.set_input(1, 0), 0);
    EXPECT_EQ(channelsOf(1), (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(alloc.set_dbd_mem(0, 1), 0);
    EXPECT_EQ(alloc.dbdBlock(1, 0), 5);
    EXPECT_EQ(alloc.dbdBlock(1, 3), 2);
    EXPECT_EQ(alloc.dbdMemory(1)[4], groupMemory[4] + 2 * c331_ich_alloc::kBlockSize) << "from its lowest block";
    // Two blocks wanted, one left: the allocation fails and frees what it took.
    show(2, 0, 20);
    ASSERT_EQ(alloc.set_input(2, 0), 0);
    ASSERT_EQ(alloc.ichCount(2), 2);
    ASSERT_FALSE(alloc.blockInUse(1));
    EXPECT_EQ(alloc.set_dbd_mem(0, 2), -1);
    EXPECT_FALSE(alloc.blockInUse(1)) << "the taken block is released";
    EXPECT_EQ(alloc.dbdBlock(2, 0), -1);
    EXPECT_TRUE(alloc.blockInUse(0));
    EXPECT_TRUE(alloc.blockInUse(5));
}

} // namespace

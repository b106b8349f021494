// The parameter hand-off: one mutex and one change byte that live in core
// from the start of the process (this program has no scaler at all), the
// raise rule, and the wake-up that runs on each raise.
#include "zuvrampara_fixture.h"

#include <atomic>
#include <thread>

namespace {

using ParaHandoffTest = ParaModelTest;

// Whether another thread could take para_mutex just now.
bool freeForOthers()
{
    bool free = false;
    std::thread([&] { free = ParaHandoff(std::try_to_lock).owns(); }).join();
    return free;
}

TEST_F(ParaHandoffTest, ARaiseNeverLowersAPendingSlotResave)
{
    struct Case {
        uint8_t pending, raised, after;
    } cases[] = {{0, 1, 1}, {0, 2, 2}, {1, 1, 1}, {1, 2, 2}, {2, 1, 2}, {2, 2, 2}};
    for (const Case &c : cases) {
        ParaHandoff::changed() = c.pending;
        {
            ParaHandoff hand;
            hand.raise(c.raised);
        }
        EXPECT_EQ(ParaHandoff::changed().load(), c.after) << int(c.pending) << " then " << int(c.raised);
    }
}

TEST_F(ParaHandoffTest, EveryGuardTakesTheOneMutex)
{
    EXPECT_TRUE(freeForOthers());
    std::atomic<bool> writerIn{false};
    std::thread writer;
    {
        ParaHandoff held;
        EXPECT_FALSE(freeForOthers());
        writer = std::thread([&] {
            ParaHandoff hand;
            writerIn = true;
        });
        EXPECT_FALSE(spinUntil([&] { return writerIn.load(); }, testtime::window(100))) << "a second writer waits";
    }
    writer.join();
    EXPECT_TRUE(writerIn.load());
    EXPECT_TRUE(freeForOthers());
}

std::atomic<int> g_wakes{0};
std::atomic<bool> g_heldWhileWaking{false};

TEST_F(ParaHandoffTest, EachRaiseWakesWithTheMutexStillHeld)
{
    ParaHandoff::on_raise = [] {
        ++g_wakes;
        g_heldWhileWaking = !freeForOthers();
    };
    g_wakes = 0;
    g_heldWhileWaking = false;
    {
        ParaHandoff hand;
        hand.raise(1);
        hand.raise(2);
    }
    EXPECT_EQ(g_wakes.load(), 2);
    EXPECT_TRUE(g_heldWhileWaking.load());

    // A guard that found the mutex taken changes nothing and wakes nobody.
    ParaHandoff::changed() = 0;
    {
        ParaHandoff held;
        std::thread([] {
            ParaHandoff late(std::try_to_lock);
            EXPECT_FALSE(late.owns());
            late.raise(1);
        }).join();
    }
    EXPECT_EQ(ParaHandoff::changed().load(), 0);
    EXPECT_EQ(g_wakes.load(), 2);
}

TEST_F(ParaHandoffTest, TheGuardHandsOutTheLiveBlockOfTheModel)
{
    load();
    ParaHandoff hand;
    EXPECT_EQ(&hand.block(), &model->ram_para);
}

} // namespace

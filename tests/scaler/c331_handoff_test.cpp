// The scaler manager's side of the hand-off: its para_mutex and para_changed
// are core's, so a writer that only knows core reaches the running scaler
// thread, and the hooks the start-up binds to a manager reach that manager.
#include "core/hdminfo.h"
#include "core/para_handoff.h"
#include "scaler_fixture.h"
#include "spin_until.h"

namespace {

using HandoffTest = ScalerFixture;

TEST_F(HandoffTest, EveryManagerTakesTheFlagCoreRaised)
{
    bringUp();
    c331_manage other; // a manager that is not the current one
    for (int i = 0; i < 20 && other.setupState() < 8; ++i)
        other.setupPass();
    ASSERT_EQ(other.setupState(), 8);
    for (c331_manage *m : {mgr.get(), &other}) {
        SCOPED_TRACE(m == mgr.get() ? "current manager" : "other manager");
        const uint64_t applied = m->counters().applies;
        {
            ParaHandoff hand;
            hand.block().setU16(RamPara::CONTRAST, hand.block().u16(RamPara::CONTRAST) == 100 ? 90 : 100);
            hand.raise(1);
        }
        m->c331managerdeal(nullptr);
        EXPECT_EQ(m->counters().applies, applied + 1);
        EXPECT_EQ(ParaHandoff::changed().load(), 0) << "the pass cleared the flag the writer raised";
    }
}

TEST_F(HandoffTest, AWriterThatKnowsOnlyCoreReachesTheScalerThread)
{
    ParaHandoff::on_raise.bind(*mgr, &c331_manage::wake); // as the start-up wires it
    ASSERT_EQ(mgr->initialize(), 0);
    ASSERT_TRUE(spinUntil([&] { return mgr->setupState() == 8; }, 5000));
    const uint64_t applied = mgr->counters().applies;
    {
        ParaHandoff hand;
        hand.block().setU16(RamPara::CONTRAST, 100);
        hand.raise(1);
    }
    ASSERT_TRUE(spinUntil([&] { return mgr->counters().applies != applied; }, 2000));
    mgr->stop();
    EXPECT_EQ(chip->value(0x0C, 0x28, 2), 1023u) << "contrast 100 reached the chip";
    EXPECT_EQ(ParaHandoff::changed().load(), 0) << "the scaler cleared the flag the writer raised";
    EXPECT_EQ(takeEvents(), std::vector<int>{1});
}

TEST_F(HandoffTest, PublishedInputRecordsReachTheManagerTheHookCarries)
{
    g_hdminfo_listener.bind(*mgr, &c331_manage::recordsChanged); // as the start-up wires it
    c331_manage other; // a manager the hook does not carry
    ASSERT_FALSE(mgr->recordsPending());
    hdminfo_published();
    EXPECT_TRUE(mgr->recordsPending());
    EXPECT_FALSE(other.recordsPending());

    // Before the start-up bound it (no manager yet) the hook does nothing.
    g_hdminfo_listener = nullptr;
    hdminfo_published();
    EXPECT_FALSE(other.recordsPending());
    g_hdminfo_listener.bind(other, &c331_manage::recordsChanged);
    hdminfo_published();
    EXPECT_TRUE(other.recordsPending());
    g_hdminfo_listener = nullptr; // before `other` goes
}

} // namespace

// The equaliser of the V-by-One receivers over simulated chips whose bit-error
// counters depend on the EQ value written for each channel: pass limits, the
// manual trials and the value they keep, the wait for the EQ interrupt, the
// frozen state and two receivers tuned side by side.
#include "input/ite6805_eq.h"
#include "input/ite6805_sys.h"
#include "sim/input/vbo_receiver_sim.h"
#include "source_fixture.h"

#include <algorithm>
#include <map>

namespace {

using sim::InputBoard;
using sim::VboReceiverSim;

// Errors per channel and EQ value; values not listed count `otherwise`.
struct ErrorMap {
    std::map<uint8_t, int> perValue[3];
    int otherwise = 1000;
    VboReceiverSim::BitErrors counter() const
    {
        ErrorMap copy = *this;
        return [copy](int ch, uint8_t value) {
            const auto it = copy.perValue[ch].find(value);
            return it == copy.perValue[ch].end() ? copy.otherwise : it->second;
        };
    }
};

class Ite6805Eq : public SourceFixture {
protected:
    void SetUp() override
    {
        SourceFixture::SetUp();
        skipStartUp();
        for (int rx = 0; rx < 2; ++rx) {
            chip[rx] = InputBoard::receiver(rx);
            ASSERT_TRUE(chip[rx]);
            chip[rx]->setReg(0, 0x13, 0x1B);  // 5 V, HDMI, clock valid and stable
            chip[rx]->setReg(0, 0x14, 0x00);  // HDMI 1.x
        }
        select(0);
    }
    void select(int rx) { ASSERT_EQ(src->i2c.i2c_write(src->i2c_fd, 0xEE, rx == 0 ? 0x20 : 0x10, nullptr, 0), 1); }
    ite6805_eq &eq() { return src->ite6805.eq; }
    uint32_t state(int rx) { return src->ite6805.data[rx].eqstate; }
    // From a reset to the automatic EQ of an HDMI 1.x link, waiting for its
    // interrupt.
    void startAutomatic(int rx)
    {
        select(rx);
        eq().iTE6805_EQ_chg(STATEEQ_Off, rx);
        eq().iTE6805_EQ_chg(STATEEQ_Start, rx);
        eq().iTE6805_EQ_fsm(rx);
        ASSERT_EQ(state(rx), uint32_t(STATEEQ_WaitResult));
    }
    // The chip reports its EQ done (interrupt bit 6); the next pass reads it.
    void finishAutomatic(int rx)
    {
        select(rx);
        chip[rx]->raise(0x07, 0x40);
        eq().iTE6805_hdmirx_port0_EQ_irq(rx);
        eq().iTE6805_EQ_fsm(rx);
    }

    std::shared_ptr<VboReceiverSim> chip[2];
};

TEST_F(Ite6805Eq, ChannelsPassBelow240AndTheRecheckAllowsOneMore)
{
    struct Case {
        int ch2Errors;
        bool check, again;
    } cases[] = {{239, true, true}, {240, false, true}, {241, false, false}};
    for (const Case &c : cases) {
        ErrorMap m;
        m.otherwise = 0;
        m.perValue[2][0x1F] = c.ch2Errors;  // 0x9F after the reset
        chip[0]->setBitErrors(m.counter());
        eq().iTE6805_Reset_EQ(0);
        EXPECT_EQ(eq().iTE6805_BitErr_Check(0), c.check) << c.ch2Errors;
        EXPECT_EQ(eq().iTE6805_BitErr_Check_Again(0), c.again) << c.ch2Errors;
    }
}

TEST_F(Ite6805Eq, ManualTrialsKeepTheFewestErrorsTheEarlierOnATieAndZeroWithoutACounter)
{
    // The HDMI 1.x trial order is 0x01, 0x3F, 0x07, 0x0F. The automatic
    // result (value 0) leaves errors on every channel.
    ErrorMap m;
    m.perValue[0] = {{0x00, 1000}, {0x01, 900}, {0x3F, 400}, {0x07, 400}, {0x0F, 700}};
    m.perValue[1] = {{0x00, 1000}, {0x01, 800}, {0x3F, 600}, {0x07, 500}, {0x0F, 300}};
    m.perValue[2] = {{0x00, -1}, {0x01, -1}, {0x3F, -1}, {0x07, -1}, {0x0F, -1}};
    chip[0]->setBitErrors(m.counter());
    startAutomatic(0);
    waits.clear();
    finishAutomatic(0);
    const ite6805_eq::Receiver &e = eq().rxs[0];
    EXPECT_EQ(e.eqValue[0], 0x3F) << "tie of 0x3F and 0x07: the earlier trial";
    EXPECT_EQ(e.eqValue[1], 0x0F);
    EXPECT_EQ(e.eqValue[2], 0x00) << "no valid counter in any trial";
    EXPECT_EQ(chip[0]->reg(3, 0x27), 0xBF);
    EXPECT_EQ(chip[0]->reg(3, 0x28), 0x8F);
    EXPECT_EQ(chip[0]->reg(3, 0x29), 0x80);
    // Errors remain with the chosen values: the trials run again next pass.
    EXPECT_EQ(state(0), uint32_t(STATEEQ_ManualRetry));
    // The check of the result, four trials and the final check: 100 ms each.
    EXPECT_EQ(std::count(waits.begin(), waits.end(), 100000u), 6);
    eq().iTE6805_EQ_fsm(0);
    EXPECT_EQ(eq().rxs[0].trial, 0);
    EXPECT_EQ(state(0), uint32_t(STATEEQ_ManualRetry));
}

TEST_F(Ite6805Eq, ATrialThatPassesEndsTuned)
{
    ErrorMap m;
    m.perValue[0] = {{0x3F, 5}};
    m.perValue[1] = {{0x3F, 0}};
    m.perValue[2] = {{0x3F, 239}};
    chip[0]->setBitErrors(m.counter());
    startAutomatic(0);
    finishAutomatic(0);
    EXPECT_EQ(state(0), uint32_t(STATEEQ_EQDone));
    EXPECT_EQ(chip[0]->reg(3, 0x27), 0xBF) << "the second trial value stays written";
}

TEST_F(Ite6805Eq, WithoutTheEqInterruptTheTrialsStartAfter31Passes)
{
    ErrorMap m;
    m.otherwise = 0;
    m.perValue[0][0x00] = m.perValue[1][0x00] = m.perValue[2][0x00] = 1000;
    chip[0]->setBitErrors(m.counter());
    startAutomatic(0);
    for (int pass = 1; pass <= 31; ++pass) {
        eq().iTE6805_EQ_fsm(0);
        ASSERT_EQ(state(0), uint32_t(STATEEQ_WaitResult)) << pass;
    }
    eq().iTE6805_EQ_fsm(0);
    EXPECT_EQ(eq().rxs[0].saturated, 1);
    EXPECT_EQ(state(0), uint32_t(STATEEQ_EQDone)) << "the first trial value has no errors";
}

TEST_F(Ite6805Eq, AFrozenEqualiserTakesNoRequest)
{
    src->ite6805.data[0].eqstate = STATEEQ_KeepEQStateUntil5VOff;
    chip[0]->clearWrites();
    for (uint32_t request : {uint32_t(STATEEQ_Off), uint32_t(STATEEQ_Start), uint32_t(STATEEQ_ManualTrial)}) {
        eq().iTE6805_EQ_chg(request, 0);
        EXPECT_EQ(state(0), uint32_t(STATEEQ_KeepEQStateUntil5VOff)) << request;
    }
    eq().iTE6805_EQ_fsm(0);
    EXPECT_EQ(state(0), uint32_t(STATEEQ_KeepEQStateUntil5VOff));
    for (const auto &w : chip[0]->writes())
        EXPECT_EQ(w.reg, 0x0F) << "only bank selects while frozen";
}

TEST_F(Ite6805Eq, TwoReceiversTunedSideBySideKeepTheirOwnTrialsAndTables)
{
    // Receiver 1 is an HDMI 2.0 link whose SAR EQ never reports: its trials
    // use the HDMI 2.0 order 0x01, 0x07, 0x0F, 0x3F.
    chip[1]->setReg(0, 0x14, 0x40);
    ErrorMap m0, m1;
    m0.perValue[0] = m0.perValue[1] = m0.perValue[2] = {{0x07, 300}, {0x0F, 250}};
    m1.perValue[0] = m1.perValue[1] = m1.perValue[2] = {{0x07, 300}, {0x0F, 250}};
    chip[0]->setBitErrors(m0.counter());
    chip[1]->setBitErrors(m1.counter());
    startAutomatic(0);
    select(1);
    eq().iTE6805_EQ_chg(STATEEQ_Off, 1);
    eq().iTE6805_EQ_chg(STATEEQ_Start, 1);
    eq().iTE6805_EQ_fsm(1);
    ASSERT_EQ(state(1), uint32_t(STATEEQ_WaitResult));
    EXPECT_EQ(eq().rxs[1].table, ite6805_eq::iTE6805_EQ_Table_Hdmi20);
    EXPECT_EQ(eq().rxs[0].table, ite6805_eq::iTE6805_EQ_Table_Hdmi10);
    // Receiver 1 waits out its interrupt while receiver 0 finishes.
    for (int pass = 0; pass < 32; ++pass) {
        select(1);
        eq().iTE6805_EQ_fsm(1);
        if (pass == 10)
            finishAutomatic(0);
    }
    EXPECT_EQ(state(0), uint32_t(STATEEQ_ManualRetry));
    EXPECT_EQ(eq().rxs[0].eqValue[0], 0x0F);
    EXPECT_EQ(eq().rxs[0].trial, 0);
    // Receiver 1 went on to an RS-skew EQ with its best value.
    EXPECT_EQ(eq().rxs[1].eqValue[0], 0x0F);
    EXPECT_EQ(eq().rxs[1].rsSkew, 1);
    EXPECT_EQ(state(1), uint32_t(STATEEQ_WaitResult));
    EXPECT_EQ(chip[1]->reg(3, 0x27), 0x8F);
}

TEST_F(Ite6805Eq, RsValueIndexAndDfeCodes)
{
    EXPECT_EQ(ite6805_eq::iTE6805_Find_indexof_DEF(127), 0);
    EXPECT_EQ(ite6805_eq::iTE6805_Find_indexof_DEF(0), 13);
    EXPECT_EQ(ite6805_eq::iTE6805_Find_indexof_DEF(0x0F), 6);
    EXPECT_EQ(ite6805_eq::iTE6805_Find_indexof_DEF(5), 4) << "absent";
    struct Case {
        uint8_t a, b, c, d;
        uint8_t codes[3];
    } cases[] = {
        {100, 40, 72, 90, {0x60 + 30, 0x30 + 14, 0x18 + 5}},
        {100, 30, 20, 80, {0x7F, 0x3F, 0x1F}},
        {30, 100, 70, 50, {0x5F, 0x2F, 0x17}},
        {10, 20, 20, 20, {0x40 + 5, 0x20 + 5, 0x10 + 5}},
    };
    for (const Case &c : cases) {
        uint8_t out[3];
        ite6805_eq::dfeCodes(c.a, c.b, c.c, c.d, out);
        EXPECT_EQ(out[0], c.codes[0]) << int(c.a) << " " << int(c.b);
        EXPECT_EQ(out[1], c.codes[1]) << int(c.a) << " " << int(c.c);
        EXPECT_EQ(out[2], c.codes[2]) << int(c.a) << " " << int(c.d);
    }
}

} // namespace

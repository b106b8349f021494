// The equaliser of the V-by-One receivers over simulated chips whose bit-error
// counters depend on the EQ value written for each channel: pass limits, the
// manual trials and the value they keep, the wait for the EQ interrupt, the
// frozen state, two receivers tuned side by side, the checks of a tuned link,
// port 1's EQ interrupt and the check an encryption change asks for.
#include "input/ite6805_eq.h"
#include "input/ite6805_sys.h"
#include "sim/input/vbo_receiver_sim.h"
#include "source_fixture.h"

#include <algorithm>
#include <map>
#include <vector>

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
    bool wrote(int rx, int bank, uint8_t reg, uint8_t value)
    {
        for (const auto &w : chip[rx]->writes())
            if (w.bank == bank && w.reg == reg && w.value == value)
                return true;
        return false;
    }
    // Bit-error measurements started in `bank` since the write log was
    // cleared: each one opens the counters with 0xE9 := 0x80.
    int measurements(int rx, int bank = 3) { return countWrites(rx, bank, 0xE9, 0x80); }
    int countWrites(int rx, int bank, uint8_t reg, uint8_t value)
    {
        int n = 0;
        for (const auto &w : chip[rx]->writes())
            n += (w.bank == bank && w.reg == reg && w.value == value) ? 1 : 0;
        return n;
    }
    // Passes `from`..`to` of a tuned receiver 0: the passes that measured
    // the link are added to `checked`; stops at the first pass that leaves
    // the tuned state and returns it (0 when none did).
    int runTuned(int from, int to, std::vector<int> &checked)
    {
        for (int p = from; p <= to; ++p) {
            chip[0]->clearWrites();
            eq().iTE6805_EQ_fsm(0);
            if (measurements(0) > 0)
                checked.push_back(p);
            if (state(0) != STATEEQ_EQDone)
                return p;
        }
        return 0;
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

// A tuned HDMI 1.x link is measured on its first pass and then on every 33rd
// (the interval is 32 after the EQ reset). Up to 240 errors on a channel
// still pass that repeated check; 241 start the EQ over, and the next pass
// triggers the automatic EQ again.
TEST_F(Ite6805Eq, ATunedLinkIsCheckedEvery33PassesAndStartsOverWhenItDegrades)
{
    ErrorMap m;
    m.otherwise = 0;
    chip[0]->setBitErrors(m.counter());
    startAutomatic(0);
    finishAutomatic(0);
    ASSERT_EQ(state(0), uint32_t(STATEEQ_EQDone));

    std::vector<int> checked;
    EXPECT_EQ(runTuned(1, 100, checked), 0);
    EXPECT_EQ(checked, (std::vector<int>{1, 34, 67, 100}));

    // The automatic EQ left value 0 on every channel.
    m.perValue[1][0x00] = 240;
    chip[0]->setBitErrors(m.counter());
    checked.clear();
    EXPECT_EQ(runTuned(101, 165, checked), 0) << "240 errors pass the repeated check";
    EXPECT_EQ(checked, (std::vector<int>{133}));

    m.perValue[1][0x00] = 241;
    chip[0]->setBitErrors(m.counter());
    checked.clear();
    EXPECT_EQ(runTuned(166, 200, checked), 166);
    EXPECT_EQ(checked, (std::vector<int>{166}));
    EXPECT_EQ(state(0), uint32_t(STATEEQ_Start));

    chip[0]->clearWrites();
    eq().iTE6805_EQ_fsm(0);
    EXPECT_EQ(state(0), uint32_t(STATEEQ_WaitResult));
    EXPECT_TRUE(wrote(0, 0, 0x23, 0xB0)) << "the port's EQ reset pulse";
    EXPECT_TRUE(wrote(0, 3, 0x22, 0x38)) << "the automatic EQ started";
}

// Before the equaliser was ever reset its check interval is 1 and grows by
// one after each check up to 32: the gaps between checks are 2, 3, ... 33
// passes, then 33 for good.
TEST_F(Ite6805Eq, BeforeAnyEqResetTheCheckIntervalGrowsFromOne)
{
    chip[0]->setBitErrors(ErrorMap{{}, 0}.counter());
    ASSERT_TRUE(eq().iTE6805_BitErr_Check(0)) << "every channel passes";
    src->ite6805.data[0].eqstate = STATEEQ_EQDone;
    std::vector<int> checked;
    EXPECT_EQ(runTuned(1, 600, checked), 0);
    const std::vector<int> expected = {1,   3,   6,   10,  15,  21,  28,  36,  45,  55,  66,  78,
                                       91,  105, 120, 136, 153, 171, 190, 210, 231, 253, 276, 300,
                                       325, 351, 378, 406, 435, 465, 496, 528, 561, 594};
    EXPECT_EQ(checked, expected);
}

// An HDMI 2.0 link with a stable picture is only measured in the tuned state:
// the counts add up per channel and nothing restarts, however many errors.
// Without the stable picture the same errors fail the repeated check.
// (Every measurement taken in the tuned state adds to the sums.)
TEST_F(Ite6805Eq, ATunedHdmi20LinkWithAStablePictureOnlyAddsUpItsErrors)
{
    chip[0]->setReg(0, 0x14, 0x40);  // HDMI 2.0
    ErrorMap m;
    m.otherwise = 0;
    chip[0]->setBitErrors(m.counter());
    eq().iTE6805_EQ_chg(STATEEQ_Off, 0);
    for (uint32_t &sum : eq().rxs[0].errorSum)
        sum = 7;
    eq().iTE6805_EQ_chg(STATEEQ_Start, 0);
    eq().iTE6805_EQ_fsm(0);
    ASSERT_EQ(state(0), uint32_t(STATEEQ_EQDone)) << "a clean HDMI 2.0 link needs no EQ run";
    const uint32_t(&sum)[3] = eq().rxs[0].errorSum;
    EXPECT_EQ(sum[0] + sum[1] + sum[2], 0u) << "reaching the tuned state zeroes the sums";

    // The SAR EQ wrote 0x1F to every channel.
    m.perValue[0][0x1F] = 300;
    m.perValue[1][0x1F] = 20;
    m.perValue[2][0x1F] = 5;
    chip[0]->setBitErrors(m.counter());
    src->ite6805.data[0].Flag_VidStable_Done = 1;
    std::vector<int> checked;
    EXPECT_EQ(runTuned(1, 66, checked), 0);
    EXPECT_EQ(checked, (std::vector<int>{1, 34}));
    EXPECT_EQ(sum[0], 600u);
    EXPECT_EQ(sum[1], 40u);
    EXPECT_EQ(sum[2], 10u);

    src->ite6805.data[0].Flag_VidStable_Done = 0;
    checked.clear();
    EXPECT_EQ(runTuned(67, 100, checked), 67);
    EXPECT_EQ(state(0), uint32_t(STATEEQ_Start));
    EXPECT_EQ(sum[0], 900u) << "a measurement in the tuned state adds up, whoever asked for it";
}

// Port 1's EQ interrupt register 0x0C is written back whole and only sets
// the flags: nothing in the analog bank, no result read, port 0's 0x07 left.
TEST_F(Ite6805Eq, Port1EqInterruptOnlySetsItsFlags)
{
    src->ite6805.data[0].port = 1;
    struct Case {
        uint8_t bits;
        uint8_t flag4, flag5, flag6, flag7;
    } cases[] = {{0x10, 1, 0, 0, 0}, {0x20, 0, 1, 0, 0}, {0x40, 0, 0, 1, 0},
                 {0x80, 0, 0, 0, 1}, {0x08, 0, 0, 0, 0}, {0xF8, 1, 1, 1, 1}};
    chip[0]->raise(0x07, 0x70);
    for (const Case &c : cases) {
        ite6805_eq::Receiver &e = eq().rxs[0];
        e.irq4 = e.irq5 = e.irq6 = e.irq7 = 0;
        chip[0]->raise(0x0C, c.bits);
        chip[0]->clearWrites();
        eq().iTE6805_hdmirx_port1_EQ_irq(0);
        EXPECT_EQ(e.irq4, c.flag4) << int(c.bits);
        EXPECT_EQ(e.irq5, c.flag5) << int(c.bits);
        EXPECT_EQ(e.irq6, c.flag6) << int(c.bits);
        EXPECT_EQ(e.irq7, c.flag7) << int(c.bits);
        EXPECT_EQ(chip[0]->reg(0, 0x0C), 0) << int(c.bits);
        EXPECT_EQ(chip[0]->reg(0, 0x07), 0x70) << int(c.bits);
        for (const auto &w : chip[0]->writes())
            EXPECT_TRUE(w.reg == 0x0F || (w.bank == 0 && w.reg == 0x0C))
                << int(c.bits) << ": bank " << w.bank << " reg " << int(w.reg);
    }
}

// With port 1 current the main pass services port 1's registers: a symbol
// lock change starts the EQ, whose automatic run uses port 1's reset pulse
// (0x0C, 0x2B) and bank 7; port 0's EQ interrupt does not finish it, port
// 1's does, and the result is measured in bank 7.
TEST_F(Ite6805Eq, OnPort1TheMainPassTunesThroughRegister0CAndBank7)
{
    chip[0]->setReg(0, 0x13, 0x00);  // nothing on port 0
    chip[0]->setReg(0, 0x16, 0x1B);  // port 1: 5 V, HDMI, clock valid and stable
    chip[0]->setReg(0, 0x17, 0x38);  // symbol lock on CH0-CH2, HDMI 1.x
    ErrorMap m;
    m.otherwise = 0;
    chip[0]->setBitErrors(m.counter());
    src->poll_mask = 0x20;
    ite6805_sys &s = src->ite6805;
    pass(3);
    ASSERT_EQ(s.initState[0], 1);
    s.iTE6805_Port_Select(1, 0);
    pass();
    ASSERT_EQ(s.data[0].port, 1);
    ASSERT_EQ(s.data[0].vstate, uint32_t(STATEV_WaitSync));
    ASSERT_EQ(state(0), uint32_t(STATEEQ_Off));

    chip[0]->clearWrites();
    chip[0]->raise(0x0B, 0x01);
    pass();
    EXPECT_EQ(state(0), uint32_t(STATEEQ_WaitResult));
    EXPECT_TRUE(wrote(0, 0, 0x0C, 0xFF));
    EXPECT_TRUE(wrote(0, 0, 0x2B, 0xB0));
    EXPECT_TRUE(wrote(0, 7, 0x22, 0x38));
    EXPECT_FALSE(wrote(0, 0, 0x23, 0xB0));
    EXPECT_FALSE(wrote(0, 3, 0x22, 0x38));

    chip[0]->raise(0x07, 0x40);
    pass();
    EXPECT_EQ(state(0), uint32_t(STATEEQ_WaitResult)) << "port 0's register is not looked at";

    chip[0]->clearWrites();
    chip[0]->raise(0x0C, 0x40);
    pass();
    EXPECT_EQ(state(0), uint32_t(STATEEQ_EQDone));
    EXPECT_EQ(chip[0]->reg(0, 0x0C), 0);
    EXPECT_EQ(measurements(0, 7), 1);
    EXPECT_EQ(measurements(0, 3), 0);
    bool bank4Counters = false;
    for (const auto &w : chip[0]->writes())
        bank4Counters = bank4Counters || (w.bank == 4 && w.reg == 0x3B && (w.value & 0x08));
    EXPECT_TRUE(bank4Counters) << "port 1's error counters are enabled in bank 4";
}

// Register 0x1D bit 3 (encryption change) on an HDMI 1.x link asks once per
// cable for the repeated bit-error check, and a failed check starts the EQ.
TEST_F(Ite6805Eq, AnEncryptionChangeChecksTheLinkOncePerCable)
{
    struct Case {
        const char *name;
        uint8_t irq;       // bits raised in 0x1D
        bool hdmi20;
        uint8_t armed;     // the HDCP-change flag before
        int ch1Errors;
        uint32_t state;
        uint8_t armedAfter;
        int measured;
    } cases[] = {
        {"errors beyond the repeated check", 0x08, false, 1, 241, STATEEQ_Start, 0, 1},
        {"errors within the repeated check", 0x08, false, 1, 240, STATEEQ_EQDone, 0, 1},
        {"already used since the cable came", 0x08, false, 0, 241, STATEEQ_EQDone, 0, 0},
        {"HDMI 2.0 link", 0x08, true, 1, 241, STATEEQ_EQDone, 1, 0},
        {"other HDCP 2 bits", 0x17, false, 1, 241, STATEEQ_EQDone, 1, 0},
    };
    ite6805_sys &s = src->ite6805;
    for (const Case &c : cases) {
        chip[0]->setReg(0, 0x14, 0x00);
        ErrorMap m;
        m.otherwise = 0;
        chip[0]->setBitErrors(m.counter());
        startAutomatic(0);
        finishAutomatic(0);
        ASSERT_EQ(state(0), uint32_t(STATEEQ_EQDone)) << c.name;
        m.perValue[1][0x00] = c.ch1Errors;
        chip[0]->setBitErrors(m.counter());
        chip[0]->setReg(0, 0x14, c.hdmi20 ? 0x40 : 0x00);
        s.cnt[0].hdcpChange = c.armed;
        chip[0]->raise(0x1D, c.irq);
        chip[0]->clearWrites();
        s.iTE6805_hdmirx_common_irq(0);
        EXPECT_EQ(state(0), c.state) << c.name;
        EXPECT_EQ(s.cnt[0].hdcpChange, c.armedAfter) << c.name;
        EXPECT_EQ(measurements(0), c.measured) << c.name;
        EXPECT_EQ(chip[0]->reg(0, 0x1D), 0) << c.name << ": the latch is cleared";
    }
    // A cable taken out and plugged in again arms it once more.
    chip[0]->setReg(0, 0x14, 0x00);
    s.iTE6805_vid_chg(STATEV_Unplug, 0);
    EXPECT_EQ(s.cnt[0].hdcpChange, 1);
}

// When the repeated check of a tuned link leaves no channel with its passed
// flag, the port's parity decides: status 0xBF, symbol lock on CH0-CH2, no
// parity error left after clearing 0xB9 and 0xBE, and SCDT on. Port 1 has
// its status in 0x16/0x17 and its parity latches in bank 4.
TEST_F(Ite6805Eq, ATunedLinkWithoutAPassedChannelFallsBackToTheParityCheck)
{
    struct Case {
        const char *name;
        int port;
        uint8_t status, lock, scdt;
        int parityErrorsOn;  // the port whose parity errors keep coming, -1 none
        uint32_t state;
    } cases[] = {
        {"clean parity", 0, 0xBF, 0x38, 0x80, -1, STATEEQ_EQDone},
        {"port status not 0xBF", 0, 0x9F, 0x38, 0x80, -1, STATEEQ_Start},
        {"CH2 symbol lock missing", 0, 0xBF, 0x18, 0x80, -1, STATEEQ_Start},
        {"parity errors keep coming", 0, 0xBF, 0x38, 0x80, 0, STATEEQ_Start},
        {"no SCDT", 0, 0xBF, 0x38, 0x00, -1, STATEEQ_Start},
        {"port 1, parity errors on port 0 only", 1, 0xBF, 0x38, 0x80, 0, STATEEQ_EQDone},
        {"port 1, parity errors keep coming", 1, 0xBF, 0x38, 0x80, 1, STATEEQ_Start},
    };
    iTE6805_DATA &d = src->ite6805.data[0];
    for (const Case &c : cases) {
        const uint8_t statusReg = c.port == 1 ? 0x16 : 0x13;
        d.port = uint8_t(c.port);
        chip[0]->setReg(0, 0x13, c.port == 1 ? 0x00 : 0x1B);
        chip[0]->setReg(0, 0x16, c.port == 1 ? 0x1B : 0x00);
        chip[0]->setParityErrors(0, false);
        chip[0]->setParityErrors(1, false);
        ErrorMap m;
        m.otherwise = 0;
        chip[0]->setBitErrors(m.counter());
        eq().iTE6805_EQ_chg(STATEEQ_Off, 0);
        ASSERT_TRUE(eq().iTE6805_BitErr_Check(0)) << c.name;
        d.eqstate = STATEEQ_EQDone;
        // Every channel fails the repeated check: no passed flag is left.
        m.otherwise = 1000;
        chip[0]->setBitErrors(m.counter());
        chip[0]->setReg(0, statusReg, c.status);
        chip[0]->setReg(0, uint8_t(statusReg + 1), c.lock);
        chip[0]->setReg(0, 0x19, c.scdt);
        if (c.parityErrorsOn >= 0)
            chip[0]->setParityErrors(c.parityErrorsOn, true);
        chip[0]->clearWrites();
        eq().iTE6805_EQ_fsm(0);
        EXPECT_EQ(measurements(0, c.port == 1 ? 7 : 3), 1) << c.name;
        EXPECT_EQ(state(0), c.state) << c.name;
        const ite6805_eq::Receiver &e = eq().rxs[0];
        EXPECT_EQ(e.passed[0] + e.passed[1] + e.passed[2], 0) << c.name;
    }
}

} // namespace

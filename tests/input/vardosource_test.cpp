// The source manager's start-up, EEPROM check and the steps of its pass over
// the simulated input board.
#include "core/bring_up.h"
#include "core/ram_para_block.h"
#include "input/edid_tables.h"
#include "source_fixture.h"

#include <QSignalSpy>
#include <cstring>

namespace {

using sim::InputBoard;
using Bytes = std::vector<uint8_t>;

// Reads the whole 256-byte content of the simulated EEPROM behind an input.
Bytes eepromContent(int input)
{
    Bytes b(256);
    InputBoard::eeprom(input)->content(b.data());
    return b;
}
Bytes imageBytes(const edid_tables::Image &img) { return Bytes(img.begin(), img.end()); }

// Looks for an exact match in the command journal. SetUp clears the journal, so only commands run
// during this test count.
bool journalHas(const std::string &command)
{
    for (const std::string &c : platform::CommandRunner::journal())
        if (c == command)
            return true;
    return false;
}

// Unlike the pass fixture, this one leaves init_state at 0, so its tests run the full start-up.
class SourceStartUp : public SourceFixture {};

TEST_F(SourceStartUp, ResetLinesArePulsedAndTheCheckRepairsABlankEeprom)
{
    g_check_edid.set(QStringLiteral("Once"));
    // Inputs 0, 2, 4, 5 hold good images; input 3 is blank (as a new board);
    // input 1 has the right header over a first block whose sum is not 0.
    for (int i = 0; i < 6; ++i)
        if (i != 3)
            InputBoard::eeprom(i)->setContent(edid_tables::defaultFor(i).data());
    // Bumping byte 20 keeps the header intact but stops the first 128 bytes from summing to 0, so
    // the check must judge the sum, not just the header.
    Bytes badSum = imageBytes(edid_tables::defaultFor(1));
    badSum[20] = uint8_t(badSum[20] + 1);
    InputBoard::eeprom(1)->setContent(badSum.data());
    ASSERT_TRUE(startUp());
    // During the start-up, each reset line is driven low and then to 16, once each.
    EXPECT_EQ(lineValues(InputBoard::RX_RESET_0_3), (std::vector<uint16_t>{0, 16}));
    EXPECT_EQ(lineValues(InputBoard::RX_RESET_4_5), (std::vector<uint16_t>{0, 16}));
    // A repaired EEPROM receives the default6602 image for its input, not the defaultFor image the
    // other inputs were filled with.
    EXPECT_EQ(eepromContent(3), imageBytes(edid_tables::default6602(3)));
    // Checks seven bytes of text at offset 113 of the written image.
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(eepromContent(3).data()) + 113, 7), "ZUV-HD2");
    EXPECT_EQ(eepromContent(1), imageBytes(edid_tables::default6602(1))) << "a bad sum is rewritten";
    // Inputs with good images are read but never rewritten.
    for (int i = 0; i < 6; ++i) {
        if (i != 3 && i != 1) {
            EXPECT_EQ(InputBoard::eeprom(i)->writeCount(), 0) << i;
        }
    }
    EXPECT_EQ(model->ram_reg[37] & 0x80, 0x80);
    EXPECT_EQ(model->ram_reg[38] & 0x5F, 0x5F);
    // A completed check turns "Once" into "Never", so the next start-up skips it.
    EXPECT_EQ(g_check_edid.get(), QStringLiteral("Never"));
    // The check leaves a sync in the command journal; the test without "Once" shows that none runs
    // when no check is made.
    EXPECT_TRUE(journalHas("sync"));
    // The write-protect line and the expander's bit 0 end up protecting.
    EXPECT_EQ(InputBoard::level(InputBoard::EDID_WP), 16);
    EXPECT_EQ(InputBoard::expander()->output(), 0x01);
    // The reset request of the first group is cleared once the start-up ends running.
    EXPECT_EQ(src->reset_req[0], 0);
}

TEST_F(SourceStartUp, AStuckEepromClearsItsBitAndTheStartUpRunsOnceMore)
{
    g_check_edid.set(QStringLiteral("Once"));
    for (int i = 0; i < 6; ++i)
        InputBoard::eeprom(i)->setContent(edid_tables::defaultFor(i).data());
    // The EEPROM is blank and stuck, so the repair write cannot succeed.
    InputBoard::eeprom(2)->fillBlank();
    InputBoard::eeprom(2)->setStuck(true);
    // First round: input 2 cannot be repaired, the receivers are reset again.
    for (int i = 0; i < 500 && src->init_state != 4; ++i)
        pass();
    ASSERT_EQ(src->init_state, 4);
    // The failed repair sends the start-up back to state 0 and asks for new resets of both
    // receiver groups.
    pass();
    EXPECT_EQ(src->init_state, 0);
    EXPECT_EQ(src->reset_req[0], 1);
    EXPECT_EQ(src->reset_req[4], 1);
    EXPECT_EQ(model->ram_reg[38] & 0x02, 0) << "EEPROM of input 2 reported bad";
    // Reads so far, to show that the second round never reads input 2 again.
    const int readsBefore = InputBoard::eeprom(2)->readCount();
    InputBoard::clearLineEvents();
    // Second round skips input 2 and ends running.
    ASSERT_TRUE(startUp());
    EXPECT_EQ(InputBoard::eeprom(2)->readCount(), readsBefore);
    EXPECT_EQ(lineValues(InputBoard::RX_RESET_0_3), (std::vector<uint16_t>{0, 16}));
    // 0x1D is 0x1F with only input 2's bit, bit 1, cleared; the other EEPROMs stay good.
    EXPECT_EQ(model->ram_reg[38] & 0x1F, 0x1D);
    EXPECT_EQ(model->ram_reg[37] & 0x80, 0x80);
    EXPECT_EQ(g_check_edid.get(), QStringLiteral("Never"));
}

TEST_F(SourceStartUp, WithoutOnceNoEepromIsRead)
{
    // Each case gives the setting and the values that registers 37 and 38 must hold afterwards,
    // starting from 0.
    struct Case {
        const char *setting;
        uint8_t reg37, reg38;
    } cases[] = {
        {"Never", 0x80, 0x5F},      // every EEPROM reported good unread
        {"Sometimes", 0x00, 0x00},  // nothing changed
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.setting);
        g_check_edid.set(QString::fromLatin1(c.setting));
        // A fresh source in each case, since the start-up state lives in it. Each wait moves the
        // clock by one tick, so the tick-timed steps finish within the 500 passes.
        src.reset(vardosource::createForTest());
        src->delay.set([this](uint32_t) { G_timeTicks += 1; });
        src->openBus();
        // Cleared after the new source is made, so the "Sometimes" case can show that nothing gets
        // set.
        model->ram_reg[37] = 0;
        model->ram_reg[38] = 0;
        ASSERT_TRUE(startUp());
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(InputBoard::eeprom(i)->readCount(), 0) << i;
        EXPECT_EQ(model->ram_reg[37], c.reg37);
        EXPECT_EQ(model->ram_reg[38], c.reg38);
        // Nothing is written, so neither case runs a sync.
        EXPECT_FALSE(journalHas("sync"));
    }
}

class SourcePass : public SourceFixture {
protected:
    void SetUp() override
    {
        SourceFixture::SetUp();
        skipStartUp();
    }
    // The request holds three 16-bit fields in a row: width, height and refresh.
    void setEdidSetting(int input, uint16_t w, uint16_t h, uint16_t hz)
    {
        block().setU16(RamPara::edidRequest(input), w);
        block().setU16(RamPara::edidRequest(input) + 2, h);
        block().setU16(RamPara::edidRequest(input) + 4, hz);
    }
};

TEST_F(SourcePass, AnEdidRequestWritesTheImageAndMarksItDone)
{
    struct Case {
        int input;
        uint16_t w, h, hz;
        // The 12 bytes the written image must hold from offset 54.
        Bytes at54;
    } cases[] = {
        {1, 1920, 1080, 59, {0xBE, 0x36, 0x80, 0xA0, 0x70, 0x38, 0x3E, 0x40, 0x30, 0x20, 0x3A, 0x00}},
        {0, 3840, 2160, 30, {0x04, 0x74, 0x00, 0x30, 0xF2, 0x70, 0x5A, 0x80, 0xB0, 0x58, 0x8A, 0x00}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.input);
        setEdidSetting(c.input, c.w, c.h, c.hz);
        src->raise_edid(c.input);
        // The histories are cleared after the request is raised, so only the pass that writes is
        // recorded.
        InputBoard::expander()->clearHistory();
        InputBoard::clearLineEvents();
        pass();
        const Bytes e = eepromContent(c.input);
        EXPECT_EQ(Bytes(e.begin() + 54, e.begin() + 66), c.at54);
        // The first 128 bytes of the written image must sum to 0 in eight bits.
        EXPECT_EQ(edid_tables::sum8(0, e.data(), 128), 0);
        EXPECT_EQ(src->edid_done[c.input].load(), 1);
        // Written with protection off, then protected again.
        EXPECT_EQ(lineValues(InputBoard::EDID_WP), (std::vector<uint16_t>{0, 16}));
        const std::vector<uint8_t> ex = InputBoard::expander()->history();
        ASSERT_GE(ex.size(), 2u);
        // Expander bit 0 is cleared by the first change and set again by the last, in step with
        // the write-protect line.
        EXPECT_EQ(ex[0] & 1, 0);
        EXPECT_EQ(ex.back() & 1, 1);
        // The poll of the input then takes the request (the hot-plug is due).
        EXPECT_EQ(src->edid_req[c.input].load(), 0);
    }
    // Both writes leave the good bits set.
    EXPECT_EQ(model->ram_reg[37] & 0x80, 0x80);
    EXPECT_EQ(model->ram_reg[38] & 0x01, 0x01);
}

TEST_F(SourcePass, ANewEdidCyclesTheReceiversHotPlug)
{
    setInputs({{2, 1920, 1080, 60}});
    auto rx = InputBoard::hdmiReceiver(2);
    ASSERT_TRUE(rx);
    // Up to ten passes for the receiver to reach VSTATE_VideoOn before the EDID changes.
    for (int i = 0; i < 10 && src->it6602.get_IT6602_dev_data(2).videoState != vardo_it6602::VSTATE_VideoOn; ++i)
        pass();
    ASSERT_EQ(rx->hotPlug(), 3);
    // Baseline drop count, so the check below sees exactly one new drop from the rewrite.
    const int drops = rx->hotPlugDrops();
    setEdidSetting(2, 1920, 1080, 59);
    src->raise_edid(2);
    pass();  // written, and the receiver is taken back to its bring-up
    // The rewrite drops hot-plug once, and the request is taken in the same pass.
    EXPECT_EQ(rx->hotPlugDrops(), drops + 1);
    EXPECT_EQ(src->edid_req[2].load(), 0);
    // Brought up again, it sees the source's 5 V and raises hot-plug: the
    // source reads the new EDID and the picture comes back.
    for (int i = 0; i < 10 && src->it6602.get_IT6602_dev_data(2).videoState != vardo_it6602::VSTATE_VideoOn; ++i)
        pass();
    EXPECT_EQ(rx->hotPlug(), 3);
    EXPECT_EQ(src->it6602.get_IT6602_dev_data(2).videoState, vardo_it6602::VSTATE_VideoOn);
    EXPECT_EQ(record(2).nosignal, 0u);
}

TEST_F(SourcePass, ReceiversAreFoundAtEitherAddressAndAMissingOneClearsItsBit)
{
    // Receiver 1 answers at 0x90 only, receiver 3 not at all.
    sim::Scenario::Data d = sim::Scenario::defaults();
    // These faults make receiver 1 answer only at its second address and receiver 3 not at all.
    d.faults["rx1_at_90"] = 1;
    d.faults["rx3_absent"] = 1;
    InputBoard::apply(d);
    // Only the receiver bits are set, so the result shows which one is cleared.
    model->ram_reg[37] = 0x1D;
    pass(3);
    // 0x1D loses only bit 4, so the absent receiver is the only one reported.
    EXPECT_EQ(model->ram_reg[37] & 0x1D, 0x01 | 0x04 | 0x08);
    EXPECT_EQ(src->it6602.address(1), 0x90);
    // Receiver 2 has no fault and keeps 0x94.
    EXPECT_EQ(src->it6602.address(2), 0x94);
    EXPECT_EQ(src->it6602_state[3], 0) << "tried again on every pass";
    EXPECT_EQ(src->it6602_state[1], 2);
}

TEST_F(SourcePass, AFailedEepromWriteClearsTheGoodBitOnce)
{
    struct Case {
        const char *name;
        void (*fault)();
    } cases[] = {
        {"absent", [] { InputBoard::eeprom(2)->setAbsent(true); }},
        {"stuck", [] { InputBoard::eeprom(2)->setStuck(true); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The good bits are restored in each case, so every case shows its own clear.
        model->ram_reg[38] = 0x1F;
        c.fault();
        setEdidSetting(2, 1280, 720, 60);
        src->raise_edid(2);
        pass();
        EXPECT_EQ(model->ram_reg[38] & 0x02, 0);
        EXPECT_EQ(src->edid_done[2].load(), 1) << "no endless retry";
        // Writes so far. Three more passes must add none, so a failed request is not retried.
        const int writes = InputBoard::eeprom(2)->writeCount();
        pass(3);
        EXPECT_EQ(InputBoard::eeprom(2)->writeCount(), writes);
        EXPECT_EQ(InputBoard::level(InputBoard::EDID_WP), 16);
        // The faults are cleared, so the next case starts with only its own fault.
        InputBoard::eeprom(2)->setAbsent(false);
        InputBoard::eeprom(2)->setStuck(false);
    }
}

TEST_F(SourcePass, AnUnencodableSettingWritesNothing)
{
    // 9000 by 9000 cannot be encoded, so the request is dropped without a write: it is taken but
    // not marked done, and the good bit stays set.
    setEdidSetting(1, 9000, 9000, 60);
    const int writes = InputBoard::eeprom(1)->writeCount();
    src->raise_edid(1);
    pass(2);
    EXPECT_EQ(InputBoard::eeprom(1)->writeCount(), writes);
    EXPECT_EQ(src->edid_req[1].load(), 0);
    EXPECT_EQ(src->edid_done[1].load(), 0);
    EXPECT_EQ(model->ram_reg[38] & 0x01, 0x01);
}

TEST_F(SourcePass, HostRequestsPulseTheReceiverResetWithinOnePass)
{
    // Bits 0 and 1 of register 32 ask for a low and then a high drive of the 4-5 reset line. The
    // pass clears the register after acting on it.
    model->ram_reg[32] = 0x03;
    InputBoard::clearLineEvents();
    pass();
    EXPECT_EQ(lineValues(InputBoard::RX_RESET_4_5), (std::vector<uint16_t>{0, 16}));
    EXPECT_EQ(model->ram_reg[32], 0);
    // Bits 0 and 2 both drive low, 1 and 3 high, in that order.
    model->ram_reg[32] = 0x0C;
    InputBoard::clearLineEvents();
    pass();
    EXPECT_EQ(lineValues(InputBoard::RX_RESET_4_5), (std::vector<uint16_t>{0, 16}));
    model->ram_reg[32] = 0x01;
    InputBoard::clearLineEvents();
    pass();
    // Bit 0 alone only drives the line low, so it stays held until a later request raises it.
    EXPECT_EQ(lineValues(InputBoard::RX_RESET_4_5), (std::vector<uint16_t>{0}));
    EXPECT_EQ(model->ram_reg[32], 0);
}

TEST_F(SourcePass, TheAudioWindowsSourceSetsTheExpanderCode)
{
    // Each case sets window 2's audio byte and source and the id word of crop entry 3, and gives
    // the expander byte that must result.
    struct Case {
        const char *name;
        uint8_t audioByte;
        uint16_t source;
        uint16_t cropId;  // id word of crop entry 3
        uint8_t expected;
    } cases[] = {
        {"audio off", 0x00, 0, 0, 0x01},
        {"input 0", 0x80, 0, 0, 0x81},
        {"input 1", 0x80, 1, 0, 0x41},
        {"input 4", 0x80, 4, 0, 0x05},
        {"input 5", 0x80, 5, 0, 0x09},
        {"crop of input 2", 0x80, 0x8003, 0x8102, 0x21},
        {"crop entry unused", 0x80, 0x8003, 0x0102, 0x01},
        {"crop index past the table", 0x80, 0x8040, 0x8102, 0x01},
        {"crop of no input", 0x80, 0x8003, 0x810A, 0x01},
        {"input 7", 0x80, 7, 0, 0x01},
    };
    // Window 2 is named as the audio window, so its fields decide the code.
    block().setU16(RamPara::AUDIO_WINDOW, 2);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        block().bytes[RamPara::window(2) + RamPara::WIN_AUDIO] = c.audioByte;
        block().setU16(RamPara::window(2) + RamPara::WIN_SOURCE, c.source);
        // Source 0x8003 refers to crop entry 3. Only an id word with its top bit set that names
        // input 2 changes the code to that input's. An id with the top bit clear, an index past
        // the table or an id naming no input gives the audio-off code.
        block().setU16(RamPara::cropRecord(3) + RamPara::CROP_ID, c.cropId);
        src->raise_audio();
        pass();
        // Every expected code keeps bit 0 set, the write-protect bit that the start-up test leaves
        // protecting.
        EXPECT_EQ(InputBoard::expander()->output(), c.expected);
        EXPECT_EQ(src->audio_req.load(), 0);
    }
    // An expander that does not answer keeps the request for the next pass.
    InputBoard::expander()->setAbsent(true);
    src->raise_audio();
    pass();
    EXPECT_EQ(src->audio_req.load(), 1);
    InputBoard::expander()->setAbsent(false);
    pass();
    EXPECT_EQ(src->audio_req.load(), 0);
}

TEST_F(SourcePass, AnSdiRestartHoldsTheReceiverInResetForMoreThan15Ticks)
{
    pass(3);  // the bring-up releases and resets the receiver first
    ASSERT_EQ(src->sdi_state, 3);
    InputBoard::clearLineEvents();
    // The request is raised directly, as another thread would raise it.
    src->sdi_restart_req = 1;
    const uint32_t start = G_timeTicks.load();
    uint32_t releasedAt = 0;
    // releasedAt ends as the tick count after the pass that cleared the request, within at most 20
    // passes.
    for (int i = 0; i < 20 && src->sdi_restart_req.load(); ++i) {
        pass();
        releasedAt = G_timeTicks.load();
    }
    EXPECT_EQ(src->sdi_restart_req.load(), 0);
    const auto events = InputBoard::lineEvents(InputBoard::SDI_RX_RESET);
    // Exactly one low drive and one release, with no other edge.
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].value, 0);
    EXPECT_EQ(events[1].value, 1);
    // At the fixture's 10 ms a tick, more than 15 ticks means more than 150 ms of hold.
    EXPECT_GT(releasedAt - start, 15u);
}

TEST_F(SourcePass, APollMaskOfZeroLeavesTheReceiversAlone)
{
    src->poll_mask = 0;
    model->ram_reg[32] = 0x03;
    src->raise_audio();
    sim::FpgaBoard::i2c()->clearTransfers();
    pass(2);
    // No transfer reaches the address that carries the selection codes in the next test.
    for (const auto &t : sim::FpgaBoard::i2c()->transfers())
        EXPECT_NE(t.address, 0xEE >> 1);
    // Audio and host-reset requests are still consumed with nothing polled.
    EXPECT_EQ(src->audio_req.load(), 0);
    EXPECT_EQ(model->ram_reg[32], 0);
    EXPECT_EQ(BringUp::g_clk_state[0].load(), 2);
    // The passes still wait out their time rather than spinning (the waits
    // are the only time that passes here).
    uint64_t waited = 0;
    for (uint32_t w : waits)
        waited += w;
    // Each pass waits exactly kPassUs in total, so two passes sum to twice that.
    EXPECT_EQ(waited, 2ull * vardosource::kPassUs);
}

TEST_F(SourcePass, EveryPolledInputIsSelectedInTurn)
{
    src->poll_mask = 0x25;  // inputs 0, 2 and 4
    sim::FpgaBoard::i2c()->clearTransfers();
    pass();
    Bytes codes;
    for (const auto &t : sim::FpgaBoard::i2c()->transfers())
        if (t.address == (0xEE >> 1) && !t.read)
            codes.push_back(t.bytes.at(0));
    // One selection write for each polled input, in ascending input order, within a single pass.
    EXPECT_EQ(codes, (Bytes{0x01, 0x04, 0x20}));
    EXPECT_EQ(model->ram_reg[38] & 0x20, 0x20);
}

// Counts the spy's emissions whose first argument is 12, the update the publication test follows.
int events12(const QSignalSpy &spy)
{
    int n = 0;
    for (const auto &e : spy)
        n += e.at(0).toInt() == 12;
    return n;
}

TEST_F(SourcePass, PublicationWaitsForTheWallAndTheScalerAndRunsOnce)
{
    QSignalSpy events(model.get(), &ZuvRamPara::sig_update_para);
    // Inputs 0-3 only: the V-by-One receivers announce their own changes.
    src->poll_mask = 0x0F;
    setInputs({{2, 1920, 1080, 60}});
    // The wall is on but the scaler is not online yet, so publication must wait.
    BringUp::g_fpga_lcd_on = 1;
    BringUp::g_c331_source_online = 0;
    // Window 0 is on and shows input 2.
    block().setU16(RamPara::window(0) + RamPara::WIN_ON, RamPara::WIN_ON_BIT);
    block().setU16(RamPara::window(0) + RamPara::WIN_SOURCE, 2);
    // The receiver is identified, set up, and then sees the source.
    for (int i = 0; i < 10 && BringUp::g_source_online.load() == 0; ++i)
        pass();
    EXPECT_EQ(BringUp::g_source_online.load(), 1) << "stable video on an input";
    // Window 0 shows input 2: its summary waits for the publication.
    EXPECT_EQ(block().u16(RamPara::inputSummary(2)), 0);
    // Count of update 12 before publication, as a baseline.
    const int beforePublication = events12(events);
    BringUp::g_c331_source_online = 1;
    pass();
    // g_source_online moves from 1 to 2 in the one pass after the scaler comes online.
    EXPECT_EQ(BringUp::g_source_online.load(), 2);
    const uint8_t *s = block().bytes + RamPara::inputSummary(2);
    // Width and height little-endian, then refresh: 0x0780 is 1920, 0x0438 is 1080 and 0x3C is 60.
    EXPECT_EQ(Bytes(s, s + 6), (Bytes{0x80, 0x07, 0x38, 0x04, 0x3C, 0x00}));
    // Inputs without a signal keep their summary.
    EXPECT_EQ(block().u16(RamPara::inputSummary(0)), 0);
    EXPECT_EQ(events12(events), beforePublication + 1);
    // Two more passes without changes publish nothing more.
    pass(2);
    EXPECT_EQ(events12(events), beforePublication + 1);
    // From now on every change is published at once; an unplugged input
    // reads zeros.
    // 1280x720 at 50 Hz with totals 1560 x 765: the pixel clock is taken in
    // whole MHz (59), so the refresh reads 59e6 / (1560 * 765) = 49.
    setInputs({{2, 1280, 720, 50}});
    pass();
    // 0x0500 is 1280, 0x02D0 is 720 and 0x31 is 49, the refresh that the whole-MHz clock yields.
    EXPECT_EQ(Bytes(s, s + 6), (Bytes{0x00, 0x05, 0xD0, 0x02, 0x31, 0x00}));
    EXPECT_EQ(events12(events), beforePublication + 2);
    setInputs({});
    pass();
    EXPECT_EQ(Bytes(s, s + 6), Bytes(6, 0));
    // Losing 5 V and then sync each turn the video output off, and each
    // announces it.
    EXPECT_GE(events12(events), beforePublication + 3);
}

TEST_F(SourcePass, WithoutAnySignalNothingIsPublished)
{
    BringUp::g_fpga_lcd_on = 1;
    BringUp::g_c331_source_online = 1;
    // Both flags are set, yet with no input carrying a signal g_source_online stays 0.
    pass(3);
    EXPECT_EQ(BringUp::g_source_online.load(), 0);
}

TEST_F(SourcePass, ABrokenRecordPublishesNoAbsurdRefresh)
{
    // Each case gives a record's totals and pixel clock in MHz, and the refresh byte that must be
    // stored. 4400 by 2250 at 297 MHz gives 297e6 / 9900000 = 30. A zero total or clock gives 0,
    // and so does an absurd result such as 1e9 MHz over 1 by 1.
    struct Case {
        uint32_t htotal, vtotal;
        float pfreq;
        uint8_t refresh;
    } cases[] = {{0, 1125, 148.5f, 0}, {2200, 0, 148.5f, 0}, {2200, 1125, 0.0f, 0}, {4400, 2250, 297.0f, 30},
                 {1, 1, 1e9f, 0},
                 // 55 Hz or more is stored as 60; 54 stays 54.
                 {1000, 1000, 54.0f, 54}, {1000, 1000, 55.0f, 60}};
    for (const Case &c : cases) {
        // The flags are set before each case, so update_vid_info_delay writes the summary instead
        // of waiting.
        BringUp::g_source_online = 1;
        BringUp::g_fpga_lcd_on = 1;
        BringUp::g_c331_source_online = 1;
        HDMI_INFO r{};
        r.Hact = 1920;
        r.Vact = 1080;
        r.Htotal = c.htotal;
        r.Vtotal = c.vtotal;
        r.pfreq = c.pfreq;
        setRecord(4, r);
        // Called directly, so the summary comes from the stored record alone, with no pass reading
        // the receivers.
        src->update_vid_info_delay();
        // Byte 4 of input 4's summary holds the refresh.
        EXPECT_EQ(block().bytes[RamPara::inputSummary(4) + 4], c.refresh) << c.htotal << " " << c.vtotal;
    }
}

} // namespace

// The HDMI receiver driver of inputs 0-3 against the simulated receiver on
// the simulated input bus.
#include "core/bring_up.h"
#include "core/global.h"
#include "core/utils.h"
#include "core/hdminfo.h"
#include "core/zuvrampara.h"
#include "bounded_thread.h"
#include "drivers/drv_i2c.h"
#include "input/it6602_csc.h"
#include "input/vardo_it6602.h"
#include "k48_test_root.h"
#include "platform/i2c.h"
#include "sim/input/hdmi_receiver_sim.h"
#include "sim/input/i2c_board_bus.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>
#include <thread>

namespace {

using Rx = sim::HdmiReceiverSim;

// A 1080p60 source. 1920 + 88 + 44 + 148 gives 2200 pixels per line and 1080 + 4 + 5 + 36 gives
// 1125 lines, at 148.5 MHz. Other tests compare against these totals.
Rx::Signal picture1080p60()
{
    Rx::Signal s;
    s.fiveVolt = true;
    s.picture = true;
    s.vic = 16;
    s.hActive = 1920, s.hFront = 88, s.hSync = 44, s.hBack = 148;
    s.vActive = 1080, s.vFront = 4, s.vSync = 5, s.vBack = 36;
    s.pixelKHz = 148500;
    return s;
}

// Each test gets a fresh model, six records zeroed and published as no-signal, a new simulated bus
// on /dev/i2c-0, and a driver bound to it. signals12 counts the model's announcements with code
// 12.
class It6602Test : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Process-wide globals such as BringUp::g_source_online are reset first, so an earlier
        // test's values do not carry into this one.
        resetProcessGlobals();
        Drv_I2C0::closeAll();
        model = std::make_unique<ZuvRamPara>();
        ZuvRamPara::p_zuvrampara_config = model.get();
        // Only code 12 is counted. The tests read this count as the number of times a changed
        // input summary was announced.
        QObject::connect(model.get(), &ZuvRamPara::sig_update_para, [this](int code) {
            if (code == 12)
                ++signals12;
        });
        std::memset(records, 0, sizeof records);
        // Every record starts as "no signal", so a record reads as published only after the driver
        // writes it.
        for (HDMI_INFO &r : records)
            r.nosignal = 1;
        SourceHdminfo::publish(records);
        freshBoard();
        // An ASSERT in SetUp stops the test when the bus could not be opened.
        ASSERT_GE(fd, 0);
    }
    // An empty bus and a new driver object.
    void freshBoard()
    {
        // The new bus is attached before closeAll and initialize, so the descriptor opened next
        // talks to this bus and not the previous one.
        bus = std::make_shared<sim::I2cBoardBus>();
        platform::attachI2cTarget("/dev/i2c-0", bus);
        Drv_I2C0::closeAll();
        fd = i2c.initialize();
        // Replacing the driver with a default-constructed one drops the state of earlier cases.
        // Its i2c and fd must be set before any chip call.
        drv = vardo_it6602();
        drv.i2c = &i2c;
        drv.i2c_fd = fd;
    }
    void TearDown() override
    {
        ZuvRamPara::p_zuvrampara_config = nullptr;
        platform::attachI2cTarget("/dev/i2c-0", nullptr);
        Drv_I2C0::closeAll();
        resetProcessGlobals();
    }
    // A receiver sits behind the receiver mux on its chip's channel bit, 1 << chip. Chip 2, for
    // example, answers after 0x04 is selected.
    std::shared_ptr<Rx> addReceiver(int chip, uint8_t address)
    {
        auto rx = std::make_shared<Rx>();
        bus->addDevice(sim::I2cBoardBus::kReceiverMux, uint8_t(1u << chip), address, rx);
        return rx;
    }
    // Writing the channel mask to the mux at 0xEE with no payload selects the chip. i2c_write
    // returns 1 on success.
    void select(int chip) { ASSERT_EQ(i2c.i2c_write(fd, 0xEE, uint8_t(1u << chip), nullptr, 0), 1); }
    // Identified, initialised and running.
    void bringUp(int chip)
    {
        select(chip);
        ASSERT_EQ(drv.IT6602_fsm_init(chip), 1);
        drv.IT6602_fsm_init_1(chip);
    }
    // A receiver at 0x94 brought up with a locked 1080p60 picture.
    std::shared_ptr<Rx> lockedReceiver(int chip)
    {
        auto rx = addReceiver(chip, 0x94);
        bringUp(chip);
        rx->setSignal(picture1080p60());
        poll(chip, 4);
        EXPECT_EQ(drv.get_IT6602_dev_data(chip).videoState, vardo_it6602::VSTATE_VideoOn);
        return rx;
    }
    // Each IT6602_fsm call is one poll of that chip's state machine.
    void poll(int chip, int n = 1)
    {
        for (int i = 0; i < n; ++i)
            drv.IT6602_fsm(chip);
    }
    // Copies the model's input summary into a vector. Six zero bytes means nothing is published
    // for that input.
    std::vector<uint8_t> summary(int input)
    {
        uint8_t s[RamPara::INPUT_SUMMARY_SIZE];
        model->input_summary(input, s);
        return std::vector<uint8_t>(s, s + RamPara::INPUT_SUMMARY_SIZE);
    }

    K48TestRoot root;
    std::shared_ptr<sim::I2cBoardBus> bus;
    std::unique_ptr<ZuvRamPara> model;
    Drv_I2C0 i2c;
    int fd = -1;
    vardo_it6602 drv;
    // These records are published through SourceHdminfo in SetUp, and tests read the driver's
    // results from them.
    HDMI_INFO records[6];
    int signals12 = 0;
};

// --- identification -------------------------------------------------------------

TEST_F(It6602Test, IdentifiesTheChipAtEitherAddressAndSetsItsStatusBit)
{
    // address 0 means no chip. bit is the chip's bit in ram_reg[37], which is not 1 << chip, and
    // failures is the expected ident_fail count.
    struct Case {
        int chip;
        uint8_t address;  // 0 = no chip
        uint8_t bit;
        int failures;
    } cases[] = {{0, 0x90, 0x01, 0}, {1, 0x94, 0x04, 1}, {2, 0x90, 0x08, 0}, {3, 0x94, 0x10, 1}, {2, 0, 0x08, 2}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "chip " << c.chip << " at " << int(c.address));
        freshBoard();
        // ram_reg[37] starts as the opposite of the expected result, 0x00 with a chip and 0xFF
        // without. The checks then prove that identification sets or clears only the chip's bit.
        model->ram_reg[37] = c.address ? 0x00 : 0xFF;
        if (c.address)
            addReceiver(c.chip, c.address);
        select(c.chip);
        EXPECT_EQ(drv.IT6602_Identify_Chip(c.chip), c.address ? 1 : 0);
        EXPECT_EQ(model->ram_reg[37] & c.bit, c.address ? c.bit : 0);
        EXPECT_EQ(model->ram_reg[37] & ~c.bit & 0xFF, c.address ? 0 : (0xFF & ~c.bit));
        EXPECT_EQ(drv.ident_fail[c.chip], c.failures);
        if (c.address) {
            EXPECT_EQ(drv.address(c.chip), c.address);
        }
    }
}

TEST_F(It6602Test, ChipAt0x90SkipsTheDeskewSettingOfTheTmdsCheck)
{
    // A 153 MHz link (3072 / 20): a chip at 0x94 sets its port 0 deskew
    // register to 0x3F, a chip at 0x90 leaves it alone.
    for (uint8_t address : {uint8_t(0x90), uint8_t(0x94)}) {
        SCOPED_TRACE(int(address));
        freshBoard();
        auto rx = addReceiver(0, address);
        bringUp(0);
        rx->setSignal(picture1080p60());
        // 0x91 = 20 with 0x90 = 0 is the count behind the 3072 / 20 figure. The bit latched in
        // 0x05 is the event the next poll acts on.
        rx->setReg(0, 0x91, 20);
        rx->setReg(0, 0x90, 0);
        rx->latch(0x05, 0x02);
        poll(0);
        if (address == 0x94) {
            EXPECT_EQ(rx->reg(0, 0x20), 0x3F);
        } else {
            // Writes are counted rather than the value read back, so even rewriting the register's
            // current value fails the case.
            EXPECT_EQ(rx->writesTo(0, 0x20), 0);
        }
    }
}

// --- video path and publication --------------------------------------------------

TEST_F(It6602Test, LockedPicturePublishesTimingAndUnplugClearsIt)
{
    auto rx = addReceiver(2, 0x94);
    bringUp(2);
    BringUp::g_source_online = 2;
    EXPECT_EQ(drv.get_IT6602_dev_data(2).videoState, vardo_it6602::VSTATE_SWReset);
    rx->setSignal(picture1080p60());
    // The first poll sees 5 V and raises hot-plug. Three more polls reach video-on.
    poll(2);
    EXPECT_EQ(rx->hotPlug(), 3);  // 5 V present: hot-plug high
    poll(2, 3);
    ASSERT_EQ(drv.get_IT6602_dev_data(2).videoState, vardo_it6602::VSTATE_VideoOn);
    {
        // Htotal 2200 and Vtotal 1125 are the sums of the picture's active, front, sync and back
        // values.
        const HDMI_INFO &r = records[2];
        EXPECT_EQ(r.nosignal, 0u);
        EXPECT_EQ(r.stable, 1u);
        EXPECT_EQ(r.Hact, 1920u);
        EXPECT_EQ(r.Htotal, 2200u);
        EXPECT_EQ(r.Hsync, 44u);
        EXPECT_EQ(r.Hback, 148u);
        EXPECT_EQ(r.Vact, 1080u);
        EXPECT_EQ(r.Vtotal, 1125u);
        EXPECT_EQ(r.Vsync, 5u);
        EXPECT_EQ(r.Vback, 36u);
        EXPECT_FLOAT_EQ(r.pfreq, 148.5f);
    }
    // 150 MHz (31620 / 21 / 10) over 2200 x 1125 is 60 Hz.
    EXPECT_EQ(summary(2), (std::vector<uint8_t>{0x80, 0x07, 0x38, 0x04, 0x3C, 0x00}));
    // The summary bytes are 1920 (0x0780), 1080 (0x0438) and 60 (0x3C), low byte first. Publishing
    // them announced code 12 at least once, and the summary of input 1 stayed zero.
    EXPECT_GE(signals12, 1);
    EXPECT_EQ(summary(1), std::vector<uint8_t>(6, 0));

    // A default Signal has no 5 V and no picture.
    Rx::Signal off;
    rx->setSignal(off);
    const int before = signals12;
    poll(2);
    // 5 V gone (reset state), then sync gone: waiting for sync.
    EXPECT_EQ(drv.get_IT6602_dev_data(2).videoState, vardo_it6602::VSTATE_SyncWait);
    EXPECT_EQ(summary(2), std::vector<uint8_t>(6, 0));
    EXPECT_EQ(records[2].nosignal, 1u);
    EXPECT_EQ(records[2].stable, 1u) << "the stable flag is left as it was";
    EXPECT_EQ(records[2].Hact, 0u);
    EXPECT_EQ(rx->hotPlug(), 0);
    // Losing the picture is announced as well.
    EXPECT_GT(signals12, before);
}

// A reader on another thread (the scaler's, the pages') sees the summary and
// the record of an input that is plugged and unplugged either empty or whole.
TEST_F(It6602Test, SummaryAndRecordReadWhileTheInputTogglesAreWhole)
{
    auto rx = addReceiver(2, 0x94);
    bringUp(2);
    BringUp::g_source_online = 2;
    const std::vector<uint8_t> published = {0x80, 0x07, 0x38, 0x04, 0x3C, 0x00};
    std::atomic<bool> done{false};
    std::atomic<int> reads{0};
    // The source thread alternates picture and nothing for eight rounds of six polls each. After
    // each round it waits, for at most 10 s, until the reader has finished two more reads, so each
    // state is sampled at least once.
    BoundedThread source([&] {
        for (int round = 0; round < 8; ++round) {
            rx->setSignal(round % 2 == 0 ? picture1080p60() : Rx::Signal());
            poll(2, 6);
            // The reader looks at each state at least once, however the
            // threads are scheduled (two reads: one began after the poll).
            const int seen = reads.load();
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (reads.load() < seen + 2 && std::chrono::steady_clock::now() < deadline)
                std::this_thread::yield();
        }
        done = true;
    });
    int whole = 0, empty = 0;
    // The reader loops until the source thread is done or 10 s have passed.
    const auto end = testtime::Limit(10000).deadline();
    while (!done.load() && std::chrono::steady_clock::now() < end) {
        const std::vector<uint8_t> s = summary(2);
        const bool isEmpty = s == std::vector<uint8_t>(6, 0);
        // The summary must be either all zero or exactly the published bytes. A mix of old and new
        // bytes fails here.
        ASSERT_TRUE(isEmpty || s == published) << int(s[0]) << " " << int(s[1]) << " " << int(s[2]) << " " << int(s[3]);
        HDMI_INFO r{};
        ASSERT_TRUE(SourceHdminfo::read(2, r));
        // The record is checked the same way: a no-signal record carries no size, and a signal
        // record carries the full 1080p timing.
        if (r.nosignal)
            ASSERT_TRUE(r.Hact == 0 && r.Vact == 0) << r.Hact << "x" << r.Vact;
        else
            ASSERT_TRUE(r.Hact == 1920 && r.Vact == 1080 && r.Htotal == 2200 && r.Vtotal == 1125)
                << r.Hact << "x" << r.Vact << " " << r.Htotal << "x" << r.Vtotal;
        whole += isEmpty ? 0 : 1;
        empty += isEmpty ? 1 : 0;
        ++reads;
    }
    // Once the reader stops, the source thread has 2 s more to finish its rounds.
    ASSERT_TRUE(source.endsWithin(2000)) << "the source never finished its rounds";
    EXPECT_GT(whole, 0) << "the published picture was seen";
    EXPECT_GT(empty, 0) << "the unplugged input was seen";
}

TEST_F(It6602Test, RefreshIsAnnouncedOnlyWhenTheSummaryChanges)
{
    BringUp::g_source_online = 2;
    auto rx = addReceiver(1, 0x94);
    bringUp(1);
    // With no cable, five polls announce nothing.
    poll(1, 5);
    EXPECT_EQ(signals12, 0) << "a receiver without a cable has nothing new to show";

    // A cable with clock and no sync: the link is reset after twenty-one polls.
    Rx::Signal cable;
    cable.fiveVolt = true;
    rx->setSignal(cable);
    poll(1);
    // Port status 0x09 on 0x0A is 5 V and clock without sync. The 25 polls go past the 21-poll
    // limit, which gives exactly one hot-plug drop.
    rx->setReg(0, 0x0A, 0x09);
    poll(1, 25);
    ASSERT_EQ(rx->hotPlugDrops(), 1);
    EXPECT_EQ(signals12, 0) << "waiting for sync changes nothing the pages show";
    EXPECT_EQ(summary(1), std::vector<uint8_t>(6, 0));

    rx->setSignal(picture1080p60());
    poll(1, 4);
    ASSERT_EQ(drv.get_IT6602_dev_data(1).videoState, vardo_it6602::VSTATE_VideoOn);
    // The picture is announced exactly once.
    EXPECT_EQ(signals12, 1) << "the picture arrives";
    poll(1, 5);
    EXPECT_EQ(signals12, 1) << "a quiet picture";

    rx->setSignal(Rx::Signal{});
    poll(1, 5);
    EXPECT_EQ(summary(1), std::vector<uint8_t>(6, 0));
    // Unplugging makes the second announcement, and the summary is zero again.
    EXPECT_EQ(signals12, 2) << "the picture goes, once";
}

TEST_F(It6602Test, VideoOnReportsColourDepthModesAndTiming)
{
    struct Case {
        // Both 0x40 and 0x00 in the upper nibble give 24 bits, with a depth field of 0.
        uint8_t reg99;        // bits 4-7: the input colour depth
        const char *bits;
        uint8_t depthField;   // 0x65 bits 2-3
    } cases[] = {{0x50, "30", 0x04}, {0x60, "36", 0x08}, {0x40, "24", 0x00}, {0x00, "24", 0x00}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.bits);
        freshBoard();
        auto rx = addReceiver(0, 0x94);
        bringUp(0);
        Rx::Signal s = picture1080p60();
        // Colour 2 is what the log reports as YCbCr444 input.
        s.colour = 2;
        rx->setSignal(s);
        rx->setReg(0, 0x99, c.reg99);
        // 0x27 holds the port 0 EQ value that the log prints as "Port 0 EQ = 9F".
        rx->setReg(0, 0x27, 0x9F);
        // The log is cleared so that only messages from the four polls below are searched.
        drv.log.clear();
        poll(0, 4);
        ASSERT_EQ(drv.get_IT6602_dev_data(0).videoState, vardo_it6602::VSTATE_VideoOn);
        EXPECT_EQ(rx->reg(0, 0x65) & 0x0C, c.depthField);
        const std::string &log = drv.log;
        const auto has = [&log](const std::string &text) { return log.find(text) != std::string::npos; };
        EXPECT_TRUE(has(std::string("I/P ColorDepth = ") + c.bits + " bits per pixel")) << log;
        EXPECT_TRUE(has(std::string("O/P ColorDepth = ") + c.bits + " bits per pixel"));
        EXPECT_TRUE(has("Input Color Mode = YCbCr444"));
        EXPECT_TRUE(has("Output Color Mode = RGB444"));
        EXPECT_TRUE(has("HActive = 1920, HFrontPorch = 88, HSyncWidth = 44, HBackPorch = 148, HTotal = 2200"));
        EXPECT_TRUE(has("VActive = 1080, VFrontPorch = 4, VSyncWidth = 5, VBackPorch = 36, VTotal = 1125"));
        // 150 MHz (31620 / 21 / 10) over 2200 x 1125.
        EXPECT_TRUE(has("FrameRate = 60 Hz"));
        EXPECT_TRUE(has("ScanMode = Progressive"));
        EXPECT_TRUE(has("VSyncPol = Positive, HSyncPol = Positive"));
        EXPECT_TRUE(has("Port 0 EQ = 9F"));
    }
}

TEST_F(It6602Test, BringUpMeasuresTheOscillatorForThePixelClockFallback)
{
    struct Case {
        const char *name;
        // timed gives the driver a SourceDelay. The oscillator is then measured from the simulated
        // chip, and an out-of-range result or no delay falls back to 48696 kHz.
        bool timed;          // the driver has the source thread's waits
        uint32_t simKHz;
        uint32_t used;       // kHz the driver keeps
    } cases[] = {
        {"measured", true, 49600, 49600},
        {"measured, slow chip", true, 45000, 45000},
        {"out of range", true, 30000, 48696},
        {"no waits to time it", false, 49600, 48696},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        freshBoard();
        SourceDelay waits;
        std::vector<uint32_t> seen;
        // waits records each requested wait in microseconds. A timed bring-up asks for one 10000
        // µs wait between starting and stopping the count.
        waits.set([&seen](uint32_t us) { seen.push_back(us); });
        if (c.timed)
            drv.delay = &waits;
        auto rx = addReceiver(0, 0x94);
        rx->setOscillatorKHz(c.simKHz);
        bringUp(0);
        EXPECT_EQ(drv.oscillatorKHz(0), c.used);
        EXPECT_EQ(rx->writesTo(1, 0xD0), c.timed ? 2 : 0) << "count started and stopped";
        EXPECT_EQ(seen, c.timed ? std::vector<uint32_t>{10000} : std::vector<uint32_t>{});
        // Bring-up leaves the chip in bank 0.
        EXPECT_EQ(rx->reg(0, 0x0F) & 3, 0);
        // Without the chip's own frequency count the pixel clock comes from
        // the oscillator: kHz / 400 x 255 / 0x9A / 10.
        BringUp::g_source_online = 2;
        rx->setSignal(picture1080p60());
        // Zeroing bank 2 registers 0xC0-0xC2 removes the chip's own frequency count.
        for (uint8_t r : {0xC0, 0xC1, 0xC2})
            rx->setReg(2, r, 0);
        poll(0, 4);
        ASSERT_EQ(records[0].nosignal, 0u);
        // At 49600 kHz, 49600 / 400 × 255 = 31620, and / 21 / 10 ≈ 150.57 MHz, where 21 is the
        // simulated 0x9A count. The fallback gives 48696 / 400 × 255 / 210 ≈ 147.83 MHz.
        EXPECT_NEAR(records[0].pfreq, c.used / 400.0 * 255.0 / 21 / 10, 0.01);
    }
}

TEST_F(It6602Test, ClockWithoutSyncForMoreThanTwentyOnePollsResetsTheLink)
{
    struct Case {
        const char *name;
        uint8_t status;  // port 0 status while waiting for sync
        bool timesOut;
    } cases[] = {{"5 V and clock", 0x09, true}, {"5 V only", 0x01, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        freshBoard();
        auto rx = addReceiver(0, 0x94);
        bringUp(0);
        Rx::Signal cable;
        cable.fiveVolt = true;
        rx->setSignal(cable);
        poll(0);
        ASSERT_EQ(drv.get_IT6602_dev_data(0).videoState, vardo_it6602::VSTATE_SyncWait);
        rx->setReg(0, 0x0A, c.status);
        rx->setReg(0, 0x26, 0x20);  // an EQ value forced earlier
        // Twenty-one polls in sync wait do not reset the link. The 22nd resets it, but only when
        // the clock is present.
        poll(0, 21);
        EXPECT_EQ(rx->hotPlugDrops(), 0);
        poll(0);
        EXPECT_EQ(rx->hotPlugDrops(), c.timesOut ? 1 : 0);
        // The reset also clears the forced-EQ bit 0x20 of 0x26. Without the reset the bit stays
        // set.
        EXPECT_EQ(rx->reg(0, 0x26) & 0x20, c.timesOut ? 0 : 0x20);
        // In both cases hot-plug is high after the polls, raised again after the pulse where there
        // was one.
        EXPECT_EQ(rx->hotPlug(), 3) << "raised again";
        EXPECT_EQ(drv.get_IT6602_dev_data(0).videoState, vardo_it6602::VSTATE_SyncWait);
    }
}

TEST_F(It6602Test, FirstPictureMarksTheInputsOnline)
{
    // A chip at 0x90 with no preset g_source_online. After four polls the first picture sets it to
    // 1 and publishes the record.
    addReceiver(0, 0x90)->setSignal(picture1080p60());
    bringUp(0);
    poll(0, 4);
    EXPECT_EQ(BringUp::g_source_online.load(), 1);
    EXPECT_EQ(records[0].nosignal, 0u);
}

TEST_F(It6602Test, ImpossibleTimingIsNeverPublished)
{
    struct Case {
        const char *name;
        uint8_t reg, value;
    } cases[] = {
        {"no pixel clock", 0x9A, 0x00},
        {"H total zero", 0x9C, 0x00},
        {"V active beyond V total", 0xA5, 0xFF},
    };
    // Each case corrupts one measured timing register. The driver still reaches video-on but
    // publishes nothing.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        freshBoard();
        records[0].nosignal = 1;
        BringUp::g_source_online = 2;
        auto rx = addReceiver(0, 0x94);
        bringUp(0);
        rx->setSignal(picture1080p60());
        rx->setReg(0, c.reg, c.value);
        // H total is 0x9C plus the low six bits of 0x9D as its high byte, so both are zeroed to
        // make the total zero.
        if (c.reg == 0x9C)
            rx->setReg(0, 0x9D, 0);
        poll(0, 6);
        EXPECT_EQ(drv.get_IT6602_dev_data(0).videoState, vardo_it6602::VSTATE_VideoOn);
        EXPECT_EQ(records[0].nosignal, 1u);
        EXPECT_EQ(summary(0), std::vector<uint8_t>(6, 0));
        // Once the chip measures a real picture, it is published.
        rx->setSignal(picture1080p60());
        rx->setReg(0, 0xA5, 0x43);
        poll(0, 1);
        EXPECT_EQ(records[0].nosignal, 0u);
        EXPECT_EQ(summary(0)[0], 0x80);
    }
}

TEST_F(It6602Test, DviSourceLeavesAudioOff)
{
    auto rx = addReceiver(1, 0x94);
    bringUp(1);
    Rx::Signal s = picture1080p60();
    s.dvi = true;
    rx->setSignal(s);
    poll(1, 10);
    const auto &d = drv.get_IT6602_dev_data(1);
    ASSERT_EQ(d.videoState, vardo_it6602::VSTATE_VideoOn);
    // Flags bit 3 stays clear for DVI, and the low five bits of 0x52 keep every audio output
    // disabled.
    EXPECT_EQ(d.flags & 0x08, 0);
    EXPECT_EQ(d.audioState, vardo_it6602::ASTATE_AudioOff);
    EXPECT_EQ(rx->reg(0, 0x52) & 0x1F, 0x1F);  // audio outputs disabled

    // The same picture over HDMI turns the audio on.
    rx->setSignal(Rx::Signal());
    poll(1);
    rx->setSignal(picture1080p60());
    poll(1, 10);
    EXPECT_EQ(drv.get_IT6602_dev_data(1).audioState, vardo_it6602::ASTATE_AudioOn);
    EXPECT_EQ(rx->reg(0, 0x52) & 0x1F, 0);
}

// --- the simulated chip ----------------------------------------------------------------

TEST_F(It6602Test, SimulatedChipAnswersBurstsRegisterByRegister)
{
    // Only the mux is selected, with no bring-up, so the test reads the simulated chip directly.
    auto rx = addReceiver(0, 0x94);
    select(0);
    rx->setSignal(picture1080p60());
    // A burst read steps through the registers of the selected bank.
    uint8_t burst[0x10] = {};
    // Sixteen registers from 0x99 in one burst must match sixteen single reads.
    ASSERT_EQ(i2c.i2c_read(fd, 0x94, 0x99, burst, 0x10), 1);
    for (int i = 0; i < 0x10; ++i) {
        uint8_t one = 0;
        ASSERT_EQ(i2c.i2c_read(fd, 0x94, uint8_t(0x99 + i), &one, 1), 1);
        EXPECT_EQ(burst[i], one) << "register " << std::hex << 0x99 + i;
    }
    // H total is 0x9C as the low byte plus the low six bits of 0x9D as the high byte, which is
    // 2200 for this picture.
    EXPECT_EQ(burst[0x9C - 0x99] | (burst[0x9D - 0x99] & 0x3F) << 8, 2200);
    // Bank 2 through the same register numbers.
    const uint8_t bank2 = 2;
    // Writing 2 to 0x0F selects bank 2, where 0x15-0x18 hold AVI infoframe bytes.
    ASSERT_EQ(i2c.i2c_write(fd, 0x94, 0x0F, &bank2, 1), 1);
    uint8_t avi[4] = {};
    ASSERT_EQ(i2c.i2c_read(fd, 0x94, 0x15, avi, 4), 1);
    EXPECT_EQ(avi[3], 16);  // 0x18: the VIC
    // Bank 0 is selected again before the latch registers are used.
    const uint8_t bank0 = 0;
    ASSERT_EQ(i2c.i2c_write(fd, 0x94, 0x0F, &bank0, 1), 1);
    // A burst write into the latches clears the bits written as 1, each in
    // its own register.
    rx->latch(0x05, 0x81);
    rx->latch(0x07, 0x12);
    const uint8_t clear[3] = {0x01, 0x00, 0x02};
    ASSERT_EQ(i2c.i2c_write(fd, 0x94, 0x05, clear, 3), 1);
    EXPECT_EQ(rx->reg(0, 0x05), 0x80);
    EXPECT_EQ(rx->reg(0, 0x07), 0x10);
}

// --- the poll of a quiet receiver ---------------------------------------------------

// What one poll asked of the chip at `address8`: reads by start register and
// length, and the registers written.
struct ChipTraffic {
    std::vector<std::pair<uint8_t, size_t>> reads;
    std::vector<uint8_t> writes;
};

// Bus addresses are 7-bit, so address8 >> 1 is compared (0x94 becomes 0x4A). A write followed at
// once by a read at the same address counts as one register read: the write's first byte is the
// start and the read's size is the length, and ++i consumes the read. Every other non-empty write
// counts as a write to its first byte.
ChipTraffic trafficTo(const std::vector<sim::I2cBoardBus::Transfer> &log, uint8_t address8)
{
    ChipTraffic t;
    for (size_t i = 0; i < log.size(); ++i) {
        const auto &m = log[i];
        if (m.address != address8 >> 1 || m.read || m.bytes.empty())
            continue;
        const bool combined = i + 1 < log.size() && log[i + 1].read && log[i + 1].address == m.address;
        if (combined)
            t.reads.emplace_back(m.bytes[0], log[++i].bytes.size());
        else
            t.writes.push_back(m.bytes[0]);
    }
    return t;
}

TEST_F(It6602Test, QuietPollOfALockedReceiverReadsTheLatchesAtOnceAndWritesNothing)
{
    auto rx = addReceiver(2, 0x94);
    bringUp(2);
    BringUp::g_source_online = 2;
    rx->setSignal(picture1080p60());
    // Ten polls bring both video and audio on before the quiet polls are measured.
    poll(2, 10);
    ASSERT_EQ(drv.get_IT6602_dev_data(2).videoState, vardo_it6602::VSTATE_VideoOn);
    ASSERT_EQ(drv.get_IT6602_dev_data(2).audioState, vardo_it6602::ASTATE_AudioOn);
    const HDMI_INFO published = records[2];
    const int signalsBefore = signals12;

    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        bus->clearTransfers();
        poll(2);
        const ChipTraffic t = trafficTo(bus->transfers(), 0x94);
        // gtest evaluates the streamed message only when the expectation fails, so front() is used
        // only when writes is not empty.
        EXPECT_TRUE(t.writes.empty()) << "first register written " << std::hex << int(t.writes.front());
        ASSERT_FALSE(t.reads.empty());
        // The interrupt latches 0x05-0x09 with the port status 0x0A in one read.
        EXPECT_EQ(t.reads.front(), (std::pair<uint8_t, size_t>(0x05, 6)));
        for (const auto &r : t.reads) {
            EXPECT_NE(r.first, 0x0F) << "the bank is already known";
            // Only the latches, 0xD0, the mute state and the audio status.
            EXPECT_TRUE(r.first == 0x05 || r.first == 0xD0 || r.first == 0x53 || r.first == 0xAA)
                << "read of " << std::hex << int(r.first);
        }
        EXPECT_LE(t.reads.size(), 4u);
    }
    EXPECT_EQ(drv.get_IT6602_dev_data(2).videoState, vardo_it6602::VSTATE_VideoOn);
    EXPECT_EQ(drv.get_IT6602_dev_data(2).audioState, vardo_it6602::ASTATE_AudioOn);
    // The whole record, compared byte by byte, is unchanged by the quiet polls.
    EXPECT_EQ(std::memcmp(&records[2], &published, sizeof published), 0);
    EXPECT_EQ(signals12, signalsBefore);
}

TEST_F(It6602Test, LatchedEventsAreClearedTogetherAndActedOn)
{
    auto rx = lockedReceiver(0);
    ASSERT_EQ(drv.get_IT6602_dev_data(0).videoState, vardo_it6602::VSTATE_VideoOn);
    // Sync lost and an AVI change at once, with 0xD0 bit 3 (no action) set.
    rx->setReg(0, 0x0A, 0x09);
    rx->latch(0x07, 0x02);
    rx->latch(0x09, 0x01);
    rx->latch(0xD0, 0x08);
    poll(0);
    EXPECT_EQ(rx->reg(0, 0x07), 0);
    EXPECT_EQ(rx->reg(0, 0x09), 0);
    EXPECT_EQ(rx->reg(0, 0xD0), 0);
    // One poll clears all three latches, drops to sync wait and withdraws the published record.
    EXPECT_EQ(drv.get_IT6602_dev_data(0).videoState, vardo_it6602::VSTATE_SyncWait);
    EXPECT_EQ(records[0].nosignal, 1u);
}

// The source's AV mute (interrupt 0x07 bit 4 set, bit 5 cleared) holds the
// output muted; the video-on state unmutes a muted output (0x53 bit 7) only
// while the source's mute is clear.
TEST_F(It6602Test, OutputStaysMutedWhileTheSourceHoldsAvMute)
{
    auto rx = lockedReceiver(0);
    // 0x07 bit 4 is the source's AV mute. One poll sets the low nibble of 0x53, the muted output.
    rx->latch(0x07, 0x10);
    poll(0);
    EXPECT_EQ(rx->reg(0, 0x53) & 0x0F, 0x0F);
    // 0x8F adds bit 7 to the muted nibble. Three polls must not unmute while the source's mute
    // holds.
    rx->setReg(0, 0x53, 0x8F);
    poll(0, 3);
    EXPECT_EQ(rx->reg(0, 0x53) & 0x0F, 0x0F) << "unmuted while the source still mutes";

    // 0x07 bit 5 clears the source's mute, and the next poll unmutes the output.
    rx->latch(0x07, 0x20);
    poll(0);
    EXPECT_EQ(rx->reg(0, 0x53) & 0x0F, 0);
    rx->setReg(0, 0x53, 0x8F);
    poll(0);
    EXPECT_EQ(rx->reg(0, 0x53) & 0x0F, 0) << "a muted output with the source's mute clear is unmuted";
}

TEST_F(It6602Test, BankChangedBehindAFailedTransferIsSelectedAgain)
{
    auto rx = lockedReceiver(0);
    ASSERT_EQ(drv.get_IT6602_dev_data(0).videoState, vardo_it6602::VSTATE_VideoOn);
    // The chip stops answering for a poll and comes back in bank 2.
    rx->setAbsent(true);
    poll(0);
    rx->setAbsent(false);
    // 0x0F reads 2 in every bank, so the chip looks as if it is in bank 2 whichever bank is read,
    // while the sync-lost latch sits in bank 0.
    rx->setReg(0, 0x0F, 0x02);
    rx->setReg(1, 0x0F, 0x02);
    rx->setReg(2, 0x0F, 0x02);
    rx->setReg(0, 0x0A, 0x09);
    rx->latch(0x07, 0x02);  // sync lost, latched in bank 0
    poll(0);
    // The poll selects bank 0 again before reading the latch, clears it and leaves video-on.
    EXPECT_EQ(rx->reg(0, 0x0F) & 3, 0);
    EXPECT_EQ(rx->reg(0, 0x07), 0);
    EXPECT_EQ(drv.get_IT6602_dev_data(0).videoState, vardo_it6602::VSTATE_SyncWait);
}

// --- output colour conversion ------------------------------------------------------

// Applies a loaded conversion to one pixel, as the matrix layout says:
// out[k] = sum c[k][j] (in[j] - offset[j]) / 1024 + offset'[k].
std::array<int, 3> applyCsc(const uint8_t m[21], bool yuvIn, bool yuvOut, std::array<int, 3> in)
{
    const int inBlack = m[0], outBlack = m[1], chroma = m[2];
    const int inOff[3] = {inBlack, yuvIn ? chroma : inBlack, yuvIn ? chroma : inBlack};
    const int outOff[3] = {outBlack, yuvOut ? chroma : outBlack, yuvOut ? chroma : outBlack};
    std::array<int, 3> out{};
    for (int k = 0; k < 3; ++k) {
        double sum = 0;
        for (int j = 0; j < 3; ++j) {
            // Row k, column j takes bytes 3 + 2(3k + j) and the byte after it. For k = 1, j = 2
            // these are m[13] and m[14].
            const int16_t c = int16_t(m[3 + 2 * (3 * k + j)] | m[4 + 2 * (3 * k + j)] << 8);
            sum += c * double(in[size_t(j)] - inOff[j]) / 1024.0;
        }
        out[size_t(k)] = std::max(0, std::min(255, int(std::lround(sum + outOff[k]))));
    }
    return out;
}

// A tolerance of ±1 per channel absorbs the rounding of the fixed-point coefficients.
void expectNear(std::array<int, 3> got, std::array<int, 3> want)
{
    for (size_t k = 0; k < 3; ++k)
        EXPECT_NEAR(got[k], want[k], 1) << "channel " << k;
}

TEST(It6602Csc, MatricesFollowTheColourStandards)
{
    using namespace it6602csc;
    // Reference colours: 100 % red and the black and white levels, in
    // BT.601 and BT.709, limited (16-235, 16-240) and full range.
    const Matrix yuv709L = yuvToRgb(Colorimetry::BT709, true);
    const Matrix yuv601L = yuvToRgb(Colorimetry::BT601, true);
    const Matrix yuv601F = yuvToRgb(Colorimetry::BT601, false);
    expectNear(applyCsc(yuv709L.data(), true, false, {63, 102, 240}), {255, 0, 0});
    expectNear(applyCsc(yuv709L.data(), true, false, {173, 42, 26}), {0, 255, 0});
    expectNear(applyCsc(yuv601L.data(), true, false, {81, 90, 240}), {255, 0, 0});
    expectNear(applyCsc(yuv601L.data(), true, false, {41, 240, 110}), {0, 0, 255});
    expectNear(applyCsc(yuv601L.data(), true, false, {16, 128, 128}), {0, 0, 0});
    expectNear(applyCsc(yuv601L.data(), true, false, {235, 128, 128}), {255, 255, 255});
    expectNear(applyCsc(yuv601F.data(), true, false, {76, 85, 255}), {255, 0, 0});
    expectNear(applyCsc(yuv601F.data(), true, false, {255, 128, 128}), {255, 255, 255});
    // The inverse matrices must take pure colours back to the same YCbCr values the forward test
    // started from.
    expectNear(applyCsc(rgbToYuv(Colorimetry::BT709, true).data(), false, true, {255, 0, 0}), {63, 102, 240});
    expectNear(applyCsc(rgbToYuv(Colorimetry::BT601, true).data(), false, true, {0, 0, 0}), {16, 128, 128});
    // The range matrices map 16-235 onto 0-255 and back. Mid-grey 128 becomes 16 + 128 × 219 / 255
    // ≈ 126.
    expectNear(applyCsc(bCSCMtx_RGB_16_235_RGB_0_255.data(), false, false, {16, 126, 235}), {0, 128, 255});
    expectNear(applyCsc(bCSCMtx_RGB_0_255_RGB_16_235.data(), false, false, {0, 128, 255}), {16, 126, 235});
}

TEST_F(It6602Test, OutputConversionFollowsTheAviInfoFrame)
{
    struct Case {
        const char *name;
        bool dvi;
        // avi15-avi19 go into bank 2 registers 0x15-0x19, with the VIC at 0x18. count9A goes into
        // 0x9A: 21 gives 31620 / 21 / 10 ≈ 150 MHz and 117 gives about 27 MHz.
        uint8_t avi15, avi16, avi17, vic, avi19, count9A;
        uint8_t select;                    // 0x65 bits 0-1: 0 none, 1 RGB range, 3 YCbCr to RGB
        std::array<int, 3> in, rgb;        // a pixel in and what leaves the chip
    } cases[] = {
        {"YCbCr 4:4:4 BT.709 limited", false, 0x40, 0x80, 0x00, 16, 0x00, 21, 3, {63, 102, 240}, {255, 0, 0}},
        {"YCbCr 4:2:2 BT.601 full", false, 0x20, 0x40, 0x00, 3, 0x40, 117, 3, {76, 85, 255}, {255, 0, 0}},
        {"YCbCr without colorimetry, HD clock", false, 0x40, 0x00, 0x00, 16, 0x00, 21, 3, {63, 102, 240}, {255, 0, 0}},
        {"YCbCr without colorimetry, SD clock", false, 0x40, 0x00, 0x00, 3, 0x00, 117, 3, {81, 90, 240}, {255, 0, 0}},
        {"YCbCr xvYCC709", false, 0x40, 0xC0, 0x10, 16, 0x00, 21, 3, {63, 102, 240}, {255, 0, 0}},
        {"RGB limited", false, 0x00, 0x00, 0x04, 16, 0x00, 21, 1, {16, 126, 235}, {0, 128, 255}},
        {"RGB default range at VIC 16: limited", false, 0x00, 0x00, 0x00, 16, 0x00, 21, 1, {235, 16, 16}, {255, 0, 0}},
        {"RGB default range at VIC 1: full", false, 0x00, 0x00, 0x00, 1, 0x00, 117, 0, {235, 16, 16}, {235, 16, 16}},
        {"RGB full", false, 0x00, 0x00, 0x08, 16, 0x00, 21, 0, {235, 16, 16}, {235, 16, 16}},
        {"DVI", true, 0x40, 0x80, 0x04, 16, 0x00, 21, 0, {235, 16, 16}, {235, 16, 16}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        freshBoard();
        auto rx = addReceiver(0, 0x94);
        bringUp(0);
        Rx::Signal sig = picture1080p60();
        sig.dvi = c.dvi;
        rx->setSignal(sig);
        const uint8_t avi[5] = {c.avi15, c.avi16, c.avi17, c.vic, c.avi19};
        for (int i = 0; i < 5; ++i)
            rx->setReg(2, uint8_t(0x15 + i), avi[i]);
        rx->setReg(0, 0x9A, c.count9A);
        // configureOutput runs directly, with no polls, on the signal and AVI bytes set above.
        drv.configureOutput(0);
        EXPECT_EQ(rx->reg(0, 0x65) & 0x03, c.select);
        EXPECT_EQ(rx->reg(0, 0x65) & 0x30, 0x00) << "RGB 4:4:4 out";
        EXPECT_EQ(rx->reg(0, 0x0F) & 3, 0);
        if (c.dvi) {
            // For a DVI source the low three bits of 0x71 read 4.
            EXPECT_EQ(rx->reg(0, 0x71) & 0x07, 0x04);
        }
        // Where no conversion is selected, pixels pass through unchanged and the matrix is not
        // read.
        if (c.select == 0) {
            EXPECT_EQ(c.in, c.rgb);
            continue;
        }
        // The 21 matrix bytes are read from bank 1 registers 0x70-0x84 and applied to the case's
        // pixel. The input counts as YCbCr only when select is 3.
        uint8_t m[21];
        for (int i = 0; i < 21; ++i)
            m[i] = rx->reg(1, uint8_t(0x70 + i));
        expectNear(applyCsc(m, c.select == 3, false, c.in), c.rgb);
    }
}

// --- equaliser --------------------------------------------------------------------

TEST(It6602Eq, JudgeBestEqPicksTheSettingWithTheFewestErrors)
{
    struct Case {
        uint8_t a, b, c;
        int best;
    } cases[] = {{5, 5, 9, 1}, {4, 5, 9, 0}, {5, 4, 4, 2}, {6, 6, 2, 2}, {9, 8, 8, 2}, {7, 9, 8, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.a) << "," << int(c.b) << "," << int(c.c));
        EXPECT_EQ(vardo_it6602::JudgeBestEQ(c.a, c.b, c.c), c.best);
    }
    EXPECT_EQ(vardo_it6602::IT6602EQTable[0], 0xFF);
    EXPECT_EQ(vardo_it6602::IT6602EQTable[1], 0x9F);
    EXPECT_EQ(vardo_it6602::IT6602EQTable[2], 0x83);
}

TEST_F(It6602Test, EqTuningTriesTheThreeSettingsWhileErrorsLast)
{
    auto rx = addReceiver(0, 0x94);
    bringUp(0);
    // 0x0A = 0x09 with an error count in 0xB3 gives errors on every eqStep.
    rx->setReg(0, 0x0A, 0x09);  // 5 V and clock, no sync
    rx->setReg(0, 0xB3, 1);     // errors on every poll
    rx->setReg(0, 0x27, 0x80);  // the chip's own EQ result valid
    drv.startEq(0, 0);
    const int writesBefore = rx->writesTo(0, 0x27);
    for (int i = 0; i < 200 && drv.get_IT6602_dev_data(0).eq[0].step != vardo_it6602::kEqIdle; ++i)
        drv.eqStep(0, 0);
    const auto &e = drv.get_IT6602_dev_data(0).eq[0];
    EXPECT_EQ(e.step, vardo_it6602::kEqIdle);
    EXPECT_EQ(e.running, 0);
    // 0xFF, 0x9F, 0x83 and then the best of them. Every poll of a window saw
    // errors: 30 for the first trial (steps 30-59), 10 for the others, so
    // the third is kept.
    EXPECT_EQ(rx->writesTo(0, 0x27) - writesBefore, 4);
    EXPECT_EQ(rx->reg(0, 0x27), 0x83);
    // The setting that is kept is forced, which sets bit 0x20 of 0x26.
    EXPECT_EQ(rx->reg(0, 0x26) & 0x20, 0x20);
    // The 30, 10 and 10 errors tie the second and third trials, and the tie rule keeps the third,
    // 0x83.
    EXPECT_EQ(e.trialErrors[0], 30);
    EXPECT_EQ(e.trialErrors[1], 10);
    EXPECT_EQ(e.trialErrors[2], 10);
}

TEST_F(It6602Test, EqTuningStopsAtTheFirstCleanWindow)
{
    auto rx = addReceiver(0, 0x94);
    bringUp(0);
    rx->setReg(0, 0x0A, 0x09);
    rx->setReg(0, 0xB3, 1);
    drv.startEq(0, 0);
    const int writesBefore = rx->writesTo(0, 0x27);
    int i = 0;
    // Stepping continues only until the first trial value is written to 0x27.
    for (; i < 200 && rx->writesTo(0, 0x27) == writesBefore; ++i)
        drv.eqStep(0, 0);
    ASSERT_EQ(rx->reg(0, 0x27), 0xFF);  // the first trial is in force
    rx->setReg(0, 0xB3, 0);             // and the link is clean with it
    for (; i < 400 && drv.get_IT6602_dev_data(0).eq[0].step != vardo_it6602::kEqIdle; ++i)
        drv.eqStep(0, 0);
    EXPECT_EQ(drv.get_IT6602_dev_data(0).eq[0].step, vardo_it6602::kEqIdle);
    // The clean window ends the tuning with that single write.
    EXPECT_EQ(rx->writesTo(0, 0x27) - writesBefore, 1);
    EXPECT_EQ(rx->reg(0, 0x27), 0xFF);
}

TEST_F(It6602Test, EqWatchOfACleanLinkWithStrongAmplitudesEndsWithoutTrials)
{
    auto rx = addReceiver(0, 0x94);
    bringUp(0);
    rx->setSignal(picture1080p60());
    // Strong amplitudes on all three channels with a clean picture: the watch ends within 40 steps
    // without writing 0x27.
    for (int ch = 0; ch < 3; ++ch)
        drv.portRecord(0, 0).amplitude[ch] = 20;
    drv.startEq(0, 0);
    const int writesBefore = rx->writesTo(0, 0x27);
    for (int i = 0; i < 40 && drv.get_IT6602_dev_data(0).eq[0].step != vardo_it6602::kEqIdle; ++i)
        drv.eqStep(0, 0);
    EXPECT_EQ(drv.get_IT6602_dev_data(0).eq[0].step, vardo_it6602::kEqIdle);
    EXPECT_EQ(rx->writesTo(0, 0x27), writesBefore);
}

// The chip's amplitude measurement of either port, through its interrupt:
// the three amplitudes (at least 3) are forced into the port's EQ registers
// and the tuning starts over. On the port in use (0) the forced value makes
// a clean watch end at its last step (19) without trying the table.
TEST_F(It6602Test, MeasuredAmplitudesAreForcedIntoTheEqualiserOfTheirPort)
{
    struct Case {
        int port;
        uint8_t eqReg, eqCtrl;
    } cases[] = {{0, 0x27, 0x26}, {1, 0x3F, 0x3E}};
    const uint8_t amplitudes[3] = {2, 9, 13};  // none above 14, one below 3
    // Only the amplitude below 3 changes, raised to 3, and the other two are written as measured.
    const uint8_t forced[3] = {3, 9, 13};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.port);
        freshBoard();
        auto rx = lockedReceiver(0);
        ASSERT_EQ(drv.get_IT6602_dev_data(0).port, 0);
        rx->measureAmplitudes(c.port, amplitudes);
        poll(0);
        EXPECT_EQ(rx->reg(0, 0xD0), 0) << "the latch is cleared";
        for (int ch = 0; ch < 3; ++ch)
            EXPECT_EQ(rx->reg(0, uint8_t(c.eqReg + ch)), forced[ch]) << "channel " << ch;
        EXPECT_EQ(rx->reg(0, c.eqCtrl) & 0x20, 0x20);
        EXPECT_EQ(drv.portRecord(0, c.port).eqForced, 1);
        // All six low bits of amplitudeValid are set after the measurement.
        EXPECT_EQ(drv.portRecord(0, c.port).amplitudeValid & 0x3F, 0x3F);
        EXPECT_TRUE(drv.get_IT6602_dev_data(0).eq[c.port].running);
        // The other port is left alone.
        EXPECT_EQ(drv.portRecord(0, 1 - c.port).eqForced, 0);
        EXPECT_EQ(rx->reg(0, c.port ? 0x26 : 0x3E) & 0x20, 0);
        if (c.port != 0)
            continue;
        const int eqWrites = rx->writesTo(0, 0x27);
        // Nineteen more polls reach step 155, and two after that make the tuning idle.
        poll(0, 19);
        EXPECT_EQ(drv.get_IT6602_dev_data(0).eq[0].step, 155) << "the watch ended at its last step";
        poll(0, 2);
        EXPECT_EQ(drv.get_IT6602_dev_data(0).eq[0].step, vardo_it6602::kEqIdle);
        EXPECT_FALSE(drv.get_IT6602_dev_data(0).eq[0].running);
        EXPECT_EQ(rx->writesTo(0, 0x27), eqWrites) << "no trial setting";
        EXPECT_EQ(rx->reg(0, 0x27), forced[0]);
    }
}

TEST_F(It6602Test, EqFailuresTogglePolarityAndRestartUpToSixteenTimesPerPort)
{
    struct Case {
        int port;
        // latch is the port's bit in 0xD0, polarityReg holds the polarity bit 7 that each event
        // toggles, and eqCtrl holds the forced-EQ bit 0x20.
        uint8_t latch, polarityReg, eqCtrl;
    } cases[] = {{0, 0x20, 0x17, 0x26}, {1, 0x80, 0x1E, 0x3E}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.port);
        freshBoard();
        auto rx = addReceiver(0, 0x94);
        bringUp(0);
        const uint8_t start = rx->reg(0, c.polarityReg);
        for (int n = 1; n <= 20; ++n) {
            rx->setReg(0, c.eqCtrl, 0x20);  // an EQ value forced by an earlier run
            rx->latch(0xD0, c.latch);
            poll(0);
            EXPECT_EQ(rx->reg(0, 0xD0) & c.latch, 0) << "cleared";
            // Toggles stop after sixteen events. At n = 20 the count is 16, an even number, so the
            // register is back at its start value.
            const int toggles = std::min(n, 16);
            EXPECT_EQ(rx->reg(0, c.polarityReg), toggles % 2 ? uint8_t(start ^ 0x80) : start) << n;
            if (n <= 16) {
                // Overrides dropped and the tuning started again.
                EXPECT_EQ(rx->reg(0, c.eqCtrl) & 0x20, 0) << n;
                EXPECT_TRUE(drv.get_IT6602_dev_data(0).eq[c.port].running) << n;
            } else {
                EXPECT_EQ(rx->reg(0, c.eqCtrl) & 0x20, 0x20) << "left alone after sixteen, " << n;
            }
        }
        // The other port's polarity was never touched.
        EXPECT_EQ(rx->reg(0, c.port ? 0x17 : 0x1E), c.port ? 0x80 : 0x00);
    }
}

TEST_F(It6602Test, EqWatchTurnsHdcpContentOffOnLinkErrors)
{
    struct Case {
        int port;
        // errorReg bit 0x40 is a link error seen by the watch, and hdcpReg is the port's HDCP
        // register that the watch clears.
        uint8_t errorReg, hdcpReg;
    } cases[] = {{0, 0xB2, 0x2A}, {1, 0xB7, 0x42}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.port);
        freshBoard();
        auto rx = addReceiver(0, 0x94);
        bringUp(0);
        rx->setReg(0, c.hdcpReg, 0x01);
        // The watch acts only on the port in use, so the port is set to the case's port before it
        // starts.
        drv.get_IT6602_dev_data(0).port = uint8_t(c.port);  // the watch runs on the port in use
        drv.startEq(0, c.port);
        drv.eqStep(0, c.port);
        EXPECT_EQ(rx->reg(0, c.hdcpReg), 0x01) << "a clean poll leaves it on";
        rx->setReg(0, c.errorReg, 0x40);
        drv.eqStep(0, c.port);
        EXPECT_EQ(rx->reg(0, c.hdcpReg), 0x00);
        EXPECT_EQ(rx->reg(0, c.port ? 0x2A : 0x42), 0x00);
    }
}

TEST_F(It6602Test, SimulatedLinkErrorsDriveTheEccTimeOutAndTheEqualiserWatch)
{
    auto rx = lockedReceiver(0);
    ASSERT_EQ(drv.get_IT6602_dev_data(0).videoState, vardo_it6602::VSTATE_VideoOn);
    ASSERT_EQ(rx->hotPlug(), 3);
    // An ECC error at every poll: the 23rd pulses hot-plug.
    rx->setLinkErrors(true, 0);
    poll(0, 22);
    EXPECT_EQ(rx->hotPlugDrops(), 0);
    poll(0);
    EXPECT_EQ(rx->hotPlugDrops(), 1);
    EXPECT_EQ(rx->hotPlug(), 3);
    // Both error flags through the equaliser's watch: at its last step the
    // link gets the time-out and the tuning ends without trials.
    rx->setLinkErrors(false, 255);
    // 0x20 is zeroed so the check below can see the watch set the deskew value.
    rx->setReg(0, 0x20, 0x00);
    const int eqWrites = rx->writesTo(0, 0x27);
    drv.startEq(0, 0);
    for (int i = 0; i < 20; ++i)
        drv.eqStep(0, 0);
    EXPECT_EQ(rx->hotPlugDrops(), 2);
    // The watch stops at step 155 without writing any trial value to 0x27.
    EXPECT_EQ(drv.get_IT6602_dev_data(0).eq[0].step, 155);
    EXPECT_EQ(rx->writesTo(0, 0x27), eqWrites);
    EXPECT_EQ(rx->reg(0, 0x20), 0x3F) << "deskew set after more than two error hits";
}

// --- 3D ---------------------------------------------------------------------------

class It6602ThreeD : public It6602Test {
protected:
    std::shared_ptr<Rx> rx;
    void SetUp() override
    {
        It6602Test::SetUp();
        rx = addReceiver(0, 0x94);
        bringUp(0);
    }
    // A locked picture whose source sends a 3D vendor infoframe; the next poll
    // handles it.
    uint8_t announce(uint8_t vic, uint8_t structure)
    {
        Rx::Signal s = picture1080p60();
        s.vic = vic;
        s.structure3D = structure;
        rx->setSignal(s);
        drv.log.clear();
        poll(0);
        return drv.get_IT6602_dev_data(0).done3D;
    }
    const vardo_it6602::SourceConfig3D &config() { return drv.get_IT6602_dev_data(0).config3D; }
    bool printed(const char *text) const { return drv.log.find(text) != std::string::npos; }
    // Compares bank 1 registers with the expected values.
    void expectRows(const std::vector<std::pair<uint8_t, uint8_t>> &regs)
    {
        for (const auto &r : regs)
            EXPECT_EQ(rx->reg(1, r.first), r.second) << "bank 1 register " << std::hex << int(r.first);
    }
};

TEST_F(It6602ThreeD, FramePackingAtVic32ProgramsTheFrameTiming)
{
    EXPECT_EQ(announce(32, 0), 1);
    expectRows({{0x9D, 0x46}, {0x92, 0x8D}, {0x93, 0x04}, {0x94, 0x46}, {0x8F, 0x71}, {0x90, 0x92}, {0x91, 0x6A}});
    EXPECT_EQ(rx->reg(1, 0x9C) >> 4, 4);
    EXPECT_EQ(rx->reg(1, 0x9F) >> 4, 9);
    EXPECT_EQ(rx->reg(0, 0x66) & 0x10, 0x10);
    EXPECT_EQ(rx->reg(0, 0x85) & 0x20, 0x20);
    EXPECT_EQ(config().Format, 3);
    // 0x2D is 45, which equals 1125 − 1080 for this picture.
    EXPECT_EQ(config().NumActiveBlankLines, 0x2D);
    EXPECT_EQ(config().BlankingColor, 7);
    EXPECT_EQ(config().LeftEncodedLineLocation, 0xFFFFFFFFu);
    EXPECT_TRUE(printed("it660x - HDMI_3DFORMAT is FRAME_PACKING"));
    // The printed pairs are the same values in hex and decimal: 0x271 is 625 and 0x6A9 is 1705.
    EXPECT_TRUE(printed("LR_3D_Start = 271 or 625"));
    EXPECT_TRUE(printed("LR_3D_End = 6A9 or 1705"));
    EXPECT_EQ(rx->reg(0, 0x0F) & 3, 0);  // back in bank 0

    // While the flag holds, a further event does not run the set-up again.
    rx->latch(0x08, 0x04);
    drv.log.clear();
    poll(0);
    EXPECT_FALSE(printed("HDMI_3D_SourceConfiguration"));
}

TEST_F(It6602ThreeD, FramePackingOutsideTheFramePackingListGivesFormat6)
{
    struct Case {
        uint8_t vic;
        uint8_t reg9D;
    } cases[] = {{33, 0x46}, {16, 0x00}};
    for (const Case &c : cases) {
        SCOPED_TRACE(int(c.vic));
        // Bank 1 0x8F-0x9F are filled with 0xFF, so the zeros written at VIC 16 are visible. The
        // unplug poll in between resets done3D.
        for (uint8_t r = 0x8F; r <= 0x9F; ++r)
            rx->setReg(1, r, 0xFF);
        rx->setSignal(Rx::Signal());
        poll(0);
        EXPECT_EQ(announce(c.vic, 0), 1);
        EXPECT_EQ(rx->reg(1, 0x9D), c.reg9D);
        if (c.vic == 16) {
            expectRows({{0x92, 0x00}, {0x93, 0x00}, {0x94, 0x00}, {0x8F, 0x00}, {0x90, 0x00}, {0x91, 0x00}});
        }
        EXPECT_EQ(rx->reg(0, 0x66) & 0x10, 0x10);
        EXPECT_EQ(rx->reg(0, 0x85) & 0x20, 0x20);
        EXPECT_EQ(config().Format, 6);
        EXPECT_FALSE(printed("FRAME_PACKING"));
    }
}

TEST_F(It6602ThreeD, SecondFramePackingAtTheSameVicKeepsTheFormat)
{
    ASSERT_EQ(announce(32, 0), 1);
    // Sync lost and found again: the set-up runs once more.
    rx->setSignal(Rx::Signal());
    poll(0);
    // Losing sync clears done3D, so the next infoframe runs the set-up again.
    EXPECT_EQ(drv.get_IT6602_dev_data(0).done3D, 0);
    // Zeroing the rows shows that the second set-up writes 0x9D again.
    for (uint8_t r = 0x8F; r <= 0x9F; ++r)
        rx->setReg(1, r, 0);
    EXPECT_EQ(announce(32, 0), 1);
    EXPECT_EQ(rx->reg(1, 0x9D), 0x46);  // written again
    EXPECT_EQ(config().Format, 3);
    // The repeat keeps format 3 but leaves NumActiveBlankLines at 0 and prints nothing.
    EXPECT_EQ(config().NumActiveBlankLines, 0);
    EXPECT_FALSE(printed("FRAME_PACKING"));
}

TEST_F(It6602ThreeD, InfoframeWithout3DIsNotTakenAndClearsTheFormatFlags)
{
    ASSERT_EQ(announce(16, 6), 1);  // top-and-bottom first
    // Top-and-bottom sets the low nibble of formatFlags to 0x05.
    EXPECT_EQ(drv.get_IT6602_dev_data(0).formatFlags & 0x0F, 0x05);
    // Then a vendor infoframe without the 3D format in PB4.
    rx->setSignal(Rx::Signal());
    poll(0);
    Rx::Signal s = picture1080p60();
    s.structure3D = 0;
    rx->setSignal(s);
    // Bank 2 0x2B is PB4 of the vendor infoframe, and 0 there means no 3D format.
    rx->setReg(2, 0x2B, 0x00);  // PB4: no 3D
    poll(0);
    EXPECT_EQ(drv.get_IT6602_dev_data(0).done3D, 0);
    EXPECT_EQ(drv.get_IT6602_dev_data(0).formatFlags & 0x0F, 0);
    // Without the identifier bytes 03 0C 00 it is not taken either, and the
    // set-up runs again at the next event.
    rx->setReg(2, 0x2B, 0x40);
    // Bank 2 0x29 holds one identifier byte, which must be 0x0C for the infoframe to be taken.
    rx->setReg(2, 0x29, 0x0D);
    rx->latch(0x08, 0x04);
    poll(0);
    EXPECT_EQ(drv.get_IT6602_dev_data(0).done3D, 0);
    rx->setReg(2, 0x29, 0x0C);
    rx->latch(0x08, 0x04);
    poll(0);
    EXPECT_EQ(drv.get_IT6602_dev_data(0).done3D, 1);
}

TEST_F(It6602ThreeD, TopAndBottomAtVic16GivesFormat2Once)
{
    EXPECT_EQ(announce(16, 6), 1);
    EXPECT_EQ(config().Format, 2);
    EXPECT_TRUE(printed("it660x - HDMI_3DFORMAT is TOP_AND_BOTTOM"));
    // Top-and-bottom programs no bank 1 frame registers.
    EXPECT_EQ(rx->writesTo(1, 0x9D), 0);  // no chip register written
    // Later top-and-bottom set-ups while the flag stays only print.
    rx->setSignal(Rx::Signal());
    poll(0);
    // While format 2 holds, a top-and-bottom set-up at another VIC only prints its configuration.
    EXPECT_EQ(announce(5, 6), 1);
    EXPECT_EQ(config().Format, 2);
    EXPECT_FALSE(printed("TOP_AND_BOTTOM"));
    EXPECT_TRUE(printed("HDMI_3D_SourceConfiguration"));
    // Side-by-side at an unlisted VIC.
    rx->setSignal(Rx::Signal());
    poll(0);
    // Structure 8 at VIC 93 is side-by-side, which gives format 6.
    EXPECT_EQ(announce(93, 8), 1);
    EXPECT_EQ(config().Format, 6);
}

} // namespace

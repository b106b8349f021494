// The V-by-One receivers' register access and register driver over the
// simulated receiver chips: masked writes and tables, failed transfers,
// oscillator calibration, clock and timing measurement, AVI infoframe,
// hot-plug and the hdminfo record.
#include "input/ite6805_drv.h"
#include "sim/fpga/fpga_board.h"
#include "sim/input/vbo_receiver_sim.h"
#include "source_fixture.h"

#include <cstring>

namespace {

using sim::VboReceiverSim;

// Fixture with two simulated receivers behind one multiplexer. The driver gets two-element data
// and timing arrays indexed by receiver, and a delay hook whose calls are logged.
class Ite6805Drv : public SourceFixture {
protected:
    void SetUp() override
    {
        SourceFixture::SetUp();
        rx0 = sim::InputBoard::receiver(0);
        rx1 = sim::InputBoard::receiver(1);
        ASSERT_TRUE(rx0 && rx1);
        // Receiver 1 gets a register 0x04 value different from receiver 0's.
        rx1->setReg(0, 0x04, 0x10);
        io.attach(&src->i2c, src->i2c_fd);
        drv.attach(&io, data, timing, &delay);
        // Each delay is logged in whole milliseconds (us / 1000), so waits under 1 ms are logged
        // as 0. Tests compare or sum these values.
        delay.set([this](uint32_t us) { delays.push_back(us / 1000); });
        selectReceiver(0);
    }
    void selectReceiver(int rx)
    {
        // The multiplexer at 0xEE shows receiver 0 for 0x20 and receiver 1 for 0x10.
        ASSERT_EQ(src->i2c.i2c_write(src->i2c_fd, 0xEE, rx == 0 ? 0x20 : 0x10, nullptr, 0), 1);
    }
    // Factory readback (selector 0) giving `value` kHz with b3 = `b3`.
    void setFactoryValue(VboReceiverSim &chip, uint32_t value, uint8_t b3 = 0)
    {
        // The value is stored little-endian across two factory rows: 0xB0 holds bytes 0 and 1, and
        // 0xB1 holds byte 2 and b3. This matches the b[0..3] order that rclkFromFactory reads.
        chip.setFactory(0x00, 0xB0, uint8_t(value), uint8_t(value >> 8));
        chip.setFactory(0x00, 0xB1, uint8_t(value >> 16), b3);
    }

    std::shared_ptr<VboReceiverSim> rx0, rx1;
    ite6805_i2c_rdwr io;
    iTE6805_DATA data[2];
    iTE6805_VTiming timing[2];
    SourceDelay delay;
    std::vector<uint32_t> delays;
    ite6805_drv drv;
};

TEST_F(Ite6805Drv, MaskedWriteKeepsTheOtherBitsAndTablesStopAtTheEndMark)
{
    rx0->setReg(0, 0x30, 0xA5);
    // The arguments are register, mask and value. (0xA5 & ~0x0F) | (0x3C & 0x0F) = 0xA0 | 0x0C =
    // 0xAC.
    io.hdmirxset(0x30, 0x0F, 0x3C, 0);
    EXPECT_EQ(rx0->reg(0, 0x30), 0xAC);  // high nibble kept, low nibble from the value

    // Each row is register, mask, value. Writes to 0x0F select the bank in its low three bits, so
    // 0x03 moves to bank 3 and 0x00 back to bank 0. The all-0xFF row ends the table.
    const iTE6805_INI_REG table[] = {
        {0x0F, 0x07, 0x03}, {0x27, 0xFF, 0x9F}, {0xA7, 0x40, 0xFF}, {0x0F, 0x07, 0x00},
        {0x31, 0xFF, 0x11}, {0xFF, 0xFF, 0xFF}, {0x32, 0xFF, 0x22}};
    rx0->setReg(3, 0xA7, 0x01);
    io.hdimrx_write_init(table, 0);
    EXPECT_EQ(rx0->reg(3, 0x27), 0x9F);
    // Only bit 6 is masked in, so 0x01 becomes 0x41.
    EXPECT_EQ(rx0->reg(3, 0xA7), 0x41);
    EXPECT_EQ(rx0->reg(0, 0x31), 0x11);
    EXPECT_EQ(rx0->reg(0, 0x32), 0x00) << "a row after the end mark was applied";
    EXPECT_EQ(rx0->reg(0, 0x0F) & 7, 0);
}

TEST_F(Ite6805Drv, ReceiverIndexSelectsNoBusAddressOnlyTheMultiplexerDoes)
{
    selectReceiver(1);
    // The last argument does not reach the bus address, so the write lands on whichever chip the
    // multiplexer shows.
    io.hdmirxwr(0x40, 0x77, 0);  // index 0 while the multiplexer shows receiver 1
    EXPECT_EQ(rx1->reg(0, 0x40), 0x77);
    EXPECT_EQ(rx0->reg(0, 0x40), 0x00);
}

TEST_F(Ite6805Drv, FailedTransfersReportFailureAndLeaveBuffersAlone)
{
    // While the chips are absent, writes return 1, a register read returns kFailedRead, and a
    // block read returns 1 without touching the 0xCC-filled buffer.
    rx0->setAbsent(true);
    sim::InputBoard::cec(0)->setAbsent(true);
    EXPECT_EQ(io.hdmirxwr(0x20, 1, 0), 1);
    EXPECT_EQ(io.cecwr_6805(0x20, 1), 1);
    EXPECT_EQ(io.hdmirxrd(0x00, 0), ite6805_i2c_rdwr::kFailedRead);
    uint8_t buf[4];
    std::memset(buf, 0xCC, sizeof buf);
    EXPECT_EQ(io.hdmirxbrd(0x00, buf, 4, 0), 1);
    for (uint8_t b : buf)
        EXPECT_EQ(b, 0xCC);
    rx0->setAbsent(false);
    EXPECT_EQ(io.hdmirxwr(0x20, 1, 0), 0);
    // Once the chip is present again, the same calls return 0 and the block read fills the buffer
    // from the chip.
    EXPECT_EQ(io.hdmirxbrd(0x00, buf, 4, 0), 0);
    EXPECT_EQ(buf[0], 0x54);
    EXPECT_EQ(buf[3], 0x68);
}

// Reads and writes of the bank register (0x0F at 0x90) since the last call.
struct BankAccess {
    int reads = 0;
    int writes = 0;
};
BankAccess bankAccess()
{
    BankAccess a;
    // Bank writes are two-byte writes [0x0F, value] to seven-bit address 0x48 (0x90 >> 1). A bank
    // read is a one-byte write of 0x0F followed directly by a read transfer.
    const auto log = sim::FpgaBoard::i2c()->transfers();
    for (size_t i = 0; i < log.size(); ++i) {
        const auto &t = log[i];
        if (t.address != (0x90 >> 1) || t.read || t.bytes.empty() || t.bytes[0] != 0x0F)
            continue;
        if (t.bytes.size() == 2)
            ++a.writes;
        else if (i + 1 < log.size() && log[i + 1].read)
            ++a.reads;
    }
    // Clearing the log means each call counts only the transfers since the previous call.
    sim::FpgaBoard::i2c()->clearTransfers();
    return a;
}

TEST_F(Ite6805Drv, ABankChangeTouchesTheChipOnlyWhenTheBankMoves)
{
    // The driver caches each receiver's bank. The first change reads the register and then writes
    // it. The bank already in force costs nothing, and a different known bank costs one write.
    // Receiver 1 has its own cache, so its first change reads again.
    struct Step {
        const char *what;
        int rx;
        uint8_t bank;
        int reads, writes;
    } steps[] = {
        {"first change: the register is read", 0, 0, 1, 1},
        {"the bank in force", 0, 0, 0, 0},
        {"another bank: one write", 0, 5, 0, 1},
        {"back to bank 0", 0, 0, 0, 1},
        {"the other chip is not known yet", 1, 3, 1, 1},
        {"and then known", 1, 3, 0, 0},
    };
    sim::FpgaBoard::i2c()->clearTransfers();
    for (const Step &s : steps) {
        SCOPED_TRACE(s.what);
        selectReceiver(s.rx);
        // Discards the multiplexer selection's transfers, so only chgbank's transfers are counted.
        bankAccess();
        drv.chgbank(s.bank, s.rx);
        const BankAccess a = bankAccess();
        EXPECT_EQ(a.reads, s.reads);
        EXPECT_EQ(a.writes, s.writes);
        // The bank sits in the low three bits of 0x0F.
        EXPECT_EQ((s.rx == 0 ? rx0 : rx1)->reg(0, 0x0F) & 7, s.bank);
    }

    // A failed write leaves the bank unknown: the next change reads it.
    selectReceiver(0);
    rx0->setAbsent(true);
    // This write fails while the chip is absent, so the cached bank is dropped rather than set to
    // 5.
    drv.chgbank(5, 0);
    rx0->setAbsent(false);
    bankAccess();
    drv.chgbank(0, 0);
    EXPECT_EQ(bankAccess().reads, 1);

    // A chip reset puts the register back behind the driver's back.
    rx0->setReg(0, 0x0F, 0x02);
    // Without forgetBank, the cache would still say bank 0 and chgbank would skip the write,
    // leaving the chip in bank 2.
    io.forgetBank();
    drv.chgbank(0, 0);
    EXPECT_EQ(bankAccess().reads, 1);
    EXPECT_EQ(rx0->reg(0, 0x0F) & 7, 0);
}

TEST_F(Ite6805Drv, AReceiverResetForgetsTheBanks)
{
    ite6805_sys &sys = src->ite6805;
    selectReceiver(0);
    sys.drv.chgbank(0, 0);
    rx0->setReg(0, 0x0F, 0x05);  // the reset line pulsed: the chip starts over
    // The reset initialisation drops the cached banks just as forgetBank does, so the next change
    // reads the register again.
    sys.ite6805_sys_reset_init();
    bankAccess();
    sys.drv.chgbank(0, 0);
    EXPECT_EQ(bankAccess().reads, 1);
    EXPECT_EQ(rx0->reg(0, 0x0F) & 7, 0);
}

TEST_F(Ite6805Drv, FactoryOscillatorValueOutsideItsRangeFallsBackToTypical)
{
    // The value is b[0..2] as 24 bits. With both top bits of b3 set, it is divided by 100 (2345600
    // becomes 23456). Only 13000 to 27000 kHz inclusive is kept; anything else, including 0,
    // becomes 19000.
    struct Case {
        uint32_t stored;
        uint8_t b3;
        uint32_t rclk;
    } cases[] = {
        {12999, 0, 19000}, {13000, 0, 13000}, {27000, 0, 27000}, {27001, 0, 19000},
        {2345600, 0xC0, 23456},  // both top bits: hundredths of a kHz
        {2345600, 0x80, 19000},  // one top bit: taken as kHz, far too high
        {0, 0, 19000},
    };
    for (const Case &c : cases) {
        const uint8_t b[4] = {uint8_t(c.stored), uint8_t(c.stored >> 8), uint8_t(c.stored >> 16), c.b3};
        EXPECT_EQ(ite6805_drv::rclkFromFactory(b), c.rclk) << c.stored;
    }
}

TEST_F(Ite6805Drv, OscillatorCalibrationReadsTheFactoryValueAndSetsTheTimers)
{
    setFactoryValue(*rx0, 20000);
    drv.iTE6805_OCLK_Cal(0);
    EXPECT_EQ(drv.RCLK[0], 20000u);
    // CEC unit RCLK/160; 1 us timer 20 + 0/1000*256; OSCCLK 40000 kHz.
    EXPECT_EQ(drv.CEC_timeunit[0], 125);
    // 0x91 holds the whole MHz of RCLK: 20000 / 1000 = 20. 0x92 holds the remainder scaled to 256,
    // which is 0 here.
    EXPECT_EQ(rx0->reg(0, 0x91) & 0x3F, 20);
    EXPECT_EQ(rx0->reg(0, 0x92), 0);
    EXPECT_EQ(rx0->reg(3, 0xE1), 200);
    EXPECT_EQ(rx0->reg(3, 0xAA) & 0x1F, 0x0C);
    EXPECT_EQ(rx0->reg(0, 0x45), 40000 / 312);
    EXPECT_EQ(rx0->reg(0, 0x44), 40000 / 1560);
    EXPECT_EQ(rx0->reg(0, 0x46), 40000 / 2320);
    EXPECT_EQ(rx0->reg(0, 0x47), 40000 / 5312);
    EXPECT_EQ(rx0->reg(5, 0xD4), 25);  // 2560 * 10000 / 1e6
    EXPECT_EQ(rx0->reg(5, 0xD3), 50);
    // The calibration must close the protected registers again and return to bank 0.
    EXPECT_EQ(rx0->reg(0, 0xF8), 0x00) << "protected group left open";
    EXPECT_EQ(rx0->reg(1, 0x5F), 0x00);
    EXPECT_EQ(rx0->reg(0, 0x0F) & 7, 0);
}

TEST_F(Ite6805Drv, OscillatorUsesTheSecondSelectorWhenTheFirstRowIsBlank)
{
    // With the selector-0 rows at 0x00 and 0x01 blank, the value comes from selector 0x04. 15000
    // kHz gives 15 in 0x91 and 0 in 0x92.
    rx0->setFactory(0x00, 0x00, 0xFF, 0xFF);
    rx0->setFactory(0x00, 0x01, 0x00, 0x00);
    setFactoryValue(*rx0, 27001);  // the selector-0 copy is not the one used
    rx0->setFactory(0x04, 0xB0, uint8_t(15000), uint8_t(15000 >> 8));
    rx0->setFactory(0x04, 0xB1, 0x00, 0x00);
    drv.iTE6805_OCLK_Cal(0);
    EXPECT_EQ(drv.RCLK[0], 15000u);
    EXPECT_EQ(rx0->reg(0, 0x92), (0u * 256) / 1000);
    EXPECT_EQ(rx0->reg(0, 0x91) & 0x3F, 15);
}

TEST_F(Ite6805Drv, PixelClockAveragesTwentyTimedSamples)
{
    drv.RCLK[0] = 20000;
    // 10240 * 20000 / (20 * 69) = 204800000 / 1380 = 148405, truncated. The twenty samples are 10,
    // 20, … 200 ms apart, 2100 ms in all.
    rx0->setPclkCount(69);
    EXPECT_EQ(drv.iTE6805_Get_PCLK(0), 148405u);  // 10240 * 20000 / (20 * 69)
    EXPECT_EQ(timing[0].PCLK, 148405u);
    std::vector<uint32_t> expected;
    uint32_t total = 0;
    for (uint32_t k = 1; k <= 20; ++k) {
        expected.push_back(10 * k);
        total += 10 * k;
    }
    EXPECT_EQ(delays, expected);
    EXPECT_EQ(total, 2100u);
    EXPECT_EQ(rx0->reg(0, 0x9A) & 0x80, 0x80) << "count latch left frozen";

    // 0x12C = 300 needs more than eight bits. 10240 * 20000 / 6000 gives 34133.
    rx0->setPclkCount(0x12C);  // the two high bits of 0x9A count
    EXPECT_EQ(drv.iTE6805_Get_PCLK(0), uint32_t(10240ull * 20000 / (20 * 300)));
    rx0->setPclkCount(0);
    // A zero count returns 0 rather than dividing by zero.
    EXPECT_EQ(drv.iTE6805_Get_PCLK(0), 0u) << "no count is no clock";
}

TEST_F(Ite6805Drv, TmdsClockScalesBySampleRange)
{
    drv.RCLK[0] = 20000;
    struct Case {
        uint8_t range, count;
        uint32_t mult;
    } cases[] = {{0x80, 99, 1024}, {0x40, 99, 512}, {0x20, 99, 256}, {0x00, 99, 128}, {0xC0, 0xFF, 1024}};
    for (const Case &c : cases) {
        rx0->setReg(0, 0x43, c.range);
        rx0->setReg(0, 0x48, c.count);
        EXPECT_EQ(drv.iTE6805_Get_TMDS(1, 0), uint32_t(20000ull * c.mult / (c.count + 1u))) << int(c.range);
    }
    delays.clear();
    rx0->setReg(0, 0x43, 0x80);
    rx0->setReg(0, 0x48, 99);
    // Ten samples are averaged: 20000 * 10 * 1024 / (10 * 100) = 204800 again. Only the nine gaps
    // between samples wait, 3 ms each.
    EXPECT_EQ(drv.iTE6805_Get_TMDS(10, 0), uint32_t(20000ull * 10 * 1024 / 1000));
    EXPECT_EQ(delays, std::vector<uint32_t>(9, 3));
}

// 1080p60 measured with either register layout.
TEST_F(Ite6805Drv, TimingIsReadInTheLayoutOfTheChip)
{
    // The fields are active, total, front porch and sync width for H and then V, plus the
    // interlace flag. Back porch is derived: 2200 − 1920 − 88 − 44 = 148 and 1125 − 1080 − 4 − 5 =
    // 36.
    const VboReceiverSim::Timing t{1920, 2200, 88, 44, 1080, 1125, 4, 5, false};
    for (int rx = 0; rx < 2; ++rx) {
        SCOPED_TRACE(rx);
        VboReceiverSim &chip = rx == 0 ? *rx0 : *rx1;
        selectReceiver(rx);
        // ChipID 0x00 and 0x10 select the two register layouts, so both chips must read back the
        // same timing.
        data[rx].ChipID = rx == 0 ? 0x00 : 0x10;
        chip.setTiming(t);
        chip.setPclkCount(69);
        chip.setReg(0, 0xAA, 0x60);  // both polarities positive
        drv.RCLK[rx] = 20000;
        const uint32_t rate = drv.iTE6805_Get_VID_Info(rx);
        const iTE6805_VTiming &m = timing[rx];
        EXPECT_EQ(m.HActive, 1920);
        EXPECT_EQ(m.HTotal, 2200);
        EXPECT_EQ(m.HFrontPorch, 88);
        EXPECT_EQ(m.HSyncWidth, 44);
        EXPECT_EQ(m.HBackPorch, 148);
        EXPECT_EQ(m.VActive, 1080);
        EXPECT_EQ(m.VTotal, 1125);
        EXPECT_EQ(m.VFrontPorch, 4);
        EXPECT_EQ(m.VSyncWidth, 5);
        EXPECT_EQ(m.VBackPorch, 36);
        EXPECT_EQ(m.HSyncPol, 1);
        EXPECT_EQ(m.VSyncPol, 1);
        EXPECT_EQ(m.ScanMode, 0);
        // 148405000 / 2475000 = 59.96, truncated to 59.
        EXPECT_EQ(rate, 1000u * 148405u / (2200u * 1125u));  // 59
        EXPECT_EQ(m.FrameRate, rate);
    }
}

TEST_F(Ite6805Drv, TimingIgnoresTheTopBitsOfFourteenBitPairsAndChipE1UsesTheFirstLayout)
{
    data[0].ChipID = 0xE1;
    rx0->setTiming({3840, 4400, 176, 88, 2160, 2250, 8, 10, false});
    // Sets the top two bits of 0x9C and 0xA5. The reads still give 4400 and 2160, so those bits
    // are masked off.
    rx0->setReg(0, 0x9C, uint8_t(rx0->reg(0, 0x9C) | 0xC0));
    rx0->setReg(0, 0xA5, uint8_t(rx0->reg(0, 0xA5) | 0xC0));
    drv.RCLK[0] = 20000;
    rx0->setPclkCount(69);
    drv.iTE6805_Get_VID_Info(0);
    EXPECT_EQ(timing[0].HTotal, 4400);
    EXPECT_EQ(timing[0].VActive, 2160);
    EXPECT_EQ(timing[0].HFrontPorch, 176);
    EXPECT_EQ(timing[0].VSyncWidth, 10);

    rx0->setTiming({0, 0, 0, 0, 0, 0, 0, 0, false});
    // Zero totals return a rate of 0 instead of dividing by zero.
    EXPECT_EQ(drv.iTE6805_Get_VID_Info(0), 0u) << "zero totals are no frame rate";
}

TEST_F(Ite6805Drv, AviInfoFrameFieldsAndDefaultRange)
{
    struct Case {
        // The five data bytes go to bank 2 registers 0x15 to 0x19. Format is db[0] >> 5, so 0x60
        // gives 3, which sets yuv420. VIC is db[3] & 0x7F, so 0xE1 gives 0x61. When db[2] has no
        // quantization bits, VIC 1 defaults to full range (2) and other VICs to limited (1).
        uint8_t db[5];
        uint32_t format, range;
        uint8_t vic, yuv420;
        uint32_t colorimetry, yuvRange;
    } cases[] = {
        {{0x00, 0x00, 0x00, 0x01, 0x00}, 0, 2, 1, 0, 0, 0},   // VGA default range: full
        {{0x00, 0x00, 0x00, 0x10, 0x00}, 0, 1, 16, 0, 0, 0},  // 1080p default range: limited
        {{0x00, 0x80, 0x08, 0x10, 0x40}, 0, 2, 16, 0, 2, 1},  // explicit full range kept
        {{0x60, 0x40, 0x04, 0xE1, 0x00}, 3, 1, 0x61, 1, 1, 0}, // 4:2:0, VIC 97 (bit 7 ignored)
    };
    for (const Case &c : cases) {
        for (int i = 0; i < 5; ++i)
            rx0->setReg(2, uint8_t(0x15 + i), c.db[i]);
        drv.iTE6805_Get_AVIInfoFrame_Info(0);
        EXPECT_EQ(data[0].AVIInfoFrame_Input_ColorFormat, c.format);
        EXPECT_EQ(data[0].rgbRange, c.range);
        EXPECT_EQ(data[0].vic, c.vic);
        EXPECT_EQ(data[0].yuv420, c.yuv420);
        EXPECT_EQ(data[0].colorimetry, c.colorimetry);
        EXPECT_EQ(data[0].yuvRange, c.yuvRange);
    }
    EXPECT_EQ(rx0->reg(0, 0x0F) & 7, 0);
}

TEST_F(Ite6805Drv, HotPlugDrivesPortZeroOnlyAndDropsTheInputWithout5V)
{
    // Port 1: nothing on the chip.
    rx0->clearWrites();
    // Only port 0 is driven; port 1 writes nothing to the chip.
    drv.iTE6805_Set_HPD_Ctrl(1, 1, 0);
    EXPECT_TRUE(rx0->writes().empty());

    // 5 V present: high and low levels.
    rx0->setReg(0, 0x13, 0x01);
    drv.iTE6805_Set_HPD_Ctrl(0, 1, 0);
    EXPECT_EQ(rx0->reg(3, 0xAB) & 0xC0, 0xC0);
    EXPECT_EQ(rx0->reg(3, 0xAC) & 0x7C, 0x40);
    drv.iTE6805_Set_HPD_Ctrl(0, 0, 0);
    EXPECT_EQ(rx0->reg(3, 0xAB) & 0xC0, 0x40);
    EXPECT_EQ(rx0->reg(0, 0x0F) & 7, 0);

    // MHL mode: not driven.
    rx0->setReg(0, 0x13, 0x41);
    rx0->clearWrites();
    // Bit 6 of 0x13 marks MHL mode, and in that mode no write reaches 0xAB.
    drv.iTE6805_Set_HPD_Ctrl(0, 1, 0);
    for (const auto &w : rx0->writes())
        EXPECT_NE(w.reg, 0xAB);

    // No 5 V, level 0: the summary and record of input 4 say no signal.
    const uint8_t shown[6] = {0x80, 0x07, 0x38, 0x04, 60, 0};
    model->set_input_summary(4, shown);
    HDMI_INFO shownRecord = record(4);
    shownRecord.Hact = 1920;
    shownRecord.nosignal = 0;
    setRecord(4, shownRecord);
    rx0->setReg(0, 0x13, 0x00);
    drv.iTE6805_Set_HPD_Ctrl(0, 0, 0);
    EXPECT_EQ(rx0->reg(3, 0xAB) & 0xC0, 0x00);
    uint8_t s[6];
    model->input_summary(4, s);
    for (uint8_t b : s)
        EXPECT_EQ(b, 0);
    const HDMI_INFO r = record(4);
    EXPECT_EQ(r.nosignal, 1u);
    EXPECT_EQ(r.stable, 1u);
    EXPECT_EQ(r.Hact, 0u);
    EXPECT_EQ(r.type, 1u);
    EXPECT_EQ(r.lane, 1u);
    EXPECT_EQ(r.datamode, 1u);
}

TEST_F(Ite6805Drv, RecordDoublesTheHorizontalValuesOfYuv420AndCarriesTheLanes)
{
    timing[1] = iTE6805_VTiming{};
    timing[1].HActive = 1920;
    timing[1].HTotal = 2200;
    timing[1].HSyncWidth = 44;
    timing[1].HBackPorch = 148;
    timing[1].VActive = 2160;
    timing[1].VTotal = 2250;
    timing[1].PCLK = 297000;
    data[1].yuv420 = 1;
    data[1].VBO_LaneCount = 3;
    HDMI_INFO r{};
    // For YUV 4:2:0, the horizontal values are doubled only in the record: 1920 to 3840, 2200 to
    // 4400, 44 to 88, 148 to 296. Vertical values are kept. Lane count 3 gives 8 and 1 gives 2,
    // and PCLK 297000 becomes 297.0 in pfreq.
    drv.iTE6805_Get_Hdmi(r, false, 1);
    EXPECT_EQ(r.Hact, 3840u);
    EXPECT_EQ(r.Htotal, 4400u);
    EXPECT_EQ(r.Hsync, 88u);
    EXPECT_EQ(r.Hback, 296u);
    EXPECT_EQ(r.Vact, 2160u);
    EXPECT_EQ(r.lane, 8u);
    EXPECT_FLOAT_EQ(r.pfreq, 297.0f);
    EXPECT_EQ(timing[1].HActive, 1920) << "the timing record keeps the measured width";
    data[1].yuv420 = 0;
    data[1].VBO_LaneCount = 1;
    drv.iTE6805_Get_Hdmi(r, false, 1);
    EXPECT_EQ(r.Hact, 1920u);
    EXPECT_EQ(r.lane, 2u);
}

} // namespace

namespace {

// A calibration that never reports done: per port 30 polls 10 ms apart,
// a 10 ms restart pulse after every fifth and one more when giving up,
// plus the 10 ms start pulse of the set-up: 380 ms a port.
TEST_F(Ite6805Drv, OffsetCalibrationGivesUpAfterSixRetriesPerPort)
{
    rx0->setCaofStuck(true);
    delays.clear();
    // A stuck calibration costs 380 ms on each of the two ports, 760 ms in all. Bit 7 of 0x3A, in
    // banks 3 and 7, is left cleared even after giving up.
    drv.iTE6805_Init_CAOF(0);
    uint32_t total = 0;
    for (uint32_t ms : delays)
        total += ms;
    EXPECT_EQ(total, 2u * 380u);
    EXPECT_EQ(rx0->reg(3, 0x3A) & 0x80, 0);
    EXPECT_EQ(rx0->reg(7, 0x3A) & 0x80, 0);
    EXPECT_EQ(rx0->reg(0, 0x0F) & 7, 0);

    rx0->setCaofStuck(false);
    delays.clear();
    drv.iTE6805_Init_CAOF(0);
    total = 0;
    for (uint32_t ms : delays)
        total += ms;
    // Without polling, the only waits are the two 10 ms start pulses.
    EXPECT_EQ(total, 2u * 10u) << "a calibration that finishes at once waits only for its set-up pulses";
}

} // namespace

/*
 * Tests for the host mailbox, which is a page of FPGA register mirrors holding a present marker, a
 * command byte, a store byte, a 16-bit length and data. Command 1 sets the clock through shell
 * commands, command 2 sets the screen on/off timetable and command 3 sets brightness. Each test
 * fills the page with `mailbox()`, then runs `Dealwith_mcu_ram()` directly or triggers it through
 * a register write. It then checks the command journal, the flash records, the mirrored registers
 * and the screen bit 0x04 of register 0, which is set while the screen is black.
 */
#include "fpga_engine_fixture.h"

#include <cstring>
#include <string>

namespace {

class MailboxTest : public FpgaEngineTest {
protected:
    // Fills the mailbox page: present marker, command, store byte, data.
    void mailbox(uint8_t command, uint8_t store, const std::vector<uint8_t> &data, int length = -1)
    {
        // The mirrors stay locked until `m` goes out of scope, so the whole page is written in one
        // step; bytes 3 to 5 are left at zero by the memset.
        auto m = engine->bus().mirrors().lock();
        std::memset(m->MCU_RAM_CMD, 0, 24);
        m->MCU_RAM_CMD[0] = 0xAA;
        m->MCU_RAM_CMD[1] = command;
        m->MCU_RAM_CMD[2] = store;
        // A non-negative `length` lets the header claim a different count from the data actually
        // copied, which is how the refusal tests build oversized records.
        const uint16_t n = static_cast<uint16_t>(length < 0 ? data.size() : length);
        m->MCU_RAM_CMD[6] = static_cast<uint8_t>(n);
        m->MCU_RAM_CMD[7] = static_cast<uint8_t>(n >> 8);
        std::memcpy(m->MCU_RAM_CMD + 8, data.data(), data.size());
    }
    std::vector<std::string> commands() { return platform::CommandRunner::journal(); }
};

TEST_F(MailboxTest, ClockCommandRunsAValidatedDate)
{
    lightUp();
    platform::CommandRunner::clearJournal();
    // Clock digits are BCD with the year's low pair first: 0x24, 0x20 give 2024, then month 3, day
    // 5, 9:07:02, printed without leading zeros.
    mailbox(1, 0, {0x24, 0x20, 0x03, 0x05, 0x09, 0x07, 0x02});
    // The host triggers the mailbox with register 2 bit 2, bit 1 set with it.
    fpga(0)->clearAccesses();
    // Register 2 is written with mask 0x06, so both trigger bits are set together.
    engine->write_to_register(2, 0x06, 0x06, 0);
    const auto journal = commands();
    ASSERT_EQ(journal.size(), 2u);
    EXPECT_EQ(journal[0], "date \"2024-3-5 9:7:2\"");
    EXPECT_EQ(journal[1], "hwclock -wu");
    // The FPGA gets register 2 with bits 1 and 2 clear.
    const auto acc = fpga(0)->accesses();
    ASSERT_FALSE(acc.empty());
    const auto &w = acc.back();
    EXPECT_FALSE(w.read);
    EXPECT_EQ(w.address, 2);
    EXPECT_EQ(w.mask, 0x06);
    EXPECT_EQ(w.data[0] & 0x02, 0) << "bit 1 is not sent";
    EXPECT_EQ(w.data[0] & 0x04, 0) << "bit 2 is not sent";
    EXPECT_EQ(engine->bus().reg(0, 2) & 0x06, 0x06) << "the mirror keeps the merged byte";
    // The mark becomes 0x5A only after a clock command is accepted; the next test expects 0xFF
    // when every date was rejected.
    EXPECT_EQ(clock_record_run::snapshot().time_set_mark, 0x5A);
}

TEST_F(MailboxTest, BadClockDigitsRecordNothing)
{
    lightUp();
    // Each entry breaks exactly one digit or range rule, so a rejection can be traced to that
    // rule.
    const std::vector<std::vector<uint8_t>> bad = {
        {0x2A, 0x20, 0x03, 0x05, 0x09, 0x07, 0x02},  // not a digit
        {0x24, 0x20, 0x13, 0x05, 0x09, 0x07, 0x02},  // month 13
        {0x24, 0x20, 0x02, 0x30, 0x09, 0x07, 0x02},  // 30 February
        {0x24, 0x20, 0x03, 0x05, 0x24, 0x07, 0x02},  // hour 24
        {0x24, 0x20, 0x03, 0x05, 0x09, 0x60, 0x02},  // minute 60
        {0x24, 0x20, 0x03, 0x05, 0x09, 0x07, 0xFF},  // second 0xFF
        {0x24, 0x20, 0x00, 0x05, 0x09, 0x07, 0x02},  // month 0
    };
    for (const auto &d : bad) {
        platform::CommandRunner::clearJournal();
        mailbox(1, 0, d);
        EXPECT_EQ(engine->mailbox().Dealwith_mcu_ram(), 0);
        EXPECT_TRUE(commands().empty()) << int(d[2]) << " " << int(d[3]);
    }
    EXPECT_EQ(clock_record_run::snapshot().time_set_mark, 0xFF) << "the clock was never set";
}

TEST_F(MailboxTest, NothingWithoutThePresentMarker)
{
    lightUp();
    mailbox(1, 0, {0x24, 0x20, 0x03, 0x05, 0x09, 0x07, 0x02});
    const uint8_t absent = 0x00;
    // Clearing byte 0 removes the 0xAA marker while the rest of the page stays valid.
    engine->bus().mirrors().write(fpga_mirrors::Page::Cmd, 0, &absent, 1);
    platform::CommandRunner::clearJournal();
    EXPECT_EQ(engine->mailbox().Dealwith_mcu_ram(), 0);
    EXPECT_TRUE(commands().empty());
}

TEST_F(MailboxTest, LengthLeavingItsSectorIsRefused)
{
    lightUp();
    // A stored record is its 8 header bytes plus the data, as the timetable test shows, so 1016
    // data bytes fill 1024 bytes and 1017 would not fit.
    std::vector<uint8_t> data(1016, 0);
    data[0] = 1;
    mailbox(2, 0xAA, data, 1017);
    EXPECT_EQ(engine->mailbox().Dealwith_mcu_ram(), 0);
    // Erased flash reads 0xFF, so four 0xFF bytes mean nothing was written.
    EXPECT_EQ(readFlash(0, screen_control::kOnOffFlashAddress, 4), std::vector<uint8_t>(4, 0xFF));
    mailbox(3, 0xAA, {0x10, 50}, 0xFFFF);
    EXPECT_EQ(engine->mailbox().Dealwith_mcu_ram(), 0);
    EXPECT_EQ(readFlash(0, screen_control::kBrightFlashAddress, 4), std::vector<uint8_t>(4, 0xFF));
    // The largest record that fits is taken.
    mailbox(2, 0xAA, data, 1016);
    EXPECT_EQ(engine->mailbox().Dealwith_mcu_ram(), 1);
    EXPECT_EQ(readFlash(0, screen_control::kOnOffFlashAddress, 1)[0], 0xAA);
}

TEST_F(MailboxTest, OnOffTableKeepsFourEntriesAndIsStored)
{
    lightUp();
    // Six entries with BCD hours 0x10 to 0x15, each switching on at h:00 and off at h:30; only the
    // first four are kept in force.
    std::vector<uint8_t> data = {6};
    for (int k = 0; k < 6; ++k) {
        const uint8_t h = static_cast<uint8_t>(0x10 + k);
        data.insert(data.end(), {h, 0x00, h, 0x30});
    }
    mailbox(2, 0xAA, data);
    ASSERT_EQ(engine->mailbox().Dealwith_mcu_ram(), 1);
    const auto table = engine->screen().onOffTable();
    EXPECT_EQ(table.count, 4);
    EXPECT_EQ(table.entries[3].onHour, 13);
    EXPECT_EQ(table.entries[3].offMinute, 30);
    // Register 66 reads 1 while a timetable is active and 0 after the erase below.
    EXPECT_EQ(engine->bus().reg(0, 66), 1);
    const auto stored = readFlash(0, screen_control::kOnOffFlashAddress, 8 + data.size() + 1);
    EXPECT_EQ(stored[0], 0xAA);
    EXPECT_EQ(stored[1], 2);
    EXPECT_EQ(stored[8], 6);
    // The record is stored with all six entries, and the byte after it is still erased.
    EXPECT_EQ(stored[8 + data.size()], 0xFF) << "n + 8 bytes only";
    // Erase: the record goes and the table stops.
    mailbox(2, 0x55, {0});
    ASSERT_EQ(engine->mailbox().Dealwith_mcu_ram(), 1);
    EXPECT_EQ(readFlash(0, screen_control::kOnOffFlashAddress, 1)[0], 0xFF);
    EXPECT_EQ(engine->bus().reg(0, 66), 0);
}

TEST_F(MailboxTest, TimetableSwitchesTheScreen)
{
    now = QDateTime(QDate(2024, 5, 6), QTime(7, 59, 0));
    lightUp();
    // One entry that switches on at 08:00 and off at 08:02.
    mailbox(2, 0xAA, {1, 0x08, 0x00, 0x08, 0x02});
    ASSERT_EQ(engine->mailbox().Dealwith_mcu_ram(), 1);
    tick(40);
    EXPECT_EQ(fpga(0)->reg(0) & 0x04, 0) << "shown before the off time";
    now = QDateTime(QDate(2024, 5, 6), QTime(8, 2, 0));
    tick(40);
    EXPECT_EQ(fpga(0)->reg(0) & 0x04, 0x04) << "off time: black";
    EXPECT_EQ(fpga(1)->reg(0) & 0x04, 0x04);
    EXPECT_TRUE(engine->screen().onOffTable().screenOff);
    // Disarmed: going black by hand stays as it is until the next day.
    engine->screen().SCREEN_fpgactrl_status(1);
    tick(40);
    EXPECT_EQ(fpga(0)->reg(0) & 0x04, 0);
    now = QDateTime(QDate(2024, 5, 7), QTime(8, 0, 0));
    tick(40);
    EXPECT_EQ(fpga(0)->reg(0) & 0x04, 0) << "on time of the next day";
    now = QDateTime(QDate(2024, 5, 7), QTime(8, 2, 0));
    tick(40);
    EXPECT_EQ(fpga(0)->reg(0) & 0x04, 0x04) << "re-armed for the new day";
}

TEST_F(MailboxTest, StoredTableIsReloadedAtBringUp)
{
    // The record has the same layout as a mailbox page: marker, command 2, store 0xAA, length 5 at
    // bytes 6 and 7, then count 1 and the BCD entry 21:15 to 22:45.
    writeFlash(2, screen_control::kOnOffFlashAddress, {0xAA, 2, 0xAA, 0, 0, 0, 5, 0, 1, 0x21, 0x15, 0x22, 0x45});
    lightUp();
    const auto table = engine->screen().onOffTable();
    EXPECT_EQ(table.count, 1);
    EXPECT_EQ(table.entries[0].onHour, 21);
    EXPECT_EQ(table.entries[0].onMinute, 15);
    EXPECT_EQ(table.entries[0].offHour, 22);
    EXPECT_EQ(engine->bus().reg(0, 66), 1);
}

TEST_F(MailboxTest, HostActivityHoldsThePeriodicWorkOff)
{
    now = QDateTime(QDate(2024, 5, 6), QTime(8, 2, 0));
    lightUp();
    // Off time 08:02 is already due at the start, so only host activity keeps the picture shown.
    mailbox(2, 0xAA, {1, 0x07, 0x00, 0x08, 0x02});
    ASSERT_EQ(engine->mailbox().Dealwith_mcu_ram(), 1);
    // A host frame every 50 ticks keeps the timetable from running.
    for (int k = 0; k < 6; ++k) {
        pc_cmd_valid = 1;
        pc_cmd_time = G_timeTicks.load();
        tick(50);
        EXPECT_EQ(fpga(0)->reg(0) & 0x04, 0);
    }
    tick(120);
    // After 120 ticks with no host frame the valid flag has been dropped and the due off time
    // takes effect.
    EXPECT_EQ(pc_cmd_valid.load(), 0);
    EXPECT_EQ(fpga(0)->reg(0) & 0x04, 0x04);
}

TEST_F(MailboxTest, ManualBrightnessCommandAppliesAndStores)
{
    lightUp();
    // The data bytes are mode 0x10 and level 0x40.
    mailbox(3, 0xAA, {0x10, 0x40});
    ASSERT_EQ(engine->mailbox().Dealwith_mcu_ram(), 1);
    // Applied at once in the mode in force (16 steps): (16 * 0x40 - 1) & 0xFF.
    EXPECT_EQ(fpga(0)->reg(6), 0xFF);
    const auto stored = readFlash(0, screen_control::kBrightFlashAddress, 10);
    // The record is marker, command 3, store 0xAA, length 2, then the two data bytes.
    EXPECT_EQ(stored, (std::vector<uint8_t>{0xAA, 3, 0xAA, 0, 0, 0, 2, 0, 0x10, 0x40}));
    // Reloaded at the next periodic pass: mode 16 now, level as stored.
    tick(3);
    EXPECT_EQ(engine->screen().brightness().mode, 16);
    tick(1001);
    EXPECT_EQ(fpga(0)->reg(6), 0x40);
}

TEST_F(MailboxTest, FlashThatNeverGetsReadyFailsTheStore)
{
    lightUp();
    // Short program and erase timeouts make a never-ready flash fail quickly; the defaults are
    // restored at the end of the test.
    fpga_drv::s_program_timeout_ms = 10;
    fpga_drv::s_erase_timeout_ms = 10;
    sim::FpgaBoard::flash(0)->flash().setNeverReady(true);
    mailbox(2, 0xAA, {1, 0x08, 0x00, 0x09, 0x00});
    EXPECT_EQ(engine->mailbox().Dealwith_mcu_ram(), 0);
    EXPECT_EQ(engine->screen().onOffTable().count, 1) << "the table is in force all the same";
    mailbox(3, 0xAA, {0x01});
    EXPECT_EQ(engine->mailbox().Dealwith_mcu_ram(), 0);
    fpga_drv::s_program_timeout_ms = 50;
    fpga_drv::s_erase_timeout_ms = 400;
}

} // namespace

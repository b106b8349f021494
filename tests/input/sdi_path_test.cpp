// The SDI path's bring-up: transmitter identification, its register tables,
// the fixed output mode and the receiver reset.
#include "input/it66121_sys.h"
#include "source_fixture.h"

namespace {

using sim::InputBoard;

// One transmitter write as bank, register and byte; operator== lets EXPECT_EQ compare whole write
// lists in order, so a missing, extra or reordered write fails the test.
struct W {
    int bank;
    uint8_t reg, value;
    bool operator==(const W &o) const { return bank == o.bank && reg == o.reg && value == o.value; }
};
// Prints a write in gtest's failure messages with register and byte in hex; std::dec restores the
// stream so later numbers print in decimal.
std::ostream &operator<<(std::ostream &os, const W &w)
{
    return os << "{" << w.bank << ", 0x" << std::hex << int(w.reg) << ", 0x" << int(w.value) << std::dec << "}";
}

class SdiPath : public SourceFixture {
protected:
    // Skipping the start-up makes each pass() run the SDI steps at once, so the tests count passes
    // from the SDI state machine's first state.
    void SetUp() override
    {
        SourceFixture::SetUp();
        skipStartUp();
    }
};

// Applies a table row to a register file as the chip would see it.
void apply(uint8_t regs[2][256], std::vector<W> &expected, uint8_t reg, uint8_t mask, uint8_t value)
{
    // Registers below 0x30 are shared by both banks. From 0x30 up, bit 0 of register 0x0F picks
    // the bank, so after the row {0x0F, 0x01, 0x01} rows such as 0x58 land in regs[1] until {0x0F,
    // 0x01, 0x00} switches back.
    const int bank = reg < 0x30 ? 0 : (regs[0][0x0F] & 1);
    uint8_t &cell = reg < 0x30 ? regs[0][reg] : regs[bank][reg];
    // A partial mask keeps the bits outside it. With the cell at 0x41, the row {0x0F, 0x40, 0x00}
    // gives (0x41 & ~0x40) | 0 = 0x01.
    const uint8_t v = mask == 0xFF ? value : uint8_t((cell & ~mask) | (value & mask));
    // Cells 0 to 3 of bank 0 keep their snapshot value in the model, though the write itself is
    // still expected.
    if (!(bank == 0 && reg < 4))
        cell = v;
    // The expected write carries the whole merged byte, because the simulator records full-byte
    // writes.
    expected.push_back({bank, reg, v});
}

TEST_F(SdiPath, BringUpLoadsTheTablesInOrderAndResetsTheReceiver)
{
    // The tables as the transmitter's programming sequence gives them; wait
    // rows (mask 0, value 0) write nothing.
    struct Row {
        uint8_t reg, mask, value;
    };
    const std::vector<Row> rows = {
        // init
        {0x0F, 0x40, 0x00}, {0x62, 0x08, 0x00}, {0x64, 0x04, 0x00}, {0x04, 0x20, 0x20}, {0x04, 0x1D, 0x1D},
        {0x0F, 0x01, 0x00}, {0xD1, 0x0E, 0x0C}, {0x65, 0x03, 0x00}, {0x71, 0xFC, 0x1C}, {0x8D, 0xFF, 0x9C},
        {0x0F, 0x08, 0x08}, {0xF8, 0xFF, 0xC3}, {0xF8, 0xFF, 0xA5}, {0x20, 0x80, 0x80}, {0x37, 0x01, 0x00},
        {0x20, 0x80, 0x00}, {0xF8, 0xFF, 0xFF}, {0x5D, 0x03, 0x01}, {0x59, 0xD8, 0x40}, {0xE1, 0x20, 0x00},
        {0x05, 0xC0, 0x40}, {0x09, 0xFF, 0xFC}, {0x0A, 0xFF, 0xF8}, {0x0B, 0xFF, 0xF7}, {0x0C, 0xFF, 0xFF},
        {0x0D, 0xFF, 0xFF}, {0x0E, 0x03, 0x03}, {0x0C, 0xFF, 0x00}, {0x0D, 0xFF, 0x00}, {0x0E, 0x02, 0x00},
        {0x09, 0x03, 0x00}, {0x20, 0x01, 0x00},
        // default video
        {0x72, 0xFF, 0x00}, {0x70, 0xFF, 0x00}, {0x72, 0xFF, 0x02}, {0x73, 0xFF, 0x00}, {0x74, 0xFF, 0x80},
        {0x75, 0xFF, 0x00}, {0x76, 0xFF, 0xB8}, {0x77, 0xFF, 0x05}, {0x78, 0xFF, 0xB4}, {0x79, 0xFF, 0x01},
        {0x7A, 0xFF, 0x93}, {0x7B, 0xFF, 0x00}, {0x7C, 0xFF, 0x49}, {0x7D, 0xFF, 0x3C}, {0x7E, 0xFF, 0x18},
        {0x7F, 0xFF, 0x04}, {0x80, 0xFF, 0x9F}, {0x81, 0xFF, 0x3F}, {0x82, 0xFF, 0xD9}, {0x83, 0xFF, 0x3C},
        {0x84, 0xFF, 0x10}, {0x85, 0xFF, 0x3F}, {0x86, 0xFF, 0x18}, {0x87, 0xFF, 0x04}, {0x88, 0xF0, 0x00},
        {0x04, 0x08, 0x00},
        // HDMI mode
        {0xC0, 0x01, 0x01}, {0xC1, 0x03, 0x03}, {0xC6, 0x03, 0x03},
        // AVI infoframe in bank 1
        {0x0F, 0x01, 0x01}, {0x58, 0xFF, 0x10}, {0x59, 0xFF, 0x08}, {0x5A, 0xFF, 0}, {0x5B, 0xFF, 0}, {0x5C, 0xFF, 0},
        {0x5D, 0xFF, 0x57}, {0x5E, 0xFF, 0}, {0x5F, 0xFF, 0}, {0x60, 0xFF, 0}, {0x61, 0xFF, 0}, {0x62, 0xFF, 0},
        {0x63, 0xFF, 0}, {0x64, 0xFF, 0}, {0x65, 0xFF, 0}, {0x0F, 0x01, 0x00}, {0xCD, 0x03, 0x03},
        // audio infoframe
        {0x0F, 0x01, 0x01}, {0x68, 0xFF, 0}, {0x69, 0xFF, 0}, {0x6A, 0xFF, 0}, {0x6B, 0xFF, 0}, {0x6C, 0xFF, 0},
        {0x6D, 0xFF, 0x71}, {0x0F, 0x01, 0x00}, {0xCE, 0x03, 0x03},
        // channel status
        {0x0F, 0x01, 0x01}, {0x33, 0xFF, 0x00}, {0x34, 0xFF, 0x18}, {0x35, 0xFF, 0x00}, {0x91, 0xFF, 0x00},
        {0x92, 0xFF, 0x00}, {0x93, 0xFF, 0x01}, {0x94, 0xFF, 0x00}, {0x98, 0xFF, 0x02}, {0x99, 0xFF, 0xDA},
        {0x0F, 0x01, 0x00},
        // S/PDIF two-channel
        {0x0F, 0x11, 0x00}, {0x04, 0x14, 0x04}, {0xE0, 0xFF, 0xD1}, {0xE1, 0xFF, 0x01}, {0xE2, 0xFF, 0xE4},
        {0xE3, 0xFF, 0x10}, {0xE4, 0xFF, 0x00}, {0xE5, 0xFF, 0x00}, {0x04, 0x14, 0x00},
    };
    std::shared_ptr<sim::SdiTransmitterSim> tx = InputBoard::transmitter();
    InputBoard::clearLineEvents();
    pass();  // state 0: SDI enable, receiver released
    EXPECT_EQ(InputBoard::level(InputBoard::SDI_ENABLE), 16);
    pass();  // state 1: identified (a bank select is its only write)
    // Bit 1 of register 37 is set once the transmitter answers.
    EXPECT_EQ(src->sdi_state, 2);
    EXPECT_EQ(model->ram_reg[37] & 0x02, 0x02);
    // Snapshot of both banks after identification, including its bank select. Masked rows then
    // merge with what the chip actually holds, and the first bank choice follows register 0x0F as
    // it now stands.
    uint8_t regs[2][256] = {};
    for (int r = 0; r < 256; ++r) {
        regs[0][r] = tx->reg(0, uint8_t(r));
        regs[1][r] = tx->reg(1, uint8_t(r));
    }
    // Only the writes and waits of the next pass are compared.
    tx->clearWrites();
    waits.clear();
    pass();  // state 2: tables, mode, receiver reset
    EXPECT_EQ(src->sdi_state, 3);
    std::vector<W> expected;
    for (const Row &r : rows)
        apply(regs, expected, r.reg, r.mask, r.value);
    std::vector<W> got;
    for (const auto &w : tx->writes())
        got.push_back({w.bank, w.reg, w.value});
    EXPECT_EQ(got, expected);
    // The receiver's reset line: released, then held 50 ms and released.
    const auto events = InputBoard::lineEvents(InputBoard::SDI_RX_RESET);
    std::vector<uint16_t> values;
    for (const auto &e : events)
        values.push_back(e.value);
    EXPECT_EQ(values, (std::vector<uint16_t>{1, 0, 1}));
    // Recorded waits are in microseconds, so the 50 ms hold appears as 50000; only its presence is
    // checked, not its position among the waits.
    EXPECT_NE(std::find(waits.begin(), waits.end(), 50000u), waits.end());
    // The start-up mode: VIC 16 at 148.5 MHz, BT.709, limited range.
    EXPECT_EQ(src->it66121.hdmitx_sys.vic, 16u);
    EXPECT_EQ(src->it66121.hdmitx_sys.pixel_clock, 148500000u);
    EXPECT_EQ(src->it66121.hdmitx_sys.input_mode, 0x1831u);
    // From then on nothing more is written.
    tx->clearWrites();
    pass(3);
    EXPECT_TRUE(tx->writes().empty());
}

TEST_F(SdiPath, AMissingTransmitterIsTriedTenTimes)
{
    InputBoard::transmitter()->setAbsent(true);
    // All bits are set, so the checks below show which bit the failed identification clears.
    model->ram_reg[37] = 0xFF;
    int tries = 0;
    // Twenty passes, twice the limit, show that the attempts stop rather than merely slow down.
    for (int i = 0; i < 20; ++i) {
        sim::FpgaBoard::i2c()->clearTransfers();
        pass();
        bool asked = false;
        for (const auto &t : sim::FpgaBoard::i2c()->transfers())
            asked = asked || t.address == (0x98 >> 1);
        tries += asked;
    }
    EXPECT_EQ(src->it66121.ident_fail, 10);
    EXPECT_EQ(tries, 10) << "one identification a pass, none after the tenth failure";
    // Bits 0 and 2-6 follow the receivers, polled in the same passes.
    EXPECT_EQ(model->ram_reg[37] & 0x82, 0x80) << "only its bit is cleared";
    // The state machine stays at its identification state instead of moving on.
    EXPECT_EQ(src->sdi_state, 1);
}

TEST(SdiMode, ChangeInputMapsToTheSupportedVics)
{
    // Each case gives the number passed to CHANGE_INPUT and the VIC, pixel clock and aspect it
    // must select. As the cases show, 18 maps like 0 and -1 maps like 17.
    struct Case {
        int n;
        uint32_t vic, clock;
        bool wide;
    } cases[] = {
        {0, 1, 25000000, false},   {18, 1, 25000000, false},  {25, 16, 148500000, true}, {7, 16, 148500000, true},
        {5, 0x106, 13500000, false}, {6, 0x107, 13500000, true}, {8, 17, 27000000, false}, {17, 34, 74250000, true},
        {-1, 34, 74250000, true},
    };
    for (const Case &c : cases) {
        // A fresh object in each case, so no setting carries over from the previous input.
        it66121_sys sys;
        sys.CHANGE_INPUT(c.n);
        EXPECT_EQ(sys.hdmitx_sys.vic, c.vic) << c.n;
        EXPECT_EQ(sys.hdmitx_sys.pixel_clock, c.clock) << c.n;
        EXPECT_EQ(sys.hdmitx_sys.aspect_16_9, c.wide) << c.n;
        EXPECT_TRUE(sys.hdmitx_sys.mode_change_pending) << c.n;
        EXPECT_EQ(sys.hdmitx_sys.output_colour, 0) << c.n;
    }
    it66121_sys sys;
    sys.CHANGE_INPUT(0);
    EXPECT_EQ(sys.hdmitx_sys.input_mode, 0x1801u) << "VIC 1: BT.601, full range";
    // A VIC outside the table changes nothing but the pending flag.
    sys.hdmitx_sys.HDMITX_ChangeDisplayOption(8, 0);
    EXPECT_FALSE(sys.hdmitx_sys.mode_change_pending);
    EXPECT_EQ(sys.hdmitx_sys.vic, 1u);
    EXPECT_EQ(sys.hdmitx_sys.pixel_clock, 25000000u);
}

} // namespace

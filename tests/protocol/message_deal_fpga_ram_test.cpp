// 0x60 / 0x61 addressed to the FPGAs: parameter RAM with its base copy,
// port and zoom RAMs, the command mailbox and the extended status RAM.
#include "protocol_fixture.h"

#include "drivers/fpga_pad_lines.h"
#include "drivers/spi_nodes.h"
#include "fpga/card_engine.h"
#include "fpga/card_search.h"
#include "fpga/fpga_manage.h"
#include "fpga/fpga_mirrors.h"
#include "fpga/port_exchange.h"
#include "platform/host/host_soc.h"
#include "platform/spi.h"
#include "scaler/c331_manage.h"
#include "sim/fpga/fpga_board.h"
#include "sim/scaler/scaler_chip.h"

#include <cstring>

namespace {

// The engine's images, through its own readers and writers.
fpga_mirrors &mirrors() { return fpga_manage::p_fpga_manage->bus().mirrors(); }
uint8_t paraAt(int f, int at) { return mirrors().para(uint8_t(f))[size_t(at)]; }
Bytes paraBytes(int f, int from, int to)
{
    const auto p = mirrors().para(uint8_t(f));
    return Bytes(p.begin() + from, p.begin() + to);
}
Bytes baseBytes(int f, int from, int to)
{
    const auto b = mirrors().ethBack(uint8_t(f));
    return Bytes(b.begin() + from, b.begin() + to);
}
void fillPara(int f, uint8_t value)
{
    auto m = mirrors().lock();
    std::memset(m->MCU_RAM_PARA_func[f], value, fpga_mirrors::kParaSize);
}
void setPara(int f, int at, uint8_t value)
{
    auto m = mirrors().lock();
    m->MCU_RAM_PARA_func[f][at] = value;
}
Bytes pageBytes(fpga_mirrors::Page page, size_t from, size_t to)
{
    Bytes out(to - from);
    mirrors().read(page, from, out.data(), out.size());
    return out;
}
void setPage(fpga_mirrors::Page page, size_t at, const Bytes &bytes) { mirrors().write(page, at, bytes.data(), bytes.size()); }

class FpgaRamTest : public ProtocolFixture {
protected:
    void SetUp() override
    {
        ProtocolFixture::SetUp();
        fpga = std::make_unique<fpga_manage>(); // p_fpga_manage while it lives; no chip access
    }
    void TearDown() override
    {
        fpga.reset();
        ProtocolFixture::TearDown();
    }
    // A request to the FPGAs with the selector bytes 6 and 7.
    static Bytes toFpga(uint8_t cmd, uint32_t address, uint16_t len, const Bytes &data = {}, uint8_t b6 = 0,
                        uint8_t b7 = 0)
    {
        Bytes f = ramRequest(cmd, address, len, data, 0x0001);
        f[6] = b6;
        f[7] = b7;
        return f;
    }
    std::unique_ptr<fpga_manage> fpga;
};

TEST_F(FpgaRamTest, ParameterWriteGoesToSelectedMirrorsAndBaseCopy)
{
    fillPara(0, 0);
    fillPara(1, 0);
    // Offsets 56..59 have base bytes 132..135; byte 7 = 2 selects FPGA 1 only.
    EXPECT_EQ(answerOf(toFpga(0x60, 56, 4, {1, 2, 3, 4}, 0, 2)), Bytes{0});
    EXPECT_EQ(paraBytes(1, 56, 60), (Bytes{1, 2, 3, 4}));
    EXPECT_EQ(baseBytes(1, 132, 136), (Bytes{1, 2, 3, 4}));
    EXPECT_EQ(paraAt(0, 56), 0);
    // Any other selector writes both; byte 6 non-zero forces FPGA 0.
    EXPECT_EQ(answerOf(toFpga(0x60, 600, 1, {9}, 0, 0)), Bytes{0});
    EXPECT_EQ(paraAt(0, 600), 9);
    EXPECT_EQ(paraAt(1, 600), 9);
    EXPECT_EQ(baseBytes(0, 600 - 508, 601 - 508)[0], 9);
    EXPECT_EQ(answerOf(toFpga(0x60, 601, 1, {7}, 1, 2)), Bytes{0});
    EXPECT_EQ(paraAt(0, 601), 7);
    EXPECT_EQ(paraAt(1, 601), 0);
}

TEST_F(FpgaRamTest, BoundsAnswerStatusOne)
{
    EXPECT_EQ(answerOf(toFpga(0x60, 1020, 8, Bytes(8, 1))), Bytes{1});
    EXPECT_EQ(answerOf(toFpga(0x61, 0x01002000, 1025)), (Bytes{1, 0}));
    EXPECT_EQ(answerOf(toFpga(0x61, 0x00001000, 4)), (Bytes{1, 0})); // below the extended base
    EXPECT_EQ(answerOf(toFpga(0x60, 0x06000400, 1, {1})), Bytes{1});
}

TEST_F(FpgaRamTest, ChipRamIsReadOnlyWhileTheFpgaRuns)
{
    fillPara(0, 0x5C);
    EXPECT_EQ(answerOf(toFpga(0x61, 100, 3)), (Bytes{0, 0, 0, 0}));
    EXPECT_EQ(paraAt(0, 100), 0x5C); // mirror untouched
    fpga->write_to_register(80, 0xFF, 3, 0);
    const Bytes a = answerOf(toFpga(0x61, 100, 3));
    ASSERT_EQ(a.size(), 4u);
    EXPECT_EQ(a[0], 0);
    // Read from the chip into the mirror and answered from it.
    EXPECT_EQ(Bytes(a.begin() + 1, a.end()), paraBytes(0, 100, 103));
}

TEST_F(FpgaRamTest, MailboxAndTypesWithoutRam)
{
    EXPECT_EQ(answerOf(toFpga(0x60, 0x05000000, 3, {0xAA, 1, 2})), Bytes{0});
    EXPECT_EQ(pageBytes(fpga_mirrors::Page::Cmd, 0, 3), (Bytes{0xAA, 1, 2}));
    EXPECT_EQ(answerOf(toFpga(0x61, 0x05000000, 2)), (Bytes{0, 0xAA, 1}));
    EXPECT_EQ(answerOf(toFpga(0x60, 0x03000000, 2, {1, 2})), Bytes{0});
    EXPECT_EQ(answerOf(toFpga(0x61, 0x07000000, 2)), (Bytes{0, 0, 0}));
    EXPECT_EQ(answerOf(toFpga(0x60, 0x01000000, 2, {1, 2})), Bytes{0}); // block 0: nothing
    setPage(fpga_mirrors::Page::Cmd, 0, Bytes(3, 0));
}

TEST_F(FpgaRamTest, ExtendedStatusRamWriteAndRefreshedRead)
{
    setPage(fpga_mirrors::Page::Extend, 49, {0xFF});
    EXPECT_EQ(answerOf(toFpga(0x60, 0x06000000 + 300, 2, {0x12, 0x34})), Bytes{0});
    EXPECT_EQ(pageBytes(fpga_mirrors::Page::Extend, 300, 300 + 1)[0], 0x12);
    EXPECT_EQ(pageBytes(fpga_mirrors::Page::Extend, 49, 49 + 1)[0], 0xBF); // bit 6 cleared after a write
    fpga->write_to_register(64, 0xFF, 0x21, 0);
    fpga->setTimeSource([] { return QDateTime(QDate(2024, 3, 5), QTime(9, 7, 0)); });
    const Bytes a = answerOf(toFpga(0x61, 0x800 + 16, 80));
    ASSERT_EQ(a.size(), 81u);
    EXPECT_EQ(Bytes(a.begin() + 1, a.begin() + 9), (Bytes{0x24, 0x20, 0x03, 0x05, 0x09, 0x07, 0x00, 0}));
    EXPECT_EQ(a[1 + 28 - 16], 0x21);
    EXPECT_EQ(a[1 + 49 - 16], 0x9F);
    EXPECT_EQ(a[1 + 72 - 16], 1);
    EXPECT_EQ(a[1 + 95 - 16], 0xFF);
    // Type 6 reads the same RAM from its start.
    EXPECT_EQ(answerOf(toFpga(0x61, 0x06000000 + 300, 1)), (Bytes{0, 0x12}));
}

TEST_F(FpgaRamTest, ExtendedWritesHandTheMulticastWordToTheCardEngine)
{
    // After every write, a zero-length one too, the u32 at bytes 257-260
    // becomes the card engine's mask of answered ports, its multicast is no
    // longer pending, and bit 6 of byte 49 is cleared.
    port_exchange &ports = fpga->cards()->exchange();
    struct Case {
        Bytes request;
        uint32_t word;
    } cases[] = {
        {toFpga(0x60, 0x06000000 + 257, 4, {1, 2, 3, 4}), 0x04030201},
        {toFpga(0x60, 0x06000000 + 255, 3, {9, 9, 0xAA}), 0x040302AA},
        {toFpga(0x60, 0x800 + 260, 1, {0x7F}), 0x7F0302AA},
        {toFpga(0x60, 0x06000000 + 10, 0), 0x7F0302AA},
    };
    for (const Case &c : cases) {
        setPage(fpga_mirrors::Page::Extend, 49, {0xFF});
        ports.multicast_flag = 1;
        ports.multicast_ack_mask = 0x5555;
        EXPECT_EQ(answerOf(c.request), Bytes{0});
        EXPECT_EQ(ports.multicast_ack_mask.load(), c.word);
        EXPECT_EQ(ports.multicast_flag.load(), 0);
        EXPECT_EQ(pageBytes(fpga_mirrors::Page::Extend, 49, 49 + 1)[0], 0xBF);
    }
    EXPECT_EQ(pageBytes(fpga_mirrors::Page::Extend, 255, 261),
              (Bytes{9, 9, 0xAA, 2, 3, 0x7F}));
    // A write past the RAM writes nothing and hands nothing over.
    ports.multicast_ack_mask = 1;
    EXPECT_EQ(answerOf(toFpga(0x60, 0x06000000 + 1022, 4, {1, 2, 3, 4})), Bytes{1});
    EXPECT_EQ(ports.multicast_ack_mask.load(), 1u);
}

TEST_F(FpgaRamTest, DevicePageCountsTheCardsOnBothFpgasPorts)
{
    // Port records: FPGA 0 port 0 (RAM 100) 3 cards, port 4 (560) 256 cards;
    // FPGA 1 port 15 (668) 2 cards. 261 = 0x0105 in all.
    fillPara(0, 0);
    fillPara(1, 0);
    setPara(0, 100, 3);
    setPara(0, 561, 1);
    setPara(1, 668, 2);
    // The count is the one of the last search pass: none before a pass ends.
    EXPECT_EQ(answerOf(ramRequest(0x61, 0xA000007C, 4)), (Bytes{0, 0, 0, 0, 0}));
    card_search &search = fpga->cards()->search();
    search.search_answer_mask = card_search::kCheckRequested;
    search.CHECK_search_cmd_status();
    EXPECT_EQ(answerOf(ramRequest(0x61, 0xA000007C, 4)), (Bytes{0, 0x05, 0x01, 0x05, 0x01}));
    // No cards at the next pass: all four bytes 0.
    fillPara(0, 0);
    fillPara(1, 0);
    search.search_answer_mask = card_search::kCheckRequested;
    search.CHECK_search_cmd_status();
    EXPECT_EQ(answerOf(ramRequest(0x61, 0xA000007C, 4)), (Bytes{0, 0, 0, 0, 0}));
}

// The engine over the simulated FPGAs (powered and clocked, not brought up)
// and a scaler manager whose panel set-up decides the small-canvas flag.
class FpgaRamChipTest : public ProtocolFixture {
protected:
    void SetUp() override
    {
        ProtocolFixture::SetUp();
        platform::HostSoc::instance().reset();
        FpgaPadLines::instance()->unmap();
        SpiNodes::closeAll();
        sim::FpgaBoard::install();
        for (int i = 0; i < 2; ++i) {
            sim::FpgaBoard::fpga(i)->setClockSource([] { return true; });
            sim::FpgaBoard::fpga(i)->setReset(false);
        }
        scalerChip = std::make_shared<sim::ScalerChip>();
        platform::attachSpiTarget("/dev/spidev32766.0", scalerChip);
        scaler = std::make_unique<c331_manage>();
        c331_manage::p_c331_manage = scaler.get();
        scaler->setupPass(); // opens the scaler's node (first chip-id read)
        fpga = std::make_unique<fpga_manage>();
        ASSERT_EQ(fpga->initialize(), 0);
        fpga->write_to_register(80, 0xFF, 3, 0); // FPGA 0 reports running
    }
    void TearDown() override
    {
        fpga.reset();
        c331_manage::p_c331_manage = nullptr;
        scaler.reset();
        platform::attachSpiTarget("/dev/spidev32766.0", nullptr);
        sim::FpgaBoard::uninstall();
        FpgaPadLines::instance()->unmap();
        SpiNodes::closeAll();
        ProtocolFixture::TearDown();
    }
    // 1920 x 1080 fits one output channel; 8192 across needs two.
    void setSmallCanvas(bool on)
    {
        ParaHandoff hand;
        scaler->zuvApi_PnlInit2(on ? 1920 : 8192, 1080, on ? 1920 : 8192, 1080, 0);
        ASSERT_EQ(scaler->smallCanvas(), on);
    }
    std::shared_ptr<sim::ScalerChip> scalerChip;
    std::unique_ptr<c331_manage> scaler;
    std::unique_ptr<fpga_manage> fpga;
};

TEST_F(FpgaRamChipTest, WordAt0x74IsHalvedInTheMirrorOnASmallCanvas)
{
    // The chip holds 1001 (0x03E9) at parameter offsets 0x74-0x75.
    sim::FpgaBoard::fpga(0)->setRam(1, 0x74, {0xE9, 0x03, 0x77});
    const Bytes request = ramRequest(0x61, 0x70, 8, {}, 0x0001);
    setSmallCanvas(false);
    EXPECT_EQ(answerOf(request), (Bytes{0, 0, 0, 0, 0, 0xE9, 0x03, 0x77, 0}));
    setSmallCanvas(true);
    EXPECT_EQ(answerOf(request), (Bytes{0, 0, 0, 0, 0, 0xF4, 0x01, 0x77, 0}));
    EXPECT_EQ(paraAt(0, 0x74), 0xF4);
    EXPECT_EQ(paraAt(0, 0x75), 0x01);
    // Each read takes the chip's value again: halved once, not again and again.
    EXPECT_EQ(answerOf(request), (Bytes{0, 0, 0, 0, 0, 0xF4, 0x01, 0x77, 0}));
    // A read of one byte of the word answers that byte of the halved word.
    EXPECT_EQ(answerOf(ramRequest(0x61, 0x75, 1, {}, 0x0001)), (Bytes{0, 0x01}));
    EXPECT_EQ(answerOf(ramRequest(0x61, 0x73, 2, {}, 0x0001)), (Bytes{0, 0, 0xF4}));
    // Reads that do not reach the word leave it alone.
    setPara(0, 0x74, 0x10);
    EXPECT_EQ(answerOf(ramRequest(0x61, 0x76, 1, {}, 0x0001)), (Bytes{0, 0x77}));
    EXPECT_EQ(paraAt(0, 0x74), 0x10);
}

} // namespace

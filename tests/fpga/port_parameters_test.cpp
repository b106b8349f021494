/*
 * Checks the engine's per-port Ethernet parameters on the FpgaEngineTest fixture. It covers where
 * each port's x, y, width and height sit in the parameter image, the minimum and border values
 * derived from them, and LED offsets applied on top of the back copy. It also covers clearing card
 * counts when a link drops, comparing FPGA RAM with the image, and saving the image to flash. Most
 * tests edit the image with editPara, call one engine or ports() method, and read the result back
 * from the engine, the bus mirrors or the simulated FPGA RAM. The flash tests also restart the
 * FPGAs and wait for the stored image to be loaded again.
 */
#include "fpga_engine_fixture.h"

#include <cstring>

namespace {

using PortParametersTest = FpgaEngineTest;

TEST_F(PortParametersTest, FieldOffsets)
{
    start();
    struct Case {
        uint8_t port;
        uint16_t x;
    };
    // Ports 4 to 7 sit 8 bytes apart from 520 and ports 8 to 15 from 576, so port 15 is at 576 + 8
    // × 7 = 632. Ports 0 to 3 have their own offsets, and port 16 or 200 falls back to port 0's
    // offset 8 while the call still returns 0.
    const Case cases[] = {{0, 8}, {1, 19}, {2, 32}, {3, 43}, {4, 520}, {7, 544}, {8, 576}, {15, 632}, {16, 8}, {200, 8}};
    for (const Case &c : cases) {
        uint16_t x, y, w, h;
        EXPECT_EQ(engine->get_eth_param_addr(c.port, &x, &y, &w, &h), 0);
        EXPECT_EQ(x, c.x) << int(c.port);
        // Each port's record holds four 16-bit fields back to back, so y, width and height follow
        // x at 2, 4 and 6.
        EXPECT_EQ(y, c.x + 2);
        EXPECT_EQ(w, c.x + 4);
        EXPECT_EQ(h, c.x + 6);
    }
}

TEST_F(PortParametersTest, MinimumAndBorderCountEveryPort)
{
    start();
    // The width 1280 and height 512 that the border check adds on come from this initialisation,
    // not from editPara.
    engine->ports().eth_param_init(1, 0);
    editPara(0, [this](uint8_t *p) {
        for (uint8_t port = 0; port < 12; ++port) {
            uint16_t x, y, w, h;
            engine->get_eth_param_addr(port, &x, &y, &w, &h);
            put16(p, x, 100);
            put16(p, y, 50);
        }
    });
    uint16_t mx, my, r, b;
    engine->ports().get_eth_min_x_y(0, &mx, &my);
    EXPECT_EQ(mx, 100);
    EXPECT_EQ(my, 50);
    editPara(0, [](uint8_t *p) { put16(p, 576 + 8 * 3, 0); });  // port 11, not linked, at x 0
    engine->ports().get_eth_min_x_y(0, &mx, &my);
    // Port 11 counts for the minimum even though it is unlinked, so every port from 0 to 11 takes
    // part.
    EXPECT_EQ(mx, 0);
    // The border is the largest x + width and y + height: port 11 now ends at 0 + 1280, below the
    // 100 + 1280 of the other ports.
    engine->ports().get_eth_max_border(0, &r, &b);
    EXPECT_EQ(r, 100 + 1280);
    EXPECT_EQ(b, 50 + 512);
}

TEST_F(PortParametersTest, OffsetIsAddedToTheBaseCopy)
{
    start();
    engine->ports().eth_param_init(1, 0);
    editPara(0, [](uint8_t *p) {
        put16(p, 60, 1920);
        put16(p, 62, 1080);
        put16(p, 56, 4);
        put16(p, 520, 33);  // port 4 x
    });
    // Copies the image into the back mirror: offset 60 lands at byte 0, port 4's x from 520 at
    // byte 36, and offset 56 at byte 132.
    engine->ports().K48_back_mcu_set_net_para(0);
    const auto back = engine->bus().mirrors().ethBack(0);
    EXPECT_EQ(back[0] | (back[1] << 8), 1920);
    EXPECT_EQ(back[36] | (back[37] << 8), 33);
    EXPECT_EQ(back[132], 4);
    setBlock16(RamPara::LED_X, 1);
    setBlock16(RamPara::LED_Y, 7);
    // LED_X 1 and LED_Y 7 are applied starting from the back copy. Port 4's x goes from 33 to 34
    // and port 0's y becomes 7, the width goes from 1920 to 1952 and the height from 1080 to 1087,
    // while the x from offset 56 and the port widths stay as they were.
    engine->K48_mcu_set_net_para(0);
    uint16_t w, h, x, y;
    engine->ports().get_eth_lcd_w_h(0, &w, &h);
    EXPECT_EQ(w, 1952);
    EXPECT_EQ(h, 1087);
    engine->ports().get_eth_lcd_x_y(0, &x, &y);
    EXPECT_EQ(x, 4) << "the output position stays";
    auto p = para(0);
    EXPECT_EQ(p[520] | (p[521] << 8), 34);
    EXPECT_EQ(p[10] | (p[11] << 8), 7) << "port 0 y";
    EXPECT_EQ(p[12] | (p[13] << 8), 1280) << "widths stay";
    // Applying twice does not add twice: it starts from the base copy.
    engine->K48_mcu_set_net_para(0);
    p = para(0);
    EXPECT_EQ(p[520] | (p[521] << 8), 34);
}

TEST_F(PortParametersTest, LostLinkClearsCountsInTheFpgaAtOnce)
{
    lightUp();
    // Cards booked on ports 0 and 1 (both linked by the scenario).
    editPara(0, [](uint8_t *p) {
        put16(p, 100, 4);
        p[104] = 1;
        put16(p, 102, 4);
    });
    // Puts the counts 4 and 0 as two bytes at RAM 100 and 102, matching the 16-bit count 4 put
    // into the image for ports 0 and 1.
    const uint8_t counts[2] = {4, 0};
    engine->write_fpga_ram(counts, 100, 2, 1, 0);
    engine->write_fpga_ram(counts, 102, 2, 1, 0);
    EXPECT_EQ(engine->ports().get_port_card_num(0), 4);
    // Sum over the net port's cards: 4 on port 0 plus 4 on port 1.
    EXPECT_EQ(engine->ports().check_netport_card(0), 8);
    // Mask 0x002 leaves only port 1 linked. update_eth_state must then zero port 0's count in the
    // engine, the FPGA RAM at 100 and the byte at 104, while port 1 keeps 4.
    fpga(0)->setLinkMask(0x002);
    engine->ports().update_eth_state(0);
    EXPECT_EQ(engine->ports().get_port_card_num(0), 0);
    EXPECT_EQ(engine->ports().get_port_card_num(1), 4);
    EXPECT_EQ(fpga(0)->ram(1, 100, 2), (std::vector<uint8_t>{0, 0}));
    EXPECT_EQ(fpga(0)->ram(1, 104, 1), (std::vector<uint8_t>{0}));
    EXPECT_EQ(fpga(0)->ram(1, 96, 1)[0] & 0x1B, 0x02);
    // A port number past the range reads as 0 cards.
    EXPECT_EQ(engine->ports().get_port_card_num(24), 0);
}

TEST_F(PortParametersTest, LinkBitsMapIntoTheirBytes)
{
    lightUp();
    // Mask 0xF0F links ports 0 to 3 and 8 to 11. Ports 0 to 3 fill every 0x1B bit of byte 96,
    // ports 8 to 11 fill the low nibble of byte 513, and byte 512 stays 0.
    fpga(1)->setLinkMask(0xF0F);
    engine->ports().update_eth_state(1);
    const auto ram = fpga(1)->ram(1, 96, 1);
    EXPECT_EQ(ram[0] & 0x1B, 0x1B);
    EXPECT_EQ(fpga(1)->ram(1, 512, 2), (std::vector<uint8_t>{0x00, 0x0F}));
}

TEST_F(PortParametersTest, VerificationComparesPortsAndEntries)
{
    lightUp();
    // 1 means the FPGA RAM matches the image and 0 means it does not; one changed entry byte or
    // one changed port field is enough to give 0.
    EXPECT_EQ(engine->ports().check_fpga_ram_param(1), 1);
    fpga(1)->setRam(1, 300, {0x00});
    EXPECT_EQ(engine->ports().check_fpga_ram_param(1), 0);
    fpga(1)->setRam(1, 300, {para(1)[300]});
    EXPECT_EQ(engine->ports().check_fpga_ram_param(1), 1);
    fpga(1)->setRam(1, 576 + 8 * 3 + 6, {0x99});  // port 11 height
    EXPECT_EQ(engine->ports().check_fpga_ram_param(1), 0);
}

} // namespace

namespace {

TEST_F(PortParametersTest, ParameterSaveWritesBothFlashesAndIsLoadedAgain)
{
    lightUp();
    editPara(1, [](uint8_t *p) { p[200] = 0x5C; });
    ASSERT_EQ(engine->param_save_flash(), 1);
    // The flash holds the marker byte 0xAA followed by the 1024-byte image, so image offset 200 is
    // read at 1 + 200.
    const auto f1 = readFlash(1, fpga_manage::kParaFlashAddress, 1 + 1024);
    EXPECT_EQ(f1[0], 0xAA);
    EXPECT_EQ(f1[1 + 200], 0x5C);
    EXPECT_EQ(f1[1 + 276], 13);
    EXPECT_EQ(readFlash(0, fpga_manage::kParaFlashAddress, 2)[0], 0xAA);
    EXPECT_EQ(readFlash(0, fpga_manage::kParaFlashAddress + 1 + 1024, 1)[0], 0xFF) << "nothing beyond the image";
    // After a restart of the FPGAs the stored image is what they get.
    engine->bus().reset_fpga_rst(0);
    engine->bus().reset_fpga_rst(1);
    // After 52 ticks FPGA 1's light-on state is back at 0. Once both FPGAs reach state 18, their
    // RAM must hold the byte that was saved to flash.
    tick(52);
    EXPECT_EQ(engine->bus().lightonState(1), 0);
    ASSERT_GE(runUntil([this] { return lightonState(1) == 18 && lightonState(0) == 18; }), 0);
    EXPECT_EQ(fpga(1)->ram(1, 200, 1)[0], 0x5C);
}

TEST_F(PortParametersTest, ParameterSaveReportsAFlashThatNeverGetsReady)
{
    lightUp();
    // Short timeouts make the never-ready flash fail fast. The defaults are put back afterwards
    // because these values are static and would outlive the test.
    fpga_drv::s_program_timeout_ms = 10;
    fpga_drv::s_erase_timeout_ms = 10;
    sim::FpgaBoard::flash(1)->flash().setNeverReady(true);
    EXPECT_EQ(engine->param_save_flash(), 0);
    fpga_drv::s_program_timeout_ms = 50;
    fpga_drv::s_erase_timeout_ms = 400;
}

} // namespace

// 0xA0 / 0xA1 controller registers and their actions.
#include "protocol_fixture.h"

#include "core/source_requests.h"
#include "fpga/fpga_manage.h"
#include "scaler/c331_manage.h"

#include <QSettings>
#include <cstring>
#include <sys/stat.h>

namespace {

class RegisterTest : public ProtocolFixture {
protected:
    // Sends an 0xA0 write whose payload is register, mask, a zero byte and value, and returns the
    // handler's answer bytes; a one-byte answer of 0 means taken, and 1 means not done or not
    // handled.
    Bytes writeReg(uint8_t r, uint8_t mask, uint8_t value) { return answerOf(withPayload(0xA0, {r, mask, 0, value})); }
};

TEST_F(RegisterTest, MaskedStoreAndStatusByRegister)
{
    model->ram_reg[20] = 0xF0;
    // Only the masked bits change here: (0xF0 & ~0x0F) | (0x35 & 0x0F) = 0xF0 | 0x05 = 0xF5, yet
    // register 20 answers 1.
    EXPECT_EQ(writeReg(20, 0x0F, 0x35), Bytes{1}); // stored, no action
    EXPECT_EQ(model->ram_reg[20], 0xF5);
    // Register 200 also answers 1, while register 4 below answers 0 and keeps the new value.
    EXPECT_EQ(writeReg(200, 0xFF, 1), Bytes{1});
    EXPECT_EQ(writeReg(4, 0xFF, 7), Bytes{0});
    EXPECT_EQ(model->ram_reg[4], 7);
    model->ram_reg[12] = 3;
    // Register 12 answers 0 but keeps its old value 3.
    EXPECT_EQ(writeReg(12, 0xFF, 9), Bytes{0});
    EXPECT_EQ(model->ram_reg[12], 3);
}

TEST_F(RegisterTest, DebugRequestRegisters)
{
    // Registers 162-165 store into request bytes 34, 35, 36 and 33 (163 the
    // value plus one, without the mask) and raise the change flag for the
    // scaler's dispatcher; every request is answered as taken.
    struct Case {
        // One write per row: the register, mask and value sent, which request byte it must land
        // in, and the byte expected there.
        uint8_t reg, mask, value;
        int byte;
        uint8_t stored;
    } cases[] = {
        {162, 0x7F, 0xC0, 34, 0x40}, {162, 0xFF, 0x03, 34, 0x03}, {163, 0x00, 14, 35, 15},
        {163, 0xFF, 255, 35, 0},     {164, 0xFF, 0x02, 36, 0x02}, {165, 0xFF, 0x10, 33, 0x10},
        {165, 0x0F, 0xF4, 33, 0x04},
    };
    for (const auto &c : cases) {
        // Clears the change flag so each row proves that its own write raised it.
        ParaHandoff::changed() = 0;
        // Preloads 0xAA so a write that stored nothing would show up as a mismatch.
        model->ram_reg[c.byte] = 0xAA;
        EXPECT_EQ(writeReg(c.reg, c.mask, c.value), Bytes{0}) << int(c.reg);
        EXPECT_EQ(model->ram_reg[c.byte], c.stored) << int(c.reg);
        EXPECT_EQ(changed(), 1) << int(c.reg);
    }
    // Register 160 stores into byte 32 the same way: 0xFF & 0x0F = 0x0F.
    EXPECT_EQ(writeReg(160, 0x0F, 0xFF), Bytes{0});
    EXPECT_EQ(model->ram_reg[32], 0x0F);
}

TEST_F(RegisterTest, UnbuiltActionsAnswerStatus1AndDoNothing)
{
    // Without a source manager the SDI receiver restart (register 17 bit 0)
    // cannot be asked for; without a scaler engine the font reload and the
    // scaler's register dump cannot be done either.
    ASSERT_EQ(c331_manage::p_c331_manage, nullptr);
    struct Case {
        const char *name;
        uint8_t reg, mask, value;
    } cases[] = {
        {"font_reload", 14, 0x08, 0x08},
        {"sdi_restart", 17, 0x01, 0x01},
        {"scaler_register_dump", 161, 0x02, 0x02},
    };
    // Snapshot of the whole parameter block, so the memcmp below catches a write anywhere in it.
    const RAM_PARA_BLOCK before = block();
    for (const auto &c : cases) {
        EXPECT_EQ(writeReg(c.reg, c.mask, c.value), Bytes{1}) << c.name;
        // Bytes 33-36 are the debug request bytes, which start at zero.
        for (int b = 33; b <= 36; ++b)
            EXPECT_EQ(model->ram_reg[b], 0) << c.name << " byte " << b;
        EXPECT_EQ(changed(), 0) << c.name;
        EXPECT_EQ(g_app_reset_flag.load(), 0) << c.name;
    }
    EXPECT_EQ(std::memcmp(before.bytes, block().bytes, sizeof before.bytes), 0);
    // The command journal stays empty, so no shell command ran for any of the three.
    EXPECT_TRUE(platform::CommandRunner::journal().empty());
    // Served parts of the same request still act; the answer tells that a
    // part was not done.
    G_timeTicks = 55;
    // Mask 0x03 sets bit 0 (reboot stamp, which acts) and bit 1 (register dump, which cannot), so
    // the answer is 1 even though the reset flag and tick are set.
    EXPECT_EQ(writeReg(161, 0x03, 0x03), Bytes{1});
    EXPECT_EQ(g_app_reset_flag.load(), 1);
    EXPECT_EQ(G_reboot_tickTicks.load(), 55u);
    // Bit 1 of register 14 (immediate reboot) runs, while bit 3 (font reload) cannot, so the
    // answer is still 1.
    EXPECT_EQ(writeReg(14, 0x0A, 0x0A), Bytes{1});
    EXPECT_TRUE(journalHas("reboot"));
}

TEST_F(RegisterTest, Register17Bit0AsksTheSourceManagerForAnSdiRestart)
{
    SourceRequests requests;
    // Installs a stack object as the global target; it must be cleared before the test returns, or
    // the pointer would outlive the object.
    g_source_requests = &requests;
    // Other bits of register 17 ask for nothing.
    EXPECT_EQ(writeReg(17, 0x02, 0x02), Bytes{0});
    EXPECT_EQ(requests.sdi_restart_req.load(), 0);
    EXPECT_EQ(writeReg(17, 0x01, 0x01), Bytes{0});
    EXPECT_EQ(requests.sdi_restart_req.load(), 1);
    EXPECT_EQ(model->ram_reg[17] & 0x01, 0x01);
    g_source_requests = nullptr;
}

TEST_F(RegisterTest, ReadEchoesRegisters4And6Only)
{
    // An 0xA1 read answers status 0 and echoes the second payload byte for registers 4 and 6,
    // gives {0, 0} for register 5, and gives {180, 1} for a one-byte payload of 180.
    EXPECT_EQ(answerOf(withPayload(0xA1, {4, 0x5C})), (Bytes{0, 0x5C}));
    EXPECT_EQ(answerOf(withPayload(0xA1, {6, 0x11})), (Bytes{0, 0x11}));
    EXPECT_EQ(answerOf(withPayload(0xA1, {5, 0x11})), (Bytes{0, 0}));
    EXPECT_EQ(answerOf(withPayload(0xA1, {180})), (Bytes{180, 1}));
}

TEST_F(RegisterTest, Register161RebootStampAndDotByDot)
{
    // The tick value is copied into the reboot stamp, so 777 comes back from G_reboot_tickTicks.
    G_timeTicks = 777;
    EXPECT_EQ(writeReg(161, 0x01, 0x01), Bytes{0});
    EXPECT_EQ(g_app_reset_flag.load(), 1);
    EXPECT_EQ(G_reboot_tickTicks.load(), 777u);
    // The reboot stamp alone does not raise the parameter change flag.
    EXPECT_EQ(changed(), 0);
    const size_t w0 = RamPara::window(0);
    // Value 0x10 switches window 0 to dot-by-dot: mode 8 plus the flag bit, and a raised change.
    EXPECT_EQ(writeReg(161, 0xFF, 0x10), Bytes{0});
    EXPECT_EQ(block().u16(w0 + RamPara::WIN_DBD_MODE), 8);
    EXPECT_TRUE(block().u16(w0 + RamPara::WIN_FLAGS) & RamPara::FLAG_DOT_BY_DOT);
    EXPECT_EQ(changed(), 1);
    ParaHandoff::changed() = 0;
    // Writing the same value again finds nothing different and raises no change.
    writeReg(161, 0xFF, 0x10); // already so: nothing raised
    EXPECT_EQ(changed(), 0);
}

TEST_F(RegisterTest, ApplyAfterRawWriteRaisesChange)
{
    // A raw 0x60 write of two bytes at offset 2176 changes the block but, on its own, raises
    // nothing.
    answerOf(ramRequest(0x60, 2176, 2, {70, 0}));
    EXPECT_EQ(changed(), 0);
    // Bit 1 of register 11 applies the block, and only then is the change raised.
    EXPECT_EQ(writeReg(11, 0x02, 0x02), Bytes{0});
    EXPECT_EQ(changed(), 1);
}

TEST_F(RegisterTest, ApplyWithCurrentModeEqualShadowClearsIt)
{
    block().setU16(RamPara::CURRENT_MODE, 4);
    model->ram_para_shadow.setU16(RamPara::CURRENT_MODE, 4);
    // The apply finds the current mode equal to the shadow's and resets it to 0.
    writeReg(11, 0x02, 0x02);
    EXPECT_EQ(block().u16(RamPara::CURRENT_MODE), 0);
}

TEST_F(RegisterTest, NewLedWidthResetsWindowsOnlyForUnchangedModeTwoOrMore)
{
    for (uint16_t mode : {uint16_t(3), uint16_t(1)}) {
        // Starts each pass with the shadow equal to the block, so the LED width set below is the
        // only difference besides the window fields.
        model->ram_para_shadow = block();
        block().setU16(RamPara::CURRENT_MODE, mode);
        model->ram_para_shadow.setU16(RamPara::CURRENT_MODE, mode);
        for (int w = 0; w < 6; ++w)
            block().setU16(RamPara::window(w) + RamPara::WIN_ON, 1);
        block().setU16(RamPara::window(0) + RamPara::WIN_X, 50);
        // The new width is 64 more than the shadow's.
        block().setU16(RamPara::LED_WIDTH, uint16_t(model->ram_para_shadow.u16(RamPara::LED_WIDTH) + 64));
        writeReg(11, 0x02, 0x02);
        const size_t w0 = RamPara::window(0);
        if (mode == 3) {
            // With mode 3 unchanged, window 0 is reset to x 0 and the full LED width, and window 3
            // is switched off.
            EXPECT_EQ(block().u16(w0 + RamPara::WIN_X), 0);
            EXPECT_EQ(block().u16(w0 + RamPara::WIN_W), block().u16(RamPara::LED_WIDTH));
            EXPECT_EQ(block().u16(RamPara::window(3) + RamPara::WIN_ON), 0);
        } else {
            // With mode 1, the windows keep their settings.
            EXPECT_EQ(block().u16(w0 + RamPara::WIN_X), 50);
            EXPECT_EQ(block().u16(RamPara::window(3) + RamPara::WIN_ON), 1);
        }
        // The audio window ends at 0 in both passes.
        EXPECT_EQ(block().u16(RamPara::AUDIO_WINDOW), 0);
    }
}

TEST_F(RegisterTest, InstallRenamesMakesExecutableWritesLauncherOnce)
{
    // The staged binary has the final name plus a trailing 2; the install moves it into place.
    const std::string staged = root.file("/data/app/zuvK48N2");
    {
        QFile f(QString::fromStdString(staged));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("new-binary");
    }
    ::chmod(staged.c_str(), 0666);
    G_timeTicks = 500;
    EXPECT_EQ(writeReg(14, 0x01, 0x01), Bytes{0});
    EXPECT_EQ(readFile("/data/app/zuvK48N"), "new-binary");
    EXPECT_FALSE(QFile::exists(QString::fromStdString(staged)));
    struct stat st {};
    ASSERT_EQ(::stat(root.file("/data/app/zuvK48N").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0755u);
    QSettings ini(QString::fromStdString(root.file("/data/configs/led_load_config.ini")), QSettings::IniFormat);
    EXPECT_EQ(ini.value("app-1/app_path").toString(), QStringLiteral("/data/app/zuvK48N -platform linuxfb"));
    EXPECT_EQ(ini.value("app-1/app_name").toString(), QStringLiteral("zuvK48N"));
    EXPECT_EQ(g_app_reset_flag.load(), 1);
    EXPECT_EQ(G_reboot_tickTicks.load(), 500u);
    EXPECT_TRUE(journalHas("sync"));
    // The install only syncs and stamps the tick; the reboot itself is left to the tick.
    EXPECT_FALSE(journalHas("reboot")); // the tick reboots later
    // A second request before the reboot does nothing.
    platform::CommandRunner::clearJournal();
    EXPECT_EQ(writeReg(14, 0x01, 0x01), Bytes{0});
    EXPECT_TRUE(platform::CommandRunner::journal().empty());
}

TEST_F(RegisterTest, InstallWithoutStagedFileReportsFailure)
{
    // There is no staged file, so nothing is written, the answer is 1 and the reset flag stays 0.
    EXPECT_EQ(writeReg(14, 0x01, 0x01), Bytes{1});
    EXPECT_FALSE(QFile::exists(QString::fromStdString(root.file("/data/app/zuvK48N"))));
    EXPECT_FALSE(QFile::exists(QString::fromStdString(root.file("/data/configs/led_load_config.ini"))));
    EXPECT_EQ(g_app_reset_flag.load(), 0) << "no reboot after a failed install";
}

TEST_F(RegisterTest, InstallKeepsALauncherFileThatAlreadyStartsTheExecutable)
{
    const std::string staged = root.file("/data/app/zuvK48N2");
    {
        QFile f(QString::fromStdString(staged));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("new-binary");
    }
    // With g_update_status at 1, the binary is still replaced and the reset flag set, but no
    // launcher file is written.
    g_update_status = 1;
    EXPECT_EQ(writeReg(14, 0x01, 0x01), Bytes{0});
    EXPECT_EQ(readFile("/data/app/zuvK48N"), "new-binary");
    EXPECT_FALSE(QFile::exists(QString::fromStdString(root.file("/data/configs/led_load_config.ini"))));
    EXPECT_EQ(g_app_reset_flag.load(), 1);
}

TEST_F(RegisterTest, ImmediateRebootGoesThroughTheCommandLayer)
{
    // Bit 1 of register 14 goes through the command layer, where the journal records "reboot".
    EXPECT_EQ(writeReg(14, 0x02, 0x02), Bytes{0});
    EXPECT_TRUE(journalHas("reboot"));
}

TEST_F(RegisterTest, FactoryResetRestoresDefaultsAndEmptiesModes)
{
    {
        QFile f(QString::fromStdString(root.file("/data/modes/custom_mode3")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x");
    }
    model->user_mode[2].setMarker(0xAA);
    block().setU16(RamPara::BRIGHTNESS, 3);
    // Fills all six EDID request areas with 1234, in 16-bit steps.
    for (size_t k = 0; k < 6 * RamPara::EDID_REQUEST_SIZE; k += 2)
        block().setU16(RamPara::EDID_REQUEST + k, 1234);
    // Bit 0 deletes the stored mode files, marks user mode 2 unstored (first byte 0xFF) and
    // restores brightness 100, but leaves the EDID area as it was.
    EXPECT_EQ(writeReg(16, 0x01, 0x01), Bytes{0});
    EXPECT_FALSE(QFile::exists(QString::fromStdString(root.file("/data/modes/custom_mode3"))));
    EXPECT_FALSE(model->user_mode[2].stored());
    EXPECT_EQ(model->user_mode[2].bytes[0], 0xFF);
    EXPECT_EQ(block().u16(RamPara::BRIGHTNESS), 100);    // the factory brightness
    EXPECT_EQ(block().u16(RamPara::EDID_REQUEST), 1234); // EDID area kept by bit 0
    EXPECT_EQ(changed(), 1);
    // Bit 1 restores the EDID requests.
    EXPECT_EQ(writeReg(16, 0x02, 0x02), Bytes{0});
    // The EDID requests are back to 1920 x 1080 (inputs 0-3) and 3840 x 2160
    // (inputs 4-5), 60 Hz.
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(block().u16(RamPara::edidRequest(i)), i < 4 ? 1920 : 3840) << i;
        EXPECT_EQ(block().u16(RamPara::edidRequest(i) + 2), i < 4 ? 1080 : 2160) << i;
        EXPECT_EQ(block().u16(RamPara::edidRequest(i) + 4), 60) << i;
    }
}

TEST_F(RegisterTest, UpgradeDisplayFollowsRegisters9And10)
{
    // Static so the captureless lambda below can reach it; it is zeroed again on each run.
    static int shown = 0;
    shown = 0;
    message_deal::upgrade_display = [](bool on) { shown += on ? 1 : -1; };
    // Register 9 with value 16 sets the update flag and shows the display once.
    writeReg(9, 0xFF, 16);
    EXPECT_EQ(g_update_flag.load(), 1);
    EXPECT_EQ(shown, 1);
    writeReg(9, 0xFF, 16); // already showing: not started twice
    EXPECT_EQ(shown, 1);
    writeReg(10, 0xFF, 0x80); // 0x80 & 0x7F == 0: stop
    EXPECT_EQ(g_update_flag.load(), 0);
    EXPECT_EQ(shown, 0);
    // Clears the hook so later tests do not call a lambda that refers to this test's counter.
    message_deal::upgrade_display = nullptr;
}

TEST_F(RegisterTest, FpgaRegistersGoThroughTheFpgaEngine)
{
    // Without the engine, frames to the FPGAs are refused.
    EXPECT_EQ(answerOf(withPayload(0xA0, {70, 0xFF, 0, 0x5A}, 0x0001)), Bytes{1});
    fpga_manage fpga; // becomes p_fpga_manage while it lives
    Bytes toSecond = withPayload(0xA0, {70, 0x0F, 0, 0x5A}, 0x0001);
    // Byte 7 set to 2 sends the write only to the second FPGA (bus index 1); 0x5A & 0x0F = 0x0A.
    toSecond[7] = 2;
    EXPECT_EQ(answerOf(toSecond), Bytes{0});
    EXPECT_EQ(fpga.bus().reg(1, 70), 0x0A);
    EXPECT_EQ(fpga.bus().reg(0, 70), 0x00);
    // With byte 7 left at 0, the write reaches both FPGAs.
    Bytes toBoth = withPayload(0xA0, {71, 0xFF, 0, 0x33}, 0x0001);
    EXPECT_EQ(answerOf(toBoth), Bytes{0});
    EXPECT_EQ(fpga.bus().reg(0, 71), 0x33);
    EXPECT_EQ(fpga.bus().reg(1, 71), 0x33);
    Bytes read = withPayload(0xA1, {70}, 0x0001);
    read[7] = 2;
    EXPECT_EQ(answerOf(read), (Bytes{0, 0x0A}));
    // Register 170 is refused even with the engine present.
    EXPECT_EQ(answerOf(withPayload(0xA0, {170, 0xFF, 0, 1}, 0x0001)), Bytes{1});
}

} // namespace

// A host changes picture and panel values with block writes (0x60) and the
// register-11 apply; the simulated scaler's registers (state dump), the
// parameter file and the block read back (0x61) show the result.
#include "k48_process.h"
#include "protocol_e2e_client.h"
#include "wait_until.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace e2e;

namespace {

class ScalerPictureE2E : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(k48.startAndWaitRunning()) << k48.output();
        // The scaler is set up once its contrast register holds the block's 50.
        ASSERT_TRUE(waitState({{"scaler.0C:28", "0xFF"}, {"scaler.0C:29", "0x01"}}, 20000)) << k48.output();
    }

    Bytes tcpAnswer(const Bytes &plain)
    {
        TcpClient c(k48.port(5005));
        EXPECT_TRUE(c.ok());
        return answer(c.transact(plain));
    }

    void applyBlock() { EXPECT_EQ(tcpAnswer(request(0xA0, {11, 0x02, 0, 0x02})), Bytes{0}); }

    bool waitState(const std::map<std::string, std::string> &want, int ms)
    {
        return k48.waitForState(want, ms);
    }

    K48Process k48;
};

TEST_F(ScalerPictureE2E, ContrastWriteAndApplyReachTheChipAndTheFile)
{
    EXPECT_EQ(tcpAnswer(ram(0x60, 2178, 2, {100, 0})), Bytes{0});
    // Written but not applied: the chip keeps 511.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(k48.stateValue("scaler.0C:29"), "0x01");
    applyBlock();
    // 100 gives 1023 on every output channel.
    EXPECT_TRUE(waitState({{"scaler.0C:28", "0xFF"}, {"scaler.0C:29", "0x03"}, {"scaler.7C:2C", "0xFF"},
                           {"scaler.7C:2D", "0x03"}},
                          10000));
    // The refresh saved the block: file byte 2 + (2178 - 768).
    std::string file;
    waitUntil(
        [&] {
            file = k48.readFile("/data/ram_device_info");
            return file.size() == 4096 && static_cast<uint8_t>(file[2 + 2178 - 768]) == 100;
        },
        10000, 100);
    ASSERT_EQ(file.size(), 4096u);
    EXPECT_EQ(static_cast<uint8_t>(file[2 + 2178 - 768]), 100);
    EXPECT_EQ(static_cast<uint8_t>(file[2 + 2179 - 768]), 0);
}

TEST_F(ScalerPictureE2E, SpliceChangePublishesThePanelForReadBack)
{
    // H split of a 3840 x 1080 screen, first output 1000 wide.
    EXPECT_EQ(tcpAnswer(ram(0x60, 1376, 6, {3, 0, 0x00, 0x0F, 0x38, 0x04})), Bytes{0});
    EXPECT_EQ(tcpAnswer(ram(0x60, 1412, 2, {0xE8, 0x03})), Bytes{0});
    applyBlock();
    // status, then led_x 1840, led_y 0, och_num_h 2, och_num_v 1, och_w 2840, och_h 3416
    const Bytes want{0, 0x30, 0x07, 0, 0, 2, 0, 1, 0, 0x18, 0x0B, 0x58, 0x0D};
    Bytes got;
    waitUntil(
        [&] {
            got = tcpAnswer(ram(0x61, 1382, 12));
            return got == want;
        },
        20000, 100);
    EXPECT_EQ(got, want);
    // The output channels are 2840 wide; window 0 (1920 wide) now starts at
    // led_x 1840: channel 0 shows its first 1000 pixels (0x03E8), channel 1
    // the other 920 (0x0398).
    EXPECT_TRUE(waitState({{"scaler.08:42", "0xE8"}, {"scaler.08:43", "0x03"}, {"scaler.18:42", "0x98"},
                           {"scaler.18:43", "0x03"}},
                          5000));
}

} // namespace

// The running program brings both simulated FPGAs up; the state dump shows
// what reached them, the configuration flash files hold the operating-time
// log and the brightness record a host's change leaves.
#include "k48_process.h"
#include "protocol_e2e_client.h"
#include "wait_until.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

using namespace e2e;

namespace {

class FpgaE2E : public ::testing::Test {
protected:
    bool waitState(const std::map<std::string, std::string> &want, int ms)
    {
        return k48.waitForState(want, ms, {}, 200, &last);
    }

    std::vector<uint8_t> flashBytes(int fpga, uint32_t address, size_t n)
    {
        std::ifstream f(k48.file("/sim/fpga" + std::to_string(fpga) + "-flash.bin"), std::ios::binary);
        std::vector<uint8_t> out(n, 0);
        f.seekg(address);
        f.read(reinterpret_cast<char *>(out.data()), static_cast<std::streamsize>(n));
        return f ? out : std::vector<uint8_t>();
    }

    Bytes tcpAnswer(const Bytes &plain)
    {
        TcpClient c(k48.port(5005));
        EXPECT_TRUE(c.ok());
        return answer(c.transact(plain));
    }

    K48Process k48;
    std::map<std::string, std::string> last;
};

TEST_F(FpgaE2E, BothFpgasRunAndTheLogStarts)
{
    ASSERT_TRUE(k48.startAndWaitRunning()) << k48.output();
    ASSERT_TRUE(waitState({{"mcu_fpga0.reg80", "3"}, {"mcu_fpga1.reg80", "3"}}, 30000)) << k48.output();
    // Both FPGAs were released by their clock generators and trained; with the
    // inputs published they light the wall up.
    EXPECT_EQ(last["fpga0.running"], "1");
    EXPECT_EQ(last["fpga1.running"], "1");
    ASSERT_TRUE(waitState({{"mcu_fpga0.lighton", "18"}, {"mcu_fpga1.lighton", "18"}}, 20000)) << k48.output();
    // The default parameter image reached the FPGAs' parameter RAM, and the
    // operating-time log has its signature in FPGA 0's flash.
    std::vector<uint8_t> signature;
    waitUntil(
        [&] {
            signature = flashBytes(0, 0x6F3000, 3);
            return signature == std::vector<uint8_t>{0xAA, 0x5A, 0xA5};
        },
        10000, 200);
    EXPECT_EQ(signature, (std::vector<uint8_t>{0xAA, 0x5A, 0xA5}));
    EXPECT_EQ(flashBytes(1, 0x6F3000, 3), (std::vector<uint8_t>{0xFF, 0xFF, 0xFF})) << "the log lives on FPGA 0's flash";
}

TEST_F(FpgaE2E, HostBrightnessReachesBothFpgasAndTheRecord)
{
    ASSERT_TRUE(k48.startAndWaitRunning()) << k48.output();
    ASSERT_TRUE(waitState({{"mcu_fpga0.lighton", "18"}, {"mcu_fpga1.lighton", "18"}}, 30000)) << k48.output();
    // Block brightness 50 % and the register-11 apply.
    EXPECT_EQ(tcpAnswer(ram(0x60, 2176, 2, {50, 0})), Bytes{0});
    EXPECT_EQ(tcpAnswer(request(0xA0, {11, 0x02, 0, 0x02})), Bytes{0});
    ASSERT_TRUE(waitState({{"fpga0.reg06", "0x7F"}, {"fpga1.reg06", "0x7F"}}, 10000)) << k48.output();
    std::vector<uint8_t> record = {0xAA, 3, 0xAA, 0, 0, 0, 0x31, 0x00, 0x10};
    record.insert(record.end(), 48, 0x7F);
    waitUntil([&] { return flashBytes(0, 0x6CE000, 57) == record; }, 5000, 100);
    EXPECT_EQ(flashBytes(0, 0x6CE000, 57), record);
}

TEST_F(FpgaE2E, FpgaWithoutItsClockStaysDown)
{
    k48.writeFile("/sim/board.json", "{\"faults\": {\"clockgen1_absent\": 1}}");
    ASSERT_TRUE(k48.startAndWaitRunning()) << k48.output();
    ASSERT_TRUE(waitState({{"mcu_fpga0.lighton", "3"}}, 30000)) << k48.output();
    std::this_thread::sleep_for(std::chrono::seconds(1));
    last = k48.stateDump();
    EXPECT_EQ(last["mcu_fpga0.lighton"], "3");
    EXPECT_EQ(last["mcu_fpga1.reg80"], "0");
    EXPECT_EQ(last["fpga1.running"], "0");
}

} // namespace

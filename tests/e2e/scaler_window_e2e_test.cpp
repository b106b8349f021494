// A host lays out windows with block writes (0x60) and the register-11 apply;
// the simulated scaler's registers (state dump) show the windows on the
// output channels. A user mode saved and recalled through the protocol
// re-applies its whole window set. Unplugging the input (scenario change)
// shows the window's background; re-plugging brings the picture back.
#include "k48_process.h"
#include "protocol_e2e_client.h"
#include "wait_until.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace e2e;

namespace {

struct Rect {
    int on, x, y, w, h;
};

class ScalerWindowE2E : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(k48.startAndWaitRunning()) << k48.output();
        // Set up, with the default input 2 (1920x1080 60 Hz) captured 1920 wide
        // by window 0's channel and shown on output channel 0.
        ASSERT_TRUE(waitState({{"scaler.10:19", "0x80"}, {"scaler.10:1A", "0x07"}, {"scaler.08:42", "0x80"},
                               {"scaler.08:43", "0x07"}},
                              30000))
            << k48.output();
    }

    Bytes tcpAnswer(const Bytes &plain)
    {
        TcpClient c(k48.port(5005));
        EXPECT_TRUE(c.ok());
        return answer(c.transact(plain));
    }
    void applyBlock() { EXPECT_EQ(tcpAnswer(request(0xA0, {11, 0x02, 0, 0x02})), Bytes{0}); }

    // Rewrites the on word and rectangle of windows 0 and 1 (source input 2).
    void writeWindows(const Rect (&r)[2])
    {
        Bytes got = tcpAnswer(ram(0x61, 2272, 52));
        ASSERT_EQ(got.size(), 53u);
        Bytes rec(got.begin() + 1, got.end());
        for (int w = 0; w < 2; ++w) {
            auto put = [&](size_t off, int v) {
                rec[26 * w + off] = uint8_t(v);
                rec[26 * w + off + 1] = uint8_t(v >> 8);
            };
            put(0, r[w].on);
            put(8, 2);
            put(10, r[w].x);
            put(12, r[w].y);
            put(14, r[w].w);
            put(16, r[w].h);
        }
        EXPECT_EQ(tcpAnswer(ram(0x60, 2272, 52, rec)), Bytes{0});
    }

    bool waitState(const std::map<std::string, std::string> &want, int ms, const std::vector<std::string> &absent = {})
    {
        if (k48.waitForState(want, ms, absent))
            return true;
        // What the chip holds instead.
        const auto dump = k48.stateDump();
        for (const auto &kv : want) {
            auto it = dump.find(kv.first);
            printf("  %s = %s (want %s)\n", kv.first.c_str(), it == dump.end() ? "-" : it->second.c_str(),
                   kv.second.c_str());
        }
        return false;
    }

    // Layout A: window 0 a quarter of channel 0, window 1 the whole of channel 1.
    const Rect kA[2] = {{1, 0, 0, 960, 540}, {1, 1920, 0, 1920, 1080}};
    const std::map<std::string, std::string> kStateA = {
        {"scaler.08:42", "0xC0"}, {"scaler.08:43", "0x03"}, // 960
        {"scaler.08:46", "0x1C"}, {"scaler.08:47", "0x02"}, // 540
        {"scaler.18:42", "0x80"}, {"scaler.18:43", "0x07"}, // 1920
        {"scaler.18:46", "0x38"}, {"scaler.18:47", "0x04"}, // 1080
    };
    // Layout B: window 0 over channel 0 alone.
    const Rect kB[2] = {{1, 0, 0, 1920, 1080}, {0, 0, 0, 0, 0}};
    const std::map<std::string, std::string> kStateB = {
        {"scaler.08:42", "0x80"}, {"scaler.08:43", "0x07"}, {"scaler.08:46", "0x38"}, {"scaler.08:47", "0x04"}};

    K48Process k48;
};

TEST_F(ScalerWindowE2E, WindowsSwitchedOnAndMovedReachTheChannels)
{
    writeWindows(kA);
    // Written but not applied: channel 0 still shows the whole picture.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(k48.stateValue("scaler.08:42"), "0x80");
    applyBlock();
    EXPECT_TRUE(waitState(kStateA, 10000)) << k48.output();
    // Window 0 moved right by 100: its channel's active start follows.
    const std::string before = k48.stateValue("scaler.08:40");
    Rect moved[2] = {{1, 100, 0, 960, 540}, kA[1]};
    writeWindows(moved);
    applyBlock();
    const int start = std::stoi(before, nullptr, 16) + 100;
    char want[8];
    snprintf(want, sizeof want, "0x%02X", start & 0xFF);
    EXPECT_TRUE(waitState({{"scaler.08:40", want}, {"scaler.18:42", "0x80"}}, 10000));
}

TEST_F(ScalerWindowE2E, RecalledUserModeReappliesItsWindowSet)
{
    writeWindows(kA);
    applyBlock();
    ASSERT_TRUE(waitState(kStateA, 10000));
    // Save the block into user mode 1 (save request word 868), through the protocol.
    EXPECT_EQ(tcpAnswer(ram(0x60, 868, 2, {1, 0})), Bytes{0});
    applyBlock();
    Bytes marker;
    waitUntil(
        [&] {
            marker = tcpAnswer(ram(0x61, 0x1000, 2));
            return marker == Bytes{0, 0xAA, 0xAA};
        },
        10000, 100);
    ASSERT_EQ(marker, (Bytes{0, 0xAA, 0xAA})) << "user mode 1 stored";
    // Another layout.
    writeWindows(kB);
    applyBlock();
    ASSERT_TRUE(waitState(kStateB, 10000, {"scaler.18:42", "scaler.18:43"}));
    // Recall user mode 1 (item 54, slot 0).
    const Bytes recalled = tcpAnswer(request(0xB0, {0x31, 0, 54, 0, 0}));
    ASSERT_FALSE(recalled.empty());
    EXPECT_EQ(recalled[0], 0) << "status";
    EXPECT_TRUE(waitState(kStateA, 10000)) << "the whole window set is back";
}

TEST_F(ScalerWindowE2E, UnplugShowsTheBackgroundReplugThePicture)
{
    EXPECT_EQ(k48.stateValue("scaler.08:48"), "");
    k48.writeFile("/sim/board.json", "{\"inputs\": []}");
    EXPECT_TRUE(waitState({{"scaler.08:48", "0x01"}}, 10000)) << "background on";
    k48.writeFile("/sim/board.json",
                  "{\"inputs\": [{\"input\": 2, \"width\": 1920, \"height\": 1080, \"refresh\": 60}]}");
    EXPECT_TRUE(waitState({{"scaler.10:19", "0x80"}}, 10000, {"scaler.08:48"})) << "picture back";
}

} // namespace

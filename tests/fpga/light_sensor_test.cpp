// Automatic brightness from the light sensor of a multi-function card.
#include "card_fixture.h"

#include "fpga/light_sensor.h"

#include <mutex>
#include <tuple>

namespace {

class LightSensorTest : public CardTest {
protected:
    // Brightness mode 2 stored, then lit with the sensor on FPGA 0 port 5.
    void litAutomatic(int light, bool silent = false)
    {
        Bytes record = {0xAA, 3, 0xAA, 0, 0, 0, 0x31, 0x00, 2};
        record.resize(57, 0);
        writeFlash(2, screen_control::kBrightFlashAddress, record);
        std::map<std::string, int> knobs = {{"fpga0_port5_sensor", 1}, {"fpga0_port5_light", light}};
        if (silent)
            knobs["fpga0_port5_sensor_silent"] = 1;
        litWith({{0, 5, 1}}, knobs);
    }
};

TEST_F(LightSensorTest, TargetFollowsTheSensorOneStepAtATime)
{
    litAutomatic(19);
    ASSERT_EQ(engine->screen().brightness().mode, 2);
    ASSERT_EQ(engine->screen().brightness().target, 16);
    // The search reports the card in the port's status byte: group 2, at
    // 0x5000 (port 5 is the second of ports 4-7).
    ASSERT_GE(runUntil([this] { return status(0, 5) != 0; }, 200), 0);
    std::vector<uint8_t> levels;
    for (int t = 0; t < 1200; ++t) {
        tick();
        const uint8_t level = fpga(0)->reg(6);
        if (levels.empty() || levels.back() != level)
            levels.push_back(level);
    }
    EXPECT_EQ(engine->screen().brightness().sensorGroup, 2);
    EXPECT_EQ(engine->screen().brightness().sensorAddress, 0x5000);
    // 17, 18, 19, then it stays: one step per 200-tick read.
    ASSERT_GE(levels.size(), 3u);
    EXPECT_EQ(Bytes(levels.end() - 3, levels.end()), (Bytes{17, 18, 19}));
    EXPECT_EQ(fpga(1)->reg(6), 19);
    EXPECT_EQ(engine->bus().reg(0, 64), 19);
    // The request on the card's port.
    bool read = false;
    for (const Bytes &p : chain()->packetLog(0, 5))
        read = read || p == withCheck({0x00, 0x50, 0x00, 0xF0, 0x10, 0xBB, 0x03, 0x00, 0x00, 0x61, 0x00, 0x00, 0x00,
                                       0x02, 0x80, 0x00, 0x00, 0x00});
    EXPECT_TRUE(read);
}

TEST_F(LightSensorTest, SilentSensorMakesTheTargetFullAfterTenReads)
{
    litAutomatic(19, true);
    ASSERT_GE(runUntil([this] { return status(0, 5) != 0; }, 200), 0);
    // Ten reads, 200 ticks apart, each given up after 35 ticks.
    ASSERT_GE(runUntil([this] { return fpga(0)->reg(6) == 255; }, 2400), 1700);
    EXPECT_EQ(fpga(1)->reg(6), 255);
    EXPECT_EQ(engine->screen().brightness().autoFailures, 0);
}

TEST_F(LightSensorTest, AnswerOtherThanAGoodReadCountsAnError)
{
    litWith({{0, 5, 1}});
    light_sensor &sensor = cards().sensor();
    uint8_t data[128];
    struct Case {
        const char *name;
        Bytes answer;
    } cases[] = {
        {"status 1", withCheck({0x00, 0xF0, 0x00, 0x50, 0x10, 0xBB, 0x03, 0x00, 0x00, 0x61, 0x01})},
        {"register answer", withCheck({0x00, 0xF0, 0x00, 0x50, 0x10, 0xBB, 0x03, 0x00, 0x00, 0xA0, 0x00})},
        {"too few data bytes", withCheck({0x00, 0xF0, 0x00, 0x50, 0x10, 0xBB, 0x03, 0x00, 0x00, 0x61, 0x00, 1, 2})},
    };
    uint8_t errors = engine->bus().reg(0, 85);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        sensor.start(2, 0x5000);
        EXPECT_EQ(sensor.step(data), light_sensor::Read::Waiting);
        fpga(0)->queueAnswer(5, c.answer);
        poll();
        EXPECT_EQ(sensor.step(data), light_sensor::Read::Failed);
        EXPECT_EQ(engine->bus().reg(0, 85), ++errors);
    }
    // No answer at all: failed after 35 ticks, no error counted.
    sensor.start(2, 0x5000);
    G_timeTicks += 35;
    EXPECT_EQ(sensor.step(data), light_sensor::Read::Waiting);
    G_timeTicks += 1;
    EXPECT_EQ(sensor.step(data), light_sensor::Read::Failed);
    EXPECT_EQ(engine->bus().reg(0, 85), errors);
}

TEST_F(LightSensorTest, LocatedByTheFirstNonZeroStatusByte)
{
    start();
    uint8_t group = 0;
    uint16_t address = 0;
    EXPECT_FALSE(cards().sensor().locate(group, address));
    const struct {
        uint8_t fpga, port, group;
        uint16_t address;
    } cases[] = {{1, 15, 8, 0x7000}, {1, 0, 5, 0x4000}, {0, 10, 3, 0x6000}, {0, 3, 1, 0x7000}};
    for (const auto &c : cases) {
        engine->ports().set_port_record(c.fpga, c.port, 1, 1);
        ASSERT_TRUE(cards().sensor().locate(group, address));
        EXPECT_EQ(group, c.group) << int(c.fpga) << "/" << int(c.port);
        EXPECT_EQ(address, c.address);
    }
}

TEST_F(LightSensorTest, GroupAndPlaceChooseTheFpgaAndPortOfTheRead)
{
    litWith({});
    // What the FPGAs put on each of their sixteen ports, whether a chain
    // hangs there or not.
    std::mutex mutex;
    std::vector<std::tuple<int, int, Bytes>> sent;
    for (int f = 0; f < 2; ++f)
        fpga(f)->setPortSink([&mutex, &sent, f](int port, const Bytes &packet) {
            std::lock_guard<std::mutex> lock(mutex);
            sent.emplace_back(f, port, packet);
        });
    // Groups 1-4 on FPGA 0, 5-8 on FPGA 1, four ports a group; the place in
    // the group is the card's RAM address 0x4000-0x7000.
    const struct {
        uint8_t group, place;
        int fpga, port;
    } cases[] = {{1, 0, 0, 0},  {1, 3, 0, 3},  {2, 1, 0, 5}, {3, 2, 0, 10}, {4, 0, 0, 12}, {4, 3, 0, 15},
                 {5, 0, 1, 0},  {5, 3, 1, 3},  {6, 2, 1, 6}, {7, 1, 1, 9},  {8, 0, 1, 12}, {8, 3, 1, 15}};
    for (const auto &c : cases) {
        SCOPED_TRACE("group " + std::to_string(c.group) + " place " + std::to_string(c.place));
        {
            std::lock_guard<std::mutex> lock(mutex);
            sent.clear();
        }
        const uint16_t address = uint16_t(0x4000 + 0x1000 * c.place);
        cards().sensor().start(c.group, address);
        std::lock_guard<std::mutex> lock(mutex);
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(std::get<0>(sent[0]), c.fpga);
        EXPECT_EQ(std::get<1>(sent[0]), c.port);
        EXPECT_EQ(std::get<2>(sent[0]), withCheck({uint8_t(address), uint8_t(address >> 8), 0x00, 0xF0, 0x10, 0xBB, 0x03,
                                                   0x00, 0x00, 0x61, 0x00, 0x00, 0x00, 0x02, 0x80, 0x00, 0x00, 0x00}));
    }
}

} // namespace

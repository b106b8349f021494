// Automatic brightness from the light sensor of a multi-function card.
#include "card_fixture.h"

#include "fpga/light_sensor.h"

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

} // namespace

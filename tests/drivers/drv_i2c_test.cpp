/*
 * Exercises the I2C driver on a simulated FPGA-side bus, where an Echo device at 0xB0 on bus 0
 * records what it is sent and answers reads with 0xA0 plus the byte index. A write goes out as one
 * message to the 7-bit address, 0xB0 >> 1 = 0x58, with the register byte first. A read is a
 * register write followed by a read message. The tests also cover a device that does not answer,
 * length limits, a bad descriptor, and a clock generator that is reachable only after its
 * multiplexer channel is set.
 */
#include "fpga_bus_fixture.h"

#include <vector>

namespace {

// A register device on the bus itself.
class Echo : public sim::I2cDevice {
public:
    bool write(const uint8_t *bytes, size_t length) override
    {
        written.assign(bytes, bytes + length);
        // Returning present lets a test make the device stop acknowledging.
        return present;
    }
    bool read(uint8_t *out, size_t length) override
    {
        for (size_t i = 0; i < length; ++i)
            out[i] = static_cast<uint8_t>(0xA0 + i);
        return present;
    }
    std::vector<uint8_t> written;
    bool present = true;
};

class DrvI2cTest : public FpgaBusFixture {
protected:
    void SetUp() override
    {
        FpgaBusFixture::SetUp();
        echo = std::make_shared<Echo>();
        sim::FpgaBoard::i2c()->addDevice(0, 0, 0xB0, echo);
        fd = bus.initialize();
        ASSERT_GE(fd, 0);
        // Clearing after initialize means each log holds only the test's own messages.
        sim::FpgaBoard::i2c()->clearTransfers();
    }
    Drv_I2C0 bus;
    int fd = -1;
    std::shared_ptr<Echo> echo;
};

TEST_F(DrvI2cTest, WriteIsOneMessageToTheSevenBitAddress)
{
    const uint8_t data[2] = {0x01, 0x02};
    ASSERT_EQ(bus.i2c_write(fd, 0xB0, 0x10, data, 2), 1);
    const auto log = sim::FpgaBoard::i2c()->transfers();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].address, 0x58);
    EXPECT_FALSE(log[0].read);
    EXPECT_EQ(log[0].bytes, (std::vector<uint8_t>{0x10, 0x01, 0x02}));
}

TEST_F(DrvI2cTest, ReadIsWriteThenReadWithRepeatedStart)
{
    uint8_t out[3] = {0, 0, 0};
    ASSERT_EQ(bus.i2c_read(fd, 0xB0, 0x22, out, 3), 1);
    EXPECT_EQ(out[0], 0xA0);
    EXPECT_EQ(out[2], 0xA2);
    EXPECT_EQ(echo->written, (std::vector<uint8_t>{0x22}));
    const auto log = sim::FpgaBoard::i2c()->transfers();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_FALSE(log[0].read);
    EXPECT_TRUE(log[1].read);
    EXPECT_EQ(log[1].bytes.size(), 3u);
}

TEST_F(DrvI2cTest, ZeroLengthReadStillAddressesTheDevice)
{
    uint8_t out[1] = {0x77};
    // Length 0 still sends both messages, and the read message carries no bytes, so out stays
    // 0x77.
    ASSERT_EQ(bus.i2c_read(fd, 0xB0, 0x05, out, 0), 1);
    EXPECT_EQ(out[0], 0x77);
    const auto log = sim::FpgaBoard::i2c()->transfers();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_TRUE(log[1].read);
    EXPECT_TRUE(log[1].bytes.empty());
}

TEST_F(DrvI2cTest, FailuresAndBadLengths)
{
    uint8_t out[4] = {9, 9, 9, 9};
    echo->present = false;
    // When the device does not acknowledge, the read returns 0 and out is left unchanged.
    EXPECT_EQ(bus.i2c_read(fd, 0xB0, 0, out, 4), 0);
    EXPECT_EQ(out[0], 9);
    echo->present = true;
    // Nobody at 0x90.
    EXPECT_EQ(bus.i2c_write(fd, 0x90, 0, out, 1), 0);
    // A 256-byte write and a 101-byte read are refused before anything reaches the bus, while 255
    // bytes are accepted.
    std::vector<uint8_t> big(256, 0);
    sim::FpgaBoard::i2c()->clearTransfers();
    EXPECT_EQ(bus.i2c_write(fd, 0xB0, 0, big.data(), 256), 0);
    EXPECT_EQ(bus.i2c_read(fd, 0xB0, 0, big.data(), 101), 0);
    EXPECT_TRUE(sim::FpgaBoard::i2c()->transfers().empty());
    EXPECT_EQ(bus.i2c_write(fd, 0xB0, 0, big.data(), 255), 1);
    EXPECT_EQ(bus.i2c_write(-5, 0xB0, 0, big.data(), 1), 0);
}

TEST_F(DrvI2cTest, ClockGeneratorAnswersOnlyOnItsMultiplexerChannel)
{
    const uint8_t v = 0x11;
    // Until 0x80 is written to the multiplexer at 0xE0, the write to 0xD0 fails; afterwards only
    // generator 0 receives the value.
    EXPECT_EQ(bus.i2c_write(fd, 0xD0, 2, &v, 1), 0);
    ASSERT_EQ(bus.i2c_write(fd, 0xE0, 0x80, nullptr, 0), 1);
    EXPECT_EQ(sim::FpgaBoard::i2c()->muxControl(0xE0), 0x80);
    ASSERT_EQ(bus.i2c_write(fd, 0xD0, 2, &v, 1), 1);
    EXPECT_EQ(sim::FpgaBoard::i2c()->clockGenerator(0)->reg(2), 0x11);
    EXPECT_EQ(sim::FpgaBoard::i2c()->clockGenerator(1)->reg(2), 0x00);
}

} // namespace

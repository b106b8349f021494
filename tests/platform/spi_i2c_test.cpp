/*
 * Checks the host SpiDevice and I2cBus. A node opens only while a model object is attached to its
 * name, and transfers are handed to that model. The models here record what they get: EchoSpi
 * returns inverted bytes, ClockedSpi records clocks, and RegisterChip acts as a 256-register
 * device at address 0x68. GateSpi blocks inside a transfer until OpenerSpi, on another node,
 * releases it. Attaching nullptr detaches a node so later opens fail, yet an already open device
 * keeps its model. Each test detaches its nodes before ending.
 */
#include "platform/i2c.h"
#include "platform/spi.h"
#include "test_time.h"

#include <chrono>
#include <future>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace {

class EchoSpi : public platform::SpiTarget {
public:
    // Records each transmitted buffer and, when rx is given, answers with the bitwise complement.
    // For example, 0x05 gives 0xFA and 0x1F gives 0xE0.
    void transfer(const uint8_t *tx, uint8_t *rx, size_t length) override
    {
        seen.emplace_back(tx, tx + length);
        if (rx)
            for (size_t i = 0; i < length; ++i)
                rx[i] = static_cast<uint8_t>(tx[i] ^ 0xFF);
    }
    std::vector<std::vector<uint8_t>> seen;
};

// Records the clock of every transfer.
class ClockedSpi : public platform::SpiTarget {
public:
    // A plain transfer records 0 and transferAt records the asked speed, so a recorded 0 would
    // show the clock never reached the model.
    void transfer(const uint8_t *, uint8_t *, size_t) override { clocks.push_back(0); }
    void transferAt(const uint8_t *, uint8_t *, size_t, uint32_t speedHz) override { clocks.push_back(speedHz); }
    std::vector<uint32_t> clocks;
};

// One device at 0x68 with a register file; any other address NAKs.
class RegisterChip : public platform::I2cTarget {
public:
    // Handles messages in order and returns false at the first one for another address, after
    // applying the earlier ones. transfers counts calls, not messages.
    bool transfer(platform::I2cMessage *messages, size_t count) override
    {
        ++transfers;
        for (size_t i = 0; i < count; ++i) {
            if (messages[i].address != 0x68)
                return false;
            // A read fills from the register pointer onward, wrapping at 256, and leaves the
            // pointer where it was.
            if (messages[i].read) {
                for (uint16_t k = 0; k < messages[i].length; ++k)
                    messages[i].buffer[k] = regs[(pointer + k) & 0xFF];
            } else if (messages[i].length > 0) {
                // A write's first byte sets the pointer and the rest store from there. For
                // example, {0x10, 0x01, 0x02} sets regs[0x10] to 1 and regs[0x11] to 2.
                pointer = messages[i].buffer[0];
                for (uint16_t k = 1; k < messages[i].length; ++k)
                    regs[(pointer + k - 1) & 0xFF] = messages[i].buffer[k];
            }
        }
        return true;
    }
    uint8_t regs[256] = {};
    uint8_t pointer = 0;
    int transfers = 0;
};

} // namespace

TEST(HostSpi, OpenNeedsAnAttachedModel)
{
    const std::string node = "/dev/spidev32766.7";
    // No model is attached to this name yet, so the open fails.
    EXPECT_FALSE(platform::SpiDevice::open(node, 3, 8, 10000000));

    auto model = std::make_shared<EchoSpi>();
    platform::attachSpiTarget(node, model);
    auto dev = platform::SpiDevice::open(node, 3, 8, 10000000);
    ASSERT_TRUE(dev);
    const uint8_t tx[3] = {0x05, 0x00, 0x1F};
    uint8_t rx[3] = {};
    EXPECT_TRUE(dev->transfer(tx, rx, 3));
    // A null rx is a write-only transfer. The model still sees the two transmitted bytes.
    EXPECT_TRUE(dev->transferAt(tx, nullptr, 2, 5000000));  // write-only
    EXPECT_TRUE(dev->transfer(tx, nullptr, 0));              // zero-length
    ASSERT_EQ(model->seen.size(), 3u);
    EXPECT_EQ(model->seen[0], std::vector<uint8_t>({0x05, 0x00, 0x1F}));
    EXPECT_EQ(model->seen[1].size(), 2u);
    EXPECT_TRUE(model->seen[2].empty());
    EXPECT_EQ(rx[0], 0xFA);
    EXPECT_EQ(rx[2], 0xE0);

    platform::attachSpiTarget(node, nullptr);
    EXPECT_FALSE(platform::SpiDevice::open(node, 3, 8, 10000000));
    // Detaching stops new opens, but dev still reaches EchoSpi, so seen grows to 4.
    EXPECT_TRUE(dev->transfer(tx, rx, 1));  // an open device keeps its model
    EXPECT_EQ(model->seen.size(), 4u);
}

TEST(HostSpi, TransfersRunAtTheOpenClockOrTheOneAsked)
{
    const std::string node = "/dev/spidev32766.6";
    auto model = std::make_shared<ClockedSpi>();
    platform::attachSpiTarget(node, model);
    auto dev = platform::SpiDevice::open(node, 3, 8, 10000000);
    ASSERT_TRUE(dev);
    const uint8_t tx[2] = {0x28, 0xFF};
    uint8_t rx[2] = {};
    EXPECT_TRUE(dev->transfer(tx, rx, 2));
    EXPECT_TRUE(dev->transferAt(tx, rx, 2, 5000000));
    EXPECT_TRUE(dev->transferAt(tx, nullptr, 2, 0));
    // Both the plain transfer and a speed of 0 run at the 10 MHz given at open, and the model
    // never records 0.
    EXPECT_EQ(model->clocks, (std::vector<uint32_t>{10000000, 5000000, 10000000}));
    platform::attachSpiTarget(node, nullptr);
}

// Blocks inside its transfer until released (or a time-out).
class GateSpi : public platform::SpiTarget {
public:
    void transfer(const uint8_t *, uint8_t *, size_t) override
    {
        // Signals that the transfer is inside, then waits for the gate. released records whether
        // the gate opened before the time-out.
        entered.set_value();
        released = gate.wait_for(testtime::Limit(5000).duration()) == std::future_status::ready;
    }
    std::promise<void> entered;
    std::promise<void> open;
    // The gate opens when the open promise is fulfilled, which OpenerSpi's transfer does.
    std::shared_future<void> gate{open.get_future().share()};
    bool released = false;
};

class OpenerSpi : public platform::SpiTarget {
public:
    // Holds a reference to GateSpi's promise, which lives as long as the test's gate pointer.
    explicit OpenerSpi(std::promise<void> &open) : open_(open) {}
    void transfer(const uint8_t *, uint8_t *, size_t) override { open_.set_value(); }

private:
    std::promise<void> &open_;
};

TEST(HostSpi, TransfersOnTwoNodesDoNotWaitForEachOther)
{
    auto gate = std::make_shared<GateSpi>();
    platform::attachSpiTarget("/dev/spidev-gate", gate);
    platform::attachSpiTarget("/dev/spidev-opener", std::make_shared<OpenerSpi>(gate->open));
    auto a = platform::SpiDevice::open("/dev/spidev-gate", 3, 8, 1000000);
    auto b = platform::SpiDevice::open("/dev/spidev-opener", 3, 8, 1000000);
    ASSERT_TRUE(a && b);
    const uint8_t byte = 0;
    auto inA = gate->entered.get_future();
    std::thread first([&] { a->transfer(&byte, nullptr, 1); });
    ASSERT_EQ(inA.wait_for(testtime::Limit(5000).duration()), std::future_status::ready);
    // If this transfer had to wait for the first one, the gate would open only after that
    // transfer's wait expired.
    EXPECT_TRUE(b->transfer(&byte, nullptr, 1));  // runs while the first is still inside
    first.join();
    // released is true only if b's transfer opened the gate while a's transfer was still waiting.
    EXPECT_TRUE(gate->released);
    platform::attachSpiTarget("/dev/spidev-gate", nullptr);
    platform::attachSpiTarget("/dev/spidev-opener", nullptr);
}

TEST(HostI2c, WholeMessageListGoesToTheModel)
{
    const std::string node = "/dev/i2c-9";
    EXPECT_FALSE(platform::I2cBus::open(node));
    auto chip = std::make_shared<RegisterChip>();
    platform::attachI2cTarget(node, chip);
    auto bus = platform::I2cBus::open(node);
    ASSERT_TRUE(bus);

    uint8_t write[3] = {0x10, 0x01, 0x02};
    platform::I2cMessage w{0x68, false, write, 3};
    EXPECT_TRUE(bus->transfer(&w, 1));
    EXPECT_EQ(chip->regs[0x10], 0x01);
    EXPECT_EQ(chip->regs[0x11], 0x02);

    uint8_t reg = 0x10, out[2] = {};
    // The write of 0x10 sets the pointer, and the read in the same list then fetches regs[0x10]
    // and regs[0x11].
    platform::I2cMessage rd[2] = {{0x68, false, &reg, 1}, {0x68, true, out, 2}};
    EXPECT_TRUE(bus->transfer(rd, 2));
    // One call for the earlier write and one for this two-message list shows the list arrives
    // whole in a single call.
    EXPECT_EQ(chip->transfers, 2);  // one combined transfer
    EXPECT_EQ(out[0], 0x01);
    EXPECT_EQ(out[1], 0x02);

    platform::I2cMessage nak{0x50, false, write, 1};
    // 0x50 is not the chip's address, so the model refuses it.
    EXPECT_FALSE(bus->transfer(&nak, 1));
    EXPECT_FALSE(bus->transfer(nullptr, 0));
    platform::attachI2cTarget(node, nullptr);
    EXPECT_FALSE(platform::I2cBus::open(node));
}

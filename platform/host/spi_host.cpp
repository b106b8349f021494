// Host SPI: each node is served by the chip model attached to it. Callers
// serialise the shared bus themselves (the drivers' SpiBus lock); nothing is locked
// here around a transfer.
#include "platform/spi.h"

#include <map>
#include <mutex>

namespace platform {

namespace {

std::mutex g_spiTargetsMutex;
std::map<std::string, std::shared_ptr<SpiTarget>> &spiTargets()
{
    static std::map<std::string, std::shared_ptr<SpiTarget>> map;
    return map;
}

class HostSpiDevice : public SpiDevice {
public:
    HostSpiDevice(std::shared_ptr<SpiTarget> target, uint32_t speedHz) : target_(std::move(target)), speed_(speedHz) {}

    bool transfer(const uint8_t *tx, uint8_t *rx, size_t length) override { return transferAt(tx, rx, length, 0); }

    bool transferAt(const uint8_t *tx, uint8_t *rx, size_t length, uint32_t speedHz) override
    {
        if (length > 0 && !tx)
            return false;
        target_->transferAt(tx, rx, length, speedHz ? speedHz : speed_);
        return true;
    }

private:
    std::shared_ptr<SpiTarget> target_;
    uint32_t speed_; // the clock set at open
};

} // namespace

void attachSpiTarget(const std::string &node, std::shared_ptr<SpiTarget> target)
{
    std::lock_guard<std::mutex> lock(g_spiTargetsMutex);
    if (target)
        spiTargets()[node] = std::move(target);
    else
        spiTargets().erase(node);
}

std::unique_ptr<SpiDevice> SpiDevice::open(const std::string &node, uint8_t mode, uint8_t bitsPerWord, uint32_t speedHz)
{
    std::shared_ptr<SpiTarget> target;
    {
        std::lock_guard<std::mutex> lock(g_spiTargetsMutex);
        auto it = spiTargets().find(node);
        if (it == spiTargets().end())
            return nullptr;
        target = it->second;
    }
    return std::unique_ptr<SpiDevice>(new HostSpiDevice(std::move(target), speedHz));
}

} // namespace platform

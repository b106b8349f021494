// Host I2C: the bus model attached to the node sees every combined transfer.
#include "platform/i2c.h"

#include <map>
#include <mutex>

namespace platform {

namespace {

// Guards the node-to-target map only while it is read or changed; no transfer runs under it.
std::mutex g_i2cTargetsMutex;
// A function-local static, so the map exists on first use whichever of attach or open runs first.
std::map<std::string, std::shared_ptr<I2cTarget>> &i2cTargets()
{
    static std::map<std::string, std::shared_ptr<I2cTarget>> map;
    return map;
}

class HostI2cBus : public I2cBus {
public:
    explicit HostI2cBus(std::shared_ptr<I2cTarget> target) : target_(std::move(target)) {}

    // Rejects an empty transfer, or any message that claims bytes but has no buffer, before the
    // target sees it; a zero-length message with a null buffer passes through.
    bool transfer(I2cMessage *messages, size_t count) override
    {
        if (!messages || count == 0)
            return false;
        for (size_t i = 0; i < count; ++i)
            if (messages[i].length > 0 && !messages[i].buffer)
                return false;
        return target_->transfer(messages, count);
    }

private:
    // Shared with the map, so this bus keeps its target after a later detach or replacement.
    std::shared_ptr<I2cTarget> target_;
};

} // namespace

// Attaching to a node that already has a target replaces it for buses opened afterwards.
void attachI2cTarget(const std::string &node, std::shared_ptr<I2cTarget> target)
{
    std::lock_guard<std::mutex> lock(g_i2cTargetsMutex);
    if (target)
        i2cTargets()[node] = std::move(target);
    else
        i2cTargets().erase(node);
}

// Copies the shared pointer under the lock and builds the bus after releasing it; returns null
// when no target is attached to the node.
std::unique_ptr<I2cBus> I2cBus::open(const std::string &node)
{
    std::shared_ptr<I2cTarget> target;
    {
        std::lock_guard<std::mutex> lock(g_i2cTargetsMutex);
        auto it = i2cTargets().find(node);
        if (it == i2cTargets().end())
            return nullptr;
        target = it->second;
    }
    return std::unique_ptr<I2cBus>(new HostI2cBus(std::move(target)));
}

} // namespace platform

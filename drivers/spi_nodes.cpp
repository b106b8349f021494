/*
 * Keeps opened SPI devices in a mutex-guarded table keyed by descriptors counted from 3 and never
 * reused. transfer copies the shared pointer out under the lock and runs without it. A slow
 * transfer therefore blocks no opens, and the device outlives a concurrent closeAll.
 */
#include "drivers/spi_nodes.h"

#include <map>
#include <memory>
#include <mutex>

namespace {

struct Table {
    std::mutex mutex;
    std::map<int, std::shared_ptr<platform::SpiDevice>> nodes;
    int next = 3;
};

Table &table()
{
    static Table t;
    return t;
}

} // namespace

int SpiNodes::open(const std::string &node, uint8_t mode, uint8_t bitsPerWord, uint32_t speedHz)
{
    std::unique_ptr<platform::SpiDevice> dev = platform::SpiDevice::open(node, mode, bitsPerWord, speedHz);
    if (!dev)
        return -1;
    Table &t = table();
    std::lock_guard<std::mutex> lock(t.mutex);
    const int fd = t.next++;
    t.nodes[fd] = std::shared_ptr<platform::SpiDevice>(std::move(dev));
    return fd;
}

bool SpiNodes::transfer(int fd, const uint8_t *tx, uint8_t *rx, size_t length)
{
    std::shared_ptr<platform::SpiDevice> dev;
    {
        Table &t = table();
        std::lock_guard<std::mutex> lock(t.mutex);
        auto it = t.nodes.find(fd);
        if (it == t.nodes.end())
            return false;
        dev = it->second;
    }
    return dev->transfer(tx, rx, length);
}

void SpiNodes::closeAll()
{
    Table &t = table();
    std::lock_guard<std::mutex> lock(t.mutex);
    t.nodes.clear();
}

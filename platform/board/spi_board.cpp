// Board SPI: Linux spidev.
#include "platform/spi.h"

#include <cstring>
#include <fcntl.h>
#include <linux/spi/spidev.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace platform {

namespace {

// Keeps the bits per word and default speed given at open and applies them to every
// single-transfer SPI_IOC_MESSAGE; owns fd_ and closes it on destruction.
class BoardSpiDevice : public SpiDevice {
public:
    BoardSpiDevice(int fd, uint8_t bits, uint32_t speed) : fd_(fd), bits_(bits), speed_(speed) {}
    ~BoardSpiDevice() override { ::close(fd_); }

    bool transfer(const uint8_t *tx, uint8_t *rx, size_t length) override
    {
        // Speed 0 makes transferAt use the speed set at open.
        return transferAt(tx, rx, length, 0);
    }

    bool transferAt(const uint8_t *tx, uint8_t *rx, size_t length, uint32_t speedHz) override
    {
        // Any nonzero length needs transmit data; rx may be null, and the kernel then drops what
        // was received.
        if (length > 0 && !tx)
            return false;
        // spi_ioc_transfer holds the length in 32 bits, so longer buffers are refused rather than
        // truncated.
        if (length > UINT32_MAX)
            return false;
        spi_ioc_transfer t;
        // Every field not set below stays zero.
        std::memset(&t, 0, sizeof t);
        t.tx_buf = reinterpret_cast<uintptr_t>(tx);
        t.rx_buf = reinterpret_cast<uintptr_t>(rx);
        t.len = static_cast<uint32_t>(length);
        t.speed_hz = speedHz ? speedHz : speed_;
        t.bits_per_word = bits_;
        return ioctl(fd_, SPI_IOC_MESSAGE(1), &t) >= 0;
    }

private:
    int fd_;
    uint8_t bits_;
    uint32_t speed_;
};

} // namespace

// On the board there is nothing to attach, so this does nothing.
void attachSpiTarget(const std::string &, std::shared_ptr<SpiTarget>)
{
}

std::unique_ptr<SpiDevice> SpiDevice::open(const std::string &node, uint8_t mode, uint8_t bitsPerWord, uint32_t speedHz)
{
    int fd = ::open(node.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    uint8_t readMode = 0, readBits = 0;
    uint32_t readSpeed = 0;
    // Mode, bits per word and maximum speed are each written and then read back; the chain stops
    // at the first failing ioctl.
    const bool ok = ioctl(fd, SPI_IOC_WR_MODE, &mode) >= 0 && ioctl(fd, SPI_IOC_RD_MODE, &readMode) >= 0 &&
                    ioctl(fd, SPI_IOC_WR_BITS_PER_WORD, &bitsPerWord) >= 0 &&
                    ioctl(fd, SPI_IOC_RD_BITS_PER_WORD, &readBits) >= 0 &&
                    ioctl(fd, SPI_IOC_WR_MAX_SPEED_HZ, &speedHz) >= 0 &&
                    ioctl(fd, SPI_IOC_RD_MAX_SPEED_HZ, &readSpeed) >= 0;
    // Any failure closes the descriptor, so a null result never leaks it.
    if (!ok) {
        ::close(fd);
        return nullptr;
    }
    return std::unique_ptr<SpiDevice>(new BoardSpiDevice(fd, bitsPerWord, speedHz));
}

} // namespace platform

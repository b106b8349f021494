// Board I2C: Linux i2c-dev, one I2C_RDWR per combined transfer.
#include "platform/i2c.h"

#include <fcntl.h>
#include <linux/i2c-dev.h>
#include <linux/i2c.h>
#include <sys/ioctl.h>
#include <unistd.h>
#include <vector>

namespace platform {

namespace {

// Each call to transfer copies the caller's messages into one i2c_msg array and hands it to the
// kernel in a single I2C_RDWR ioctl, so the messages go out as one combined transfer; the bus owns
// fd_ and closes it when destroyed.
class BoardI2cBus : public I2cBus {
public:
    explicit BoardI2cBus(int fd) : fd_(fd) {}
    ~BoardI2cBus() override { ::close(fd_); }

    bool transfer(I2cMessage *messages, size_t count) override
    {
        // Refuses a null array, an empty list and more messages than the kernel accepts in one
        // I2C_RDWR call.
        if (!messages || count == 0 || count > I2C_RDWR_IOCTL_MAX_MSGS)
            return false;
        std::vector<i2c_msg> msgs(count);
        for (size_t i = 0; i < count; ++i) {
            // Only a message with a nonzero length needs a buffer, so a zero-length message may
            // carry none.
            if (messages[i].length > 0 && !messages[i].buffer)
                return false;
            msgs[i].addr = messages[i].address;
            msgs[i].flags = messages[i].read ? I2C_M_RD : 0;
            msgs[i].len = messages[i].length;
            // The kernel gets the caller's own buffer, so read data lands there directly with no
            // copy back.
            msgs[i].buf = messages[i].buffer;
        }
        i2c_rdwr_ioctl_data data{msgs.data(), static_cast<uint32_t>(count)};
        return ioctl(fd_, I2C_RDWR, &data) >= 0;
    }

private:
    int fd_;
};

} // namespace

void attachI2cTarget(const std::string &, std::shared_ptr<I2cTarget>)
{
}

std::unique_ptr<I2cBus> I2cBus::open(const std::string &node)
{
    int fd = ::open(node.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    return std::unique_ptr<I2cBus>(new BoardI2cBus(fd));
}

} // namespace platform

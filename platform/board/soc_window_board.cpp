// Board SoC window: physical memory mapped from "/dev/mem" (page-aligned).
#include "platform/soc_window.h"

#include <cstdint>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace platform {

namespace {

// Keeps the whole page-aligned mapping for munmap, while base_ points delta bytes into it at the
// requested physical address; every access passes inside() and goes through a volatile pointer so
// each one is really performed.
class BoardSocWindow : public SocWindow {
public:
    BoardSocWindow(void *mapping, size_t mappedLength, size_t delta, size_t length)
        : mapping_(mapping), mappedLength_(mappedLength), base_(static_cast<uint8_t *>(mapping) + delta), length_(length)
    {
    }
    ~BoardSocWindow() override { munmap(mapping_, mappedLength_); }

    uint32_t read32(size_t offset) override
    {
        // Out-of-range or misaligned reads give 0 without touching memory; writes in the same case
        // are dropped.
        return inside(offset, 4) ? *reinterpret_cast<volatile uint32_t *>(base_ + offset) : 0;
    }
    void write32(size_t offset, uint32_t value) override
    {
        if (inside(offset, 4))
            *reinterpret_cast<volatile uint32_t *>(base_ + offset) = value;
    }
    uint16_t read16(size_t offset) override
    {
        return inside(offset, 2) ? *reinterpret_cast<volatile uint16_t *>(base_ + offset) : 0;
    }
    void write16(size_t offset, uint16_t value) override
    {
        if (inside(offset, 2))
            *reinterpret_cast<volatile uint16_t *>(base_ + offset) = value;
    }

private:
    bool inside(size_t offset, size_t width) const
    {
        // offset is checked first so length_ - offset cannot wrap; alignment is tested on the
        // absolute address. Example: length_ 8, offset 6, width 4 gives 4 <= 2, refused.
        return offset <= length_ && width <= length_ - offset && reinterpret_cast<uintptr_t>(base_ + offset) % width == 0;
    }

    void *mapping_;
    size_t mappedLength_;
    uint8_t *base_;
    size_t length_;
};

// The record of the "/dev/msys" window request: five 32-bit words.
struct MsysWindowRequest {
    uint32_t version;   // 0x4D530100
    uint32_t base;      // physical base (returned)
    uint32_t unused;
    uint32_t length;    // window length (returned)
    uint32_t size;      // record length, 20
};
// The record's size field says 20, so the struct must keep exactly that layout.
static_assert(sizeof(MsysWindowRequest) == 20, "the request record is 20 bytes");

constexpr unsigned long kMsysRequestWindow = 0x5315;

} // namespace

// mmap needs a page-aligned offset, so base is rounded down to its page and the window skips the
// rest. Example with 4096-byte pages: base 0x1F004058 gives alignedBase 0x1F004000, delta 0x58,
// mappedLength length + 0x58. When sysconf fails, 4096 is assumed.
std::unique_ptr<SocWindow> SocWindow::open(uint32_t base, size_t length)
{
    if (length == 0)
        return nullptr;
    int fd = ::open("/dev/mem", O_RDWR | O_SYNC | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    const long page = sysconf(_SC_PAGESIZE);
    const uint64_t pageMask = static_cast<uint64_t>(page > 0 ? page : 4096) - 1;
    const uint64_t alignedBase = base & ~pageMask;
    const size_t delta = static_cast<size_t>(base - alignedBase);
    const size_t mappedLength = length + delta;
    void *mapping = mmap(nullptr, mappedLength, PROT_READ | PROT_WRITE, MAP_SHARED, fd, static_cast<off_t>(alignedBase));
    ::close(fd);  // the mapping stays valid
    if (mapping == MAP_FAILED)
        return nullptr;
    return std::unique_ptr<SocWindow>(new BoardSocWindow(mapping, mappedLength, delta, length));
}

// base and length are written only on success; a missing device and a refusal (failed ioctl or
// zero length) give different results.
SocWindow::PadWindowResult SocWindow::requestPadWindow(uint32_t &base, size_t &length)
{
    int fd = ::open("/dev/msys", O_RDWR | O_SYNC | O_CLOEXEC);
    if (fd < 0)
        return PadWindowNoDevice;
    MsysWindowRequest request{0x4D530100u, 0, 0, 0, sizeof(MsysWindowRequest)};
    const int result = ioctl(fd, kMsysRequestWindow, &request);
    ::close(fd);
    if (result != 0 || request.length == 0)
        return PadWindowRefused;
    base = request.base;
    length = request.length;
    return PadWindowOk;
}

} // namespace platform

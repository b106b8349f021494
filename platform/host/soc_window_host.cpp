// Host SoC window: a view of the shared simulated register space. Never
// touches "/dev/mem".
#include "platform/host/host_soc.h"
#include "platform/soc_window.h"

namespace platform {

namespace {

// Keeps only base and length; every access goes to the shared HostSoc instance, so windows over
// the same addresses see each other's writes.
class HostSocWindow : public SocWindow {
public:
    HostSocWindow(uint32_t base, size_t length) : base_(base), length_(length) {}

    uint32_t read32(size_t offset) override
    {
        // An access outside the window or misaligned reads 0, and such a write is dropped without
        // any error.
        return inside(offset, 4) ? HostSoc::instance().read32(address(offset)) : 0;
    }
    void write32(size_t offset, uint32_t value) override
    {
        if (inside(offset, 4))
            HostSoc::instance().write32(address(offset), value);
    }
    uint16_t read16(size_t offset) override
    {
        return inside(offset, 2) ? HostSoc::instance().read16(address(offset)) : 0;
    }
    void write16(size_t offset, uint16_t value) override
    {
        if (inside(offset, 2))
            HostSoc::instance().write16(address(offset), value);
    }

private:
    // As on the board: inside the window and aligned to the access width.
    bool inside(size_t offset, size_t width) const
    {
        // The offset is checked before the subtraction, so nothing underflows; alignment uses the
        // absolute address. With base 0x1000 and length 8, offset 6 with width 4 fails, offset 2
        // with width 2 passes, and offset 2 with width 4 fails since 0x1002 % 4 is 2.
        return offset <= length_ && width <= length_ - offset && (base_ + offset) % width == 0;
    }
    uint32_t address(size_t offset) const { return static_cast<uint32_t>(base_ + offset); }

    uint32_t base_;
    size_t length_;
};

} // namespace

std::unique_ptr<SocWindow> SocWindow::open(uint32_t base, size_t length)
{
    // Zero-length windows are refused; HostSoc can also make every open fail.
    if (length == 0 || HostSoc::instance().openFails())
        return nullptr;
    return std::unique_ptr<SocWindow>(new HostSocWindow(base, length));
}

SocWindow::PadWindowResult SocWindow::requestPadWindow(uint32_t &base, size_t &length)
{
    if (HostSoc::instance().padRequestFails())
        return PadWindowRefused;
    // Outputs are written only on success; a refusal leaves base and length as they were.
    base = HostSoc::kWindowBase;
    length = HostSoc::kWindowLength;
    return PadWindowOk;
}

} // namespace platform

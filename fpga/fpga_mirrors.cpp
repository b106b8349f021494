/*
 * Keeps in-memory copies of two FPGAs' register bytes and RAM blocks, plus four protocol pages,
 * and serves bounded reads and writes of them. Register bytes are atomic one by one; only the
 * masked merge and the screen-state byte take the register mutex. The RAM images and pages share
 * one recursive mutex, so read() can call pageData() while holding it, and a thread already
 * holding lock() can still call para(), ethBack(), read() or write(). An FPGA index is reduced
 * with & 1, so any value selects FPGA 0 or 1.
 */
#include "fpga/fpga_mirrors.h"

#include <algorithm>
#include <cstring>

fpga_mirrors::fpga_mirrors()
{
    // Atomics cannot be cleared with memset, so each register byte is stored on its own; the plain
    // Image is zeroed in one call below.
    for (auto &fpga : MCU_REG_func)
        for (auto &r : fpga)
            r = 0;
    std::memset(&image_, 0, sizeof image_);
}

uint8_t fpga_mirrors::reg(uint8_t fpga, uint8_t number) const
{
    // An out-of-range number reads 0 rather than indexing past the 170-byte file; an FPGA index of
    // 3 reads FPGA 1's mirror.
    return number < kRegs ? MCU_REG_func[fpga & 1][number].load() : 0;
}

void fpga_mirrors::setReg(uint8_t fpga, uint8_t number, uint8_t value)
{
    if (number < kRegs)
        MCU_REG_func[fpga & 1][number] = value;
}

uint8_t fpga_mirrors::mergeReg(uint8_t fpga, uint8_t number, uint8_t mask, uint8_t value)
{
    if (number >= kRegs)
        return 0;
    std::lock_guard<std::mutex> lock(regMutex_);
    std::atomic<uint8_t> &r = MCU_REG_func[fpga & 1][number];
    // Example: byte 0xF0, mask 0x0C, value 0x04 gives (0xF0 & 0xF3) | 0x04 = 0xF4. The lock makes
    // this load, merge and store one step against other merges.
    const uint8_t merged = static_cast<uint8_t>((r.load() & ~mask) | (value & mask));
    r = merged;
    return merged;
}

void fpga_mirrors::setScreenState(uint8_t state)
{
    std::lock_guard<std::mutex> lock(regMutex_);
    std::lock_guard<std::recursive_mutex> ram(ramMutex_);
    image_.MCU_RAM_EXTEND[29] = state;
}

fpga_mirrors::Para fpga_mirrors::para(uint8_t fpga) const
{
    Para out;
    std::lock_guard<std::recursive_mutex> lock(ramMutex_);
    std::memcpy(out.data(), image_.MCU_RAM_PARA_func[fpga & 1], kParaSize);
    return out;
}

fpga_mirrors::EthPara fpga_mirrors::ethBack(uint8_t fpga) const
{
    EthPara out;
    std::lock_guard<std::recursive_mutex> lock(ramMutex_);
    std::memcpy(out.data(), image_.MCU_RAM_ETH_BACK_PARA_func[fpga & 1], kEthParaSize);
    return out;
}

size_t fpga_mirrors::pageSize(Page page)
{
    // The default page is 2048 bytes; every other page is 1024.
    return page == Page::Default ? kDefaultSize : kRamSize;
}

uint8_t *fpga_mirrors::pageData(Page page)
{
    switch (page) {
    case Page::Cmd: return image_.MCU_RAM_CMD;
    case Page::Extend: return image_.MCU_RAM_EXTEND;
    case Page::Zoom: return image_.MCU_RAM_ZOOM;
    case Page::Default: break;
    }
    return image_.MCU_RAM_DEFAULT;
}

const uint8_t *fpga_mirrors::pageData(Page page) const
{
    // Shares the non-const lookup and only adds const to the pointer it returns.
    return const_cast<fpga_mirrors *>(this)->pageData(page);
}

void fpga_mirrors::read(Page page, size_t offset, uint8_t *out, size_t length) const
{
    // The output is zeroed first, so bytes past the page end read as 0, and all of them do when
    // the offset is at or past the size; for example, the Cmd page at offset 1020 with length 8
    // copies 4 bytes and leaves 4 zeros.
    std::memset(out, 0, length);
    const size_t size = pageSize(page);
    std::lock_guard<std::recursive_mutex> lock(ramMutex_);
    if (offset < size)
        std::memcpy(out, pageData(page) + offset, std::min(length, size - offset));
}

uint8_t fpga_mirrors::pageByte(Page page, size_t offset) const
{
    uint8_t b = 0;
    read(page, offset, &b, 1);
    return b;
}

void fpga_mirrors::write(Page page, size_t offset, const uint8_t *data, size_t length)
{
    const size_t size = pageSize(page);
    std::lock_guard<std::recursive_mutex> lock(ramMutex_);
    // Writes are clipped the same way, and an offset at or past the page size writes nothing.
    if (offset < size)
        std::memcpy(pageData(page) + offset, data, std::min(length, size - offset));
}

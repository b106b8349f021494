/*
 * Drives the shared SPI bus toward the two FPGAs and their configuration flashes, with nodes
 * opened through SpiNodes. Every flash command selects its chip with the pad lines, transfers and
 * deselects, all under SpiBus::mutex(). Erase, program, read and unique ID take the per-chip flash
 * lock for their whole run and first wait until the chip reports ready. They then issue
 * write-enable, commands and status polls as separate flashCommand calls, so the SPI mutex is free
 * between them. The flash descriptors start at -1, and select refuses until set_flash_fds supplies
 * them and the pad lines are mapped.
 */
#include "drivers/fpga_drv.h"

#include "core/debug_switch.h"
#include "drivers/fpga_pad_lines.h"
#include "drivers/spi_bus.h"
#include "drivers/spi_nodes.h"
#include "platform/line_log.h"

#include <QMutexLocker>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

namespace {

const char *const kNodes[4] = {
    "/dev/spidev32766.1",
    "/dev/spidev32766.2",
    "/dev/spidev32766.3",
    "/dev/spidev32766.4",
};

constexpr uint32_t kSpiSpeed = 10000000;
constexpr uint32_t kPage = 256;
constexpr uint32_t kReadChunk = 2048;

constexpr uint8_t OP_WREN = 0x06;
constexpr uint8_t OP_PROGRAM = 0x02;
constexpr uint8_t OP_FAST_READ = 0x0B;
constexpr uint8_t OP_STATUS = 0x05;
constexpr uint8_t OP_UID = 0x4B;

struct EraseUnit {
    uint8_t opcode;
    uint32_t sectors;
};
// Erase opcode paired with the number of 4 KiB sectors it clears; the erase call's unit argument
// indexes this table.
constexpr EraseUnit kUnits[3] = {{0x20, 1}, {0x52, 8}, {0xD8, 16}};

using Pads = FpgaPadLines;

} // namespace

// Read at the start of each wait, so a changed bound applies from the next wait on.
std::atomic<uint32_t> fpga_drv::s_program_timeout_ms{50};
std::atomic<uint32_t> fpga_drv::s_erase_timeout_ms{400};

fpga_drv::fpga_drv()
{
    flash_fd_[0] = -1;
    flash_fd_[1] = -1;
    if (debugOn())
        platform::LineLog::print("====fpga_drv::fpga_drv()=====\n");
}

int fpga_drv::initialize_vbyne1(int index)
{
    if (index < 0 || index > 3)
        return -1;
    const int fd = SpiNodes::open(kNodes[index], 3, 8, kSpiSpeed);
    if (fd < 0) {
        platform::LineLog::print("can't set spi mode\n");
        return -1;
    }
    if (debugOn())
        platform::LineLog::print("\n fpga_drv SPI - Open Succeed. Start Init SPI...");
    return fd;
}

int fpga_drv::SPI_Transfer(int fd, const uint8_t *tx, uint8_t *rx, uint32_t length)
{
    if (length == 0 || !SpiNodes::transfer(fd, tx, rx, length)) {
        platform::LineLog::print("can't send fpga_spi message\n");
        return -1;
    }
    return static_cast<int>(length);
}

int fpga_drv::SPI_Transfer_Write(int fd, const uint8_t *tx, uint32_t length)
{
    return SPI_Transfer(fd, tx, nullptr, length);
}

void fpga_drv::set_flash_fds(int flash0Fd, int flash1Fd)
{
    flash_fd_[0] = flash0Fd;
    flash_fd_[1] = flash1Fd;
}

QMutex &fpga_drv::flashLock(uint8_t flash)
{
    static QMutex locks[2];
    // Selector 2 maps to the first lock and every other value to the second, matching flashFd's
    // choice of descriptor.
    return locks[flash == 2 ? 0 : 1];
}

int fpga_drv::flashFd(uint8_t flash) const
{
    return flash == 2 ? flash_fd_[0].load() : flash_fd_[1].load();
}

bool fpga_drv::select(uint8_t flash)
{
    Pads *pads = Pads::instance();
    // Fails without touching any line when the window is unmapped or the chip's descriptor is
    // unset.
    if (!pads->mapped() || flashFd(flash) < 0)
        return false;
    // For FPGA 0's flash, FPGA 1's select goes high while FPGA 0's select and flash-select go low.
    // The other branch mirrors this with FPGA 1's two flash-select lines.
    if (flash == 2) {
        pads->drive(Pads::FPGA1_SEL, true);
        pads->drive(Pads::FPGA0_SEL, false);
        pads->drive(Pads::FPGA0_FLASH_SEL, false);
    } else {
        pads->drive(Pads::FPGA0_SEL, true);
        pads->drive(Pads::FPGA1_SEL, false);
        pads->drive(Pads::FPGA1_FLASH_SEL_A, false);
        pads->drive(Pads::FPGA1_FLASH_SEL_B, false);
    }
    return true;
}

void fpga_drv::deselect(uint8_t flash)
{
    Pads *pads = Pads::instance();
    if (flash == 2) {
        pads->drive(Pads::FPGA0_FLASH_SEL, true);
    } else {
        pads->drive(Pads::FPGA1_FLASH_SEL_A, true);
        pads->drive(Pads::FPGA1_FLASH_SEL_B, true);
    }
    // Both FPGA selects end high whichever flash was used.
    pads->drive(Pads::FPGA0_SEL, true);
    pads->drive(Pads::FPGA1_SEL, true);
}

bool fpga_drv::flashCommand(uint8_t flash, const uint8_t *tx, uint8_t *rx, uint32_t length)
{
    // The select, the transfer and the deselect share one hold of the bus lock, so no other bus
    // user sees the flash selected. Deselect runs even when the transfer fails.
    QMutexLocker lock(&SpiBus::mutex());
    if (!select(flash))
        return false;
    const bool ok = SPI_Transfer(flashFd(flash), tx, rx, length) > 0;
    deselect(flash);
    return ok;
}

bool fpga_drv::writeEnable(uint8_t flash)
{
    const uint8_t op = OP_WREN;
    return flashCommand(flash, &op, nullptr, 1);
}

uint8_t fpga_drv::waitReady(uint8_t flash, uint32_t timeoutMs)
{
    using Clock = std::chrono::steady_clock;
    // Polls the status register and reads bit 0 of the second received byte as busy. Returns 1 as
    // soon as it reads clear. Returns 0 on a failed command, or on a busy reading taken after the
    // deadline.
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    std::chrono::microseconds pause(50);
    for (;;) {
        uint8_t tx[2] = {OP_STATUS, 0xFF};
        uint8_t rx[2] = {0xFF, 0xFF};
        if (!flashCommand(flash, tx, rx, 2))
            return 0;
        if ((rx[1] & 0x01) == 0)
            return 1;
        if (Clock::now() >= deadline) {
            platform::LineLog::print("flash busy time-out\n");
            return 0;
        }
        // Sleep between polls, without the SPI mutex.
        std::this_thread::sleep_for(pause);
        // Back-off doubles from 50 µs (50, 100, 200, 400, 800) and then stays at 1000 µs.
        pause = std::min(pause * 2, std::chrono::microseconds(1000));
    }
}

bool fpga_drv::ready(uint8_t flash)
{
    return waitReady(flash, s_program_timeout_ms) == 1;
}

uint8_t fpga_drv::FPGA_SPI_WAIT_BUSY(int fd, uint32_t timeoutMs)
{
    uint8_t flash = 0;
    // Only the two stored flash descriptors are accepted. The flash lock is then held so the wait
    // cannot run inside another operation on that chip.
    if (fd == flash_fd_[0].load())
        flash = 2;
    else if (fd == flash_fd_[1].load())
        flash = 3;
    else
        return 0;
    QMutexLocker whole(&flashLock(flash));
    return waitReady(flash, timeoutMs);
}

uint8_t fpga_drv::FPGA_SPI_FLASH_VBYONE_ERASE(uint8_t flash, uint32_t start, uint8_t unit, uint32_t count)
{
    if (unit >= 3)
        return 0;
    const EraseUnit &u = kUnits[unit];
    // Summed in 64 bits so a large count cannot wrap. Start 2040 with unit 2 (16 sectors) and
    // count 1 reaches 2056, which is above 2048 and refused.
    if (static_cast<uint64_t>(start) + static_cast<uint64_t>(count) * u.sectors > kFlashSectors)
        return 0;
    QMutexLocker whole(&flashLock(flash));
    if (!ready(flash))
        return 0;
    // Sector number to byte address; start 3 gives 0x3000.
    uint32_t address = start * 4096;
    for (uint32_t i = 0; i < count; ++i) {
        // Each unit gets its own write enable, and the chip must be idle again before the erase
        // command goes out.
        if (!writeEnable(flash) || !waitReady(flash, s_program_timeout_ms))
            return 0;
        // The low address byte is sent as 0; address is always a multiple of 4096, so that byte is
        // 0 anyway.
        const uint8_t tx[4] = {u.opcode, static_cast<uint8_t>(address >> 16), static_cast<uint8_t>(address >> 8), 0};
        if (!flashCommand(flash, tx, nullptr, 4))
            return 0;
        // The bound scales with the unit: with the default 400 ms, a 64 KiB block gets 6400 ms.
        if (!waitReady(flash, s_erase_timeout_ms * u.sectors))
            return 0;
        address += u.sectors * 4096;
    }
    return 1;
}

uint8_t fpga_drv::FPGA_SPI_FLASH_VBYONE_WRITE(uint8_t flash, uint32_t address, uint8_t *buffer, uint32_t length)
{
    if (length == 0 || buffer == nullptr || static_cast<uint64_t>(address) + length > kFlashSize)
        return 0;
    QMutexLocker whole(&flashLock(flash));
    if (!ready(flash))
        return 0;
    uint32_t done = 0;
    while (done < length) {
        const uint32_t at = address + done;
        // Chunks never cross a 256-byte page: address 0x1F0 with length 40 programs 16 bytes, then
        // 24 from 0x200.
        const uint32_t room = kPage - (at & 0xFF);
        const uint32_t chunk = std::min(room, length - done);
        // The header goes into the four bytes just before this chunk.
        uint8_t *frame = buffer + done;
        frame[0] = OP_PROGRAM;
        frame[1] = static_cast<uint8_t>(at >> 16);
        frame[2] = static_cast<uint8_t>(at >> 8);
        frame[3] = static_cast<uint8_t>(at);
        if (!writeEnable(flash))
            return 0;
        if (!flashCommand(flash, frame, nullptr, chunk + 4))
            return 0;
        if (!waitReady(flash, s_program_timeout_ms))
            return 0;
        done += chunk;
    }
    return 1;
}

uint8_t fpga_drv::FPGA_SPI_FLASH_VBYONE_READ(uint8_t flash, uint32_t address, uint32_t length, uint8_t *out)
{
    if (length == 0 || out == nullptr || static_cast<uint64_t>(address) + length > kFlashSize)
        return 0;
    QMutexLocker whole(&flashLock(flash));
    if (!ready(flash))
        return 0;
    // Frame layout is opcode, three address bytes, one dummy byte, then chunk bytes clocked out as
    // 0xFF. The data returns from rx offset 5.
    std::vector<uint8_t> tx(kReadChunk + 5, 0xFF);
    std::vector<uint8_t> rx(kReadChunk + 5, 0);
    uint32_t done = 0;
    while (done < length) {
        const uint32_t chunk = std::min(kReadChunk, length - done);
        const uint32_t at = address + done;
        std::fill(tx.begin(), tx.end(), 0xFF);
        tx[0] = OP_FAST_READ;
        tx[1] = static_cast<uint8_t>(at >> 16);
        tx[2] = static_cast<uint8_t>(at >> 8);
        tx[3] = static_cast<uint8_t>(at);
        if (!flashCommand(flash, tx.data(), rx.data(), chunk + 5))
            return 0;
        std::memcpy(out + done, rx.data() + 5, chunk);
        done += chunk;
    }
    return 1;
}

uint8_t fpga_drv::FPGA_SPI_FLASH_SSTF016B_RD_UID(uint8_t flash, uint8_t *out)
{
    if (out == nullptr)
        return 0;
    // Thirteen bytes: opcode, three zero bytes, a 0xFF dummy, then eight clocks whose received
    // bytes are the ID at rx offset 5.
    uint8_t tx[13];
    uint8_t rx[13] = {0};
    std::memset(tx, 0xFF, sizeof tx);
    tx[0] = OP_UID;
    tx[1] = tx[2] = tx[3] = 0;
    QMutexLocker whole(&flashLock(flash));
    if (!ready(flash) || !flashCommand(flash, tx, rx, sizeof tx))
        return 0;
    std::memcpy(out, rx + 5, 8);
    return 1;
}

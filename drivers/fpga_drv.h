#pragma once
// SPI transport to the two FPGAs and to the SPI-NOR configuration flash
// behind each of them: node set-up, single transfers, and erase, program,
// read and unique-ID operations on the flashes.
//
// Flash selector: 2 = FPGA 0's flash, any other value = FPGA 1's flash.
// Each flash has its own lock, held for a whole operation (busy waits
// included), so no two operations on one flash interleave. Every operation
// first waits, bounded, until the chip is ready, and answers 0 when it is
// not. The SPI mutex is
// taken only per flash command and per status poll, so register and scaler
// traffic goes on while a sector or block is being erased.
// Lock order: flash lock -> SpiBus::mutex(). A flash operation must not be
// called with the SPI bus lock held.
#include <QMutex>
#include <atomic>
#include <cstdint>

class fpga_drv {
public:
    static constexpr uint32_t kFlashSize = 0x800000;
    static constexpr uint32_t kFlashSectors = 2048;

    fpga_drv();

    // Opens node `index` (0 FPGA 0, 1 FPGA 1, 2 flash 0, 3 flash 1) in SPI
    // mode 3, 8 bits, 10 MHz; the descriptor, or -1 when it cannot be opened.
    int initialize_vbyne1(int index);

    // One transfer; the byte count on success, -1 on failure (printed).
    // No lock: callers hold SpiBus::mutex().
    static int SPI_Transfer(int fd, const uint8_t *tx, uint8_t *rx, uint32_t length);
    static int SPI_Transfer_Write(int fd, const uint8_t *tx, uint32_t length);

    // Descriptors of the two flash nodes (set by the FPGA engine after it
    // opened them).
    void set_flash_fds(int flash0Fd, int flash1Fd);

    // start counts 4 KiB sectors; unit 0 sector, 1 32 KiB block, 2 64 KiB block.
    uint8_t FPGA_SPI_FLASH_VBYONE_ERASE(uint8_t flash, uint32_t start, uint8_t unit, uint32_t count);
    // `buffer` holds four spare bytes in front of the `length` data bytes; the
    // page-program headers are written into the four bytes before each chunk.
    uint8_t FPGA_SPI_FLASH_VBYONE_WRITE(uint8_t flash, uint32_t address, uint8_t *buffer, uint32_t length);
    uint8_t FPGA_SPI_FLASH_VBYONE_READ(uint8_t flash, uint32_t address, uint32_t length, uint8_t *out);
    // 8 ID bytes into out; 1, or 0 when the flash cannot be reached.
    uint8_t FPGA_SPI_FLASH_SSTF016B_RD_UID(uint8_t flash, uint8_t *out);
    // Waits until the busy bit of the flash on `fd` clears; 1, or 0 when it
    // stays busy for longer than `timeoutMs` ("flash busy time-out").
    uint8_t FPGA_SPI_WAIT_BUSY(int fd, uint32_t timeoutMs = 50);

    // Bounds of the busy waits, in milliseconds (tests shorten them).
    static std::atomic<uint32_t> s_program_timeout_ms;
    static std::atomic<uint32_t> s_erase_timeout_ms; // per 4 KiB sector of the unit

private:
    // The lock of one flash chip, shared by every driver object.
    static QMutex &flashLock(uint8_t flash);
    int flashFd(uint8_t flash) const;
    bool select(uint8_t flash);
    void deselect(uint8_t flash);
    // One command sequence on the flash under the SPI mutex.
    bool flashCommand(uint8_t flash, const uint8_t *tx, uint8_t *rx, uint32_t length);
    uint8_t waitReady(uint8_t flash, uint32_t timeoutMs);
    // Every operation starts here: an erase or program before it may have
    // outlasted its own wait, and a busy chip ignores what it is sent.
    // False when the chip stays busy beyond the program bound.
    bool ready(uint8_t flash);
    bool writeEnable(uint8_t flash);

    std::atomic<int> flash_fd_[2];
};

#pragma once
// The FPGA engine's images of the two FPGAs, owned by its bus (fpga_bus): the
// register files (MCU_REG_func, 170 bytes per FPGA), the RAM blocks the
// engine keeps a copy of, and the pages the control protocol reads and
// writes. Nobody outside holds a pointer into them.
//
// Registers are atomic bytes: reg() reads one without a lock; a masked
// merge runs under the register lock, which also guards MCU_RAM_EXTEND byte
// 29 (the screen state).
//
// The RAM images and the pages share one recursive lock. Readers take a copy
// (para(), ethBack(), page bytes through read()); a compound change, or a
// read that must see the chip and the image in one step, holds the lock
// through a Locked handle (lock()) for as long as it needs:
//
//     auto m = mirrors.lock();                 // the images, locked
//     m->MCU_RAM_PARA_func[0][256] = 1;
//
// Lock order: register lock -> RAM lock, both after the engine's own locks
// and before the SPI bus lock.
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>

class fpga_mirrors {
public:
    static constexpr int kRegs = 170;
    static constexpr int kParaSize = 1024;
    static constexpr int kRamSize = 1024;
    static constexpr int kEthParaSize = 136;
    static constexpr int kDefaultSize = 2048;

    // The RAM images (per FPGA) and the protocol's pages.
    struct Image {
        // RAM block 1, the FPGA parameter RAM.
        uint8_t MCU_RAM_PARA_func[2][kParaSize];
        // Receive and transmit RAM of the output ports.
        uint8_t MCU_RAM_RX_func[2][kRamSize];
        uint8_t MCU_RAM_TX_func[2][kRamSize];
        // Output-port parameter copy and its base copy (without the screen
        // offset).
        uint8_t MCU_RAM_ETH_PARA_func[2][kEthParaSize];
        uint8_t MCU_RAM_ETH_BACK_PARA_func[2][kEthParaSize];
        // The host mailbox and status page, the extended status page, the
        // zoom page and the default page (also a scratch page).
        uint8_t MCU_RAM_CMD[kRamSize];
        uint8_t MCU_RAM_EXTEND[kRamSize];
        uint8_t MCU_RAM_ZOOM[kRamSize];
        uint8_t MCU_RAM_DEFAULT[kDefaultSize];
    };

    // The images while the RAM lock is held (movable, not copyable).
    class Locked {
    public:
        Image *operator->() const { return image_; }
        Image &operator*() const { return *image_; }

    private:
        friend class fpga_mirrors;
        Locked(std::recursive_mutex &mutex, Image &image) : lock_(mutex), image_(&image) {}
        std::unique_lock<std::recursive_mutex> lock_;
        Image *image_;
    };

    using Para = std::array<uint8_t, kParaSize>;
    using EthPara = std::array<uint8_t, kEthParaSize>;
    enum class Page { Cmd, Extend, Zoom, Default };

    fpga_mirrors();
    fpga_mirrors(const fpga_mirrors &) = delete;
    fpga_mirrors &operator=(const fpga_mirrors &) = delete;

    // --- registers ------------------------------------------------------------
    // Mirrored register (0 outside 0..169).
    uint8_t reg(uint8_t fpga, uint8_t number) const;
    // Sets a mirror byte (nothing outside 0..169).
    void setReg(uint8_t fpga, uint8_t number, uint8_t value);
    // (byte & ~mask) | (value & mask) under the register lock; the merged byte.
    uint8_t mergeReg(uint8_t fpga, uint8_t number, uint8_t mask, uint8_t value);
    // MCU_RAM_EXTEND byte 29 := the screen state, under the register lock.
    void setScreenState(uint8_t state);

    // --- RAM images and pages -------------------------------------------------
    Locked lock() { return Locked(ramMutex_, image_); }
    // Copies of one FPGA's parameter image and base copy.
    Para para(uint8_t fpga) const;
    EthPara ethBack(uint8_t fpga) const;
    // Copies `length` bytes of a page from `offset`; bytes outside the page
    // read as 0.
    void read(Page page, size_t offset, uint8_t *out, size_t length) const;
    // One byte of a page (0 outside it).
    uint8_t pageByte(Page page, size_t offset) const;
    // Copies `length` bytes into a page at `offset`; what would fall outside
    // the page is left out.
    void write(Page page, size_t offset, const uint8_t *data, size_t length);

private:
    static size_t pageSize(Page page);
    uint8_t *pageData(Page page);
    const uint8_t *pageData(Page page) const;

    std::atomic<uint8_t> MCU_REG_func[2][kRegs];
    mutable std::mutex regMutex_;
    mutable std::recursive_mutex ramMutex_;
    Image image_;
};

#pragma once
// The FPGA engine's way to the two FPGAs, owned by fpga_manage and handed to
// its parts: the SPI link (its descriptors and pad lines), the register and
// RAM access with their images (fpga_mirrors), the flash driver, the reset
// lines and the readiness test built on the mirrors and the bring-up's
// phases.
//
// Register numbers fall into three classes: 0-63 and 128-169 are the FPGA's
// own (a masked write reads the register first and sends the merged byte),
// 64-96 are controller registers kept in the mirror only, the rest are
// ignored.
//
// A masked write through write_to_register reaches the rest of the engine:
// register 2 written with bit 2 set runs the host mailbox (bits 2 and 1 are
// not sent), and a write of register 0's black-out bit alone, while no LED
// hand-shake runs, stores the black-out word in the parameter block.
// write_to_0x00_register does neither. A write of register 0 through either
// sets the screen state (ScreenState, MCU_RAM_EXTEND byte 29). The owner hands
// in what those effects reach (Effects) when it has built its parts.
//
// Locks: the mirrors' register and RAM locks (fpga_mirrors.h); a flash
// operation holds its flash's lock in fpga_drv around its SPI accesses;
// SpiBus::mutex() per SPI access, always innermost. Lock order: register
// lock -> RAM lock -> flash lock -> SpiBus::mutex(), after the engine's own
// locks (fpga_manage.h).
#include "fpga/fpga_mirrors.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

class fpga_drv;

class fpga_bus {
public:
    static constexpr int kRegs = fpga_mirrors::kRegs;
    // Flash selectors of the driver.
    static uint8_t flashOf(uint8_t fpga) { return fpga == 0 ? 2 : 3; }

    // What a register write reaches beyond the FPGAs (see above).
    struct Effects {
        // The host mailbox runs.
        std::function<void()> mailbox;
        // The LED hand-shake word (0 while none runs).
        std::function<uint8_t()> handshake;
    };

    // Where each FPGA's bring-up stands: the V-by-One bring-up state (7
    // trained), the light-on state (16 lit, 18 showing), the reset line held
    // and when it was taken, and the light-on's link check. The bring-up
    // (fpga_manage) moves them on; the readiness test reads them.
    struct Phase {
        std::atomic<uint8_t> bringup{0};
        std::atomic<uint8_t> lighton{0};
        std::atomic<uint8_t> resetHeld{0};
        std::atomic<uint32_t> resetStamp{0};
        std::atomic<uint8_t> linkCheck{0};
    };

    fpga_bus();
    ~fpga_bus();
    fpga_bus(const fpga_bus &) = delete;
    fpga_bus &operator=(const fpga_bus &) = delete;

    // Opens the SPI nodes and maps the pad lines: 0, or 255 (the bus then
    // stays closed: no SPI traffic, never ready).
    int open();
    bool available() const { return available_.load(); }
    void setEffects(Effects effects);

    // --- register and RAM access ------------------------------------------
    static uint32_t fpga_cmd_to_spi_data(uint8_t type, uint8_t block, uint32_t address, uint8_t read);
    static uint32_t fpga_reg_cmd_to_spi_data(uint8_t type, uint8_t block, uint8_t reg, uint8_t read, uint8_t mask);
    // One raw register transfer, no mirror.
    void read_fpga_register(uint8_t reg, uint8_t *out, uint8_t fpga);
    void write_fpga_register(uint8_t reg, uint8_t value, uint8_t fpga, uint8_t mask);
    // Refreshes one mirror byte from the FPGA (registers of the FPGA's own
    // class only).
    void read_from_register(uint8_t reg, uint8_t fpga);
    void write_to_register(uint8_t reg, uint8_t mask, uint8_t value, uint8_t fpga);
    void write_to_0x00_register(uint8_t reg, uint8_t mask, uint8_t value, uint8_t fpga);
    void write_fpga_ram(const uint8_t *data, uint32_t address, uint32_t length, uint8_t block, uint8_t fpga);
    void read_fpga_ram(uint8_t *out, uint32_t address, uint32_t length, uint8_t block, uint8_t fpga);
    // Registers 28-31 into MCU_RAM_CMD bytes 12-15.
    void FPGA_to_RAM(uint8_t fpga);
    // Mirrored register (0 outside 0..169).
    uint8_t reg(uint8_t fpga, uint8_t number) const { return mirrors_.reg(fpga, number); }
    // The register and RAM images (copies for readers; see fpga_mirrors.h).
    fpga_mirrors &mirrors() { return mirrors_; }
    const fpga_mirrors &mirrors() const { return mirrors_; }
    fpga_drv *driver() { return drv_.get(); }

    // --- readiness and reset -------------------------------------------------
    // Both FPGAs ready: for each, reset released, register 80 = 3, bring-up
    // state 7, light-on state 16 or higher, register 0 bit 3 clear. Mirrors
    // only.
    bool get_fpga_status() const;
    // Output ports with a link (bit p: port p + 1; 12 per FPGA, only of an
    // FPGA in the running state), from the link registers as the link watch
    // last read them: no bus access.
    uint32_t get_wlan_state() const;
    // Holds the FPGA in reset (line low, stamped, link check cleared); the
    // management pass releases it after 50 ticks and its bring-up starts
    // again.
    void reset_fpga_rst(uint8_t fpga);
    Phase &phase(uint8_t fpga) { return phase_[fpga & 1]; }
    uint8_t bringupState(uint8_t fpga) const { return phase_[fpga & 1].bringup.load(); }
    uint8_t lightonState(uint8_t fpga) const { return phase_[fpga & 1].lighton.load(); }

private:
    void spiAccess(uint8_t fpga, uint32_t command, const uint8_t *tx, uint8_t *rx, uint32_t length);
    void mergeRegister(uint8_t reg, uint8_t mask, uint8_t value, uint8_t fpga, bool blockSideEffects);
    void markScreenState(uint8_t reg0, uint8_t mask, bool blockSideEffects);

    std::unique_ptr<fpga_drv> drv_;
    fpga_mirrors mirrors_;
    std::atomic<bool> available_{false};
    int spiFd_[2] = {-1, -1};
    int flashFd_[2] = {-1, -1};
    Phase phase_[2];
    Effects effects_;
};

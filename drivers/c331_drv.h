#pragma once
// Register link to the c331 scaler chip: two-byte SPI frames on the scaler's
// spidev node, with a cached register bank so that consecutive accesses to
// one bank need no bank-select frame.
//
// Register code: bank << 16 | first register << 8 | byte count. Values run
// least significant byte first over consecutive registers. `bank_add` moves
// an access to bank + bank_add (a channel's copy of a bank, 16 apart); the
// cache records the bank reached.
//
// Frames: {0x80, bank} bank select, {0x80 | a, v} write, {a & 0x7F, 0xFF}
// read (the value comes back in the second byte). {0x80, x} is always a bank
// select, so a write to register 0x00 selects bank x: the cached bank is
// forgotten after it.
//
// Locks: the driver's own bank lock (its bank cache and a whole run)
// outside, SpiBus::mutex() (one transfer) inside. Every access of one
// driver object goes through its bank lock, so runs from several threads
// never split a bank select from its frames.
#include <QMutex>
#include <cstdint>
#include <memory>

namespace platform {
class SpiDevice;
}

class c331_drv {
public:
    c331_drv();
    ~c331_drv();

    // Cached bank := unknown.
    void init_reg_acc_param();
    // Opens the scaler's SPI node (mode 3, 8 bits, 10 MHz). Returns the
    // descriptor passed to every other call, or -1.
    int initialize();

    // One full-duplex transfer at 5 MHz; length on success, -1 on failure.
    int SPI_Transfer(int fd, const uint8_t *tx, uint8_t *rx, int length);
    // One write-only transfer at 10 MHz; length on success, -1 on failure.
    int SPI_Transfer_Write(int fd, const uint8_t *tx, int length);

    void write_C331(int fd, uint32_t code, uint32_t value, int bank_add);
    uint32_t read_C331(int fd, uint32_t code, int bank_add);
    // new = old ^ ((value ^ old) & mask)
    void write_c331_mask(int fd, uint32_t code, uint32_t value, uint32_t mask, int bank_add);

    int cachedBank() const { return bank_; }

private:
    // Sends the bank-select frame when `bank` is not the cached one.
    void selectBank(int fd, int bank);
    int transfer(int fd, const uint8_t *tx, uint8_t *rx, int length, uint32_t speedHz);

    // Guards bank_ and keeps a run whole.
    QMutex bank_mutex_;
    int bank_ = -1;
    int fd_ = -1;
    std::unique_ptr<platform::SpiDevice> dev_;
};

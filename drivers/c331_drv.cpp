/*
 * Drives the c331 scaler over SPI. initialize opens the device once and hands back a fixed
 * descriptor. Each register call turns a register code into an optional bank-select frame plus one
 * two-byte frame per register, holding the bank lock for the whole run. Every frame goes through
 * transfer, which takes the shared bus lock and deselects both FPGAs first. write_c331_mask is a
 * read of the registers followed by a write of the merged value.
 */
#include "drivers/c331_drv.h"

#include "core/utils.h"
#include "drivers/fpga_pad_lines.h"
#include "drivers/spi_bus.h"
#include "platform/line_log.h"
#include "platform/spi.h"

#include <QMutexLocker>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {
const char *kScalerNode = "/dev/spidev32766.0";
constexpr uint8_t kSpiMode3 = 3;
constexpr uint32_t kMaxSpeedHz = 10000000;
constexpr uint32_t kReadSpeedHz = 5000000;  // full-duplex reads
constexpr uint32_t kWriteSpeedHz = 10000000; // write-only frames
// Not an operating-system descriptor: transfer only compares a caller's fd against it.
constexpr int kScalerFd = 3; // the one descriptor this driver hands out
} // namespace

c331_drv::c331_drv()
{
    bank_ = -1;
    platform::LineLog::print("====c331_drv::c331_drv()=====\n");
}

c331_drv::~c331_drv() = default;

void c331_drv::init_reg_acc_param()
{
    QMutexLocker lock(&bank_mutex_);
    // Forgetting the bank makes the next write_C331 or read_C331 send a bank-select frame.
    bank_ = -1;
}

int c331_drv::initialize()
{
    // A second call returns the same descriptor; after a failed open dev_ stays empty, so a later
    // call tries to open again.
    if (dev_)
        return fd_;
    dev_ = platform::SpiDevice::open(kScalerNode, kSpiMode3, 8, kMaxSpeedHz);
    if (!dev_) {
        fd_ = -1;
        return -1;
    }
    fd_ = kScalerFd;
    return fd_;
}

int c331_drv::transfer(int fd, const uint8_t *tx, uint8_t *rx, int length, uint32_t speedHz)
{
    int result = -1;
    {
        QMutexLocker lock(&SpiBus::mutex());
        // The FPGAs share these wires: both stay deselected while the scaler talks.
        FpgaPadLines *pads = FpgaPadLines::instance();
        pads->drive(FpgaPadLines::FPGA0_SEL, true);
        pads->drive(FpgaPadLines::FPGA1_SEL, true);
        // A failed transfer, an empty device, a foreign fd or a non-positive length all give -1;
        // errno is read and logged after the bus lock is released.
        if (dev_ && fd == fd_ && length > 0 && dev_->transferAt(tx, rx, static_cast<size_t>(length), speedHz))
            result = length;
    }
    if (result <= 0) {
        int err = errno;
        platform::LineLog::print("can't send spi message\n");
        if (err)
            platform::LineLog::print("%s\n", strerror(err));
    }
    return result;
}

int c331_drv::SPI_Transfer(int fd, const uint8_t *tx, uint8_t *rx, int length)
{
    return transfer(fd, tx, rx, length, kReadSpeedHz);
}

int c331_drv::SPI_Transfer_Write(int fd, const uint8_t *tx, int length)
{
    return transfer(fd, tx, nullptr, length, kWriteSpeedHz);
}

void c331_drv::selectBank(int fd, int bank)
{
    if (bank == bank_)
        return;
    bank_ = bank; // updated before sending: a failed select is not retried
    const uint8_t frame[2] = {0x80, static_cast<uint8_t>(bank)};
    SPI_Transfer_Write(fd, frame, 2);
}

void c331_drv::write_C331(int fd, uint32_t code, uint32_t value, int bank_add)
{
    QMutexLocker lock(&bank_mutex_);
    // Bank and bank_add are added modulo 256: code 0x020304 with bank_add 16 selects bank 0x12,
    // then writes registers 3..6.
    const int bank = (static_cast<int>((code >> 16) & 0xFF) + bank_add) & 0xFF;
    selectBank(fd, bank);
    const unsigned count = code & 0xFF;
    unsigned addr = (code >> 8) & 0xFF;
    // The value goes out low byte first, so 0x11223344 writes 0x44, 0x33, 0x22, 0x11; past four
    // registers the shifted value is 0. Addresses wrap from 0x7F back to 0x00.
    for (unsigned i = 0; i < count; ++i, ++addr) {
        const uint8_t a = static_cast<uint8_t>(addr & 0x7F);
        const uint8_t frame[2] = {static_cast<uint8_t>(0x80 | a), static_cast<uint8_t>(value & 0xFF)};
        SPI_Transfer_Write(fd, frame, 2);
        value >>= 8;
        if (a == 0)
            bank_ = -1; // the chip took this frame as a bank select
    }
}

uint32_t c331_drv::read_C331(int fd, uint32_t code, int bank_add)
{
    QMutexLocker lock(&bank_mutex_);
    const int bank = (static_cast<int>((code >> 16) & 0xFF) + bank_add) & 0xFF;
    selectBank(fd, bank);
    const unsigned count = code & 0xFF;
    unsigned addr = (code >> 8) & 0xFF;
    uint32_t result = 0;
    for (unsigned k = 0; k < count; ++k, ++addr) {
        const uint8_t tx[2] = {static_cast<uint8_t>(addr & 0x7F), 0xFF};
        uint8_t rx[2] = {0, 0};
        SPI_Transfer(fd, tx, rx, 2);
        // Every one of the count registers is read, but only the first four fill the result, low
        // byte first.
        if (k < 4)
            result |= static_cast<uint32_t>(rx[1]) << (8 * k);
    }
    return result;
}

void c331_drv::write_c331_mask(int fd, uint32_t code, uint32_t value, uint32_t mask, int bank_add)
{
    // Old 0xF0, value 0x0F, mask 0x3C give 0xCC: bits 2..5 come from value, the rest from old. The
    // read and the write each take the bank lock on their own.
    const uint32_t old = read_C331(fd, code, bank_add);
    write_C331(fd, code, old ^ ((value ^ old) & mask), bank_add);
}

#pragma once
// Register access to the V-by-One receivers of inputs 4 and 5. Both chips
// answer on the same addresses; the receiver multiplexer has already picked
// the chip, so the receiver index only selects its trace switch.
//   0x90 banked receiver registers (bank in register 0x0F bits 0-2)
//   0xA8 EDID RAM, 0xB4 second register block, 0xC8 CEC engine
#include <cstdint>

class Drv_I2C0;

// One row of a register table: `reg` := (old & ~mask) | (value & mask).
struct iTE6805_INI_REG {
    uint8_t reg;
    uint8_t mask;
    uint8_t value;
};

class ite6805_i2c_rdwr {
public:
    static constexpr uint8_t kRx = 0x90;
    static constexpr uint8_t kEdidRam = 0xA8;
    static constexpr uint8_t kSecond = 0xB4;
    static constexpr uint8_t kCec = 0xC8;
    // What a failed single-byte read yields.
    static constexpr uint8_t kFailedRead = 0x00;

    void attach(Drv_I2C0 *bus, int fd);
    // Per receiver: 1 prints every write.
    uint8_t trace[2] = {0, 0};

    uint8_t hdmirxrd(uint8_t reg, int rx);
    // 0 when read; on failure `out` is left as it was.
    int hdmirxbrd(uint8_t reg, uint8_t *out, int length, int rx);
    // 0 on success, 1 on failure.
    int hdmirxwr(uint8_t reg, uint8_t value, int rx);
    int hdmirxbwr(uint8_t reg, const uint8_t *data, int length, int rx);
    void hdmirxset(uint8_t reg, uint8_t mask, uint8_t value, int rx);
    // Applies the rows up to the first whose register is 0xFF.
    void hdimrx_write_init(const iTE6805_INI_REG *table, int rx);
    int edid_ram_wr(uint8_t offset, const uint8_t *data, int length, int rx);
    int lvdsrxwr(uint8_t reg, uint8_t value, int rx);

    uint8_t cecrd_6805(uint8_t reg);
    int cecbrd_it6805(uint8_t reg, uint8_t *out, int length);
    int cecwr_6805(uint8_t reg, uint8_t value);
    int cecbwr_it6805(uint8_t reg, const uint8_t *data, int length);
    void cecset_6805(uint8_t reg, uint8_t mask, uint8_t value);

    // Forgets the bank register's value of both chips (after a reset).
    void forgetBank();

private:
    // What this side last wrote to or read from receiver rx's bank register
    // (0x0F), -1 when unknown: a bank change to the bank in force costs no
    // transfer, and one to another bank is a single write.
    int16_t bankReg_[2] = {-1, -1};
    void noteBank(uint8_t reg, const uint8_t *values, int length, bool ok, int rx);

    uint8_t readByte(uint8_t dev, uint8_t reg, const char *what);
    int writeByte(uint8_t dev, uint8_t reg, uint8_t value, const char *what);
    int burstRead(uint8_t dev, uint8_t reg, uint8_t *out, int length, const char *what);
    int burstWrite(uint8_t dev, uint8_t reg, const uint8_t *data, int length, int rx);

    Drv_I2C0 *bus_ = nullptr;
    int fd_ = -1;
};

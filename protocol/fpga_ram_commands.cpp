// 0x60 / 0x61 for frames addressed to the FPGAs: the parameter, port and
// zoom RAMs of the chips through the FPGA engine's mirrors, its command
// mailbox and the extended status RAM. The address carries the type in bits
// 24-27 and a block number in bits 12-15. Every RAM is 1024 bytes.
#include "protocol/fpga_ram_commands.h"

#include "core/clock_record_run.h"
#include "core/para_handoff.h"
#include "core/utils.h"
#include "fpga/card_engine.h"
#include "fpga/fpga_manage.h"
#include "fpga/fpga_mirrors.h"
#include "fpga/port_exchange.h"
#include "scaler/c331_manage.h"

#include <QMutexLocker>
#include <cstring>
#include <mutex>

namespace {

constexpr uint32_t kRam = 1024;
constexpr uint32_t kExtendBase = 0x800;
// Extended status RAM bytes 257-260: the multicast word, handed to the
// receiving-card engine after every write.
constexpr int64_t kMulticastWord = 257;

// Parameter-RAM offset -> offset in the engine's base copy, or -1.
int baseOffset(uint32_t o)
{
    if (o >= 56 && o <= 59) return int(o - 56 + 132);
    if (o >= 60 && o <= 63) return int(o - 60);
    if (o >= 8 && o <= 11) return int(o - 8 + 4);
    if (o >= 19 && o <= 22) return int(o - 19 + 12);
    if (o >= 32 && o <= 35) return int(o - 32 + 20);
    if (o >= 43 && o <= 46) return int(o - 43 + 28);
    if (o >= 520 && o <= 547 && (o - 520) % 8 < 4) return int(o - 484);
    if (o >= 576 && o <= 635 && (o - 576) % 8 < 4) return int(o - 508);
    return -1;
}

void keepBaseInStep(fpga_mirrors::Image &m, uint8_t fpga, uint32_t from, uint32_t len)
{
    const uint8_t *para = m.MCU_RAM_PARA_func[fpga];
    uint8_t *base = m.MCU_RAM_ETH_BACK_PARA_func[fpga];
    for (uint32_t o = from; o < from + len && o < kRam; ++o) {
        const int b = baseOffset(o);
        if (b >= 0 && b < fpga_mirrors::kEthParaSize)
            base[b] = para[o];
    }
}

uint8_t bcd(unsigned v) { return uint8_t(((v / 10) % 10) << 4 | (v % 10)); }

void put32(uint8_t *p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(v >> (8 * i));
}

// The FPGAs a write goes to: byte 6 non-zero or byte 7 = 1 FPGA 0, byte 7 = 2
// FPGA 1, anything else both.
int writeTargets(const uint8_t *frame, uint8_t out[2])
{
    if (frame[6] != 0 || frame[7] == 1) { out[0] = 0; return 1; }
    if (frame[7] == 2) { out[0] = 1; return 1; }
    out[0] = 0;
    out[1] = 1;
    return 2;
}

uint8_t readTarget(const uint8_t *frame)
{
    return (frame[6] == 0 && frame[7] == 2) ? 1 : 0;
}

bool running(fpga_manage *fpga, uint8_t i) { return fpga->bus().reg(i, 80) == 3; }

// The scaler's small-canvas flag; its panel set-up writes it under para_mutex.
bool smallCanvas()
{
    c331_manage *scaler = c331_manage::p_c331_manage;
    if (!scaler)
        return false;
    return scaler->smallCanvas();
}

// The u16 at parameter offset 0x74 that a read answers halved on a small canvas.
constexpr uint32_t kHalvedWord = 0x74;

// After a parameter-RAM read of [o, o + len) into `mirror`: halves the word
// at 0x74 when the read reached it, taking first from the chip the byte of
// the word that the read left out.
void halveWord(fpga_manage *fpga, uint8_t i, uint8_t *mirror, uint32_t o, uint32_t len)
{
    if (o >= kHalvedWord + 2 || o + len <= kHalvedWord)
        return;
    uint8_t *w = mirror + kHalvedWord;
    if (o > kHalvedWord || o + len < kHalvedWord + 2)
        fpga->read_fpga_ram(w, kHalvedWord, 2, 1, i);
    const uint16_t half = uint16_t((w[0] | w[1] << 8) / 2);
    w[0] = uint8_t(half & 0xFF);
    w[1] = uint8_t(half >> 8);
}

// The extended status RAM's follow-up to every write: the multicast word
// (u32 at bytes 257-260) goes to the card engine, which forgets a multicast
// it was waiting for.
void extendedWritten(fpga_manage *fpga, fpga_mirrors::Image &m)
{
    const uint8_t *w = m.MCU_RAM_EXTEND + kMulticastWord;
    fpga->cards()->exchange().multicast_handover(uint32_t(w[0]) | uint32_t(w[1]) << 8 | uint32_t(w[2]) << 16 |
                                                 uint32_t(w[3]) << 24);
    m.MCU_RAM_EXTEND[49] &= uint8_t(~0x40);
}

} // namespace

void FpgaRamCommands::Time_to_RAM()
{
    fpga_manage *fpga = fpga_manage::p_fpga_manage;
    if (!fpga)
        return;
    TimeRealType t;
    fpga->IT8563WE_Get(t);
    auto m = fpga->bus().mirrors().lock();
    uint8_t *x = m->MCU_RAM_EXTEND;
    x[16] = bcd(t.year % 100);
    x[17] = bcd(t.year / 100);
    x[18] = bcd(t.month);
    x[19] = bcd(t.day);
    x[20] = bcd(t.hour);
    x[21] = bcd(t.minute);
    x[22] = bcd(t.second);
    x[23] = 0;
}

void FpgaRamCommands::FPGA_Ex_ram_update()
{
    fpga_manage *fpga = fpga_manage::p_fpga_manage;
    if (!fpga)
        return;
    auto m = fpga->bus().mirrors().lock();
    uint8_t *x = m->MCU_RAM_EXTEND;
    x[28] = fpga->bus().reg(0, 64);
    x[49] = 0x9F;
    x[72] = 1;
    x[73] = 0;
    x[74] = 0;
    // The operating-time record: totals of earlier records and of the open
    // one, its minute counter, sequence number and start date.
    const CLOCK_RECORD r = clock_record_run::snapshot();
    put32(x + 76, r.total_closed + r.minutes_since_start2);
    put32(x + 80, r.minutes_since_start);
    x[84] = uint8_t(r.sequence);
    x[85] = uint8_t(r.sequence >> 8);
    x[86] = uint8_t(r.sequence >> 16);
    x[87] = 0;
    std::memcpy(x + 88, r.start_time, 7);
    x[95] = 0xFF;
    put32(x + 96, r.total_closed);
}

uint32_t FpgaRamCommands::write_fpga_map(uint8_t *frame, uint32_t a, uint16_t len, const uint8_t *data)
{
    fpga_manage *fpga = fpga_manage::p_fpga_manage;
    if (!fpga) {
        frame[10] = 1;
        return 1;
    }
    const uint32_t t = (a >> 24) & 0x0F, p = (a >> 12) & 0x0F;
    uint8_t targets[2];
    const int count = writeTargets(frame, targets);
    auto m = fpga->bus().mirrors().lock();
    auto refuse = [frame] {
        frame[10] = 1;
        return 1u;
    };
    frame[10] = 0;
    switch (t) {
    case 0:
        if (a < kExtendBase) {
            if (a + len > kRam)
                return refuse();
            for (int k = 0; k < count; ++k) {
                const uint8_t i = targets[k];
                std::memcpy(m->MCU_RAM_PARA_func[i] + a, data, len);
                keepBaseInStep(*m, i, a, len);
                fpga->write_fpga_ram(m->MCU_RAM_PARA_func[i] + a, a, len, 1, i);
            }
            return 1;
        }
        [[fallthrough]];
    case 6: {
        const uint32_t o = a & 0xFFFFFF;
        const int64_t off = t == 0 ? int64_t(o) - kExtendBase : int64_t(o);
        if (off < 0 || off + len > kRam)
            return refuse();
        std::memcpy(m->MCU_RAM_EXTEND + off, data, len);
        extendedWritten(fpga, *m);
        return 1;
    }
    case 1:
    case 2: {
        const uint32_t off = a & 0xFF0FFF;
        if (off + len > kRam)
            return refuse();
        if (t == 1 && p == 0)
            return 1;
        for (int k = 0; k < count; ++k) {
            const uint8_t i = targets[k];
            uint8_t *stage = t == 2 ? (p ? m->MCU_RAM_ZOOM : m->MCU_RAM_DEFAULT)
                                    : (p % 2 ? m->MCU_RAM_RX_func[i] : m->MCU_RAM_TX_func[i]);
            std::memcpy(stage, data, len);
            const uint8_t block = uint8_t(t == 2 ? p + 33 : p + 1);
            fpga->write_fpga_ram(stage, off, len, block, i);
        }
        return 1;
    }
    default: {
        const uint32_t off = a & 0xFFFFFF;
        if (off + len > kRam)
            return refuse();
        if (t == 4) {
            for (int k = 0; k < count; ++k) {
                const uint8_t i = targets[k];
                std::memcpy(m->MCU_RAM_TX_func[i], data, len);
                fpga->write_fpga_ram(m->MCU_RAM_TX_func[i], off, len, 50, i);
            }
        } else if (t == 5) {
            // The FPGA thread runs the mailbox.
            std::memcpy(m->MCU_RAM_CMD, data, len);
            fpga->wake();
        }
        return 1;
    }
    }
}

uint32_t FpgaRamCommands::read_fpga_map(uint8_t *frame, uint32_t a, uint16_t len)
{
    fpga_manage *fpga = fpga_manage::p_fpga_manage;
    auto refuse = [frame] {
        frame[10] = 1;
        frame[11] = 0;
        return 2u;
    };
    if (!fpga)
        return refuse();
    const uint32_t t = (a >> 24) & 0x0F, p = (a >> 12) & 0x0F;
    const uint32_t o = a % 4096;
    const uint8_t i = readTarget(frame);
    uint8_t *out = frame + 11;
    std::memset(out, 0, len);
    // Read before the RAM lock is taken: the two locks never nest.
    const bool halve = t == 0 && smallCanvas();
    auto m = fpga->bus().mirrors().lock();
    if ((t == 0 && a >= kExtendBase) || t == 6) {
        const int64_t off = t == 0 ? int64_t(o) - kExtendBase : int64_t(o);
        if (off < 0 || off + len > kRam)
            return refuse();
        FPGA_Ex_ram_update();
        Time_to_RAM();
        std::memcpy(out, m->MCU_RAM_EXTEND + off, len);
    } else {
        if (o + len > kRam)
            return refuse();
        const bool chip = running(fpga, i);
        if (t == 0) {
            if (chip) {
                uint8_t *mirror = m->MCU_RAM_PARA_func[i];
                fpga->read_fpga_ram(mirror + o, o, len, 1, i);
                keepBaseInStep(*m, i, o, len);
                if (halve)
                    halveWord(fpga, i, mirror, o, len);
                std::memcpy(out, mirror + o, len);
            }
        } else if (t == 1 && p != 0) {
            if (chip) {
                uint8_t *mirror = p % 2 ? m->MCU_RAM_RX_func[i] : m->MCU_RAM_TX_func[i];
                fpga->read_fpga_ram(mirror, o, len, uint8_t(p + 1), i);
                std::memcpy(out, mirror, len);
            }
        } else if (t == 2) {
            if (chip) {
                uint8_t *stage = p ? m->MCU_RAM_ZOOM : m->MCU_RAM_DEFAULT;
                fpga->read_fpga_ram(stage, o, len, uint8_t(p + 33), i);
                std::memcpy(out, stage, len);
            }
        } else if (t == 4) {
            if (chip) {
                fpga->read_fpga_ram(m->MCU_RAM_TX_func[i], o, len, 50, i);
                std::memcpy(out, m->MCU_RAM_TX_func[i], len);
            }
        } else if (t == 5) {
            std::memcpy(out, m->MCU_RAM_CMD, len);
        }
    }
    frame[10] = 0;
    return uint32_t(len) + 1;
}

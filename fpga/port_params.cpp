/*
 * Keeps each FPGA's parameter RAM mirror for the output ports: every port's x, y, width and
 * height, the area at bytes 56-63, link bits and each port's card count and status. Reads take the
 * mirror lock through `fpga_bus`; changes are made in the mirror under the lock, copied out, and
 * written to FPGA RAM after the lock is released. A 136-byte base copy per FPGA holds the geometry
 * without the LED offset: `K48_back_mcu_set_net_para` fills it from the mirror, and
 * `K48_mcu_set_net_para` rebuilds the mirror from it plus that offset. `store_param_image` writes
 * the mirror to flash and checks it by reading it back.
 */
#include "fpga/port_params.h"

#include "core/ram_para_block.h"
#include "drivers/fpga_drv.h"
#include "fpga/engine_block.h"
#include "fpga/fpga_bus.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

constexpr int kParaSize = fpga_mirrors::kParaSize;

// Offsets of ports 0-3's areas; each area holds four little 16-bit fields (x, y, w, h), 8 bytes in
// all.
constexpr uint16_t kPortBase[4] = {8, 19, 32, 43};
// Offset of each port's 16-bit card count; the matching status byte sits at the same index in
// kCardStatus.
constexpr uint16_t kCardCount[port_params::kPorts] = {100, 102, 108, 110, 560, 564, 568, 572,
                                                      640, 644, 648, 652, 656, 660, 664, 668};
constexpr uint16_t kCardStatus[port_params::kPorts] = {104, 106, 112, 114, 562, 566, 570, 574,
                                                       642, 646, 650, 654, 658, 662, 666, 670};

// Offset of port p's area x in the parameter RAM.
uint16_t portBase(uint8_t port)
{
    // Ports 0-3 take the table, ports 4-7 follow from 520 (port 5 gives 528), and ports 8-15
    // follow from 576. Any higher port falls back to port 0's area.
    if (port < 4)
        return kPortBase[port];
    if (port < 8)
        return static_cast<uint16_t>(520 + 8 * (port - 4));
    if (port < 16)
        return static_cast<uint16_t>(576 + 8 * (port - 8));
    return kPortBase[0];
}

// Offset of port p's area in the 136-byte base copy.
uint16_t backBase(uint8_t port)
{
    // Bytes 0-3 of the base copy hold the values at 60-63 and bytes 132-135 those at 56-59, so the
    // 16 port areas fill 4-131. Port 15 gives 68 + 56 = 124, which ends at 131.
    if (port < 4)
        return static_cast<uint16_t>(4 + 8 * port);
    if (port < 8)
        return static_cast<uint16_t>(36 + 8 * (port - 4));
    return static_cast<uint16_t>(68 + 8 * (port - 8));
}

} // namespace

port_params::port_params(fpga_bus &bus) : bus_(bus) {}

uint8_t port_params::get_eth_param_addr(uint8_t port, uint16_t *x, uint16_t *y, uint16_t *w, uint16_t *h)
{
    // Only the offsets are computed; no RAM is read, null pointers are skipped, and the result is
    // always 0.
    const uint16_t base = portBase(port);
    if (x)
        *x = base;
    if (y)
        *y = static_cast<uint16_t>(base + 2);
    if (w)
        *w = static_cast<uint16_t>(base + 4);
    if (h)
        *h = static_cast<uint16_t>(base + 6);
    return 0;
}

void port_params::get_eth_min_x_y(uint8_t fpga, uint16_t *x, uint16_t *y)
{
    auto m = bus_.mirrors().lock();
    const uint8_t *p = m->MCU_RAM_PARA_func[fpga & 1];
    // Starts at 0xFFFF so that the first port always lowers it; only ports 0-11 are taken into
    // account.
    uint16_t mx = 0xFFFF, my = 0xFFFF;
    for (uint8_t port = 0; port < 12; ++port) {
        const uint16_t b = portBase(port);
        mx = std::min(mx, RamPara::getU16(p, b));
        my = std::min(my, RamPara::getU16(p, static_cast<uint16_t>(b + 2)));
    }
    if (x)
        *x = mx;
    if (y)
        *y = my;
}

void port_params::get_eth_max_border(uint8_t fpga, uint16_t *right, uint16_t *bottom)
{
    auto m = bus_.mirrors().lock();
    const uint8_t *p = m->MCU_RAM_PARA_func[fpga & 1];
    uint16_t r = 0, b = 0;
    for (uint8_t port = 0; port < 12; ++port) {
        const uint16_t o = portBase(port);
        // The right edge is x + w, summed in 16 bits, so it wraps past 65535. For example, x = 100
        // and w = 0x0500 (1280) give 1380.
        r = std::max(r, static_cast<uint16_t>(RamPara::getU16(p, o) + RamPara::getU16(p, static_cast<uint16_t>(o + 4))));
        b = std::max(b, static_cast<uint16_t>(RamPara::getU16(p, static_cast<uint16_t>(o + 2)) + RamPara::getU16(p, static_cast<uint16_t>(o + 6))));
    }
    if (right)
        *right = r;
    if (bottom)
        *bottom = b;
}

void port_params::get_eth_lcd_x_y(uint8_t fpga, uint16_t *x, uint16_t *y)
{
    auto m = bus_.mirrors().lock();
    const uint8_t *p = m->MCU_RAM_PARA_func[fpga & 1];
    if (x)
        *x = RamPara::getU16(p, 56);
    if (y)
        *y = RamPara::getU16(p, 58);
}

void port_params::get_eth_lcd_w_h(uint8_t fpga, uint16_t *w, uint16_t *h)
{
    auto m = bus_.mirrors().lock();
    const uint8_t *p = m->MCU_RAM_PARA_func[fpga & 1];
    if (w)
        *w = RamPara::getU16(p, 60);
    if (h)
        *h = RamPara::getU16(p, 62);
}

void port_params::eth_param_init(uint8_t mode, uint8_t fpga)
{
    // Any mode other than 1 leaves the mirror untouched.
    if (mode != 1)
        return;
    auto m = bus_.mirrors().lock();
    uint8_t *p = m->MCU_RAM_PARA_func[fpga & 1];
    for (uint8_t port = 0; port < 12; ++port) {
        const uint16_t b = portBase(port);
        // Only the mirror is set, to x 0, y 0, w 0x0500 and h 0x0200 for ports 0-11; nothing is
        // written to the FPGA here.
        RamPara::setU16(p, b, 0);
        RamPara::setU16(p, static_cast<uint16_t>(b + 2), 0);
        RamPara::setU16(p, static_cast<uint16_t>(b + 4), 0x0500);
        RamPara::setU16(p, static_cast<uint16_t>(b + 6), 0x0200);
    }
}

uint8_t port_params::check_fpga_ram_param(uint8_t fpga)
{
    fpga &= 1;
    uint8_t mirror[kParaSize];
    {
        auto m = bus_.mirrors().lock();
        std::memcpy(mirror, m->MCU_RAM_PARA_func[fpga], kParaSize);
    }
    for (uint8_t port = 0; port < 12; ++port) {
        const uint16_t b = portBase(port);
        for (int f = 0; f < 4; ++f) {
            const uint16_t at = static_cast<uint16_t>(b + 2 * f);
            uint8_t got[2];
            // Each field is read from FPGA RAM two bytes at a time, and the first byte pair that
            // differs from the copy returns 0.
            bus_.read_fpga_ram(got, at, 2, 1, fpga);
            if (got[0] != mirror[at] || got[1] != mirror[at + 1])
                return 0;
        }
    }
    // Also compares bytes 296-343 of the parameter RAM.
    for (uint16_t at = 296; at < 344; at = static_cast<uint16_t>(at + 2)) {
        uint8_t got[2];
        bus_.read_fpga_ram(got, at, 2, 1, fpga);
        if (got[0] != mirror[at] || got[1] != mirror[at + 1])
            return 0;
    }
    return 1;
}

void port_params::K48_back_mcu_set_net_para(uint8_t fpga)
{
    auto m = bus_.mirrors().lock();
    fpga &= 1;
    const uint8_t *p = m->MCU_RAM_PARA_func[fpga];
    uint8_t *back = m->MCU_RAM_ETH_BACK_PARA_func[fpga];
    // Copies the current mirror into the base copy: bytes 60-63 to 0-3, all 16 port areas, and
    // bytes 56-59 to 132-135.
    std::memcpy(back + 0, p + 60, 4);
    for (uint8_t port = 0; port < 16; ++port)
        std::memcpy(back + backBase(port), p + portBase(port), 8);
    std::memcpy(back + 132, p + 56, 4);
}

void port_params::K48_mcu_set_net_para(uint8_t fpga)
{
    // The block first: para_mutex comes before the RAM mirror lock.
    const uint16_t dx = engine_block::u16(RamPara::LED_X);
    const uint16_t dy = engine_block::u16(RamPara::LED_Y);
    auto m = bus_.mirrors().lock();
    fpga &= 1;
    uint8_t *p = m->MCU_RAM_PARA_func[fpga];
    const uint8_t *back = m->MCU_RAM_ETH_BACK_PARA_func[fpga];
    // The base value at offset 0 plus dx is rounded up to a multiple of 32. For example, 1000 + 10
    // = 1010 gives (1010 + 31) & ~31 = 1024.
    RamPara::setU16(p, 60, static_cast<uint16_t>(static_cast<uint16_t>(RamPara::getU16(back, 0) + dx + 31) & ~31u));
    RamPara::setU16(p, 62, static_cast<uint16_t>(RamPara::getU16(back, 2) + dy));
    for (uint8_t port = 0; port < 16; ++port) {
        const uint16_t b = portBase(port);
        const uint16_t k = backBase(port);
        // Each port's x and y are shifted by the offset, while its width and height are copied
        // from the base copy unchanged.
        RamPara::setU16(p, b, static_cast<uint16_t>(RamPara::getU16(back, k) + dx));
        RamPara::setU16(p, static_cast<uint16_t>(b + 2), static_cast<uint16_t>(RamPara::getU16(back, static_cast<uint16_t>(k + 2)) + dy));
        std::memcpy(p + b + 4, back + k + 4, 4);
    }
    // Bytes 56-59 come back from the base copy without any offset.
    std::memcpy(p + 56, back + 132, 4);
}

void port_params::update_eth_state(uint8_t fpga)
{
    fpga &= 1;
    // Refreshes the register mirror for 128 and 144 from the FPGA before their values are read.
    bus_.read_from_register(128, fpga);
    bus_.read_from_register(144, fpga);
    const uint8_t r128 = bus_.reg(fpga, 128);
    const uint8_t r144 = bus_.reg(fpga, 144);
    uint8_t b96, b512, b513;
    bool c96, c512, c513;
    {
        auto m = bus_.mirrors().lock();
        uint8_t *p = m->MCU_RAM_PARA_func[fpga];
        // ~0x1B clears bits 0, 1, 3 and 4 of byte 96. Bits 0-1 of register 128 go to bits 0-1, and
        // its bits 2-3 move up by one to bits 3-4. For example, r128 = 0x0F sets 0x1B.
        b96 = static_cast<uint8_t>((p[96] & ~0x1B) | (r128 & 0x03) | ((r128 & 0x0C) << 1));
        // The high nibble of register 128 becomes the low nibble of byte 512, and byte 512's own
        // high nibble is kept.
        b512 = static_cast<uint8_t>((p[512] & 0xF0) | (r128 >> 4));
        b513 = r144;
        c96 = b96 != p[96];
        c512 = b512 != p[512];
        c513 = b513 != p[513];
        p[96] = b96;
        p[512] = b512;
        p[513] = b513;
    }
    // Only bytes that changed are written, and only after the mirror lock has been released.
    if (c96)
        bus_.write_fpga_ram(&b96, 96, 1, 1, fpga);
    if (c512)
        bus_.write_fpga_ram(&b512, 512, 1, 1, fpga);
    if (c513)
        bus_.write_fpga_ram(&b513, 513, 1, 1, fpga);
    // The card records of ports that lost their link.
    clear_unlinked(fpga, static_cast<uint16_t>(r128 | (r144 << 8)));
}

uint16_t port_params::countOffset(uint8_t port)
{
    // A port out of range falls back to port 0's offset.
    return kCardCount[port < kPorts ? port : 0];
}

uint16_t port_params::statusOffset(uint8_t port)
{
    return kCardStatus[port < kPorts ? port : 0];
}

uint16_t port_params::port_cards(uint8_t fpga, uint8_t port) const
{
    auto m = bus_.mirrors().lock();
    return RamPara::getU16(m->MCU_RAM_PARA_func[fpga & 1], countOffset(port));
}

uint16_t port_params::get_port_card_num(uint8_t globalPort) const
{
    // Global ports 0-11 are ports 0-11 of FPGA 0, and 12-23 are those of FPGA 1 (port 13 is FPGA 1
    // port 1). Any higher port returns 0.
    if (globalPort > 23)
        return 0;
    const uint8_t fpga = globalPort < 12 ? 0 : 1;
    return port_cards(fpga, static_cast<uint8_t>(globalPort % 12));
}

uint16_t port_params::check_netport_card(uint8_t fpga) const
{
    auto m = bus_.mirrors().lock();
    uint16_t sum = 0;
    // Adds all 16 ports' counts in 16 bits, so the sum wraps past 65535.
    for (uint8_t port = 0; port < kPorts; ++port)
        sum = static_cast<uint16_t>(sum + RamPara::getU16(m->MCU_RAM_PARA_func[fpga & 1], kCardCount[port]));
    return sum;
}

void port_params::clear_unlinked(uint8_t fpga, uint16_t links)
{
    fpga &= 1;
    // Only the first kLinkedPorts ports are checked. A set bit in `links` keeps that port's
    // record.
    for (uint8_t port = 0; port < kLinkedPorts; ++port) {
        if (links & (1u << port))
            continue;
        const uint16_t count = kCardCount[port], status = kCardStatus[port];
        bool changed = false;
        {
            auto m = bus_.mirrors().lock();
            uint8_t *p = m->MCU_RAM_PARA_func[fpga];
            // The record is written to the FPGA only if its count or status was not already zero.
            changed = p[count] || p[count + 1] || p[status];
            p[count] = 0;
            p[count + 1] = 0;
            p[status] = 0;
        }
        if (!changed)
            continue;
        const uint8_t zero[2] = {0, 0};
        bus_.write_fpga_ram(zero, count, 2, 1, fpga);
        bus_.write_fpga_ram(zero, status, 1, 1, fpga);
    }
}

void port_params::set_port_record(uint8_t fpga, uint8_t port, uint16_t count, uint8_t status)
{
    if (port >= kPorts)
        return;
    fpga &= 1;
    const uint16_t from = kCardCount[port], to = kCardStatus[port];
    uint8_t bytes[8];
    {
        auto m = bus_.mirrors().lock();
        uint8_t *p = m->MCU_RAM_PARA_func[fpga];
        // The count is stored low byte first.
        p[from] = static_cast<uint8_t>(count);
        p[from + 1] = static_cast<uint8_t>(count >> 8);
        p[to] = status;
        // The write covers the whole span from the count to the status byte. Any bytes in between
        // are taken from the mirror as they stand, so they are rewritten with their current
        // values. For example, port 0 covers 100-104, which includes bytes 102-103.
        for (uint16_t i = from; i <= to; ++i)
            bytes[i - from] = p[i];
    }
    bus_.write_fpga_ram(bytes, from, static_cast<uint32_t>(to - from + 1), 1, fpga);
}

bool port_params::store_param_image(uint8_t fpga)
{
    fpga &= 1;
    // The first four bytes of the buffer are left at zero.
    std::vector<uint8_t> buffer(4 + kParaSize);
    {
        auto m = bus_.mirrors().lock();
        std::memcpy(buffer.data() + 4, m->MCU_RAM_PARA_func[fpga], kParaSize);
    }
    const uint8_t flash = fpga_bus::flashOf(fpga);
    uint8_t marker[5] = {0, 0, 0, 0, 0xAA};
    std::vector<uint8_t> back(1 + kParaSize, 0);
    fpga_drv *drv = bus_.driver();
    // Erases the sector (the address divided by 4096), writes the image one byte past the address,
    // then writes the marker byte at the address last, and reads everything back. If any driver
    // call returns something other than 1, the result is false.
    if (drv->FPGA_SPI_FLASH_VBYONE_ERASE(flash, kParaFlashAddress / 4096, 0, 1) != 1 ||
        drv->FPGA_SPI_FLASH_VBYONE_WRITE(flash, kParaFlashAddress + 1, buffer.data(), kParaSize) != 1 ||
        drv->FPGA_SPI_FLASH_VBYONE_WRITE(flash, kParaFlashAddress, marker, 1) != 1 ||
        drv->FPGA_SPI_FLASH_VBYONE_READ(flash, kParaFlashAddress, 1 + kParaSize, back.data()) != 1)
        return false;
    // The program headers overwrote the spare bytes only; compare the data.
    auto m = bus_.mirrors().lock();
    // Succeeds only if the first byte reads back as 0xAA and the data matches the mirror as it is
    // at this point.
    return back[0] == 0xAA && std::memcmp(back.data() + 1, m->MCU_RAM_PARA_func[fpga], kParaSize) == 0;
}

uint8_t port_params::param_save_flash()
{
    // Only FPGA 0's mirror is refreshed into its base copy and rebuilt with the LED offset before
    // both images are stored.
    K48_back_mcu_set_net_para(0);
    K48_mcu_set_net_para(0);
    // Both stores are attempted even when the first one fails.
    const bool first = store_param_image(0);
    const bool second = store_param_image(1);
    return first && second ? 1 : 0;
}

uint8_t port_params::param_save_flash(uint8_t fpga)
{
    fpga &= 1;
    // The base copy is refreshed from the mirror only after the store has succeeded.
    if (!store_param_image(fpga))
        return 0;
    K48_back_mcu_set_net_para(fpga);
    return 1;
}

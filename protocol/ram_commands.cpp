// Parameter access: 0x60 writes and 0x61 reads the controller's address map
// (parameter block, user-mode slots, description blocks, register status,
// device page, 4G mirror); 0xB0 changes single picture parameters.
#include "protocol/ram_commands.h"

#include "core/global.h"
#include "core/little_endian.h"
#include "core/para_handoff.h"
#include "core/ram_para_block.h"
#include "core/zuvrampara.h"
#include "fpga/fpga_manage.h"
#include "protocol/cloud_hooks.h"
#include "protocol/command_context.h"
#include "protocol/screen_shot.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>

namespace {

// The controller's address ranges, each half-open [Base, End), are tested in this order by
// read_controller_byte, write_ram and read_ram. An address in no range reads as 0 and is refused
// on write. Only the first 6 of the 0x28 bytes of the fixed range hold values.
constexpr uint32_t kFixedBase = 0x600000, kFixedEnd = 0x600028;
constexpr uint32_t kCapBase = 0x600040, kCapEnd = 0x600440;
constexpr uint32_t kCap2Base = 0x600440, kCap2End = 0x600840;
constexpr uint32_t kRegBase = 0x600880, kRegEnd = 0x600C80;
// The screenshot buffer window is 0x200000 bytes long and starts right after the 0x80-byte header.
constexpr uint32_t kShotHeadBase = 0x800000, kShotHeadEnd = 0x800080;
constexpr uint32_t kShotBufBase = 0x800080, kShotBufEnd = 0xA00080;
// The device page spans 0x1000 = 4096 bytes, the size of the array buildDevicePage returns. The 4G
// mirror spans 0x100 = 256 bytes, the size of a SharedRecord<256> snapshot.
constexpr uint32_t kDevBase = 0xA0000000u, kDevEnd = 0xA0001000u;
constexpr uint32_t k4GBase = 0xA1000000u, k4GEnd = 0xA1000100u;


// Copies a length-prefixed Latin-1 text into the device page at `pos`;
// returns the position after it. Texts are cut at 255 bytes (one length byte).
uint32_t putText(std::array<uint8_t, 4096> &page, uint32_t pos, const QString &text)
{
    QByteArray bytes = text.toLatin1();
    // The text is cut so that its size fits the single length byte: a 300-byte text is stored as
    // length 255 followed by 255 bytes.
    if (bytes.size() > 255)
        bytes.truncate(255);
    // A position at or past the page end writes nothing and is returned unchanged, so the chained
    // calls in buildDevicePage stop there.
    if (pos >= page.size())
        return pos;
    page[pos++] = uint8_t(bytes.size());
    for (char c : bytes) {
        if (pos >= page.size())
            break;
        page[pos++] = uint8_t(c);
    }
    return pos;
}

// Byte 0 of the device page: the cloud properties are reloaded, and 0xAA
// tells a host that they loaded and FPGA 0 runs with its bring-up done.
uint8_t deviceReadyByte()
{
    // The reload runs on every call, even when no FPGA exists. The result is 0xAA only if all four
    // tests pass: the reload succeeded, the FPGA object exists, register 80 of FPGA 0 reads 3, and
    // its bring-up state is 7.
    const bool loaded = CloudHooks::reload();
    fpga_manage *fpga = fpga_manage::p_fpga_manage;
    return loaded && fpga && fpga->bus().reg(0, 80) == 3 && fpga->bus().bringupState(0) == 7 ? 0xAA : 0;
}

// The page is zero-initialised, so every byte not set here reads 0. A null `block` leaves the LED
// size bytes at 0. read_ram calls this while holding para_mutex.
std::array<uint8_t, 4096> buildDevicePage(const RAM_PARA_BLOCK *block, uint8_t readyByte)
{
    std::array<uint8_t, 4096> page{};
    page[0] = readyByte;
    page[1] = 1;
    page[3] = 1;
    const uint8_t fixed4[] = {0x52, 0x76, 0x27, 0x0B, 0x18};
    std::memcpy(&page[4], fixed4, sizeof fixed4);
    page[9] = g_uKel_cloud.load();
    page[0x10] = g_update_status.load();
    const uint8_t fixed11[] = {0x08, 0x52, 0x76, 0x02, 0x26, 0x03, 0x30, 0x01, 0x0B};
    std::memcpy(&page[0x11], fixed11, sizeof fixed11);
    // The tick count divided by 20 is stored little-endian at 0x1C-0x1F. For example, 2000 ticks
    // give 100, stored as 64 00 00 00.
    const uint32_t t = G_timeTicks.load() / 20;
    for (int i = 0; i < 4; ++i)
        page[0x1C + i] = uint8_t(t >> (8 * i));
    page[0x29] = 0x27;
    page[0x2A] = 0x0B;
    page[0x2B] = 0x0B;
    if (fpga_manage *fpga = fpga_manage::p_fpga_manage) {
        // Registers are read in descending order: register 31 goes to 0x2C, then 30, 29, and 28
        // goes to 0x2F.
        for (int i = 0; i < 4; ++i)
            page[0x2C + i] = fpga->bus().reg(0, uint8_t(31 - i));
        // Receiving cards on both FPGAs' ports, twice: low byte, high byte.
        const uint16_t cards = fpga->total_card_count();
        // For example, 300 cards (0x012C) give 2C 01 at 0x7C-0x7D and again at 0x7E-0x7F.
        page[0x7C] = page[0x7E] = uint8_t(cards & 0xFF);
        page[0x7D] = page[0x7F] = uint8_t(cards >> 8);
    }
    page[0x42] = 0x0C;
    // One snapshot serves all three fields, so they come from the same report. Property bytes
    // 25-36 go to 0x43-0x4E and bytes 68-71 go to 0x65-0x68.
    const auto property = g_4G_property.snapshot();
    std::memcpy(&page[0x43], property.data() + 25, 12);
    std::memcpy(&page[0x65], property.data() + 68, 4);
    // The port is read little-endian from property bytes 126-127 and written big-endian. For
    // example, bytes 50 1F give port 0x1F50, stored as 1F 50.
    const uint16_t cloudPort = uint16_t(property[126] | property[127] << 8);
    page[0x69] = uint8_t(cloudPort >> 8);
    page[0x6A] = uint8_t(cloudPort & 0xFF);
    if (block) {
        // Width and height are stored big-endian, unlike the tick count. A width of 1920 (0x0780)
        // is stored as 07 80.
        const uint16_t w = block->u16(RamPara::LED_WIDTH), h = block->u16(RamPara::LED_HEIGHT);
        page[0x80] = uint8_t(w >> 8);
        page[0x81] = uint8_t(w & 0xFF);
        page[0x82] = uint8_t(h >> 8);
        page[0x83] = uint8_t(h & 0xFF);
    }
    // From 0x84 on, the layout is variable: the server text, the port as two little-endian bytes
    // (written only if both fit), the user id text, then the controller name text. Each text
    // carries its own length byte.
    uint32_t pos = putText(page, 0x84, g_uKel_cloudserverip);
    const uint32_t port = g_uKel_cloudserverport.load();
    if (pos + 1 < page.size()) {
        page[pos++] = uint8_t(port & 0xFF);
        page[pos++] = uint8_t((port >> 8) & 0xFF);
    }
    pos = putText(page, pos, g_uKel_clouduserid);
    putText(page, pos, g_uKel_controllername);
    return page;
}

} // namespace

// The switch is checked first, then the ranges; the two never overlap. Any offset in neither, such
// as 0x3D and above, reads 0. Only offsets 0x00, 0x0C-0x0F, 0x36 and 0x39-0x3A depend on live
// state.
uint8_t RamCommands::capability_byte(uint32_t o)
{
    switch (o) {
    case 0x00: return uint8_t(g_lcd_lang_valid.load() & 0xFF);
    case 0x01: case 0x02: return 0x10;
    case 0x03: case 0x04: case 0x06: return 0xF8;
    case 0x05: case 0x07: return 0x3F;
    case 0x08: case 0x0A: return 0x80;
    case 0x09: case 0x0B: return 0x02;
    // The value is stored little-endian: a maximum of 0x00200000 gives 00 00 20 00 at offsets
    // 0x0C-0x0F.
    case 0x0C: case 0x0D: case 0x0E: case 0x0F: return uint8_t(g_zuv_max_pixel.load() >> (8 * (o - 0x0C)));
    case 0x2F: return 0x01;
    case 0x33: return 0x03;
    case 0x34: return 0xE0;
    case 0x35: return 0x01;
    case 0x36: return g_4G_RAM.at(0) == 0xAA ? 1 : 0;
    case 0x37: case 0x38: return 0x1F;
    case 0x39: case 0x3A: return (g_lcd_lang_valid.load() & (1u << 17)) ? 2 : 1;
    case 0x3B: case 0x3C: return 0x01;
    default: break;
    }
    if (o >= 0x10 && o <= 0x1C) return 0x06;
    if (o >= 0x1D && o <= 0x1E) return 0x28;
    if (o >= 0x1F && o <= 0x22) return 0x08;
    if (o >= 0x23 && o <= 0x24) return 0x1C;
    if (o >= 0x25 && o <= 0x28) return 0x08;
    if (o >= 0x29 && o <= 0x2C) return 0x01;
    if (o >= 0x2D && o <= 0x2E) return 0x80;
    if (o >= 0x30 && o <= 0x32) return 0x20;
    return 0;
}

// Every value here is constant; any offset not listed reads 0.
uint8_t RamCommands::capability2_byte(uint32_t o)
{
    switch (o) {
    case 0x00: return 0x52;
    case 0x01: return 0x76;
    case 0x02: return 0x19;
    case 0x04: return 0x0C;
    case 0x06: return 1;
    case 0x10: return 2;
    case 0x12: return 1;
    case 0x14: return 1;
    case 0x26: return 2;
    case 0x28: return 1;
    case 0x2A: return 1;
    case 0x40: case 0x41: return 0x0F;
    case 0x42: case 0x43: return 3;
    default: return 0;
    }
}

// Offsets 12-15 hold ScreenShot::length() little-endian. That is the size of the buffer without
// its two leading 0xAA bytes.
uint8_t RamCommands::screenshot_header_byte(uint32_t o) const
{
    switch (o) {
    case 0: case 1: return 0xAA;
    case 2: return 0x20;
    case 3: return 0x03;
    case 4: return 0xE0;
    case 5: return 0x01;
    case 6: return 24;
    case 12: case 13: case 14: case 15: return uint8_t(ScreenShot::length() >> (8 * (o - 12)));
    default: return 0;
    }
}

// For the slot range, address 4096*(n+1)+k reads byte k of user_mode[n]; for example, 0x2010 reads
// byte 0x10 of slot 1. With no parameter object, the block, the slots and the register range all
// read 0.
uint8_t RamCommands::read_controller_byte(uint32_t a)
{
    ZuvRamPara *para = ZuvRamPara::p_zuvrampara_config;
    if (a < RamPara::BLOCK_SIZE)
        return para ? para->ram_para.bytes[a] : 0;
    if (a >= RamPara::SLOT_ADDRESS_BASE && a < RamPara::SLOT_ADDRESS_END)
        return para ? para->user_mode[a / 4096 - 1].bytes[a % 4096] : 0;
    if (a >= kFixedBase && a < kFixedEnd) {
        static const uint8_t fixed[6] = {0x06, 0x03, 0x09, 0x09, 0x08, 0x08};
        return a - kFixedBase < 6 ? fixed[a - kFixedBase] : 0;
    }
    if (a >= kCapBase && a < kCapEnd)
        return capability_byte(a - kCapBase);
    if (a >= kCap2Base && a < kCap2End)
        return capability2_byte(a - kCap2Base);
    // Offset i reads ram_reg[37 + i], so kRegBase itself reads image byte 37.
    if (a >= kRegBase && a < kRegEnd)
        return para ? para->ram_reg[37 + (a - kRegBase)].load() : 0;
    if (a >= kShotHeadBase && a < kShotHeadEnd)
        return screenshot_header_byte(a - kShotHeadBase);
    // Buffer offsets 0 and 1 are the two 0xAA bytes that ScreenShot keeps ahead of the PNG.
    // Offsets past the current shot read 0.
    if (a >= kShotBufBase && a < kShotBufEnd)
        return ScreenShot::byteAt(a - kShotBufBase);
    return 0;
}

uint32_t RamCommands::write_ram(uint8_t *frame, uint32_t length)
{
    // Bytes 10-13 address, 14-15 length L, data from byte 18.
    const uint32_t a = LittleEndian::get32(frame + 10);
    // Bytes 16-17 are not used. `len` is at most 65535, so the sum 18 + len below cannot overflow.
    const uint16_t len = uint16_t(frame[14] | frame[15] << 8);
    const uint8_t *data = frame + 18;
    // The status stays 1 for any controller address not handled below, such as a capability or
    // device-page address. The answer is always one byte: the status at byte 10.
    uint8_t status = 1;
    // The data must be in the frame; nothing is written from beyond it.
    if (18u + len > length) {
        frame[10] = 1;
        return 1;
    }
    if (!CommandContext::to_controller(frame))
        return fpgaRam_.write_fpga_map(frame, a, len, data);
    {
        ZuvRamPara *para = ZuvRamPara::p_zuvrampara_config;
        if (a < RamPara::BLOCK_SIZE) {
            // The status byte is the handler's result cast to a byte. With no parameter object the
            // write is refused with status 1.
            status = para ? uint8_t(para->ZuvRamParaDeal(data, len, a)) : 1;
        } else if (a >= RamPara::SLOT_ADDRESS_BASE && a < RamPara::SLOT_ADDRESS_END) {
            // The slot copy takes para_mutex itself.
            status = para ? uint8_t(para->ZuvModeUserRamParaDeal(data, len, a)) : 1;
        } else if (a >= k4GBase && a < k4GEnd && uint64_t(a) + len <= k4GEnd) {
            // The data goes to the mirror from its first byte.
            g_4G_RAM.write(0, data, len);
            status = 0;
        }
    }
    frame[10] = status;
    return 1;
}

// The answer is the status at byte 10 followed by `len` data bytes from byte 11, so the function
// returns len + 1. The sums are computed in 64 bits so that an address near 0xFFFFFFFF cannot
// wrap. For example, a = 0x800000 with len 16 takes a screenshot, while a = 0x800002 does not.
uint32_t RamCommands::read_ram(uint8_t *frame, uint32_t length)
{
    (void)length;
    // Bytes 10-13 address, 14-15 length L.
    const uint32_t a = LittleEndian::get32(frame + 10);
    const uint16_t len = uint16_t(frame[14] | frame[15] << 8);
    if (!CommandContext::to_controller(frame))
        return fpgaRam_.read_fpga_map(frame, a, len);
    // Reading offset 0 or 1 of the screenshot header takes a new screenshot,
    // and reading byte 0 of the device page reloads the cloud properties
    // (once per request, before the block lock).
    if (uint64_t(a) + len > kShotHeadBase && a < kShotHeadBase + 2)
        ScreenShot::take();
    // The ready byte is computed only if [a, a+len) covers kDevBase itself. For example, a =
    // 0xA0000001 passes 0, but page byte 0 is then not part of the answer.
    const uint8_t readyByte = uint64_t(a) + len > kDevBase && a <= kDevBase ? deviceReadyByte() : 0;
    ZuvRamPara *para = ZuvRamPara::p_zuvrampara_config;
    {
        // The block is changed by other threads under para_mutex: read it under the same lock.
        ParaHandoff hand;
        // The page is built only for a read that overlaps it, and only once per request, however
        // many of its bytes are read.
        const bool wantsPage = uint64_t(a) + len > kDevBase && a < kDevEnd;
        std::unique_ptr<std::array<uint8_t, 4096>> page;
        if (wantsPage)
            page.reset(new std::array<uint8_t, 4096>(buildDevicePage(para ? &para->ram_para : nullptr, readyByte)));
        // The 4G mirror is read from one copy, so a read never mixes two reports.
        const bool wants4G = uint64_t(a) + len > k4GBase && a < k4GEnd;
        const auto mirror = wants4G ? g_4G_RAM.snapshot() : SharedRecord<256>::Bytes{};
        // `a` and `len` are already read, so the answer may overwrite request bytes 11-15.
        uint8_t *out = frame + 11;
        for (uint32_t i = 0; i < len; ++i) {
            // An address past 0xFFFFFFFF reads 0 rather than wrapping around to the parameter
            // block.
            const uint64_t addr = uint64_t(a) + i;
            if (page && addr >= kDevBase && addr < kDevEnd)
                out[i] = (*page)[addr - kDevBase];
            else if (wants4G && addr >= k4GBase && addr < k4GEnd)
                out[i] = i < mirror.size() ? mirror[i] : 0;
            else
                out[i] = addr > 0xFFFFFFFFull ? 0 : read_controller_byte(uint32_t(addr));
        }
    }
    frame[10] = 0;
    // An answer the link cannot carry (a datagram) is refused, never lost:
    // status 1 and one empty data byte, as for a request it cannot take.
    if (!context_.reply_fits(frame, uint32_t(len) + 1)) {
        frame[10] = 1;
        frame[11] = 0;
        return 2;
    }
    return uint32_t(len) + 1;
}

// The sub-command at byte 10 must be 0x31; any other value gets status 1 alone. Items start at
// byte 12 as triples: item number, then a little-endian u16 value. Unknown items and out-of-range
// values are skipped without error. The reply is always 0, 0x31, even when nothing was applied or
// there is no parameter object, and the hand-shake is raised only if some item was applied.
uint32_t RamCommands::vedio_write_single_para(uint8_t *frame, uint32_t length)
{
    if (frame[10] != 0x31) {
        frame[10] = 1;
        return 1;
    }
    ZuvRamPara *para = ZuvRamPara::p_zuvrampara_config;
    if (para) {
        ParaHandoff hand;
        RAM_PARA_BLOCK &b = para->ram_para;
        bool applied = false;
        // Only items whose three bytes all lie inside the frame.
        for (uint32_t p = 12; p + 3 <= length; p += 3) {
            const uint8_t item = frame[p];
            const uint16_t v = uint16_t(frame[p + 1] | frame[p + 2] << 8);
            switch (item) {
            case 6:
                if (v <= 100) { b.setU16(RamPara::BRIGHTNESS, v); applied = true; }
                break;
            case 21: case 29: case 37: case 45: case 50: case 51: {
                static const uint8_t items[6] = {21, 29, 37, 45, 50, 51};
                // The item's position in the list gives the window: 21 is window 0, 29 is 1, 37 is
                // 2, 45 is 3, 50 is 4 and 51 is 5.
                const int w = int(std::find(items, items + 6, item) - items);
                if (v <= 5) { b.setU16(RamPara::window(w) + RamPara::WIN_SOURCE, v); applied = true; }
                break;
            }
            case 54: {
                // Only bits 0-2 and 4 may be set. Bit 4 adds 8 to the slot, so v = 0x12 selects
                // slot 10. An empty slot leaves the block untouched. CURRENT_MODE is stored
                // 1-based, so slot 10 is written as 11.
                if (v & ~0x17u)
                    break;
                const int slot = (v & 7) | ((v & 16) ? 8 : 0);
                if (!para->user_mode[slot].stored())
                    break;
                std::memcpy(b.bytes + RamPara::MODE_IMAGE_START, para->user_mode[slot].image(), RamPara::MODE_IMAGE_SIZE);
                b.setU16(RamPara::CURRENT_MODE, uint16_t(slot + 1));
                b.setU16(RamPara::SAVE_REQUEST, 0);
                applied = true;
                break;
            }
            case 93: {
                const uint16_t w = b.u16(RamPara::AUDIO_WINDOW);
                // An audio window index beyond the window count skips the item. Any nonzero v sets
                // volume 100 and audio byte 0x80; zero clears both.
                if (w >= RamPara::WINDOW_COUNT)
                    break;
                b.setU8(RamPara::window(w) + RamPara::WIN_VOLUME, v ? 100 : 0);
                b.setU8(RamPara::window(w) + RamPara::WIN_AUDIO, v ? 0x80 : 0);
                applied = true;
                break;
            }
            case 60:
                // The value is inverted: v = 1 stores BLACKOUT 0, and v = 0 stores 1.
                if (v <= 1) { b.setU16(RamPara::BLACKOUT, uint16_t(v ^ 1)); applied = true; }
                break;
            case 10:
                if (v <= 3) { b.setU16(RamPara::COLOR_TEMP, v); applied = true; }
                break;
            case 11: case 12: case 13:
                // Items 11, 12 and 13 write the u16 fields at GAIN_R, GAIN_R + 2 and GAIN_R + 4.
                if (v <= 100) { b.setU16(RamPara::GAIN_R + 2 * (item - 11), v); applied = true; }
                break;
            default:
                break;
            }
        }
        if (applied)
            hand.raise(1);
    }
    frame[10] = 0;
    frame[11] = 0x31;
    return 2;
}

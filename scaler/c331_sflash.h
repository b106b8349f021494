#pragma once
// The scaler chip's serial flash (32 MiB, NOR) behind its own flash
// controller: byte-wise write, read and erase for the host, DMA from the
// flash into the chip's OSD memory, line buffer or palette, and the four OSD
// fonts it holds (header check and placement in OSD memory).
//
// Several threads drive the flash: the scaler thread (fonts, the caption
// bitmap), the link threads (flash commands, the font reload of register 14)
// and the FPGA thread (USB font upgrade). One flash-sequence lock makes each
// whole sequence (a write, read, erase, DMA, the font check and reload, and a
// caption redraw, which shares the controller's registers) run alone. Lock
// order: para_mutex, then the sequence lock, then the driver's bank lock.
//
// Every poll of the controller is bounded; a poll that runs out prints its
// time-out message and the sequence stops there, reported as a failure.
#include "drivers/c331_flash_layout.h"
#include "scaler/c331_regs.h"

#include <atomic>
#include <cstdint>
#include <mutex>

class c331_sflash {
public:
    static constexpr uint32_t kFlashSize = C331FlashLayout::kFlashSize;
    static constexpr uint32_t kPageSize = 256;

    // The four fonts: half-width (U+0020..U+007F) and full-width
    // (U+4E00..U+9FFF) glyphs in 32x32 and 64x64 dot cells.
    enum Font { F32ASCII = 0, F32CHN = 1, F64ASCII = 2, F64CHN = 3 };
    static constexpr uint32_t kHeaderSize = C331FlashLayout::kFontHeaderSize;
    static constexpr uint32_t PS_CHAR_ADDR[4] = {
        C331FlashLayout::kFontAt[0] + kHeaderSize, C331FlashLayout::kFontAt[1] + kHeaderSize,
        C331FlashLayout::kFontAt[2] + kHeaderSize, C331FlashLayout::kFontAt[3] + kHeaderSize};
    static constexpr uint32_t PS_CHAR_SIZE[4] = {C331FlashLayout::kGlyphSize[0], C331FlashLayout::kGlyphSize[1],
                                                 C331FlashLayout::kGlyphSize[2], C331FlashLayout::kGlyphSize[3]};
    // Presence bit in the mask, and the bits of controller register 43.
    static constexpr uint32_t kPresenceBit[4] = {0x02, 0x01, 0x08, 0x04};
    static constexpr uint8_t kRegister43Bits[4] = {0x01, 0x02, 0x54, 0xA8};
    // Where the caption bitmap with its palette lies in flash.
    static constexpr uint32_t PS_BMP_ADDR = C331FlashLayout::kBitmapAt;
    static constexpr uint32_t PS_BMPCP_ADDR = C331FlashLayout::kPaletteAt;
    static constexpr uint32_t kPaletteBytes = C331FlashLayout::kPaletteBytes;

    // Longest each poll may run (ms).
    static constexpr int kPageMs = 200;
    static constexpr int kEraseMs = 4000;
    static constexpr int kDmaMs = 2000;
    static constexpr int kReadStartMs = 200;

    explicit c331_sflash(c331_regs &regs) : regs_(regs) {}

    // The flash-sequence lock, for a caller that runs several steps (the
    // caption redraw) as one sequence and then uses the *Locked calls.
    std::mutex &sequence() { return seq_; }

    // --- whole sequences (each takes the lock) --------------------------------
    // 0 when done; 1 when the range leaves the flash (nothing is done) or the
    // controller timed out.
    int write_flash(int chip, int address, int length, const char *data);
    int read_flash(int chip, int address, int length, char *buffer);
    // `count` units from first x 4096: kind 0 4 KiB sectors, 1 32 KiB blocks,
    // any other 64 KiB blocks. Also 1 when a unit's erase did not start (the
    // flash never showed it busy); the units after it are left as they are.
    int erase_flash(int chip, int first, int count, char kind);
    // The font check, the placement, and both as one sequence (0 done, 1 the
    // chip is not open or the controller timed out).
    void read_c331_font(int chip);
    void update_font(int chip);
    int font_reload(int chip);
    // Where update_font places the first font in OSD memory.
    void setFontBase(uint32_t address) { font_base_ = address; }

    // --- steps of a sequence (the caller holds the lock) ----------------------
    // DMA of `length` bytes from flash: target 0 OSD memory at `destination`,
    // 1 line buffer, 4 palette from entry `destination`. 0 done, 1 refused or
    // timed out.
    int osd_write_dma_sfl(int chip, int flash_address, int destination, int target, int length);
    struct Fonts {
        uint32_t addr[4];  // g_font_addr_32ASCII, _32CHN, _64ASCII, _64CHN
        uint32_t presence; // presence mask
    };
    Fonts fontsLocked() const { return fonts_; }
    // The same, taking the lock.
    Fonts fonts();

private:
    int writeLocked(int address, int length, const char *data);
    int readLocked(int address, int length, char *buffer);
    bool readFontsLocked();
    bool updateFontsLocked();
    void pinSetup();
    // The polls after a page program; false when one timed out.
    bool commitPolls();
    // Clears a write-enable bit left set; false on time-out.
    bool clearWel(bool countMessages);
    bool messages() const { return regs_.prn(c331_regs::kPrnFlash); }
    static bool inside(long long address, long long length);

    c331_regs &regs_;
    std::mutex seq_;
    Fonts fonts_{{0, 0, 0, 0}, 0};
    std::atomic<uint32_t> font_base_{0};
};

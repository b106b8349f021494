#pragma once
// The USB upgrade of the FPGA engine, owned by fpga_manage: while g_usb_grade
// is set, each pass of the FPGA thread is one upgrade step instead of the
// management pass. Steps: 0 the update screen opens and the start time is
// kept, 1 the packages on the stick are listed, 2 they are installed, 3 the
// end time is added, the screen closes, refresh event 104 tells the
// communication page, and the request is cleared.
//
// A package is a regular file directly in the upgrade folder ("/mnt/usb1/"
// and the `usbupgradedir` setting, which must be a plain folder name; a
// single blank or nothing means the stick's top) whose suffix is exactly
// "ZUV" or "ZUVZK". Layout (little-endian): a 49-byte header (byte 2
// publish type, 128 a release whose children are compared with what runs;
// u16 at 18 controller type; u16 at 47 child count), then 21-byte child
// entries (type, u32 length, u32 offset in the package, six version bytes).
// Children: 10 the controller executable (taken for controller 0x7652), 7
// and 8 the bitstreams of FPGA 0 and 1 (likewise; 64-byte sub-header with
// the bitstream length at 31), 13 a scaler OSD font.
//
// Every child is checked against the package and its target before more
// than its header is read and before anything is written: it lies inside the
// package; an executable fits 5 MiB; a
// bitstream lies inside its child and ends below the FPGA's parameter image
// (0x6C7000); a font has a known encoding and size pair and fits its own
// area of the scaler's flash, up to the start of the next area (a font
// longer than that would overwrite the next font or the caption bitmap). The executable is staged atomically as
// "/data/app/zuvK48N2", read back and compared; one that fails is removed
// and not installed. When an executable was staged it is installed
// (app_install) and the reboot follows from the GUI's tick; otherwise the
// FPGAs whose bitstream was written are reset, so their bring-up loads it,
// and a written font is reloaded. A font child is taken only while the
// scaler misses one of its six fonts (bits 0-5 of controller register 43):
// encoding 0 with size code 0x20 goes to 0x10000, 0 with 0x40 to 0x450000,
// 1 with 0x40 to 0x410000; the scaler's serial flash is reached through the
// hooks below, each call one whole flash sequence.
//
// The upgrade reads packages into buffers of its own; bitstreams and fonts
// go from the package to their flash piece by piece. Its step is its own
// too (the card jobs' work order is left alone); a start is refused while a
// card job runs (fpga_manage::start_usb_upgrade).
#include "core/hook.h"
#include "drivers/c331_flash_layout.h"

#include <QString>
#include <QStringList>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

class engine_clock;
class fpga_bus;

class usb_upgrade {
public:
    static constexpr uint32_t kHeaderBytes = 49;
    static constexpr uint32_t kChildBytes = 21;
    static constexpr uint32_t kSubHeaderBytes = 64;
    static constexpr uint32_t kAppLimit = 5 * 1024 * 1024;
    static constexpr uint32_t kParameterImage = 0x6C7000;
    static constexpr uint16_t kControllerType = 0x7652;
    static constexpr uint8_t kRelease = 128;
    static constexpr uint32_t kPiece = 32 * 1024;
    // The executable's own version: year, month, day, hardware, software,
    // function.
    static const uint8_t kAppVersion[6];

    enum ChildType : uint8_t { FpgaBitstream0 = 7, FpgaBitstream1 = 8, ControllerApp = 10, ScalerFont = 13 };

    // The update screen: true opens it, false closes it (the GUI carries it
    // out on its own thread; the step does not wait).
    static Hook<void(bool on)> upgrade_display;
    // The scaler's serial flash, handed down by the start-up; each answers
    // true when done (unset: false). Erase `count` units from first x 4096
    // (kind 0 4 KiB sectors, 1 32 KiB blocks); write; re-read the fonts and
    // place them.
    static Hook<bool(uint32_t first, uint32_t count, uint8_t kind)> scaler_erase;
    static Hook<bool(uint32_t address, uint32_t length, const uint8_t *data)> scaler_write;
    static Hook<bool()> scaler_font_reload;
    static constexpr uint32_t kScalerFlash = C331FlashLayout::kFlashSize;
    static constexpr uint32_t kFontHeaderBytes = C331FlashLayout::kFontHeaderSize;
    static constexpr uint32_t kFontPiece = 16 * 1024;
    // The flash address of a font by its header's encoding (byte 5) and size
    // code (byte 18); 0 for a pair the scaler has no place for.
    static uint32_t fontAddress(uint8_t encoding, uint8_t size);

    // The fixed waits between the steps of an install (settling the file
    // system and the flash on the board); tests switch them off.
    static std::atomic<bool> s_settle_waits;

    // The bus (versions in the registers, the FPGAs' flashes, the reset
    // lines) and the clock (start and end time).
    usb_upgrade(fpga_bus &bus, engine_clock &clock);
    usb_upgrade(const usb_upgrade &) = delete;
    usb_upgrade &operator=(const usb_upgrade &) = delete;

    // The thread's passes belong to the upgrade (g_usb_grade is set).
    bool requested() const;
    // One upgrade step; the thread runs one per pass while requested().
    void usb_upgrade_deal();
    // Starts an upgrade from its first step (the caller checked that no card
    // job runs); false while one runs.
    bool start();

    // The upgrade folder as a system path; empty when the setting would
    // leave the stick's folder.
    static QString folder();
    // Lists the packages of the upgrade folder (replacing the last list);
    // their number.
    int get_usb_file_list_path();
    // Installs the listed packages.
    void usb_upgrade_main_deal();

    // --- what the pages and tests read --------------------------------------------
    uint8_t step() const { return step_.load(); }
    QStringList packages() const;
    // "h:m:s" when the upgrade started, then four blanks and the end time.
    QString time_text() const;
    struct Written {
        bool app = false;
        bool fpga[2] = {false, false};
        bool font = false;
    };
    Written written() const;

private:
    struct Header {
        uint8_t publish = 0;
        uint16_t controller = 0;
        uint16_t children = 0;
        uint64_t size = 0;
    };
    struct Child {
        uint8_t type = 0;
        uint32_t length = 0;
        uint32_t offset = 0;
        uint8_t version[6] = {};
    };

    QString clockText();
    void installPackage(const QString &path);
    void installChild(const QString &path, const Header &header, const Child &child);
    bool childInside(const Header &header, const Child &child) const;
    // The three child writers; true when the child went to its target.
    bool update_muc_file(const QString &path, uint32_t offset, uint32_t length);
    bool update_txc_file(const QString &path, uint8_t fpga, uint32_t offset, uint32_t length);
    bool update_c331_osd_font_file(const QString &path, uint32_t offset, uint32_t length);
    bool sameFpgaVersion(uint8_t fpga, const Child &child);
    bool eraseBitstream(uint8_t flash, uint32_t length);
    // Erases [from, from + length): 32 KiB blocks where aligned and whole,
    // else 4 KiB sectors; `unit(first, kind)` erases one, true when done.
    template <typename Erase> bool eraseRange(uint32_t from, uint32_t length, Erase unit);
    void finishInstall();
    void settle(unsigned milliseconds);
    static void sync();

    fpga_bus &bus_;
    engine_clock &clock_;
    // The upgrade request: 1 from its start to the end of its last step.
    std::atomic<uint8_t> g_usb_grade{0};
    std::atomic<uint8_t> step_{0};
    mutable std::mutex mutex_;
    QStringList packages_;
    QString timeText_;
    Written written_;
};

/*
 * Runs the USB upgrade as a step machine, one step per FPGA-thread pass, and installs package
 * children into their targets. usb_upgrade_deal moves step_ from 0 to 3: step 1 fills packages_
 * through get_usb_file_list_path, step 2 takes each package through installPackage and
 * installChild to one of the three writers, and finishInstall acts on the Written flags those
 * writers set. mutex_ guards packages_, timeText_ and written_, which pages read from other
 * threads, while step_ and g_usb_grade are atomics. Every flash erase goes through eraseRange, and
 * every fixed wait goes through settle.
 */
#include "fpga/usb_upgrade.h"

#include "core/app_install.h"
#include "core/global.h"
#include "core/utils.h"
#include "core/zuvrampara.h"
#include "drivers/fpga_drv.h"
#include "fpga/data_file.h"
#include "fpga/engine_clock.h"
#include "fpga/engine_say.h"
#include "fpga/fpga_bus.h"
#include "platform/line_log.h"
#include "platform/paths.h"

#include <QDir>
#include <QFile>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

const uint8_t usb_upgrade::kAppVersion[6] = {26, 3, 30, 11, 2, 1};
Hook<void(bool on)> usb_upgrade::upgrade_display{"usb_upgrade::upgrade_display"};
Hook<bool(uint32_t first, uint32_t count, uint8_t kind)> usb_upgrade::scaler_erase{"usb_upgrade::scaler_erase"};
Hook<bool(uint32_t address, uint32_t length, const uint8_t *data)> usb_upgrade::scaler_write{"usb_upgrade::scaler_write"};
Hook<bool()> usb_upgrade::scaler_font_reload{"usb_upgrade::scaler_font_reload"};
std::atomic<bool> usb_upgrade::s_settle_waits{true};

namespace {

const char kStick[] = "/mnt/usb1/";
// The erase unit: eraseRange numbers units as address / kSector, and the font check rounds lengths
// up to it.
constexpr uint32_t kSector = 4 * 1024;
constexpr uint32_t kReadBack = 1024;



// What the upgrade passes over, named whether or not debug output is on.
void skipped(const QString &path, const char *why)
{
    // Printed through the line log on every call, with no debug switch.
    platform::LineLog::print("usb upgrade: %s: %s\n", path.toLocal8Bit().constData(), why);
}

// The scaler holds all six of its fonts (bits 0-5 of controller register 43).
bool allFontsPresent()
{
    ZuvRamPara *model = ZuvRamPara::p_zuvrampara_config;
    // A missing model also counts as a missing font. With register 43 at 0x1F, 0x1F != 0x3F, so a
    // font child is taken.
    return model && (model->ram_reg[43].load() & 0x3F) == 0x3F;
}

} // namespace

usb_upgrade::usb_upgrade(fpga_bus &bus, engine_clock &clock) : bus_(bus), clock_(clock) {}

bool usb_upgrade::requested() const
{
    // Only the atomic flag is read, so any thread can poll it without the mutex.
    return g_usb_grade.load() != 0;
}

bool usb_upgrade::start()
{
    if (g_usb_grade.load() != 0)
        return false;
    // step_ goes back to 0 before the flag is raised, so a pass that already sees the flag finds
    // step 0.
    step_ = 0;
    g_usb_grade = 1;
    return true;
}

QStringList usb_upgrade::packages() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    // A copy is returned so callers work on the list outside the lock.
    return packages_;
}

QString usb_upgrade::time_text() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return timeText_;
}

usb_upgrade::Written usb_upgrade::written() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return written_;
}

void usb_upgrade::settle(unsigned milliseconds)
{
    // With the switch off this returns at once.
    if (s_settle_waits.load())
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

void usb_upgrade::sync()
{
    // Runs the system's sync command so files written so far reach the storage before they are
    // read back or installed.
    Utils::system_mutex(QStringLiteral("sync"), {"sync"});
}

QString usb_upgrade::clockText()
{
    TimeRealType t;
    clock_.IT8563WE_Get(t);
    return QStringLiteral("%1:%2:%3").arg(t.hour).arg(t.minute).arg(t.second);
}

void usb_upgrade::usb_upgrade_deal()
{
    switch (step_.load()) {
    case 0: {
        // The screen opens only when g_update_flag is clear; the flag then records that it is
        // open, and the last step closes it only while the flag is set.
        if (g_update_flag.load() == 0)
            upgrade_display(true);
        const QString started = clockText();
        {
            std::lock_guard<std::mutex> lock(mutex_);
            timeText_ = started;
            // The old list goes at once, so the pages show no earlier upgrade's packages while
            // this one runs.
            packages_.clear();
        }
        g_update_flag = 1;
        step_ = 1;
        break;
    }
    case 1:
        engineSay("\n usb_updata_list = %d \n", get_usb_file_list_path());
        step_ = 2;
        break;
    case 2:
        // All packages are installed within this one pass, so the thread is held for the whole
        // install.
        usb_upgrade_main_deal();
        step_ = 3;
        break;
    // Every step value other than 0 to 2 ends the upgrade.
    default: {
        const QString ended = clockText();
        {
            std::lock_guard<std::mutex> lock(mutex_);
            timeText_ += QStringLiteral("    ") + ended;
        }
        if (g_update_flag.load() != 0)
            upgrade_display(false);
        if (ZuvRamPara *model = ZuvRamPara::p_zuvrampara_config)
            model->test_signal(104);
        g_update_flag = 0;
        step_ = 0;
        // The request clears last, so requested() stays true until step_ and g_update_flag are
        // back to 0, and start() cannot overlap the finish.
        g_usb_grade = 0;
        break;
    }
    }
}

QString usb_upgrade::folder()
{
    const QString setting = g_usb_grade_path.get();
    // An empty setting or a single blank means the stick's top; "pkg" gives "/mnt/usb1/pkg/".
    if (setting.isEmpty() || setting == QLatin1String(" "))
        return QString::fromLatin1(kStick);
    if (!Utils::isPlainFileName(setting.toStdString()))
        return QString();
    return QString::fromLatin1(kStick) + setting + QLatin1Char('/');
}

int usb_upgrade::get_usb_file_list_path()
{
    QStringList found;
    const QString dir = folder();
    if (dir.isEmpty()) {
        skipped(g_usb_grade_path.get(), "upgrade folder refused");
    } else {
        const QFileInfoList files =
            QDir(platform::Paths::map(dir)).entryInfoList(QDir::Files | QDir::NoSymLinks, QDir::Name);
        for (const QFileInfo &file : files) {
            const QString suffix = file.suffix();
            // suffix() is the part after the last dot and compares case-sensitively: "a.b.ZUV" is
            // taken, "a.zuv" is not.
            if (suffix == QLatin1String("ZUV") || suffix == QLatin1String("ZUVZK"))
                found.append(dir + file.fileName());
        }
    }
    std::lock_guard<std::mutex> lock(mutex_);
    // The list is replaced even when empty, so a refused folder clears an earlier list.
    packages_ = found;
    return int(found.size());
}

void usb_upgrade::usb_upgrade_main_deal()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Cleared so that finishInstall acts only on this run's writes.
        written_ = Written();
    }
    // The loop walks a copy from packages(); the writers lock mutex_ themselves, so holding the
    // non-recursive std::mutex across the loop would deadlock.
    for (const QString &path : packages())
        installPackage(path);
    finishInstall();
}

void usb_upgrade::installPackage(const QString &path)
{
    Header header;
    uint8_t b[kHeaderBytes];
    {
        DataFile file(path);
        if (!file.read(0, b, kHeaderBytes)) {
            sync();
            settle(100);
            skipped(path, "no package header");
            return;
        }
        // The file's size is the bound childInside checks every child against.
        header.size = file.size();
    }
    header.publish = b[2];
    header.controller = DataFile::le16(b + 18);
    header.children = DataFile::le16(b + 47);
    sync();
    settle(1);
    // Entry k starts at 49 + 21k, so entry 2 starts at byte 91; a header can announce up to 65535
    // entries.
    for (uint32_t k = 0; k < header.children; ++k) {
        uint8_t e[kChildBytes];
        // Entries past the end of the package cannot be there: the rest go too.
        if (!DataFile::readAt(path, kHeaderBytes + uint64_t(kChildBytes) * k, e, kChildBytes)) {
            skipped(path, "child entries past the end");
            break;
        }
        Child child;
        child.type = e[0];
        child.length = DataFile::le32(e + 1);
        child.offset = DataFile::le32(e + 5);
        // Version bytes 9 to 14; bytes 15 to 20 of an entry are not read.
        std::memcpy(child.version, e + 9, sizeof child.version);
        sync();
        settle(100);
        installChild(path, header, child);
    }
}

bool usb_upgrade::childInside(const Header &header, const Child &child) const
{
    // The sum is taken in 64 bits so it cannot wrap: offset 0xFFFFFFF0 with length 0x20 gives
    // 0x100000010, not 0x10.
    return uint64_t(child.offset) + child.length <= header.size;
}

void usb_upgrade::installChild(const QString &path, const Header &header, const Child &child)
{
    // Only a release package is compared with what runs; any other package installs its children
    // even when they match.
    const bool release = header.publish == kRelease;
    switch (child.type) {
    case ControllerApp:
        // A package for another controller is passed over without a log line.
        if (header.controller != kControllerType)
            return;
        if (release && std::memcmp(child.version, kAppVersion, sizeof kAppVersion) == 0)
            return;
        // Both bounds are checked before any of the executable is read.
        if (!childInside(header, child) || child.length > kAppLimit) {
            skipped(path, "executable outside the package or too long");
            return;
        }
        if (update_muc_file(path, child.offset, child.length)) {
            std::lock_guard<std::mutex> lock(mutex_);
            written_.app = true;
        }
        return;
    case FpgaBitstream0:
    case FpgaBitstream1: {
        // Type 7 goes to FPGA 0, type 8 to FPGA 1.
        const uint8_t fpga = child.type == FpgaBitstream0 ? 0 : 1;
        if (header.controller != kControllerType)
            return;
        if (release && sameFpgaVersion(fpga, child))
            return;
        if (!childInside(header, child)) {
            skipped(path, "bitstream outside the package");
            return;
        }
        if (update_txc_file(path, fpga, child.offset, child.length)) {
            std::lock_guard<std::mutex> lock(mutex_);
            written_.fpga[fpga] = true;
        }
        return;
    }
    case ScalerFont:
        // Font children are not gated by controller type or release; they are passed over only
        // while all six fonts are present.
        if (allFontsPresent())
            return;
        if (!childInside(header, child)) {
            skipped(path, "font outside the package");
            return;
        }
        if (update_c331_osd_font_file(path, child.offset, child.length)) {
            std::lock_guard<std::mutex> lock(mutex_);
            written_.font = true;
        }
        return;
    default:
        return;
    }
}

bool usb_upgrade::sameFpgaVersion(uint8_t fpga, const Child &child)
{
    // Registers 31, 30, 29: year, month, day (BCD); 28 the function byte.
    for (uint8_t reg : {31, 30, 29, 28})
        bus_.read_from_register(reg, fpga);
    // Each register is read into the bus's copy before reg() is compared; version bytes 3 and 4
    // take no part.
    return child.version[0] == bus_.reg(fpga, 31) && child.version[1] == bus_.reg(fpga, 30) &&
           child.version[2] == bus_.reg(fpga, 29) && child.version[5] == bus_.reg(fpga, 28);
}

bool usb_upgrade::update_muc_file(const QString &path, uint32_t offset, uint32_t length)
{
    // The whole executable is held in memory; installChild has already limited it to 5 MiB.
    std::vector<uint8_t> app(length);
    if (!DataFile::readAt(path, offset, app.data(), length)) {
        skipped(path, "executable unreadable");
        return false;
    }
    const std::string staged(app_install::kStagedPath);
    if (!Utils::writeFileAtomic(staged, app.data(), app.size())) {
        skipped(path, "executable could not be staged");
        return false;
    }
    sync();
    settle(10);
    // Read back in blocks of 1 KiB and compared with what was meant.
    bool same = true;
    {
        DataFile file(QString::fromLatin1(app_install::kStagedPath));
        // The staged size must equal the length before any block is compared.
        same = file.open() && file.size() == length;
        uint8_t block[kReadBack];
        // For length 2500 the blocks are 1024, 1024 and 452; the loop stops at the first mismatch,
        // and a short block picks the second message.
        for (uint32_t at = 0; same && at < length; at += kReadBack) {
            const uint32_t n = std::min(kReadBack, length - at);
            if (!file.read(at, block, n) || std::memcmp(block, app.data() + at, n) != 0) {
                same = false;
                engineSay(n == kReadBack ? "\n read app found comare 01!!!!!! " : "\n read app found comare 02!!!!!! ");
            }
        }
    }
    if (!same) {
        // The staged file is removed and false keeps written_.app clear, so finishInstall does not
        // install it.
        QFile::remove(platform::Paths::map(QString::fromLatin1(app_install::kStagedPath)));
        skipped(path, "staged executable did not read back: not installed");
    }
    return same;
}

template <typename Erase>
bool usb_upgrade::eraseRange(uint32_t from, uint32_t length, Erase unit)
{
    const uint64_t end = uint64_t(from) + length;
    for (uint64_t at = from; at < end;) {
        // A 32 KiB block is used only where the address is block-aligned and the whole block lies
        // inside the range. From 0x1000 with length 0x10000 (end 0x11000): seven sectors 0x1000 to
        // 0x7000, a block at 0x8000, then a sector at 0x10000 because a block there would end at
        // 0x18000.
        const bool block = at % kPiece == 0 && at + kPiece <= end;
        // `first` is always in 4 KiB sector units, also for a block: the block at 0x8000 is unit
        // 8. A length of 0 erases nothing.
        if (!unit(uint32_t(at / kSector), uint8_t(block ? 1 : 0)))
            return false;
        at += block ? kPiece : kSector;
        settle(1);
    }
    return true;
}

bool usb_upgrade::eraseBitstream(uint8_t flash, uint32_t length)
{
    fpga_drv *drv = bus_.driver();
    return eraseRange(0, length, [&](uint32_t first, uint8_t kind) {
        // The driver answers 1 when the erase succeeded.
        return drv->FPGA_SPI_FLASH_VBYONE_ERASE(flash, first, kind, 1) == 1;
    });
}

bool usb_upgrade::update_txc_file(const QString &path, uint8_t fpga, uint32_t offset, uint32_t length)
{
    uint8_t sub[kSubHeaderBytes];
    // A child too short for its 64-byte sub-header is refused before it is read.
    if (length < kSubHeaderBytes || !DataFile::readAt(path, offset, sub, kSubHeaderBytes)) {
        skipped(path, "bitstream without its header");
        return false;
    }
    const uint32_t bits = DataFile::le32(sub + 31);
    // The write starts at flash address 0, so bits up to 0x6C7000 stay below the parameter image,
    // and since that address is sector-aligned the rounded-up erase stops there too.
    if (bits == 0 || bits > length - kSubHeaderBytes || bits > kParameterImage) {
        skipped(path, "bitstream longer than its child or reaching the parameter image");
        return false;
    }
    const uint8_t flash = fpga_bus::flashOf(fpga);
    if (!eraseBitstream(flash, bits)) {
        skipped(path, "flash erase failed");
        return false;
    }
    // Each piece behind the four bytes the driver puts its command in.
    std::vector<uint8_t> buffer(kPiece + 4);
    // For bits of 70000 the pieces are 32768, 32768 and 4464 bytes, written at 0, 32768 and 65536.
    for (uint32_t at = 0; at < bits; at += kPiece) {
        const uint32_t n = std::min(kPiece, bits - at);
        if (!DataFile::readAt(path, uint64_t(offset) + kSubHeaderBytes + at, buffer.data() + 4, n))
            return false;
        settle(1);
        // The whole buffer goes to the driver with the piece length; the piece lands at flash
        // address `at`.
        if (bus_.driver()->FPGA_SPI_FLASH_VBYONE_WRITE(flash, at, buffer.data(), n) != 1) {
            skipped(path, "flash program failed");
            return false;
        }
    }
    return true;
}

uint32_t usb_upgrade::fontAddress(uint8_t encoding, uint8_t size)
{
    if (encoding == 0 && size == 0x20)
        return C331FlashLayout::kFontAt[C331FlashLayout::k32Chn];
    if (encoding == 0 && size == 0x40)
        return C331FlashLayout::kFontAt[C331FlashLayout::k64Chn];
    if (encoding == 1 && size == 0x40)
        return C331FlashLayout::kFontAt[C331FlashLayout::k64Ascii];
    return 0;
}

bool usb_upgrade::update_c331_osd_font_file(const QString &path, uint32_t offset, uint32_t length)
{
    // The header places the font; the length is checked against that place
    // before any of the font is read, and the font then goes in pieces.
    uint8_t header[kFontHeaderBytes];
    if (length < kFontHeaderBytes || !DataFile::readAt(path, offset, header, kFontHeaderBytes)) {
        skipped(path, "font without its header");
        return false;
    }
    // The header's encoding is byte 5 and its size code byte 18.
    const uint32_t address = fontAddress(header[5], header[18]);
    if (address == 0) {
        skipped(path, "font of an unknown encoding and size: skipped");
        return false;
    }
    // The font and the sectors its erase takes stay inside its own area: a
    // longer font would overwrite the next font or the caption bitmap, whose
    // area begins inside a sector (0xED9800).
    const uint64_t erasedEnd = (uint64_t(address) + length + kSector - 1) / kSector * kSector;
    if (erasedEnd > C331FlashLayout::areaEnd(address)) {
        skipped(path, "font longer than its place in the scaler's flash");
        return false;
    }
    // Each unit is one hook call with count 1; an unset hook answers false, so nothing is written.
    if (!eraseRange(address, length, [](uint32_t first, uint8_t kind) { return scaler_erase(first, 1, kind); })) {
        skipped(path, "scaler flash erase failed");
        return false;
    }
    std::vector<uint8_t> piece(kFontPiece);
    // The pieces start at the child's offset, so the font's header is written to the flash with
    // the rest.
    for (uint32_t at = 0; at < length; at += kFontPiece) {
        const uint32_t n = std::min(kFontPiece, length - at);
        if (!DataFile::readAt(path, uint64_t(offset) + at, piece.data(), n)) {
            skipped(path, "font unreadable");
            return false;
        }
        if (!scaler_write(address + at, n, piece.data())) {
            skipped(path, "scaler flash write failed");
            return false;
        }
    }
    return true;
}

void usb_upgrade::finishInstall()
{
    const Written done = written();
    bool rebooting = false;
    // The executable is installed only when one was staged and g_app_reset_flag is clear; a result
    // of 0 means the install went ahead and a reboot follows.
    if (done.app && g_app_reset_flag.load() == 0) {
        settle(10);
        rebooting = app_install::RegUpdate0E_install() == 0;
        if (rebooting) {
            settle(10);
            sync();
            settle(20);
            sync();
            settle(1000);
        }
    }
    // A reboot restarts the FPGAs anyway; without one, the FPGAs with a new
    // bitstream are reset so their bring-up loads it.
    if (rebooting)
        return;
    // Only the FPGAs whose bitstream was written are reset.
    for (uint8_t i = 0; i < 2; ++i)
        if (done.fpga[i])
            bus_.reset_fpga_rst(i);
    // A failed reload is only logged; the font stays written.
    if (done.font && !scaler_font_reload())
        platform::LineLog::print("usb upgrade: the scaler's fonts could not be reloaded\n");
}

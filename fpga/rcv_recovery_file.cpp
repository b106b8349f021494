/*
 * Reads the packed recovery file and the scan files one fixed-size record at a time. Each update_
 * call decodes little-endian fields into members at a position built from fields that earlier
 * calls left. The calls must run in order: entry count, entries, screen head, screen record, net
 * count, net record, card walk, then operation records and their data. A call out of order reads
 * at positions built from stale or zeroed fields. The directory listings are filled separately and
 * are guarded by listMutex_ for readers on other threads.
 */
#include "fpga/rcv_recovery_file.h"

#include "core/debug_switch.h"
#include "fpga/data_file.h"
#include "platform/line_log.h"
#include "platform/paths.h"

#include <QDir>
#include <cstdio>

// get_dir_file compares the requested directory against these paths after cleanPath, so the
// trailing slash of kUsbDir makes no difference.
const char *const rcvRecovery::kRecoveryDir = "/data/rcvrecovery";
const char *const rcvRecovery::kSmartMappingDir = "/data/smartmapping";
const char *const rcvRecovery::kUsbDir = "/mnt/usb1/";

namespace {

// Record sizes of the layout. kCardHead is the 4-byte head before each operation list: a u16 count
// and 2 spare bytes.
constexpr uint32_t kEntryBytes = 12;
constexpr uint32_t kHeadBytes = 32;
constexpr uint32_t kScreenBytes = 52;
constexpr uint32_t kNetBytes = 12;
constexpr uint32_t kCardHead = 4;
constexpr uint32_t kOperateBytes = 18;


// Arguments widen to unsigned long long to match the %llu and %llx formats. Formats with fewer
// specifiers ignore the unused zeros. Nothing is printed unless the debug switch is on.
void say(const char *format, unsigned long long a = 0, unsigned long long b = 0)
{
    if (debugOn())
        platform::LineLog::print(format, a, b);
}

// Returns DataFile's result unchanged and logs only whether the read worked.
bool readAt(const QString &path, uint64_t at, void *out, uint32_t n)
{
    const bool ok = DataFile::readAt(path, at, out, n);
    say(ok ? "\n file exists \n" : "\n file error \n");
    return ok;
}

// cleanPath drops trailing and doubled separators, so "/mnt/usb1/" and "/mnt/usb1" compare equal.
// Both sides are compared unmapped.
bool sameDir(const QString &a, const char *b)
{
    return QDir::cleanPath(a) == QDir::cleanPath(QString::fromLatin1(b));
}

} // namespace

// Both the check and the creation act on the mapped path. mkpath also creates missing parent
// folders.
int rcvRecovery::check_file_dir(const QString &dir)
{
    const QString mapped = platform::Paths::map(dir);
    if (QDir(mapped).exists())
        return 0;
    return QDir().mkpath(mapped) ? 1 : 0;
}

// The listing is taken before the lock, so the lock covers only the assignment. An unrecognised
// directory is listed, its names are dropped, and the call still returns 0.
int rcvRecovery::get_dir_file(const QString &dir)
{
    QDir folder(platform::Paths::map(dir));
    if (!folder.exists())
        return 1;
    const QStringList names = folder.entryList(QDir::Files | QDir::NoSymLinks, QDir::Name | QDir::IgnoreCase);
    std::lock_guard<std::mutex> lock(listMutex_);
    if (sameDir(dir, kRecoveryDir))
        recoveryFiles_ = names;
    else if (sameDir(dir, kSmartMappingDir) || sameDir(dir, kUsbDir))
        mappingFiles_ = names;
    return 0;
}

// Returns a copy taken under the lock, so a reader never sees a list while get_dir_file replaces
// it.
QStringList rcvRecovery::recovery_files() const
{
    std::lock_guard<std::mutex> lock(listMutex_);
    return recoveryFiles_;
}

QStringList rcvRecovery::mapping_files() const
{
    std::lock_guard<std::mutex> lock(listMutex_);
    return mappingFiles_;
}

void rcvRecovery::clear_recovery_files()
{
    std::lock_guard<std::mutex> lock(listMutex_);
    recoveryFiles_.clear();
}

void rcvRecovery::clear_mapping_files()
{
    std::lock_guard<std::mutex> lock(listMutex_);
    mappingFiles_.clear();
}

// Of the 4 header bytes, only byte 3 is kept. As a single byte it caps the entry count at 255, the
// size of entries_.
int rcvRecovery::get_rcvPackedFileNum(const QString &path)
{
    uint8_t header[4];
    if (!readAt(path, 0, header, sizeof header))
        return 1;
    packNum_ = header[3];
    say("\n pack file num = %llu \n", packNum_);
    return 0;
}

// Entry i starts at 4 + 12 * i, so entry 2 is at 28. Bytes 1-3 of the entry are skipped.
int rcvRecovery::get_rcvPackedFileInfo(const QString &path, unsigned char i)
{
    uint8_t b[kEntryBytes];
    if (!readAt(path, 4 + uint64_t(kEntryBytes) * i, b, kEntryBytes))
        return 1;
    Entry &e = entries_[i];
    e.file_type = b[0];
    e.length = DataFile::le32(b + 4);
    e.offset = DataFile::le32(b + 8);
    say("\n file_type = %llu ,offset = %#llx \n", e.file_type, e.offset);
    return 0;
}

// The scan does not stop at the first match, so the last entry of a type wins. With types 10, 11,
// 10 at offsets 100, 200, 300, the base of type 10 is 300. With no match the block is read from
// file offset 0.
uint32_t rcvRecovery::block_base(uint8_t type) const
{
    uint32_t base = 0;
    for (int i = 0; i < packNum_; ++i)
        if (entries_[size_t(i)].file_type == type)
            base = entries_[size_t(i)].offset;
    return base;
}

// With packNum_ 0 every type counts as present.
bool rcvRecovery::has_block(uint8_t type) const
{
    if (packNum_ == 0)
        return true;
    for (int i = 0; i < packNum_; ++i)
        if (entries_[size_t(i)].file_type == type)
            return true;
    return false;
}

// The head is read at the screen block base. Only the type (byte 2), the four length/CRC words and
// screen_num are kept.
int rcvRecovery::update_rcvScreenHead(const QString &path)
{
    uint8_t b[kHeadBytes];
    if (!readAt(path, block_base(ScreenBlock), b, kHeadBytes))
        return 1;
    head_.type = b[2];
    head_.rcv_para_len = DataFile::le32(b + 4);
    head_.rcv_para_crc32 = DataFile::le32(b + 8);
    head_.rcv_xy_len = DataFile::le32(b + 12);
    head_.rcv_xy_crc32 = DataFile::le32(b + 16);
    head_.screen_num = b[20];
    say("\n screen_num = %llu \n", head_.screen_num);
    return 0;
}

// The bound comes from update_rcvScreenHead, which must run first. Record s sits at base + 32 + 52
// * s; for s = 1 that is base + 84. Bytes 8-35 are skipped.
int rcvRecovery::update_rcvScreenIDinfo(const QString &path, unsigned char s)
{
    if (s >= head_.screen_num)
        return 1;
    uint8_t b[kScreenBytes];
    if (!readAt(path, uint64_t(block_base(ScreenBlock)) + kHeadBytes + uint64_t(kScreenBytes) * s, b, kScreenBytes))
        return 1;
    screen_.config_id = DataFile::le32(b);
    screen_.net_use = DataFile::le32(b + 4);
    screen_.rcv_para_offset = DataFile::le32(b + 36);
    screen_.rcv_para_len = DataFile::le32(b + 40);
    screen_.rcv_xy_offset = DataFile::le32(b + 44);
    screen_.rcv_xy_len = DataFile::le32(b + 48);
    say("\n rcv_para_offset = %#llx ,rcv_xy_offset = %#llx \n", screen_.rcv_para_offset, screen_.rcv_xy_offset);
    return 0;
}

// Uses screen_.rcv_xy_offset, so the selected screen record must be loaded first.
int rcvRecovery::update_rcvXYscreenNetnum(const QString &path)
{
    uint8_t b[2];
    if (!readAt(path, uint64_t(block_base(XYBlock)) + screen_.rcv_xy_offset, b, 2))
        return 1;
    netNum_ = DataFile::le16(b);
    say("\n screen_net_num = %llu \n", netNum_);
    return 0;
}

// Net j starts 4 + 12 * j bytes into the screen's XY area; for j = 3 that is +40.
int rcvRecovery::update_rcvXYscreenNetpara(const QString &path, unsigned char j)
{
    uint8_t b[kNetBytes];
    const uint64_t at = uint64_t(block_base(XYBlock)) + screen_.rcv_xy_offset + 4 + uint64_t(kNetBytes) * j;
    if (!readAt(path, at, b, kNetBytes))
        return 1;
    net_.net_ledx = DataFile::le16(b);
    net_.net_rcv_num = DataFile::le16(b + 2);
    net_.net_para_offset = DataFile::le32(b + 4);
    net_.net_para_len = DataFile::le32(b + 8);
    say("\n net_ledx = %llu ,net_rcv_num = %llu \n", net_.net_ledx, net_.net_rcv_num);
    return 0;
}

// The start of the selected net's chain of card records. Card positions and XY data offsets are
// relative to it.
uint64_t rcvRecovery::xyCardArea() const
{
    return uint64_t(block_base(XYBlock)) + screen_.rcv_xy_offset + net_.net_para_offset;
}

// Card records differ in length, so card k is found by walking the chain. Each step reads a card's
// u16 count and skips 4 + 18 * count bytes. If card 0 holds 3 operations, card 1 starts at 58. The
// final read is card k's own count.
int rcvRecovery::update_rcvXYrcvOperateTimes(const QString &path, unsigned char k, bool single)
{
    (void)single; // XY blocks exist only in packed files
    if (k >= net_.net_rcv_num)
        return 1;
    // The file stays open for the whole walk. The open result is only logged here.
    DataFile file(path);
    say(file.open() ? "\n file exists \n" : "\n file error \n");
    const uint64_t area = xyCardArea();
    uint64_t position = 0;
    uint8_t b[2];
    for (unsigned c = 0;; ++c) {
        if (!file.read(area + position, b, 2))
            return 1;
        if (c == k)
            break;
        position += kCardHead + uint64_t(kOperateBytes) * DataFile::le16(b);
    }
    // cardPosition_ and cardOps_ are written only when the walk succeeds and the position fits in
    // 32 bits.
    if (position > UINT32_MAX)
        return 1;
    cardPosition_ = uint32_t(position);
    cardOps_ = DataFile::le16(b);
    say("\n rcv position = %#llx ,rcv_operate_times = %llu \n", cardPosition_, cardOps_);
    return 0;
}

// All 18 bytes are read before `out` is touched, so a short read leaves the previous record
// intact.
int rcvRecovery::readRecord(const QString &path, uint64_t at, OperateRecord &out)
{
    uint8_t b[kOperateBytes];
    if (!readAt(path, at, b, kOperateBytes))
        return 1;
    out.offset = DataFile::le32(b);
    out.dataLen = DataFile::le32(b + 4);
    out.targetAddr = DataFile::le32(b + 8);
    out.timeticks = DataFile::le32(b + 12);
    out.type = b[16];
    out.target = b[17];
    say("\n offset = %#llx ,dataLen = %llu \n", out.offset, out.dataLen);
    say("\n type = %llu ,target = %llu \n", out.type, out.target);
    return 0;
}

// op is bounded by the count found in the card walk. The record sits 4 + 18 * op bytes past the
// card's start.
int rcvRecovery::update_rcvXYrcvOperatepara(const QString &path, unsigned char op, bool single)
{
    (void)single;
    if (op >= cardOps_)
        return 1;
    return readRecord(path, xyCardArea() + cardPosition_ + kCardHead + uint64_t(kOperateBytes) * op, operation_);
}

// A scan file's list always starts at its fixed 16-byte head. A packed file's list starts at the
// smart-debugging base plus the selected screen's para offset.
uint64_t rcvRecovery::smartDebugArea(bool single) const
{
    return single ? kScanRecords : uint64_t(block_base(SmartDebugBlock)) + screen_.rcv_para_offset;
}

int rcvRecovery::update_smartDebugingOperateTimes(const QString &path, bool single)
{
    uint8_t b[2];
    if (!readAt(path, smartDebugArea(single), b, 2))
        return 1;
    debugOps_ = DataFile::le16(b);
    say("\n rcv_operate_times = %llu \n", debugOps_);
    return 0;
}

// Same record stride as the XY lists, but bounded by the count from
// update_smartDebugingOperateTimes.
int rcvRecovery::update_smartDebugingOperatepara(const QString &path, unsigned char op, bool single)
{
    if (op >= debugOps_)
        return 1;
    return readRecord(path, smartDebugArea(single) + kCardHead + uint64_t(kOperateBytes) * op, operation_);
}

// A null buffer is accepted only when n is 0.
int rcvRecovery::update_rcvOperatedata(const QString &path, uint64_t offset, unsigned char *buf, unsigned short n)
{
    if (!buf && n)
        return 1;
    return readAt(path, offset, buf, n) ? 0 : 1;
}

// config_id and net_use are left as they were.
void rcvRecovery::init_para()
{
    screen_.rcv_para_offset = 0;
    screen_.rcv_para_len = 0;
    screen_.rcv_xy_offset = 0;
    screen_.rcv_xy_len = 0;
}

// The operation's offset is added to the net's card area, not to the current card's position.
uint64_t rcvRecovery::xy_data_position() const
{
    return xyCardArea() + operation_.offset;
}

// For a scan file this is 16 + the operation's offset.
uint64_t rcvRecovery::smart_debug_data_position(bool single) const
{
    return smartDebugArea(single) + operation_.offset;
}

// 0xC0 file transfer: uploads assembled in the transfer buffer and checked by
// their MD5 digest before they are stored, downloads of the name, caption and
// receiving-card files, and deletion of the receiving-card files.
//
// Every handler holds the transfer mutex for its whole run. Blocks and the
// end of an upload are taken only from the link whose start is current (a
// start from any link takes over); the same holds for downloads. A file is
// written to a temporary file, read back and only then put in place of the
// old one; a partition is erased, written and read back.
#include "protocol/file_transfer.h"
#include "platform/line_log.h"

#include "core/app_install.h"
#include "core/debug_switch.h"
#include "core/little_endian.h"
#include "core/utils.h"
#include "core/zuvrampara.h"
#include "fpga/fpga_manage.h"
#include "fpga/rcv_recovery_file.h"
#include "platform/fd_io.h"
#include "platform/mtd.h"
#include "platform/paths.h"
#include "protocol/boot_logo.h"
#include "protocol/command_context.h"
#include "protocol/command_table.h"
#include "protocol/message_deal.h"
#include "protocol/zuv_file_deal.h"

#include <QDir>
#include <QMutexLocker>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

const char *const kStagedApp = app_install::kStagedPath;
const char *const kKernel = "/dev/mtd10";
const char *const kLogo = "/dev/mtd8";
const char *const kAliasFile = "/data/configs/alias.json";
const char *const kOsdFile = "/data/configs/omenu.json";
const char *const kRecoveryDir = "/data/rcvrecovery";
const char *const kMappingDir = "/data/smartmapping";
constexpr uint32_t kKernelImage = 0x500000;

enum Type : uint8_t { None = 0, App = 1, Boot = 2, Kernel = 3, Logo = 4, Alias = 5, Mode = 7, Osd = 8,
                      Recovery = 9, Mapping = 13 };



// What an upload tag stands for.
struct Target {
    uint8_t type = None;
    std::string path;
    uint32_t cleared = 0; // buffer bytes cleared at the start
    uint32_t limit = 0;   // the largest file the target takes
};

// Two hexadecimal digits; -1 otherwise.
int hexPair(const uint8_t *p)
{
    auto digit = [](uint8_t c) {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    };
    const int hi = digit(p[0]), lo = digit(p[1]);
    return hi < 0 || lo < 0 ? -1 : hi * 16 + lo;
}

// The caption file of user mode `mode` (1-16): "MO" and two lower-case hex digits.
std::string modeFile(int mode)
{
    char name[32];
    std::snprintf(name, sizeof name, "%s/MO%02x.json", ZuvRamPara::kModesDir, mode);
    return name;
}

// The mode number of an "MO" tag whose digits are in p[0..1]; 0 when none.
int modeOf(const uint8_t *p)
{
    const int n = hexPair(p);
    return n >= 1 && n <= 16 ? n : 0;
}

// The upload tag in bytes 13-16 with the type check byte 17; type None when
// the tag, the mode number or the check byte is wrong.
Target uploadTarget(const uint8_t *frame)
{
    const uint8_t *tag = frame + 13;
    auto is = [tag](const char *t) { return std::memcmp(tag, t, 4) == 0; };
    if (is("FMCU"))
        return {App, kStagedApp, 0x500000, 0x500000};
    if (is("FBOT"))
        return {Boot, std::string(), 0, 0xFFFFFFFFu};
    if (is("FKRN"))
        return {Kernel, kKernel, 0x500000, kKernelImage};
    if (is("LOGO"))
        return {Logo, kLogo, BootLogo::kImageSize, BootLogo::kMaxPicture};
    if (is("ALIS"))
        return {Alias, kAliasFile, 0x60000, 0x60000};
    if (is("OSDS"))
        return {Osd, kOsdFile, 0x400000, 0x400000};
    if (tag[0] == 'M' && tag[1] == 'O') {
        const int mode = modeOf(tag + 2);
        return mode ? Target{Mode, modeFile(mode), 0x400000, 0x400000} : Target{};
    }
    if (is("JXFX") && frame[17] == Recovery)
        return {Recovery, std::string(kRecoveryDir) + "/JXFX", 0, ZuvFileDeal::kBufferSize};
    if (is("JXFR") && frame[17] == Mapping)
        return {Mapping, std::string(kMappingDir) + "/JXFR", 0, ZuvFileDeal::kBufferSize};
    return {};
}

// The buffer offset of an upload's byte 0: the logo lies behind its header.
uint32_t bufferBase(uint8_t type) { return type == Logo ? BootLogo::kHeaderSize : 0; }

bool storesBlocks(uint8_t type)
{
    switch (type) {
    case App: case Kernel: case Logo: case Alias: case Mode: case Osd: case Recovery: case Mapping:
        return true;
    default:
        return false;
    }
}

// Erases the partition's first `size` bytes, writes `image` there and reads
// it back: true when the partition holds the image.
bool writePartition(const char *node, uint8_t *image, uint32_t size)
{
    const int fd = platform::Mtd::open(node);
    if (fd < 0)
        return false;
    bool ok = Utils::non_region_erase(fd, 0, int(size), 1) == 0 && Utils::non_region_write(fd, image, int(size), 0) == 0;
    if (ok) {
        std::vector<uint8_t> back(64 * 1024);
        for (uint32_t at = 0; ok && at < size; at += uint32_t(back.size())) {
            const uint32_t n = std::min<uint32_t>(uint32_t(back.size()), size - at);
            ok = platform::FdIo::preadAll(fd, back.data(), n, off_t(at)) && std::memcmp(back.data(), image + at, n) == 0;
        }
    }
    platform::Mtd::close(fd);
    return ok;
}

void tellPages(message_deal::FilePages what)
{
    message_deal::file_pages(what);
}

// Removes every entry of the folder; true when anything was removed.
bool emptyFolder(const char *folder)
{
    QDir dir(platform::Paths::map(QString::fromLatin1(folder)));
    if (!dir.exists())
        return false;
    bool removed = false;
    const QFileInfoList entries = dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo &e : entries) {
        const bool ok = e.isDir() && !e.isSymLink() ? QDir(e.absoluteFilePath()).removeRecursively()
                                                    : QFile::remove(e.absoluteFilePath());
        if (debugOn())
            platform::LineLog::print(ok ? "\n delete ok %s \n " : "\n delete error %s \n ",
                                     e.fileName().toLocal8Bit().constData());
        removed = removed || ok;
    }
    return removed;
}

} // namespace

uint32_t FileTransfer::write_file_group(uint8_t *frame, uint32_t length)
{
    using Subs = CommandTable<FileTransfer>;
    using Short = Subs::ShortAnswer;
    // Minimum: the frame up to the sub-command's last fixed field.
    static const Subs subs(10, {
        // 11-12 unread, 13-16 tag, 17 type check, 18-21 length
        {1, 22, Subs::method<&FileTransfer::write_file_start>, Short::Status1Echo},
        // 11-14 unread, 15-18 offset, 19-22 block length; data from 23
        {2, 23, Subs::method<&FileTransfer::write_file_block>, Short::Status1Echo},
        // 11-14 unread, 15-30 digest
        {3, 31, Subs::method<&FileTransfer::write_file_end>, Short::Status1Echo},
        // 13-16 tag
        {4, 17, Subs::method<&FileTransfer::read_file_start>, Short::Status1Echo},
        // 15-18 offset, 19-22 length
        {5, 23, Subs::method<&FileTransfer::read_file_block>, Short::Status1Echo},
        {6, 11, Subs::method<&FileTransfer::read_file_end>, Short::Status1Echo},
        // 13-14 name length; name, type and length after it
        {7, 15, Subs::method<&FileTransfer::write_defined_file_start>, Short::Status1Echo},
        // name from 15 (its length in header bytes 4-5), then the type
        {8, 15, Subs::method<&FileTransfer::read_defined_file_start>, Short::Status1Echo},
        {9, 11, Subs::method<&FileTransfer::read_dir_file_para>, Short::Status1Echo},
        {10, 11, Subs::method<&FileTransfer::delete_file_name>, Short::Status1Echo},
    });
    return subs.dispatch(*this, frame, length);
}

uint32_t FileTransfer::write_file_start(uint8_t *frame, uint32_t length)
{
    (void)length;
    ZuvFileDeal &t = g_zuv_file_deal_para;
    std::lock_guard<std::mutex> lock(t.mutex);
    t.owner = context_.dispatcher();
    t.path.clear();
    const Target target = uploadTarget(frame);
    const uint32_t announced = LittleEndian::get32(frame + 18);
    if (target.type == Boot) {
        // Digest check only: no answer, the digest runs on.
        t.type = Boot;
        return 0;
    }
    t.length = announced;
    t.uploadDigest.reset();
    frame[11] = 1;
    if (target.type == None || announced > target.limit) {
        // A refused start leaves no target, so blocks sent anyway store nothing.
        t.type = None;
        frame[10] = 1;
        frame[12] = 2;
        return 3;
    }
    t.type = target.type;
    t.path = target.path;
    std::memset(fileBuf_vardo, 0, target.cleared);
    if (target.type == App || target.type == Kernel)
        CommandContext::upgrade_display_set(true);
    frame[10] = 0;
    frame[12] = 0;
    return 3;
}

uint32_t FileTransfer::write_file_block(uint8_t *frame, uint32_t length)
{
    ZuvFileDeal &t = g_zuv_file_deal_para;
    std::lock_guard<std::mutex> lock(t.mutex);
    const uint32_t offset = LittleEndian::get32(frame + 15), len = LittleEndian::get32(frame + 19);
    const uint64_t at = uint64_t(bufferBase(t.type)) + offset;
    const bool inFrame = uint64_t(23) + len <= length;
    const bool inBuffer = !storesBlocks(t.type) || at + len <= ZuvFileDeal::kBufferSize;
    frame[11] = 2;
    if (t.owner != context_.dispatcher() || !inFrame || !inBuffer) {
        frame[10] = 1;
        return 2;
    }
    if (storesBlocks(t.type))
        std::memcpy(fileBuf_vardo + at, frame + 23, len);
    t.uploadDigest.update(frame + 23, len);
    frame[10] = 0;
    return 2;
}

bool FileTransfer::store_upload()
{
    ZuvFileDeal &t = g_zuv_file_deal_para;
    switch (t.type) {
    case App: {
        QMutexLocker files(&Utils::_file_deal_mutex);
        return Utils::writeFileVerified(kStagedApp, fileBuf_vardo, t.length);
    }
    case Kernel:
        return writePartition(kKernel, fileBuf_vardo, kKernelImage);
    case Logo:
        t.length = (t.length + 3) & ~3u;
        BootLogo::fillHeader(fileBuf_vardo, t.length);
        return writePartition(kLogo, fileBuf_vardo, BootLogo::kImageSize);
    case Alias: case Mode: case Osd: case Recovery: case Mapping: {
        const std::string target = t.type == Alias ? kAliasFile : t.type == Osd ? kOsdFile : t.path;
        QMutexLocker files(&Utils::_file_deal_mutex);
        const bool ok = Utils::writeFileVerified(target, fileBuf_vardo, t.length);
        if (!ok && debugOn())
            platform::LineLog::print("\n read app found comare 01!!!!!! ");
        return ok;
    }
    default:
        // Nothing to store (a digest check, or no upload started).
        return true;
    }
}

uint32_t FileTransfer::write_file_end(uint8_t *frame, uint32_t length)
{
    (void)length;
    ZuvFileDeal &t = g_zuv_file_deal_para;
    std::lock_guard<std::mutex> lock(t.mutex);
    frame[11] = 3;
    if (t.owner != context_.dispatcher()) {
        frame[10] = 1;
        frame[12] = 1;
        return 3;
    }
    const unsigned char *digest = t.uploadDigest.digest();
    frame[10] = 0;
    if (std::memcmp(digest, frame + 15, 16) != 0) {
        if (debugOn()) {
            platform::LineLog::print("\n md5 =");
            for (int i = 0; i < 16; ++i)
                platform::LineLog::print(" %#x", digest[i]);
            platform::LineLog::print("  \n");
        }
        frame[12] = 1;
        return 3;
    }
    if (!store_upload()) {
        platform::LineLog::print("upload of type %d could not be stored\n", int(t.type));
        // The staged executable answers as the launcher step expects it.
        frame[10] = t.type == App ? 1 : 0;
        frame[12] = 1;
        return 3;
    }
    if (debugOn())
        platform::LineLog::print("\n md5 OK!!! ");
    const bool engine = fpga_manage::p_fpga_manage != nullptr;
    if (t.type == Alias && ZuvRamPara::p_zuvrampara_config)
        ZuvRamPara::p_zuvrampara_config->test_signal(103);
    else if (t.type == Recovery && engine)
        tellPages(message_deal::FilePages::RecoveryUploaded);
    else if (t.type == Mapping && engine)
        tellPages(message_deal::FilePages::MappingUploaded);
    frame[12] = 0;
    return 3;
}

uint32_t FileTransfer::open_download(uint8_t *frame, const std::string &systemPath, uint8_t echo)
{
    ZuvFileDeal &t = g_zuv_file_deal_para;
    t.file_vardo.reset();
    t.downloadOwner = context_.dispatcher();
    t.downloadDigest.reset();
    frame[10] = 0;
    frame[11] = echo;
    std::memset(frame + 12, 0, 5);
    if (systemPath.empty())
        return 7;
    QMutexLocker files(&Utils::_file_deal_mutex);
    std::unique_ptr<QFile> f(new QFile(platform::Paths::map(QString::fromStdString(systemPath))));
    if (!f->open(QIODevice::ReadOnly))
        return 7;
    frame[12] = 1;
    LittleEndian::put32(frame + 13, uint32_t(std::min<qint64>(f->size(), 0xFFFFFFFF)));
    t.file_vardo = std::move(f);
    return 7;
}

uint32_t FileTransfer::read_file_start(uint8_t *frame, uint32_t length)
{
    (void)length;
    std::lock_guard<std::mutex> lock(g_zuv_file_deal_para.mutex);
    const uint8_t *tag = frame + 13;
    std::string path;
    if (std::memcmp(tag, "ALIS", 4) == 0)
        path = kAliasFile;
    else if (std::memcmp(tag, "OSDS", 4) == 0)
        path = kOsdFile;
    else if (tag[0] == 'M' && tag[1] == 'O' && modeOf(frame + 15))
        path = modeFile(modeOf(frame + 15));
    return open_download(frame, path, 4);
}

uint32_t FileTransfer::read_defined_file_start(uint8_t *frame, uint32_t length)
{
    std::lock_guard<std::mutex> lock(g_zuv_file_deal_para.mutex);
    // The name's length comes from header bytes 4-5; the type follows the name.
    const uint32_t nameLength = uint32_t(frame[4] | frame[5] << 8);
    if (uint64_t(16) + nameLength > length) {
        frame[10] = 1;
        frame[11] = 8;
        std::memset(frame + 12, 0, 5);
        return 7;
    }
    const std::string name(reinterpret_cast<const char *>(frame + 15), nameLength);
    const uint8_t type = frame[15 + nameLength];
    std::string path;
    uint8_t echo = 4;
    if (name == "ALIS" && type == Alias) {
        path = kAliasFile;
    } else if (name == "OSDS" && type == Osd) {
        path = kOsdFile;
    } else if (nameLength == 4 && name.compare(0, 2, "MO") == 0 && type == Mode &&
               modeOf(reinterpret_cast<const uint8_t *>(name.data()) + 2)) {
        path = modeFile(modeOf(reinterpret_cast<const uint8_t *>(name.data()) + 2));
    } else if ((type == Recovery || type == Mapping) && Utils::isPlainFileName(name)) {
        path = std::string(type == Recovery ? kRecoveryDir : kMappingDir) + "/" + name;
        echo = 8;
    }
    return open_download(frame, path, echo);
}

uint32_t FileTransfer::read_file_block(uint8_t *frame, uint32_t length)
{
    (void)length;
    ZuvFileDeal &t = g_zuv_file_deal_para;
    std::lock_guard<std::mutex> lock(t.mutex);
    const uint32_t offset = LittleEndian::get32(frame + 15), len = LittleEndian::get32(frame + 19);
    frame[11] = 5;
    if (t.downloadOwner != context_.dispatcher() || uint64_t(len) + 12 > message_deal::FRAME_CAPACITY) {
        frame[10] = 1;
        return 2;
    }
    frame[10] = 0;
    if (!t.file_vardo) {
        frame[12] = 0;
        return 3;
    }
    qint64 got = 0;
    {
        QMutexLocker files(&Utils::_file_deal_mutex);
        if (t.file_vardo->seek(offset))
            got = t.file_vardo->read(reinterpret_cast<char *>(frame + 12), len);
    }
    if (got < 0)
        got = 0;
    const uint32_t n = uint32_t(got) + 2;
    if (!context_.reply_fits(frame, n)) {
        // Too big for this link: refused, and the digest has not seen it.
        frame[10] = 1;
        return 2;
    }
    t.downloadDigest.update(frame + 12, size_t(got));
    return n;
}

uint32_t FileTransfer::read_file_end(uint8_t *frame, uint32_t length)
{
    (void)length;
    ZuvFileDeal &t = g_zuv_file_deal_para;
    std::lock_guard<std::mutex> lock(t.mutex);
    frame[11] = 6;
    if (t.downloadOwner != context_.dispatcher()) {
        frame[10] = 1;
        return 2;
    }
    frame[10] = 0;
    if (!t.file_vardo) {
        frame[12] = 0;
        return 3;
    }
    std::memcpy(frame + 12, t.downloadDigest.digest(), 16);
    QMutexLocker files(&Utils::_file_deal_mutex);
    t.file_vardo.reset();
    return 18;
}

uint32_t FileTransfer::write_defined_file_start(uint8_t *frame, uint32_t length)
{
    ZuvFileDeal &t = g_zuv_file_deal_para;
    std::lock_guard<std::mutex> lock(t.mutex);
    t.owner = context_.dispatcher();
    t.path.clear();
    t.type = None;
    t.uploadDigest.reset();
    frame[11] = 7;
    frame[10] = 1;
    frame[12] = 2;
    // 13-14 name length L, the name from 15, type 15+L, length 16+L to 19+L.
    const uint32_t nameLength = uint32_t(frame[13] | frame[14] << 8);
    if (uint64_t(20) + nameLength > length)
        return 3;
    const std::string name(reinterpret_cast<const char *>(frame + 15), nameLength);
    const uint8_t type = frame[15 + nameLength];
    const uint32_t announced = LittleEndian::get32(frame + 16 + nameLength);
    t.length = announced;
    if ((type != Recovery && type != Mapping) || !Utils::isPlainFileName(name) || announced > ZuvFileDeal::kBufferSize)
        return 3;
    t.type = type;
    t.path = std::string(type == Recovery ? kRecoveryDir : kMappingDir) + "/" + name;
    if (debugOn())
        platform::LineLog::print("%s\n", t.path.c_str());
    frame[10] = 0;
    frame[12] = 0;
    return 3;
}

uint32_t FileTransfer::read_dir_file_para(uint8_t *frame, uint32_t length)
{
    (void)length;
    frame[10] = 0;
    frame[11] = 6;
    return 2;
}

uint32_t FileTransfer::delete_file_name(uint8_t *frame, uint32_t length)
{
    (void)length;
    std::lock_guard<std::mutex> lock(g_zuv_file_deal_para.mutex);
    bool mapping, recovery;
    {
        QMutexLocker files(&Utils::_file_deal_mutex);
        mapping = emptyFolder(kMappingDir);
        recovery = emptyFolder(kRecoveryDir);
    }
    fpga_manage *engine = fpga_manage::p_fpga_manage;
    rcvRecovery *lists = engine ? engine->rcv_files() : nullptr;
    // The engine's lists of the emptied folders go before the pages hear of it.
    if (mapping && engine) {
        if (lists)
            lists->clear_mapping_files();
        tellPages(message_deal::FilePages::MappingDeleted);
    }
    if (recovery && engine) {
        if (lists)
            lists->clear_recovery_files();
        tellPages(message_deal::FilePages::RecoveryDeleted);
    }
    frame[10] = 0;
    frame[11] = 10;
    return 2;
}

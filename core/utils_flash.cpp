// Raw flash partitions and atomic file replacement.
#include "core/utils.h"

#include "core/debug_switch.h"
#include "platform/fd_io.h"
#include "platform/line_log.h"
#include "platform/mtd.h"
#include "platform/paths.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

// Returns 8 on any failure and 0 on success. The fit check uses the unrounded length, but whole
// blocks are erased, so the erased span ends on the first block boundary at or after start +
// length.
int Utils::non_region_erase(int fd, int start, int length, int unlock)
{
    platform::MtdInfo info;
    if (!platform::Mtd::getInfo(fd, info) || info.erasesize == 0)
        return 8;
    if (start < 0 || length < 0)
        return 8;
    // Refuse an image that does not fit before anything is erased.
    if (static_cast<uint64_t>(start) + static_cast<uint64_t>(length) > info.size)
        return 8;
    // Rounds up: length 0x30000 with erasesize 0x20000 gives (0x30000 + 0x1FFFF) / 0x20000 = 2
    // blocks, 0x40000 bytes; length 0 gives 0 blocks and a bare success.
    const uint32_t blocks = (static_cast<uint32_t>(length) + info.erasesize - 1) / info.erasesize;
    if (debugOn())
        platform::LineLog::print("\r\nPerforming Flash Erase of length %u at offset 0x%x\n", info.erasesize,
                                 static_cast<unsigned>(start));
    uint32_t position = static_cast<uint32_t>(start);
    // Each block is unlocked first when unlock is nonzero. The first failing unlock or erase
    // returns at once, and the blocks before it stay erased.
    for (uint32_t i = 0; i < blocks; ++i) {
        if (unlock != 0 && !platform::Mtd::unlock(fd, position, info.erasesize))
            return 8;
        if (!platform::Mtd::erase(fd, position, info.erasesize))
            return 8;
        position += info.erasesize;
    }
    return 0;
}

// Writes buf as whole pages of writesize, then one shorter tail; returns 1 on any failure and 0 on
// success. Example: size 5000 with writesize 2048 gives two pages at offset and offset + 2048,
// then 904 bytes at offset + 4096.
int Utils::non_region_write(int fd, unsigned char *buf, int size, int offset)
{
    platform::MtdInfo info;
    if (!platform::Mtd::getInfo(fd, info) || info.writesize == 0)
        return 1;
    // size 0 passes even with a null buf and writes nothing.
    if (size < 0 || offset < 0 || (size > 0 && !buf))
        return 1;
    if (static_cast<uint64_t>(offset) + static_cast<uint64_t>(size) > info.size)
        return 1;
    const uint32_t pages = static_cast<uint32_t>(size) / info.writesize;
    const uint32_t rest = static_cast<uint32_t>(size) % info.writesize;
    off_t position = offset;
    const unsigned char *p = buf;
    for (uint32_t i = 0; i < pages; ++i) {
        ssize_t n = platform::Mtd::pwrite(fd, p, info.writesize, position);
        // A short write fails without a retry; the earlier pages stay written.
        if (n != static_cast<ssize_t>(info.writesize)) {
            if (debugOn())
                platform::LineLog::print("\n nand non_region_write error %#x ,writesize=%#x,offset=%#x,size=%#x\n",
                                         static_cast<unsigned>(n), info.writesize, static_cast<unsigned>(position),
                                         static_cast<unsigned>(size));
            return 1;
        }
        p += info.writesize;
        position += info.writesize;
    }
    if (rest > 0) {
        ssize_t n = platform::Mtd::pwrite(fd, p, rest, position);
        if (n != static_cast<ssize_t>(rest)) {
            if (debugOn())
                platform::LineLog::print("\n nand non_region_write error %#x,size=%#x \n", static_cast<unsigned>(n),
                                         rest);
            return 1;
        }
    }
    return 0;
}

namespace {

// Temporary files of writeFileAtomic: "." + target name + ".tmp" + the six
// letters or digits mkostemp puts in.
const char kTempMark[] = ".tmp";
constexpr size_t kTempMarkLength = sizeof kTempMark - 1;
constexpr size_t kUniqueLength = 6;

// The folders the system replaces files in.
const char *const kReplacedFileFolders[] = {
    "/data", "/data/configs", "/data/modes", "/data/app", "/data/edidramtable", "/data/rcvrecovery",
    "/data/smartmapping", "/etc/network",
};

// Recognises any name shaped like a temp file, whatever its target. Example: ".cfg.tmpA1b2C3" is
// 14 long and the tail is 10. ".tmp" sits at index 4 and the last six are letters or digits, so it
// matches.
bool isAtomicWriteTemp(const std::string &name)
{
    const size_t tail = kTempMarkLength + kUniqueLength;
    // At least one character of the target's name between the dot and the mark.
    if (name.size() < 2 + tail || name[0] != '.')
        return false;
    if (name.compare(name.size() - tail, kTempMarkLength, kTempMark) != 0)
        return false;
    for (size_t i = name.size() - kUniqueLength; i < name.size(); ++i) {
        if (!std::isalnum(static_cast<unsigned char>(name[i])))
            return false;
    }
    return true;
}

// A temporary file of writeFileAtomic for the target `target` in the same folder.
bool isAtomicWriteTempOf(const std::string &name, const std::string &target)
{
    // The length check makes the target the whole middle part: for target "cfg", ".cfgx.tmpA1b2C3"
    // is 15 long, not 14, so it does not match.
    return isAtomicWriteTemp(name) && name.size() == 1 + target.size() + kTempMarkLength + kUniqueLength
           && name.compare(1, target.size(), target) == 0;
}

// Removes the regular files of `folder` whose names `stale` picks.
template <typename Stale>
int removeTempsIn(const std::string &folder, Stale stale)
{
    // A folder that cannot be opened counts as nothing removed, not as an error.
    DIR *dir = ::opendir(folder.c_str());
    if (!dir)
        return 0;
    int removed = 0;
    while (const dirent *entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        struct stat st;
        // fstatat does not follow symlinks, so only regular files themselves are removed; links,
        // folders and other entries with a matching name are skipped.
        if (!stale(name) || ::fstatat(::dirfd(dir), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0
            || !S_ISREG(st.st_mode))
            continue;
        if (::unlinkat(::dirfd(dir), name.c_str(), 0) == 0)
            ++removed;
    }
    ::closedir(dir);
    return removed;
}

// fsyncs the folder itself so that a rename in it is recorded on storage, not only the file's
// data.
bool syncFolder(const std::string &folder)
{
    int dfd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd < 0)
        return false;
    bool ok = ::fsync(dfd) == 0;
    ::close(dfd);
    return ok;
}

// The file on `fd` holds exactly `data`: read back in pieces of 64 KiB.
bool sameContent(int fd, const void *data, size_t size)
{
    struct stat st;
    if (::fstat(fd, &st) != 0 || static_cast<uint64_t>(st.st_size) != size)
        return false;
    // One 64 KiB buffer, read at explicit offsets so the descriptor's position after writing does
    // not matter. Example: 150000 bytes compare as 65536, 65536 and 18928.
    std::vector<unsigned char> buffer(64 * 1024);
    unsigned char *piece = buffer.data();
    const unsigned char *expect = static_cast<const unsigned char *>(data);
    for (size_t at = 0; at < size; at += buffer.size()) {
        const size_t n = std::min(buffer.size(), size - at);
        if (!platform::FdIo::preadAll(fd, piece, n, static_cast<off_t>(at)) || std::memcmp(piece, expect + at, n) != 0)
            return false;
    }
    return true;
}

// Writes a temp file in the target's own folder, sets its mode, writes and fsyncs it, optionally
// reads it back, closes it and renames it over the target. On any failure the temp is unlinked and
// the target stays as it was.
bool replaceFile(const std::string &systemPath, const void *data, size_t size, bool keepMode, mode_t mode,
                 bool verify = false)
{
    if (size > 0 && !data)
        return false;
    const std::string path = platform::Paths::map(systemPath);
    const size_t slash = path.rfind('/');
    // No slash or a trailing slash leaves no file name. "/x" has its slash at 0 and gets the
    // folder "/".
    if (slash == std::string::npos || slash + 1 == path.size())
        return false;
    const std::string folder = slash == 0 ? std::string("/") : path.substr(0, slash);
    if (keepMode) {
        struct stat st;
        // keepMode takes the existing target's permission bits, with setuid, setgid and sticky
        // included. With no target the mode becomes 0644 and the passed mode is not used.
        mode = ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0644;
    }
    // A hidden name beside the target, so that folder listings skip it.
    std::string temp = folder + "/." + path.substr(slash + 1) + kTempMark + "XXXXXX";
    // The temp shares the target's folder, and so its file system, which rename needs to replace
    // the target in one step.
    int fd = ::mkostemp(&temp[0], O_CLOEXEC);
    if (fd < 0)
        return false;
    // fchmod sets the mode regardless of the umask. fsync puts the data on storage before the new
    // name can point at it.
    bool ok = ::fchmod(fd, mode) == 0 && platform::FdIo::writeAll(fd, data, size) && ::fsync(fd) == 0;
    if (ok && verify)
        ok = sameContent(fd, data, size);
    // close can report a write error that surfaced late, so a failed close also discards the temp.
    if (::close(fd) != 0)
        ok = false;
    if (ok)
        ok = ::rename(temp.c_str(), path.c_str()) == 0;
    if (!ok) {
        ::unlink(temp.c_str());
        return false;
    }
    // The new file is in place; a folder that cannot be synced (some file
    // systems refuse it) does not undo that.
    syncFolder(folder);
    return true;
}

} // namespace

// Sweeps every listed folder after mapping it through Paths::map, and returns the number of files
// removed. A temp deleted while replaceFile is still writing it makes that call's rename fail, so
// the sweep belongs where no atomic write runs.
int Utils::removeStaleWriteTemps()
{
    int removed = 0;
    for (const char *folder : kReplacedFileFolders)
        removed += removeTempsIn(platform::Paths::map(std::string(folder)), isAtomicWriteTemp);
    return removed;
}

// Removes the temps of one target and a sibling "<target>.lock" file. Example:
// "/data/configs/a.json" clears "a.json.lock" and ".a.json.tmpXXXXXX" names in "/data/configs". A
// path without a file name returns 0.
int Utils::removeStaleWriteTemps(const std::string &systemPath)
{
    const std::string path = platform::Paths::map(systemPath);
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos || slash + 1 == path.size())
        return 0;
    const std::string folder = slash == 0 ? std::string("/") : path.substr(0, slash);
    const std::string target = path.substr(slash + 1);
    const std::string lock = target + ".lock";
    return removeTempsIn(folder, [&](const std::string &name) {
        return name == lock || isAtomicWriteTempOf(name, target);
    });
}

bool Utils::writeFileAtomic(const std::string &systemPath, const void *data, size_t size)
{
    return replaceFile(systemPath, data, size, true, 0644);
}

// Only the permission bits of mode are kept; the target's current mode is ignored.
bool Utils::writeFileAtomic(const std::string &systemPath, const void *data, size_t size, unsigned int mode)
{
    return replaceFile(systemPath, data, size, false, static_cast<mode_t>(mode & 07777));
}

bool Utils::writeFileVerified(const std::string &systemPath, const void *data, size_t size)
{
    return replaceFile(systemPath, data, size, true, 0644, true);
}

/*
 * Reads byte ranges from a regular file at a mapped system path, with one descriptor per object,
 * opened read-only at construction.
 */
#include "fpga/data_file.h"

#include "core/utils.h"
#include "platform/fd_io.h"
#include "platform/paths.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

DataFile::DataFile(const QString &systemPath) : lock_(&Utils::_file_deal_mutex)
{
    // A symlink as the final component or any open failure leaves fd_ at -1, so every read fails.
    fd_ = ::open(platform::Paths::map(systemPath.toStdString()).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd_ < 0)
        return;
    struct stat st;
    if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd_);
        fd_ = -1;
        return;
    }
    size_ = uint64_t(st.st_size);
}

DataFile::~DataFile()
{
    if (fd_ >= 0)
        ::close(fd_);
}

bool DataFile::read(uint64_t at, void *out, uint32_t n) const
{
    // The bound is checked by subtraction so at + n cannot overflow: with size 100, a read at 90
    // of 20 fails because 20 > 10.
    if (fd_ < 0 || at > size_ || n > size_ - at)
        return false;
    return n == 0 || platform::FdIo::preadAll(fd_, out, n, static_cast<off_t>(at));
}

bool DataFile::readAt(const QString &systemPath, uint64_t at, void *out, uint32_t n)
{
    DataFile file(systemPath);
    return file.read(at, out, n);
}

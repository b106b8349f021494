/*
 * Holds one process-wide upload behind one mutex. start() clears the buffer and opens the upload,
 * piece() copies at an offset and counts, and store() writes the counted bytes to the fixed file
 * under the shared file mutex, then closes the upload.
 */
#include "cloud/ca_upload.h"

#include "core/utils.h"

#include <QMutexLocker>
#include <cstring>

namespace {
const char *const kCaFile = "/data/configs/cloud_cafile";
} // namespace

CaUpload &CaUpload::instance()
{
    static CaUpload upload;
    return upload;
}

void CaUpload::start()
{
    std::lock_guard<std::mutex> lock(mutex_);
    std::memset(buffer_, 0, sizeof buffer_);
    count_ = 0;
    open_ = true;
}

bool CaUpload::piece(int64_t offset, const char *data, size_t length)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // The sums are taken in uint64_t so offset plus length cannot wrap. The count adds lengths
    // rather than tracking the highest end: two 100-byte pieces at offset 0 count 200.
    if (offset < 0 || uint64_t(offset) + length > CAPACITY || uint64_t(count_) + length > CAPACITY)
        return false;
    std::memcpy(buffer_ + offset, data, length);
    count_ += uint32_t(length);
    return true;
}

uint32_t CaUpload::sendfile_len() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return count_;
}

bool CaUpload::open() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return open_;
}

CaUpload::Stored CaUpload::store(int64_t length)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (!open_)
        return Stored::NotOpen;
    if (length != int64_t(count_))
        return Stored::LengthDiffers;
    {
        QMutexLocker files(&Utils::_file_deal_mutex);
        // A failed write returns before open_ is cleared, so the same upload can be stored again.
        if (!Utils::writeFileAtomic(kCaFile, buffer_, count_))
            return Stored::WriteFailed;
    }
    open_ = false;
    return Stored::Done;
}

void CaUpload::reset()
{
    std::lock_guard<std::mutex> lock(mutex_);
    std::memset(buffer_, 0, sizeof buffer_);
    count_ = 0;
    open_ = false;
}

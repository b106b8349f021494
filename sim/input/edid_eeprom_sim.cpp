/*
 * Backs the EEPROM model with a file. Construction fills the content with 0xFF and then loads up
 * to 256 bytes from the file, or writes the blank image when the file cannot be opened. Every
 * content change is saved at once through QSaveFile. busy_ stands in for the write cycle: each
 * accepted data write sets it, and the next transfer of either kind is refused and clears it. All
 * state sits under one mutex, while the board's write gate is called outside it.
 */
#include "sim/input/edid_eeprom_sim.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <cstring>

namespace sim {

EdidEepromSim::EdidEepromSim(std::string file) : file_(std::move(file))
{
    std::memset(data_, 0xFF, sizeof data_);
    load();
}

void EdidEepromSim::load()
{
    const QString path = QString::fromStdString(file_);
    QFile f(path);
    if (f.open(QIODevice::ReadOnly)) {
        const QByteArray bytes = f.read(kSize);
        // A shorter file overwrites only its own length; the rest stays 0xFF.
        std::memcpy(data_, bytes.constData(), static_cast<size_t>(bytes.size()));
        return;
    }
    save();
}

void EdidEepromSim::save()
{
    const QString path = QString::fromStdString(file_);
    // The directory is created first; if the file still cannot be opened, the content lives in
    // memory only.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return;
    f.write(reinterpret_cast<const char *>(data_), kSize);
    f.commit();
}

bool EdidEepromSim::write(const uint8_t *bytes, size_t length)
{
    // The gate callback is copied under the lock and called outside it; with no callback set,
    // writes are always open.
    std::function<bool()> writable;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        writable = writable_;
    }
    const bool open = !writable || writable();
    std::lock_guard<std::mutex> lock(mutex_);
    if (absent_)
        return false;
    // A transfer during the write cycle is refused and ends the cycle, so the next retry is
    // answered.
    if (busy_) {
        busy_ = false;
        return false;
    }
    if (length == 0)
        return true;
    // The address byte is taken even when the gate is closed, so a following read starts there.
    pointer_ = bytes[0];
    if (length == 1)
        return true;
    if (!open)
        return false;
    ++writes_;
    // A stuck chip still counts the write and starts a write cycle, but keeps its content.
    busy_ = true;
    if (stuck_)
        return true;
    // Example: pointer 0x0E with three data bytes stores them at 0x0E, 0x0F, then 0x08, staying
    // inside page 0x08-0x0F.
    const uint8_t page = static_cast<uint8_t>(pointer_ & ~(kPage - 1));
    for (size_t i = 1; i < length; ++i) {
        data_[pointer_] = bytes[i];
        pointer_ = static_cast<uint8_t>(page | ((pointer_ + 1) & (kPage - 1)));
    }
    save();
    return true;
}

bool EdidEepromSim::read(uint8_t *out, size_t length)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (absent_)
        return false;
    if (busy_) {
        busy_ = false;
        return false;
    }
    ++reads_;
    // The pointer is 8-bit, so reads wrap from 0xFF to 0x00 and go on.
    for (size_t i = 0; i < length; ++i)
        out[i] = data_[pointer_++];
    return true;
}

void EdidEepromSim::setWritable(std::function<bool()> writable)
{
    std::lock_guard<std::mutex> lock(mutex_);
    writable_ = std::move(writable);
}

void EdidEepromSim::setAbsent(bool absent)
{
    std::lock_guard<std::mutex> lock(mutex_);
    absent_ = absent;
}

void EdidEepromSim::setStuck(bool stuck)
{
    std::lock_guard<std::mutex> lock(mutex_);
    stuck_ = stuck;
}

void EdidEepromSim::fillBlank()
{
    std::lock_guard<std::mutex> lock(mutex_);
    std::memset(data_, 0xFF, sizeof data_);
    save();
}

void EdidEepromSim::breakChecksum()
{
    std::lock_guard<std::mutex> lock(mutex_);
    // If the base block's checksum was right, adding one to its last byte makes it wrong; the
    // change wraps at 0xFF.
    data_[127] = static_cast<uint8_t>(data_[127] + 1);
    save();
}

uint8_t EdidEepromSim::byte(int offset) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    // Offsets wrap modulo 256.
    return data_[offset & 0xFF];
}

void EdidEepromSim::content(uint8_t out[kSize]) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    std::memcpy(out, data_, kSize);
}

void EdidEepromSim::setContent(const uint8_t in[kSize])
{
    std::lock_guard<std::mutex> lock(mutex_);
    std::memcpy(data_, in, kSize);
    save();
}

int EdidEepromSim::writeCount() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return writes_;
}

int EdidEepromSim::readCount() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return reads_;
}

} // namespace sim

#pragma once
// A data file of the FPGA engine (receiving-card files, upgrade packages),
// open read-only for a few reads: opened at construction, closed at
// destruction, with Utils::_file_deal_mutex held in between so no other data
// file user runs meanwhile. Only regular files open, never through a
// symbolic link: a link in a data folder cannot lead a replay or an upgrade
// to a file elsewhere.
#include "core/little_endian.h"

#include <QMutexLocker>
#include <QString>
#include <cstdint>

class DataFile {
public:
    // `systemPath` is mapped under the root on the host.
    explicit DataFile(const QString &systemPath);
    ~DataFile();
    DataFile(const DataFile &) = delete;
    DataFile &operator=(const DataFile &) = delete;

    bool open() const { return fd_ >= 0; }
    uint64_t size() const { return size_; }
    // Exactly n bytes at `at`: false when the file is not open or ends first.
    bool read(uint64_t at, void *out, uint32_t n) const;

    // One read in a file of its own.
    static bool readAt(const QString &systemPath, uint64_t at, void *out, uint32_t n);

    // Little-endian fields of what was read.
    static uint16_t le16(const uint8_t *p) { return LittleEndian::get16(p); }
    static uint32_t le32(const uint8_t *p) { return LittleEndian::get32(p); }

private:
    QMutexLocker lock_;
    int fd_ = -1;
    uint64_t size_ = 0;
};

#pragma once
// What the link-side fuzz targets share: the process set-up (a Qt core
// application, a fresh temporary root that every mapped path lands in, debug
// output off, the controller's model where handlers need it), a reader that takes the input apart field by field, the
// control frame as a link sends it (check byte and escaping), and the clean-up
// of the files a target's parser writes, so that every input starts from the
// same files.
#include "core/config_engine.h"
#include "core/debug_switch.h"
#include "core/zuvrampara.h"
#include "fpga/fpga_manage.h"
#include "platform/command_runner.h"
#include "platform/paths.h"
#include "protocol/protocol_phy.h"
#include "scaler/c331_manage.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <string>
#include <vector>

namespace fuzz {

// One fuzz target of the link-side program (link_fuzz.cpp): the name it runs
// under, its set-up (made once, before the first input) and its input.
struct Target {
    const char *name;
    void (*init)();
    int (*fuzzOne)(const uint8_t *data, size_t size);
};

// The process-wide set-up, made once by the first input.
inline QTemporaryDir &processRoot(const char *name)
{
    static QTemporaryDir *root = [name] {
        static int argc = 1;
        static char arg0[64];
        std::snprintf(arg0, sizeof arg0, "%s", name);
        static char *argv[] = {arg0, nullptr};
        new QCoreApplication(argc, argv);
        // In memory where the machine has it: the system syncs what it
        // writes, and a disk would make every input wait for that.
        const QString shm = QStringLiteral("/dev/shm");
        auto *dir = QFileInfo(shm).isDir() && QFileInfo(shm).isWritable()
                        ? new QTemporaryDir(shm + QLatin1Char('/') + QLatin1String(name) + QStringLiteral("-XXXXXX"))
                        : new QTemporaryDir;
        if (!dir->isValid())
            std::abort();
        platform::Paths::setRoot(dir->path().toStdString());
        g_debugSwitch = 0;
        // The fuzzer ends the process with exit(): the root goes with it.
        static QTemporaryDir *made = dir;
        std::atexit([] { delete made; });
        return dir;
    }();
    return *root;
}

// The controller the command handlers work on: the parameter model, the
// scaler, the settings and the FPGA engine without its chips (frames to the
// FPGAs reach its mirrors). Once per process, after processRoot().
inline void controllerModel()
{
    static const bool made = [] {
        ZuvRamPara::pInstance();
        c331_manage::pInstance();
        ConfigEngine::pInstance();
        auto *fpga = new fpga_manage();
        fpga->write_to_register(80, 0xFF, 3, 0);
        return true;
    }();
    (void)made;
}

// The input read front to back; past its end every field reads as 0 or empty.
class Input {
public:
    Input(const uint8_t *data, size_t size) : p_(data), n_(size) {}

    bool empty() const { return i_ >= n_; }
    size_t left() const { return n_ - i_; }
    uint8_t byte() { return i_ < n_ ? p_[i_++] : 0; }
    uint16_t u16()
    {
        const uint16_t lo = byte();
        return uint16_t(lo | byte() << 8);
    }
    uint32_t u24()
    {
        const uint32_t lo = u16();
        return lo | uint32_t(byte()) << 16;
    }
    // Up to `count` bytes (fewer at the end of the input).
    std::vector<uint8_t> bytes(size_t count)
    {
        const size_t k = count < left() ? count : left();
        std::vector<uint8_t> out(p_ + i_, p_ + i_ + k);
        i_ += k;
        return out;
    }
    std::vector<uint8_t> rest() { return bytes(left()); }

private:
    const uint8_t *p_;
    size_t n_;
    size_t i_ = 0;
};

// `frame` (an unescaped control frame without its check byte) as a link sends
// it: the check byte appended, escaped, the lead-in and the end byte.
inline std::vector<uint8_t> wireFrame(std::vector<uint8_t> frame)
{
    uint8_t check = 0;
    for (uint8_t b : frame)
        check ^= b;
    frame.push_back(check);
    std::vector<uint8_t> wire(2 * frame.size() + 4);
    protocol_phy phy;
    uint8_t flag = 0;
    wire.resize(phy.data_re_transf_meaning(wire.data(), frame.data(), uint32_t(frame.size()), &flag));
    return wire;
}

// Removes files (system paths) and empties folders the parser writes.
inline void removeFiles(std::initializer_list<const char *> files, std::initializer_list<const char *> folders = {})
{
    for (const char *f : files)
        QFile::remove(platform::Paths::map(QString::fromLatin1(f)));
    for (const char *d : folders) {
        QDir dir(platform::Paths::map(QString::fromLatin1(d)));
        if (dir.exists()) {
            dir.removeRecursively();
            dir.mkpath(QStringLiteral("."));
        }
    }
}

// Writes a file (system path) as it stands, without the sync of the
// system's own writes: it is the harness's starting point, not a result.
inline void putFile(const char *systemPath, const void *data, size_t size)
{
    QFile f(QString::fromStdString(platform::Paths::map(std::string(systemPath))));
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        f.write(static_cast<const char *>(data), qint64(size)) != qint64(size))
        std::abort();
}

// Every command the host build journalled instead of running is forgotten,
// its log file too (it would grow with every input).
inline void forgetCommands()
{
    platform::CommandRunner::clearJournal();
    QFile::remove(platform::Paths::map(QStringLiteral("/var/log/commands.log")));
}

} // namespace fuzz

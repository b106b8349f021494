// Time from a handed-off change to the parameter file on disk: a worker
// thread (as the scaler thread does) changes a persisted byte under
// para_mutex and raises event 1; the GUI thread's dispatcher saves the file
// (fsync'd). The clock stops when the file holds the new value.
// In the same run, alternating with it, a reference does the work a save
// asks, plainly: a worker thread changes the byte under a lock and posts the
// event to the GUI thread, whose handler compares the persisted bytes with
// the shadow and replaces a file of the same size beside the parameter file
// (a temporary file written and synced, renamed over the old one, the folder
// synced), timed the same way. How long a sync takes is the disk's affair and
// differs from machine to machine by far more than the program's own work;
// the reference's saves wait on the same disk.
// Prints p50, p95 and p99 of each and their ratios; fails when the program's
// p95 exceeds twice the reference's. (The p99 of 300 saves is their third
// slowest: one sync that waited on someone else's writes decides it, for the
// program or the reference, and their ratio went from 0.4 to 2.0 between
// runs of one build; up to p95 the two agreed within a few per cent.)
#include "core/debug_switch.h"
#include "core/para_handoff.h"
#include "core/ram_para_block.h"
#include "core/syncupdate.h"
#include "core/zuvrampara.h"
#include "k48_test_root.h"
#include "platform/paths.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr double kLimit = 2.0;
constexpr size_t kBrightnessAt = size_t(RamPara::BRIGHTNESS) - 766;

uint16_t brightnessOnDisk(const std::string &path)
{
    QFile f(QString::fromStdString(path));
    if (!f.open(QIODevice::ReadOnly))
        return 0xFFFF;
    const QByteArray a = f.readAll();
    const int off = int(kBrightnessAt);
    if (a.size() < off + 2)
        return 0xFFFF;
    return uint16_t(uint8_t(a[off]) | (uint8_t(a[off + 1]) << 8));
}

double percentile(std::vector<double> v, double p)
{
    std::sort(v.begin(), v.end());
    const size_t i = std::min(v.size() - 1, size_t(p * double(v.size() - 1) + 0.5));
    return v[i];
}

// The reference save: a block and its shadow, the file beside the
// parameter file.
class ReferenceSave {
public:
    explicit ReferenceSave(std::string path) : path_(std::move(path))
    {
        folder_ = path_.substr(0, path_.rfind('/'));
        temp_ = folder_ + "/.reference_device_info.tmpXXXXXX";
        shadow_.fill(0xFF); // no file yet: the first change is saved
    }
    // The worker's side: the byte changed under the lock.
    void change(uint16_t value)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        block_[kBrightnessAt] = uint8_t(value);
        block_[kBrightnessAt + 1] = uint8_t(value >> 8);
    }
    // The GUI thread's side: a difference in the persisted bytes is saved.
    void save()
    {
        std::array<uint8_t, RamPara::FILE_SIZE> copy;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            copy = block_;
        }
        if (std::memcmp(copy.data() + 2, shadow_.data() + 2, RamPara::PERSIST_SIZE) == 0)
            return;
        if (replace(copy.data(), copy.size()))
            shadow_ = copy;
    }

private:
    bool replace(const uint8_t *data, size_t size)
    {
        std::string temp = temp_;
        const int fd = ::mkostemp(&temp[0], O_CLOEXEC);
        if (fd < 0)
            return false;
        bool ok = ::fchmod(fd, 0644) == 0 && ::write(fd, data, size) == ssize_t(size) && ::fsync(fd) == 0;
        ok = ::close(fd) == 0 && ok && ::rename(temp.c_str(), path_.c_str()) == 0;
        if (!ok) {
            ::unlink(temp.c_str());
            return false;
        }
        const int dir = ::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dir >= 0) {
            ::fsync(dir);
            ::close(dir);
        }
        return true;
    }

    std::string path_, folder_, temp_;
    std::mutex mutex_;
    std::array<uint8_t, RamPara::FILE_SIZE> block_{}, shadow_{};
};

// One timed save: `handOff` runs on a worker thread once the clock started;
// the GUI thread's event loop runs until the file at `path` holds `value`.
double timedSave(QCoreApplication &app, const std::string &path, uint16_t value,
                 const std::function<void()> &handOff)
{
    std::atomic<bool> handed{false};
    Clock::time_point start;
    std::thread worker([&] {
        start = Clock::now();
        handOff();
        handed = true;
    });
    // The GUI thread's event loop delivers the event and saves.
    while (!handed || brightnessOnDisk(path) != value)
        app.processEvents(QEventLoop::AllEvents, 1);
    const Clock::time_point end = Clock::now();
    worker.join();
    return std::chrono::duration<double, std::milli>(end - start).count();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    K48TestRoot root;
    g_debugSwitch = 0;
    ZuvRamPara::pInstance();
    SyncUpdate::pInstance();
    QObject::connect(ZuvRamPara::p_zuvrampara_config, &ZuvRamPara::sig_update_para, SyncUpdate::p_syncupdate,
                     &SyncUpdate::para_sync);
    const std::string file = root.file("/data/ram_device_info");
    const std::string referenceFile = root.file("/data/reference_device_info");
    ReferenceSave reference(referenceFile);

    const int runs = 300;
    std::vector<double> ms, refMs;
    ms.reserve(runs);
    refMs.reserve(runs);
    for (int i = 0; i < runs; ++i) {
        const uint16_t value = uint16_t(i % 100);
        ms.push_back(timedSave(app, file, value, [value] {
            {
                ParaHandoff h;
                h.block().setU16(RamPara::BRIGHTNESS, value);
            }
            ZuvRamPara::p_zuvrampara_config->test_signal(1);
        }));
        refMs.push_back(timedSave(app, referenceFile, value, [&reference, value] {
            reference.change(value);
            QMetaObject::invokeMethod(qApp, [&reference] { reference.save(); }, Qt::QueuedConnection);
        }));
    }
    const double p50 = percentile(ms, 0.50), p95 = percentile(ms, 0.95), p99 = percentile(ms, 0.99);
    const double r50 = percentile(refMs, 0.50), r95 = percentile(refMs, 0.95), r99 = percentile(refMs, 0.99);
    std::printf("param_save: change handed off -> parameter file on disk (fsync'd), %d runs\n", runs);
    std::printf("param_save: p50 %.3f ms, p99 %.3f ms, max %.3f ms\n", p50, p99,
                *std::max_element(ms.begin(), ms.end()));
    std::printf("reference:  p50 %.3f ms, p99 %.3f ms, max %.3f ms (the same save done plainly, alternating)\n", r50,
                r99, *std::max_element(refMs.begin(), refMs.end()));
    std::printf("p95: program %.3f ms, reference %.3f ms\n", p95, r95);
    std::printf("ratio program/reference: p50 %.2f, p95 %.2f (limit %.2f), p99 %.2f\n", p50 / r50, p95 / r95, kLimit,
                p99 / r99);
    return p95 <= kLimit * r95 ? 0 : 1;
}

#include "protocol/screen_shot.h"

#include "core/debug_switch.h"
#include "core/utils.h"
#include "platform/line_log.h"
#include "platform/paths.h"

#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QThread>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>

namespace {

constexpr uint32_t kMaxFile = 0x200000 - 2; // the read window holds 2 MiB

QImage grabScreen() { return ScreenShot::grab_screen(); }

// A grab asked of the GUI thread by a link thread: the request and its
// answer pass under the mutex, and the GUI thread is only told to look. Each
// request has a number; the answer carries the number of the request it
// served, so that a late answer to a withdrawn request is never taken for
// the next one's.
struct GrabRequest {
    std::mutex asking;  // one asking thread at a time
    std::mutex mutex;
    std::condition_variable answered;
    QString path;
    bool pending = false;
    uint64_t asked = 0;    // the newest request
    uint64_t served = 0;   // the request the last answer is for
    bool ok = false;
};

GrabRequest &grabRequest()
{
    static GrabRequest r;
    return r;
}

// GUI thread: serves the pending request, if any.
void servePendingGrab()
{
    GrabRequest &r = grabRequest();
    QString path;
    uint64_t request;
    {
        std::lock_guard<std::mutex> lock(r.mutex);
        if (!r.pending)
            return;
        r.pending = false;
        path = r.path;
        request = r.asked;
    }
    const bool ok = grabScreen().save(path, "PNG");
    {
        std::lock_guard<std::mutex> lock(r.mutex);
        r.ok = ok;
        r.served = request;
    }
    r.answered.notify_all();
}

bool saveOnGuiThread(const QString &path)
{
    if (!ScreenShot::grab_screen)
        return false;
    QCoreApplication *app = QCoreApplication::instance();
    if (!app || QThread::currentThread() == app->thread())
        return grabScreen().save(path, "PNG");
    GrabRequest &r = grabRequest();
    std::lock_guard<std::mutex> asking(r.asking);
    std::unique_lock<std::mutex> lock(r.mutex);
    r.path = path;
    r.pending = true;
    const uint64_t request = ++r.asked;
    QMetaObject::invokeMethod(app, [] { servePendingGrab(); }, Qt::QueuedConnection);
    if (!r.answered.wait_for(lock, std::chrono::milliseconds(ScreenShot::GUI_WAIT_MS),
                             [&r, request] { return r.served == request; })) {
        // The GUI thread did not get to it (busy, or not running its
        // events): withdrawn. A grab it already began still ends, in its
        // own time, before it serves the next request.
        r.pending = false;
        platform::LineLog::print("screenshot: the GUI thread did not grab the screen in time\n");
        return false;
    }
    return r.ok;
}

} // namespace

Hook<QImage()> ScreenShot::grab_screen{"ScreenShot::grab_screen"};

std::mutex &ScreenShot::mutex()
{
    static std::mutex m;
    return m;
}

std::vector<uint8_t> &ScreenShot::buffer()
{
    static std::vector<uint8_t> b{0xAA, 0xAA};
    return b;
}

void ScreenShot::take()
{
    const QString path = platform::Paths::map(QStringLiteral("/123.png"));
    if (!saveOnGuiThread(path))
        return;
    QMutexLocker fileLock(&Utils::_file_deal_mutex);
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        if (debugOn())
            platform::LineLog::print("%s : File. fopen error\n", "123.png");
        return;
    }
    const QByteArray png = f.read(kMaxFile);
    std::lock_guard<std::mutex> lock(mutex());
    std::vector<uint8_t> &b = buffer();
    b.assign(2, 0xAA);
    b.insert(b.end(), png.begin(), png.end());
}

uint32_t ScreenShot::length()
{
    std::lock_guard<std::mutex> lock(mutex());
    return uint32_t(buffer().size() - 2);
}

uint8_t ScreenShot::byteAt(uint32_t k)
{
    std::lock_guard<std::mutex> lock(mutex());
    const std::vector<uint8_t> &b = buffer();
    return k < b.size() ? b[k] : 0;
}

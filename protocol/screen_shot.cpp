#include "protocol/screen_shot.h"

#include "core/global.h"
#include "core/utils.h"
#include "platform/paths.h"
#include "protocol/screen_stack.h"

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QThread>
#include <cstdio>

namespace {

constexpr uint32_t kMaxFile = 0x200000 - 2; // the read window holds 2 MiB

bool saveOnGuiThread(const QString &path)
{
    bool ok = false;
    auto work = [&] { ok = ScreenStack::grab().save(path, "PNG"); };
    QCoreApplication *app = QCoreApplication::instance();
    if (!app || QThread::currentThread() == app->thread())
        work();
    else
        QMetaObject::invokeMethod(app, work, Qt::BlockingQueuedConnection);
    return ok;
}

} // namespace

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
            printf("%s : File. fopen error\n", "123.png");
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

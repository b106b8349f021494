/*
 * Runs one watcher thread per UsbServer that waits on the uevent source in bounded polls, turns
 * each event's first field into arrival and removal codes, and emits them through sig_usb_update
 * from that thread. When an added event names partition sdaN of sda, the same thread waits,
 * bounded in wall-clock time, for the storage listing and 300 ticks before it emits 102. A static
 * list of all watchers lets setEnabled() wake every thread. _stop, _mutex and _wake let the
 * destructor end any sleep before it joins. pInstance() runs initialize() on first creation, and
 * only initialize() starts the thread.
 */
#include "core/usbserver.h"

#include "core/debug_switch.h"
#include "core/global.h"
#include "core/page_id.h"
#include "core/utils.h"
#include "platform/line_log.h"
#include "platform/paths.h"
#include "platform/uevent_source.h"

#include <QFile>
#include <QMetaObject>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <unistd.h>

UsbServer *UsbServer::p_UsbServer = nullptr;
Hook<void()> UsbServer::option_back{"UsbServer::option_back"};

namespace {

// Read at the start of each readiness wait, so setReadyWaitLimits() affects the next stick; both
// default to 10 seconds.
std::atomic<int> g_storageWaitMs{10000};
std::atomic<int> g_ticksWaitMs{10000};

// Every watcher, so setEnabled() can wake them.
std::mutex g_watchersMutex;
// A function-local static, built on first use; every access takes g_watchersMutex.
std::vector<UsbServer *> &watchers()
{
    static std::vector<UsbServer *> list;
    return list;
}

constexpr unsigned kReadyTicks = 300;

// Keeps empty pieces: "add@/devices/x" gives "add@", "devices" and "x", and text without a slash
// gives itself as the only part.
std::vector<std::string> splitPath(const std::string &text)
{
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        const size_t slash = text.find('/', start);
        parts.push_back(text.substr(start, slash == std::string::npos ? std::string::npos : slash - start));
        if (slash == std::string::npos)
            return parts;
        start = slash + 1;
    }
}

// Exactly four characters, so "sda1" passes while "sda" and "sda10" do not.
bool isPartition(const std::string &part)
{
    return part.size() == 4 && part.compare(0, 3, "sda") == 0 && part[3] >= '0' && part[3] <= '9';
}

} // namespace

UsbServer *UsbServer::pInstance()
{
    if (!p_UsbServer) {
        p_UsbServer = new UsbServer();
        p_UsbServer->initialize();
    }
    return p_UsbServer;
}

UsbServer::UsbServer(QObject *parent) : QObject(parent)
{
    // Registered before any thread starts, so setEnabled() also reaches a watcher whose
    // initialize() failed.
    std::lock_guard<std::mutex> lock(g_watchersMutex);
    watchers().push_back(this);
}

UsbServer::~UsbServer()
{
    {
        std::lock_guard<std::mutex> lock(g_watchersMutex);
        auto &list = watchers();
        for (auto it = list.begin(); it != list.end(); ++it) {
            if (*it == this) {
                list.erase(it);
                break;
            }
        }
    }
    {
        // _stop is set under _mutex, so a thread that has checked the predicate but not yet
        // blocked cannot miss the notify below.
        std::lock_guard<std::mutex> lock(_mutex);
        _stop = true;
    }
    _wake.notify_all();
    // Joined before the descriptor is closed, so the thread never reads from a closed _fd.
    if (_thread.joinable())
        _thread.join();
    platform::UeventSource::close(_fd);
    if (p_UsbServer == this)
        p_UsbServer = nullptr;
}

int UsbServer::initialize()
{
    if (debugOn())
        platform::LineLog::print("=========UsbServer::initialize()=========== ");
    // A second call on a running watcher returns 0 without opening another source.
    if (_thread.joinable())
        return 0;
    _fd = platform::UeventSource::open();
    if (debugOn())
        platform::LineLog::print("\n usb server getpid = %d \n", int(::getpid()));
    if (_fd < 0) {
        if (debugOn())
            platform::LineLog::print(" UsbServer  bind error:%s\n", std::strerror(errno));
        std::fprintf(stderr, "UsbServer bind error:%s\n", std::strerror(errno));
        return 255;
    }
    try {
        _thread = std::thread(&UsbServer::acceptThread, this);
    } catch (...) {
        platform::LineLog::print("UsbServer create accept thread failed\n");
        std::fprintf(stderr, "UsbServer create accept thread failed\n");
        return 255;
    }
    return 0;
}

int UsbServer::usb_signal(int code)
{
    emit sig_usb_update(code);
    return 1;
}

void UsbServer::setEnabled(bool on)
{
    g_delay_usbserver = on ? 1 : 0;
    std::lock_guard<std::mutex> lock(g_watchersMutex);
    for (UsbServer *w : watchers()) {
        { std::lock_guard<std::mutex> l(w->_mutex); }
        w->_wake.notify_all();
    }
}

void UsbServer::setReadyWaitLimits(int storageMs, int ticksMs)
{
    g_storageWaitMs = storageMs;
    g_ticksWaitMs = ticksMs;
}

bool UsbServer::sleepFor(int ms)
{
    std::unique_lock<std::mutex> lock(_mutex);
    _wake.wait_for(lock, std::chrono::milliseconds(ms), [this] { return _stop.load(); });
    // False also when the stop came during the wait, so waitReady() leaves its loops without
    // reporting.
    return !_stop;
}

void UsbServer::acceptThread()
{
    while (!_stop) {
        if (g_delay_usbserver == 0) {
            // Switched off: sleep until switched on (or a periodic re-check,
            // for a switch set by plain assignment).
            std::unique_lock<std::mutex> lock(_mutex);
            _wake.wait_for(lock, std::chrono::milliseconds(500),
                           [this] { return _stop.load() || g_delay_usbserver != 0; });
            continue;
        }
        const auto start = std::chrono::steady_clock::now();
        if (recvData() != 0) {
            // A failing source must not turn into a busy loop.
            const auto spent = std::chrono::steady_clock::now() - start;
            // Only a quick failure sleeps: one that already took 200 ms or more loops straight
            // back.
            if (spent < std::chrono::milliseconds(kPollMs))
                sleepFor(kPollMs);
        }
    }
}

// Codes follow the order of the parts. A partition counts only after "add@", so
// "remove@/…/block/sda/sda1" gives {101} with no partitionAdded, and "add@/…/block/sda/sda1" gives
// {100} with it set.
UsbServer::Parsed UsbServer::parse(const std::string &firstField)
{
    Parsed out;
    const std::vector<std::string> parts = splitPath(firstField);
    bool added = false;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (parts[i] == "add@") {
            out.codes.push_back(100);
            added = true;
        } else if (parts[i] == "remove@") {
            out.codes.push_back(101);
        } else if (parts[i] == "block" && i + 2 < parts.size() && parts[i + 1] == "sda" && isPartition(parts[i + 2])) {
            // Only an insertion makes a stick ready; a removal of the
            // partition is not a readiness event.
            if (added)
                out.partitionAdded = true;
        }
    }
    return out;
}

int UsbServer::recvData()
{
    std::vector<std::string> fields;
    if (_fd < 0)
        return 255;
    // A read that fails, times out or yields no fields also returns 0, so acceptThread sleeps only
    // when _fd is negative.
    if (!platform::UeventSource::read(_fd, fields, kPollMs) || fields.empty())
        return 0;
    const Parsed parsed = parse(fields.front());
    for (int code : parsed.codes)
        usb_signal(code);
    // Runs on the watcher thread: no further event is read until the wait ends.
    if (parsed.partitionAdded)
        waitReady();
    return 0;
}

// A partition of the stick arrived: wait (bounded) until the kernel lists the
// USB storage and 300 ticks have passed, then report the stick ready.
void UsbServer::waitReady()
{
    const std::string storage = platform::Paths::map(std::string("/proc/scsi/usb-storage"));
    using Clock = std::chrono::steady_clock;
    const auto storageDeadline = Clock::now() + std::chrono::milliseconds(g_storageWaitMs.load());
    // Polled every 100 ms until the listing exists, the deadline passes or the watcher stops.
    while (::access(storage.c_str(), F_OK) != 0) {
        if (Clock::now() >= storageDeadline || !sleepFor(100))
            return;  // no storage: the stick is not reported ready
    }
    if (debugOn())
        platform::LineLog::print("\n usb have mound ok ");
    // 300 ticks of the 10 ms timer is about 3 seconds, cut short by g_ticksWaitMs.
    const unsigned startTick = G_timeTicks;
    const auto ticksDeadline = Clock::now() + std::chrono::milliseconds(g_ticksWaitMs.load());
    // Without a running tick (GUI busy) the wall-clock bound ends the wait.
    while (Utils::getTimeSpace(startTick) <= kReadyTicks && Clock::now() < ticksDeadline) {
        if (!sleepFor(10))
            return;
    }
    usb_signal(102);
    // Checked here and again in the queued call, since the page in front may change before the GUI
    // thread runs it.
    if (g_page_focus == PageId::Option) {
        // A widget operation: carried out on the GUI thread.
        QMetaObject::invokeMethod(
            this, [] { if (g_page_focus == PageId::Option) option_back(); }, Qt::QueuedConnection);
    }
}

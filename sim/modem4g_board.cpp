/*
 * Simulates a 4G module on a pseudo-terminal linked into the simulated /dev. install opens the
 * pty, links its slave and starts one Modem thread. That thread writes the reportFrame bytes,
 * resends them every 500 ms while due, and feeds what the system sends through Collector to find
 * acknowledge and reconfigure frames. wireOf and Collector are the two directions of the same
 * framing and escaping. The single Modem lives in g_modem under g_modemBoardMutex, which the
 * state-dump callback also takes.
 */
#include "sim/modem4g_board.h"

#include "platform/paths.h"
#include "sim/state_dump.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <poll.h>
#include <pthread.h>
#include <stdlib.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace sim {

namespace {

using Bytes = std::vector<uint8_t>;
using Clock = std::chrono::steady_clock;

constexpr auto kRetry = std::chrono::milliseconds(500);
constexpr uint32_t kReportAddress = 0xA1000000u;
constexpr size_t kReportSize = 57;
constexpr size_t kMaxFrame = 4096;

uint8_t frameXor(const Bytes &b)
{
    uint8_t x = 0;
    for (uint8_t c : b)
        x ^= c;
    return x;
}

// The module's frames: start byte, escaped frame with its check byte, end byte.
Bytes wireOf(Bytes plain)
{
    // The check byte is the XOR of the unescaped frame and is escaped like any other byte: plain
    // {0x5A} gets check 0x5A and goes out as A5 5B 02 5B 02 5A.
    plain.push_back(frameXor(plain));
    Bytes w{0xA5};
    for (uint8_t c : plain) {
        if (c == 0xA5 || c == 0xA6) {
            w.push_back(0xA6);
            w.push_back(c == 0xA5 ? 2 : 1);
        } else if (c == 0x5A || c == 0x5B) {
            w.push_back(0x5B);
            w.push_back(c == 0x5A ? 2 : 1);
        } else {
            w.push_back(c);
        }
    }
    w.push_back(0x5A);
    return w;
}

// Collects the system's frames from the line: unescaped, check byte checked
// and removed.
class Collector {
public:
    template <class OnFrame> void feed(const uint8_t *data, size_t n, OnFrame &&onFrame)
    {
        for (size_t i = 0; i < n; ++i) {
            const uint8_t c = data[i];
            // A start byte anywhere begins a new frame and drops any partial one.
            if (c == 0xA5) {
                in_ = true;
                frame_.clear();
                escape_ = 0;
            } else if (!in_) {
                continue;
            } else if (c == 0x5A) {
                in_ = false;
                // A frame needs at least one byte besides its check byte; a bad check drops it
                // silently.
                if (frame_.size() > 1 && frameXor(Bytes(frame_.begin(), frame_.end() - 1)) == frame_.back()) {
                    frame_.pop_back();
                    onFrame(frame_);
                }
            } else if (c == 0xA6 || c == 0x5B) {
                escape_ = c;
            } else if (frame_.size() >= kMaxFrame) {
                in_ = false;
            } else {
                // An escape byte followed by a value other than 1 or 2 stores that value
                // unchanged.
                if (escape_ == 0xA6)
                    frame_.push_back(c == 2 ? 0xA5 : c == 1 ? 0xA6 : c);
                else if (escape_ == 0x5B)
                    frame_.push_back(c == 2 ? 0x5A : c == 1 ? 0x5B : c);
                else
                    frame_.push_back(c);
                escape_ = 0;
            }
        }
    }

private:
    bool in_ = false;
    uint8_t escape_ = 0;
    Bytes frame_;
};

uint16_t le16(const Bytes &f, size_t at) { return uint16_t(f[at] | f[at + 1] << 8); }

class Modem {
public:
    Modem(const Scenario::Modem4g &config, int master, int slave, std::string slaveName, std::string link)
        : report_(Modem4gBoard::reportFrame(config)), master_(master), slave_(slave),
          slaveName_(std::move(slaveName)), link_(std::move(link))
    {
        // The eventfd is the stop signal the thread polls beside the master. The thread starts in
        // the body, after every member is initialised.
        stopFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        thread_ = std::thread([this] { run(); });
    }
    ~Modem()
    {
        const uint64_t one = 1;
        (void)!::write(stopFd_, &one, sizeof one);
        thread_.join();
        ::close(stopFd_);
        char target[256];
        // readlink does not terminate the name, hence the size - 1 bound and the explicit length.
        // The link is removed only while it still points at this pty.
        const ssize_t n = ::readlink(link_.c_str(), target, sizeof target - 1);
        if (n > 0 && std::string(target, size_t(n)) == slaveName_)
            ::unlink(link_.c_str());
        ::close(slave_);
        ::close(master_);
    }

    void dump(StateDump::Lines &lines) const
    {
        lines.add("reports", std::to_string(reports_.load()));
        lines.add("acknowledged", std::to_string(acknowledged_.load()));
        lines.add("reconfigurations", std::to_string(reconfigurations_.load()));
        lines.add("frames", std::to_string(frames_.load()));
    }

private:
    void run()
    {
        pthread_setname_np(pthread_self(), "sim-modem4g");
        bool due = true;
        Clock::time_point next = Clock::now();
        for (;;) {
            // Not due means no timeout: the thread sleeps until input or the stop signal arrives.
            int waitMs = -1;
            if (due)
                waitMs = int(std::max<long long>(
                    0, std::chrono::duration_cast<std::chrono::milliseconds>(next - Clock::now()).count()));
            pollfd p[2] = {{stopFd_, POLLIN, 0}, {master_, POLLIN, 0}};
            if (::poll(p, 2, waitMs) < 0 && errno != EINTR)
                return;
            if (p[0].revents)
                return;
            if (p[1].revents & POLLIN)
                readLine(due, next);
            // Checked after readLine so that a reconfiguration, which sets next to now, gets its
            // report in the same pass. The write's result is ignored, and the next try comes 500
            // ms later.
            if (due && Clock::now() >= next) {
                (void)!::write(master_, report_.data(), report_.size());
                ++reports_;
                next = Clock::now() + kRetry;
            }
        }
    }

    void readLine(bool &due, Clock::time_point &next)
    {
        uint8_t buf[4096];
        const ssize_t n = ::read(master_, buf, sizeof buf);
        if (n <= 0)
            return;
        collector_.feed(buf, size_t(n), [&](const Bytes &f) {
            ++frames_;
            if (f.size() < 11)
                return;
            // System frames carry the report's address pair swapped: 0xF010 then 0xF100
            // little-endian, against 00 F1 10 F0 in reportFrame. Frames shorter than 11 bytes are
            // counted but never matched.
            const bool fromSystem = le16(f, 0) == 0xF010 && le16(f, 2) == 0xF100;
            if (fromSystem && f[9] == 0xA0) {
                // New cloud settings: report again.
                ++reconfigurations_;
                due = true;
                next = Clock::now();
            } else if (fromSystem && f[9] == 0x60 && f[10] == 0) {
                ++acknowledged_;
                due = false;
            }
        });
    }

    const Bytes report_;
    const int master_, slave_;
    const std::string slaveName_, link_;
    int stopFd_ = -1;
    Collector collector_;
    std::atomic<uint64_t> reports_{0}, acknowledged_{0}, reconfigurations_{0}, frames_{0};
    std::thread thread_;
};

std::mutex g_modemBoardMutex;
std::unique_ptr<Modem> g_modem;

// Opens a pseudo-terminal (master, slave and its name), the slave raw; false
// on failure.
bool openPty(int &master, int &slave, std::string &slaveName)
{
    master = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (master < 0)
        return false;
    char name[128];
    if (grantpt(master) == 0 && unlockpt(master) == 0 && ptsname_r(master, name, sizeof name) == 0) {
        slaveName = name;
        // The module keeps the slave open, so that its side never hangs up.
        slave = ::open(name, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        termios tio{};
        if (slave >= 0 && tcgetattr(slave, &tio) == 0) {
            cfmakeraw(&tio);
            if (tcsetattr(slave, TCSANOW, &tio) == 0)
                return true;
        }
        if (slave >= 0)
            ::close(slave);
    }
    ::close(master);
    return false;
}

} // namespace

Bytes Modem4gBoard::reportFrame(const Scenario::Modem4g &modem)
{
    // Data layout: 0xAA marker at 0, version at 1-4, ICCID at 5-24, IMSI at 25-39, IMEI at 40-54,
    // signal at 55, online at 56. Strings are cut to their field, and shorter ones keep zero
    // padding.
    Bytes data(kReportSize, 0);
    data[0] = 0xAA;
    for (size_t i = 0; i < 4; ++i)
        data[1 + i] = modem.version[i];
    auto put = [&data](size_t at, const std::string &text, size_t size) {
        for (size_t i = 0; i < size && i < text.size(); ++i)
            data[at + i] = uint8_t(text[i]);
    };
    put(5, modem.iccid, 20);
    put(25, modem.imsi, 15);
    put(40, modem.imei, 15);
    data[55] = uint8_t(modem.signal);
    data[56] = uint8_t(modem.online);
    // To the controller from the module's address; address, length, two
    // unread bytes, the data.
    Bytes f{0x00, 0xF1, 0x10, 0xF0, 0, 0, 0, 0, 0, 0x60};
    for (int i = 0; i < 4; ++i)
        f.push_back(uint8_t(kReportAddress >> (8 * i)));
    f.push_back(uint8_t(kReportSize));
    f.push_back(uint8_t(kReportSize >> 8));
    f.push_back(0);
    f.push_back(0);
    f.insert(f.end(), data.begin(), data.end());
    return wireOf(f);
}

bool Modem4gBoard::install(const Scenario::Modem4g &modem)
{
    std::lock_guard<std::mutex> lock(g_modemBoardMutex);
    // Only one module per process: a second install, or an absent modem, returns false.
    if (g_modem || !modem.present)
        return false;
    const std::string link = platform::Paths::map(std::string("/dev/ttyS1"));
    struct stat st{};
    // Something stands there (a test's own line): the board has no module.
    // A link left dangling by an earlier run is replaced.
    if (::stat(link.c_str(), &st) == 0)
        return false;
    int master = -1, slave = -1;
    std::string slaveName;
    if (!openPty(master, slave, slaveName))
        return false;
    ::mkdir(platform::Paths::map(std::string("/dev")).c_str(), 0755);
    ::unlink(link.c_str());
    if (::symlink(slaveName.c_str(), link.c_str()) != 0) {
        ::close(slave);
        ::close(master);
        return false;
    }
    // The Modem starts its thread at once and owns master, slave and link from here on.
    g_modem.reset(new Modem(modem, master, slave, slaveName, link));
    StateDump::add("modem4g", [](StateDump::Lines &lines) {
        std::lock_guard<std::mutex> lock(g_modemBoardMutex);
        if (g_modem)
            g_modem->dump(lines);
    });
    return true;
}

void Modem4gBoard::uninstall()
{
    // The dump entry is removed before the lock is taken. Resetting g_modem stops the thread,
    // removes the link and closes the pty, and does nothing when none is installed.
    StateDump::remove("modem4g");
    std::lock_guard<std::mutex> lock(g_modemBoardMutex);
    g_modem.reset();
}

} // namespace sim

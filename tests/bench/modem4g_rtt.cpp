// Round-trip time of a "checkOnline" text command (0xC4, sub-command 11) on
// the 4G module's serial line, a pseudo-terminal at <root>/dev/ttyS1, and of
// the same frame through a bare pseudo-terminal echo of this benchmark's
// own, measured in the same run (alternating). Prints p50 and p99 of each and
// the ratio; fails when the program's p50 exceeds three times the echo's.
#include "k48_process.h"
#include "pty_pair.h"
#include "rtt_support.h"

#include <QDir>
#include <QString>
#include <atomic>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <sys/eventfd.h>
#include <termios.h>
#include <thread>

namespace {

using namespace rtt;

constexpr int kWarmup = 200;
constexpr int kSamples = 3000;

// The other side of a pseudo-terminal that writes back every frame it
// reads, once the frame's end byte has come; waits in poll.
class PtyEcho {
public:
    PtyEcho()
    {
        slave_ = ::open(pty_.slave().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        termios tio{};
        if (slave_ >= 0 && tcgetattr(slave_, &tio) == 0) {
            cfmakeraw(&tio);
            tcsetattr(slave_, TCSANOW, &tio);
        }
        stop_ = ::eventfd(0, EFD_CLOEXEC);
        thread_ = std::thread([this] { run(); });
    }
    ~PtyEcho()
    {
        const uint64_t one = 1;
        (void)!::write(stop_, &one, sizeof one);
        thread_.join();
        ::close(stop_);
        if (slave_ >= 0)
            ::close(slave_);
    }
    bool ok() const { return pty_.ok() && slave_ >= 0; }
    PtyPair &line() { return pty_; }

private:
    void run()
    {
        Bytes frame;
        for (;;) {
            pollfd p[2] = {{stop_, POLLIN, 0}, {slave_, POLLIN, 0}};
            if (::poll(p, 2, -1) <= 0 || p[0].revents)
                return;
            uint8_t buf[4096];
            const ssize_t n = ::read(slave_, buf, sizeof buf);
            if (n <= 0)
                return;
            frame.insert(frame.end(), buf, buf + n);
            if (frame.back() == 0x5A) {
                (void)!::write(slave_, frame.data(), frame.size());
                frame.clear();
            }
        }
    }

    PtyPair pty_;
    int slave_ = -1;
    int stop_ = -1;
    std::thread thread_;
};

// One frame out on `line` and one whole frame back (its end byte last).
bool once(PtyPair &line, const Bytes &req)
{
    if (!line.write(req))
        return false;
    const Bytes got = line.readUntil([](const Bytes &s) { return s.size() > 2 && s.back() == 0x5A; }, 2000);
    return got.size() > 2 && got.back() == 0x5A;
}

} // namespace

int main()
{
    const std::string text = "checkOnline\r\n";
    Bytes payload{11};
    payload.insert(payload.end(), text.begin(), text.end());
    const Bytes req = wire(0xC4, payload);

    PtyPair modem;
    K48Process k48;
    if (!modem.ok() || !QDir().mkpath(QString::fromStdString(k48.file("/dev"))) ||
        !modem.linkAs(k48.file("/dev/ttyS1"))) {
        fprintf(stderr, "no pseudo-terminal for the 4G line\n");
        return 1;
    }
    if (!k48.startAndWaitRunning()) {
        fprintf(stderr, "zuvK48N did not start:\n%s\n", k48.output().c_str());
        return 1;
    }
    PtyEcho echo;
    if (!echo.ok()) {
        fprintf(stderr, "no pseudo-terminal for the echo\n");
        return 1;
    }
    bool served = false;
    for (int i = 0; i < 30 && !served; ++i)
        served = once(modem, req);
    if (!served) {
        fprintf(stderr, "the 4G line did not answer\n");
        return 1;
    }
    // Up to three rounds: a round on a machine busy with other work can lose
    // the program's thread for a time slice; the best round is judged.
    bool passed = false;
    for (int round = 1; round <= 3 && !passed; ++round) {
        Stats echoStats, progStats;
        if (!paired([&] { return once(echo.line(), req); }, [&] { return once(modem, req); }, kWarmup, kSamples,
                    echoStats, progStats)) {
            fprintf(stderr, "a round trip did not complete\n");
            return 1;
        }
        printf("round %d: \"checkOnline\" on the 4G line, %d round trips each (after %d warm-up), echo and program "
               "alternating\n",
               round, kSamples, kWarmup);
        print("pty echo", echoStats);
        print("zuvK48N /dev/ttyS1", progStats);
        const double ratio = progStats.p50 / echoStats.p50;
        printf("p50 ratio program/echo: %.2f (limit 3.00)\n", ratio);
        passed = ratio <= 3.0;
    }
    return passed ? 0 : 2;
}

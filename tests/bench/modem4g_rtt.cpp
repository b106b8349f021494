// Round-trip time of a "checkOnline" text command (0xC4, sub-command 11) on
// the 4G module's serial line, a pseudo-terminal at <root>/dev/ttyS1. In the
// same run, alternating with it, the same frame through pseudo-terminals of
// this benchmark's own: to a reference that does the work the link and its
// dispatcher must do for it (the frame collected, unescaped and checked, the
// text command answered, the reply built, escaped, queued and written), and
// to a bare echo that does none of it; all on one core (rtt_support.h says
// why). Prints p50 and p99 of each and the ratios; fails when the program's
// p50 exceeds three times the reference's.
#include "k48_process.h"
#include "pty_pair.h"
#include "reference_link.h"
#include "rtt_support.h"

#include <QDir>
#include <QString>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <string>
#include <sys/eventfd.h>
#include <termios.h>
#include <thread>

namespace {

using namespace rtt;

constexpr int kWarmup = 200;
constexpr int kSamples = 3000;
constexpr double kLimit = 3.0;

// The other side of a pseudo-terminal: each chunk read goes to the answer
// function, whose reply (when not empty) is written back at once; waits in
// poll.
class PtyServer {
public:
    explicit PtyServer(Answer answer) : answer_(std::move(answer))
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
    ~PtyServer()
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
        Bytes reply;
        uint8_t buf[4096];
        for (;;) {
            pollfd p[2] = {{stop_, POLLIN, 0}, {slave_, POLLIN, 0}};
            if (::poll(p, 2, -1) <= 0 || p[0].revents)
                return;
            const ssize_t n = ::read(slave_, buf, sizeof buf);
            if (n <= 0)
                return;
            reply.clear();
            answer_(buf, size_t(n), reply);
            if (!reply.empty())
                (void)!::write(slave_, reply.data(), reply.size());
        }
    }

    PtyPair pty_;
    Answer answer_;
    int slave_ = -1;
    int stop_ = -1;
    std::thread thread_;
};

// A bare echo: every frame read goes back as it came, once its end byte came.
class FrameEcho {
public:
    void answer(const uint8_t *data, size_t n, Bytes &reply)
    {
        frame_.insert(frame_.end(), data, data + n);
        if (!frame_.empty() && frame_.back() == 0x5A) {
            reply.swap(frame_);
            frame_.clear();
        }
    }

private:
    Bytes frame_;
};

// The work of the 4G serial link and its dispatcher for a frame: the bytes
// collected from a start byte to an end byte, the frame unescaped and
// checked, the 0xC4 text command handled (sub-command 11, "checkOnline"),
// the reply built, escaped, queued under the output lock and written.
class ModemLink {
public:
    void answer(const uint8_t *data, size_t n, Bytes &reply)
    {
        for (size_t i = 0; i < n; ++i) {
            const uint8_t c = data[i];
            if (c == 0xA5) {
                collected_[0] = c;
                at_ = 1;
                open_ = true;
            } else if (!open_) {
                if (c == 0x5A)
                    return;
            } else {
                collected_[at_] = c;
                at_ = at_ + 1 > 65555 ? 0 : at_ + 1;
                if (c == 0x5A) {
                    open_ = false;
                    frame(reply);
                    return;
                }
            }
        }
    }

private:
    void frame(Bytes &reply)
    {
        uint32_t n = 0;
        if (!unescapeFrame(collected_.data(), at_, frame_.data(), n) || n < 12)
            return;
        uint8_t *f = frame_.data();
        if (f[9] != 0xC4 || f[10] != 11)
            return;
        static const char kText[] = "checkOnline 200 onlineType:4Gcat1\r\n";
        const uint32_t length = sizeof kText - 1;
        f[10] = 0;
        f[11] = 11;
        std::memcpy(f + 12, kText, length);
        Bytes out;
        buildReply(f, length + 3, out);
        std::lock_guard<std::mutex> lock(outMutex_);
        reply.swap(out);
    }

    Bytes collected_ = Bytes(65556);
    Bytes frame_ = Bytes(65556 + 1024);
    size_t at_ = 0;
    bool open_ = false;
    std::mutex outMutex_;
};

// One frame out on `line` and one whole frame back (its end byte last).
bool once(PtyPair &line, const Bytes &req)
{
    if (!line.write(req))
        return false;
    const Bytes got = line.readUntil([](const Bytes &s) { return s.size() > 2 && s.back() == 0x5A; }, 2000);
    return got.size() > 2 && got.back() == 0x5A;
}

// One frame out on `line` and the whole frame that comes back.
Bytes ask(PtyPair &line, const Bytes &req)
{
    if (!line.write(req))
        return {};
    return line.readUntil([](const Bytes &s) { return s.size() > 2 && s.back() == 0x5A; }, 2000);
}

} // namespace

int main()
{
    if (!runOnOneCore()) {
        fprintf(stderr, "cannot choose a core\n");
        return 1;
    }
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
    FrameEcho frameEcho;
    ModemLink modemLink;
    PtyServer echo([&frameEcho](const uint8_t *d, size_t n, Bytes &reply) { frameEcho.answer(d, n, reply); });
    PtyServer reference([&modemLink](const uint8_t *d, size_t n, Bytes &reply) { modemLink.answer(d, n, reply); });
    if (!echo.ok() || !reference.ok()) {
        fprintf(stderr, "no pseudo-terminal for the echo or the reference\n");
        return 1;
    }
    bool served = false;
    for (int i = 0; i < 30 && !served; ++i)
        served = once(modem, req);
    if (!served) {
        fprintf(stderr, "the 4G line did not answer\n");
        return 1;
    }
    if (ask(reference.line(), req) != ask(modem, req)) {
        fprintf(stderr, "the reference does not answer as the program does\n");
        return 1;
    }
    // Up to three rounds: a round on a machine busy with other work can lose
    // the program's thread for a time slice; the best round is judged.
    bool passed = false;
    for (int round = 1; round <= 3 && !passed; ++round) {
        std::vector<Stats> s;
        if (!alternating({[&] { return once(echo.line(), req); }, [&] { return once(reference.line(), req); },
                          [&] { return once(modem, req); }},
                         kWarmup, kSamples, s)) {
            fprintf(stderr, "a round trip did not complete\n");
            return 1;
        }
        printf("round %d: \"checkOnline\" on the 4G line, %d round trips each (after %d warm-up), echo, reference "
               "and program alternating\n",
               round, kSamples, kWarmup);
        print("pty echo", s[0]);
        print("pty reference link", s[1]);
        print("zuvK48N /dev/ttyS1", s[2]);
        printf("p50 ratio program/echo: %.2f\n", s[2].p50 / s[0].p50);
        const double ratio = s[2].p50 / s[1].p50;
        printf("p50 ratio program/reference: %.2f (limit %.2f)\n", ratio, kLimit);
        passed = ratio <= kLimit;
    }
    return passed ? 0 : 2;
}

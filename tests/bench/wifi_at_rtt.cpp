// Round-trip time of "AT+GETVER" on UDP port 13769 against the running
// program; in the same run, alternating with it, the same datagram against a
// reference service of this benchmark's own that does the work the command
// asks (the "AT+" gate, the text copied and decoded, split at ",", the
// command word looked up, the reply built, encoded, queued under the reply
// lock, taken off and sent), and against a bare loopback echo server that
// does none of it; all on one core (rtt_support.h says why). Prints p50 and
// p99 of each and the ratios; fails when the program's p50 exceeds twice the
// reference's.
#include "k48_process.h"
#include "responder.h"
#include "rtt_support.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <sys/socket.h>
#include <thread>

namespace {

using namespace rtt;

constexpr int kWarmup = 200;
constexpr int kSamples = 3000;
constexpr double kLimit = 2.0;

// What the Wi-Fi configuration service does with one datagram.
class AtService {
public:
    void answer(const uint8_t *data, size_t len, Bytes &reply)
    {
        if (len < 3 || std::memcmp(data, "AT+", 3) != 0)
            return;
        const QByteArray copy(reinterpret_cast<const char *>(data), int(len));
        const QStringList items = QString::fromUtf8(copy.constData()).split(QLatin1Char(','));
        const QByteArray text = replyTo(items.value(0)).toUtf8();
        {
            std::lock_guard<std::mutex> lock(mutex_);
            queue_.emplace_back(text.begin(), text.end());
        }
        std::lock_guard<std::mutex> lock(mutex_);
        reply = std::move(queue_.front());
        queue_.pop_front();
    }

private:
    static QString replyTo(const QString &word)
    {
        static const char *const kWords[] = {"AT+CHECKDATA", "AT+SETDATA=1", "AT+SETDATA=2", "AT+SETDATA=3",
                                             "AT+RST",       "AT+RESTORE",   "AT+GETVER"};
        int which = -1;
        for (int i = 0; i < 7 && which < 0; ++i)
            if (word == QLatin1String(kWords[i]))
                which = i;
        if (which == 6)
            return QStringLiteral("OK+GETVER=0,5FAF,22032001,02,00,00,2022-03-2109:06:00,ZUV_K48_IN_V13PCB20210915");
        if (which >= 1 && which <= 3)
            return QStringLiteral("OK+SETDATA");
        return which >= 4 ? QStringLiteral("OK") : QStringLiteral("ERR");
    }

    std::mutex mutex_;
    std::deque<Bytes> queue_;
};

// Waits until the program answers the datagram: the access point has come up.
bool waitForService(int port, const Bytes &req)
{
    const int fd = udpSocket();
    bool served = false;
    for (int i = 0; i < 30 && !served; ++i)
        served = udpOnce(fd, port, req);
    ::close(fd);
    return served;
}

} // namespace

int main()
{
    if (!runOnOneCore()) {
        fprintf(stderr, "cannot choose a core\n");
        return 1;
    }
    const std::string text = "AT+GETVER";
    const Bytes req(text.begin(), text.end());
    K48Process k48;
    if (!k48.startAndWaitRunning()) {
        fprintf(stderr, "zuvK48N did not start:\n%s\n", k48.output().c_str());
        return 1;
    }
    if (!waitForService(k48.port(13769), req)) {
        fprintf(stderr, "the \"AT+\" service did not answer\n");
        return 1;
    }
    EchoServer echo;
    AtService service;
    Responder reference(Responder::Udp,
                        [&service](const uint8_t *d, size_t n, Bytes &reply) { service.answer(d, n, reply); });
    const int probe = udpSocket();
    const Bytes expected = udpAsk(probe, k48.port(13769), req), got = udpAsk(probe, reference.port, req);
    ::close(probe);
    if (got != expected) {
        fprintf(stderr, "the reference does not answer as the program does\n");
        return 1;
    }
    // Up to three rounds: a round on a machine busy with other work can lose
    // the program's thread for a time slice; the best round is judged.
    bool passed = false;
    for (int round = 1; round <= 3 && !passed; ++round) {
        std::vector<Stats> s;
        const int ue = udpSocket(), ur = udpSocket(), up = udpSocket();
        const bool ok = alternating({[&] { return udpOnce(ue, echo.udpPort, req); },
                                     [&] { return udpOnce(ur, reference.port, req); },
                                     [&] { return udpOnce(up, k48.port(13769), req); }},
                                    kWarmup, kSamples, s);
        for (int fd : {ue, ur, up})
            ::close(fd);
        if (!ok) {
            fprintf(stderr, "a round trip did not complete\n");
            return 1;
        }
        printf("round %d: \"AT+GETVER\", %d round trips each (after %d warm-up), echo, reference and program "
               "alternating\n",
               round, kSamples, kWarmup);
        print("UDP echo server", s[0]);
        print("UDP reference service", s[1]);
        print("UDP zuvK48N port 13769", s[2]);
        printf("p50 ratio program/echo: %.2f\n", s[2].p50 / s[0].p50);
        const double ratio = s[2].p50 / s[1].p50;
        printf("p50 ratio program/reference: %.2f (limit %.2f)\n", ratio, kLimit);
        passed = ratio <= kLimit;
    }
    return passed ? 0 : 2;
}

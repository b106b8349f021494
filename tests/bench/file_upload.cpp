// A 4 MiB receiving-card file ("JXFR") uploaded over TCP in 32 KiB blocks:
// start, 128 blocks and the end (digest check, write, read-back), each frame
// answered before the next goes. In the same run the same frames go to two
// loopback servers of this benchmark's own: a bare echo (each frame waited
// for in full), and a reference receiver that does the work an upload asks
// of the program (upload_reference.h). Prints the three times of each of five
// rounds; fails when the median of the rounds' ratios of the program to the
// reference is over one and a half. Everything runs on one core, as the
// round-trip benchmarks do: a round trip between two cores costs a wake-up
// of the other core, which on some machines comes by chance.
#include "bench_median.h"
#include "k48_process.h"
#include "loopback.h"
#include "rtt_support.h"
#include "upload_reference.h"

#include <QCryptographicHash>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <poll.h>
#include <random>
#include <sys/socket.h>
#include <thread>

namespace {

using namespace rtt;

constexpr uint32_t kFileSize = 4 * 1024 * 1024;
constexpr uint32_t kBlock = 32 * 1024;
constexpr double kLimit = 1.5;
constexpr int kRounds = 5;

void le(Bytes &b, uint64_t v, int n)
{
    for (int i = 0; i < n; ++i)
        b.push_back(uint8_t(v >> (8 * i)));
}

std::vector<Bytes> uploadFrames(const Bytes &file)
{
    std::vector<Bytes> frames;
    Bytes start{1, 0, 0, 'J', 'X', 'F', 'R', 13};
    le(start, file.size(), 4);
    frames.push_back(wire(0xC0, start));
    for (uint32_t at = 0; at < file.size(); at += kBlock) {
        Bytes p{2, 0, 0, 0, 0};
        le(p, at, 4);
        le(p, kBlock, 4);
        p.insert(p.end(), file.begin() + at, file.begin() + at + kBlock);
        frames.push_back(wire(0xC0, p));
    }
    const QByteArray digest = QCryptographicHash::hash(
        QByteArray(reinterpret_cast<const char *>(file.data()), int(file.size())), QCryptographicHash::Md5);
    Bytes end{3, 0, 0, 0, 0};
    end.insert(end.end(), digest.begin(), digest.end());
    frames.push_back(wire(0xC0, end));
    return frames;
}

// Reads until `want` bytes arrived (0: until a read ends with the end byte);
// the last bytes read go to `tail`.
bool receive(int fd, size_t want, Bytes *tail)
{
    uint8_t buf[65536];
    size_t got = 0;
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 10000) <= 0)
            return false;
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0)
            return false;
        got += size_t(n);
        if (tail)
            tail->assign(buf, buf + n);
        if (want ? got >= want : buf[n - 1] == 0x5A)
            return true;
    }
}

// Sends every frame and waits for its answer (echo: the frame itself);
// the seconds it took, or -1. `lastFrame` gets the seconds of the last frame
// alone (the end: digest check and store).
double run(int fd, const std::vector<Bytes> &frames, bool echo, Bytes *lastAnswer, double *lastFrame = nullptr)
{
    const auto t0 = Clock::now();
    auto before = t0;
    for (const Bytes &f : frames) {
        before = Clock::now();
        if (!Loopback::sendAll(fd, f.data(), f.size()) || !receive(fd, echo ? f.size() : 0, lastAnswer))
            return -1;
    }
    const auto t1 = Clock::now();
    if (lastFrame)
        *lastFrame = std::chrono::duration<double>(t1 - before).count();
    return std::chrono::duration<double>(t1 - t0).count();
}

// The end's answer: status 0, echo 3, result 0 (then the check byte and the end byte).
bool storedAnswer(const Bytes &last)
{
    return last.size() >= 5 && last[last.size() - 5] == 0 && last[last.size() - 4] == 3 && last[last.size() - 3] == 0;
}

struct Round {
    double echo = 0, reference = 0, program = 0;
    double referenceEnd = 0, programEnd = 0; // the end frame's part of the time
};

// One round: the upload to the echo, then to the reference and the program,
// which take turns going first. False (with a message) when one did not
// complete or was not stored.
bool measure(int round, const std::vector<Bytes> &frames, int echoPort, int referencePort, int programPort, Round &r)
{
    const int e = Loopback::connectTcp(echoPort, true), f = Loopback::connectTcp(referencePort, true),
              p = Loopback::connectTcp(programPort, true);
    Bytes referenceLast, programLast;
    r.echo = e >= 0 ? run(e, frames, true, nullptr) : -1;
    r.reference = r.program = -1;
    for (int turn = 0; turn < 2; ++turn) {
        if ((turn + round) % 2 == 0)
            r.reference = f >= 0 ? run(f, frames, false, &referenceLast, &r.referenceEnd) : -1;
        else
            r.program = p >= 0 ? run(p, frames, false, &programLast, &r.programEnd) : -1;
    }
    for (int fd : {e, f, p})
        if (fd >= 0)
            ::close(fd);
    if (r.echo > 0 && r.reference > 0 && r.program > 0 && storedAnswer(programLast) && storedAnswer(referenceLast))
        return true;
    fprintf(stderr, "the upload did not complete or was not stored (echo %.1f ms, reference %.1f ms, program %.1f ms)\n",
            r.echo * 1000, r.reference * 1000, r.program * 1000);
    return false;
}

bool sameAs(const std::string &kept, const Bytes &file)
{
    return kept.size() == file.size() && std::memcmp(kept.data(), file.data(), file.size()) == 0;
}

std::string readWhole(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace

int main()
{
    if (!runOnOneCore()) {
        fprintf(stderr, "cannot choose a core\n");
        return 1;
    }
    Bytes file(kFileSize);
    std::mt19937 rng(7);
    for (auto &b : file)
        b = uint8_t(rng());
    const std::vector<Bytes> frames = uploadFrames(file);
    size_t wireBytes = 0;
    for (const Bytes &f : frames)
        wireBytes += f.size();

    K48Process k48;
    if (!k48.startAndWaitRunning()) {
        fprintf(stderr, "zuvK48N did not start:\n%s\n", k48.output().c_str());
        return 1;
    }
    std::this_thread::sleep_for(std::chrono::seconds(2));
    EchoServer echo;
    UploadReference reference(k48.root() + "/bench-reference");
    // One upload to each untimed: the file and its folder exist from then on,
    // as on a system that received its card files before.
    for (int port : {k48.port(5005), reference.port()}) {
        const int p = Loopback::connectTcp(port, true);
        const bool warm = p >= 0 && run(p, frames, false, nullptr) > 0;
        if (p >= 0)
            ::close(p);
        if (!warm) {
            fprintf(stderr, "the first upload did not complete\n");
            return 1;
        }
    }
    // Five rounds, each the three uploads one after the other; the median of
    // the rounds' ratios is judged, so one round that lost the program's
    // thread or the disk to other work on the machine does not decide it.
    std::vector<double> ratios, echoRatios;
    for (int round = 1; round <= kRounds; ++round) {
        Round r;
        if (!measure(round, frames, echo.tcpPort, reference.port(), k48.port(5005), r))
            return 1;
        if (!sameAs(k48.readFile("/data/smartmapping/JXFR"), file) || !sameAs(readWhole(reference.storedFile()), file)) {
            fprintf(stderr, "a stored file differs from the upload\n");
            return 1;
        }
        printf("round %d: 4 MiB JXFR upload in %u frames of 32 KiB (%zu wire bytes), each answered before the next\n",
               round, unsigned(frames.size()), wireBytes);
        printf("  loopback echo of the frames   %8.1f ms  (%.1f MiB/s)\n", r.echo * 1000, 4 / r.echo);
        printf("  reference receiver            %8.1f ms  (%.1f MiB/s; the end's store %.1f ms)\n", r.reference * 1000,
               4 / r.reference, r.referenceEnd * 1000);
        printf("  zuvK48N port 5005             %8.1f ms  (%.1f MiB/s; the end's store %.1f ms)\n", r.program * 1000,
               4 / r.program, r.programEnd * 1000);
        printf("  ratio program/reference %.2f; program/echo %.2f, reference/echo %.2f\n", r.program / r.reference,
               r.program / r.echo, r.reference / r.echo);
        ratios.push_back(r.program / r.reference);
        echoRatios.push_back(r.program / r.echo);
    }
    const double ratio = median(ratios);
    printf("median of %d rounds: program/reference %.2f (limit %.2f), program/echo %.2f\n", kRounds, ratio, kLimit,
           median(echoRatios));
    return ratio <= kLimit ? 0 : 2;
}

// A 4 MiB receiving-card file ("JXFR") uploaded over TCP in 32 KiB blocks:
// start, 128 blocks and the end (digest check, write, read-back), each frame
// answered before the next goes. The same frames sent through a bare loopback
// echo server of this benchmark's own in the same run, each waited for in
// full. Prints both times and the ratio; fails when the program takes more
// than three times the echo.
#include "k48_process.h"
#include "loopback.h"
#include "rtt_support.h"

#include <QCryptographicHash>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <poll.h>
#include <random>
#include <sys/socket.h>
#include <thread>

namespace {

using namespace rtt;

constexpr uint32_t kFileSize = 4 * 1024 * 1024;
constexpr uint32_t kBlock = 32 * 1024;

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
// the seconds it took, or -1.
double run(int fd, const std::vector<Bytes> &frames, bool echo, Bytes *lastAnswer)
{
    const auto t0 = Clock::now();
    for (const Bytes &f : frames) {
        if (!Loopback::sendAll(fd, f.data(), f.size()) || !receive(fd, echo ? f.size() : 0, lastAnswer))
            return -1;
    }
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

} // namespace

int main()
{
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
    // One upload untimed: the file and its folder exist from then on, as on a
    // system that received its card files before.
    {
        const int p = Loopback::connectTcp(k48.port(5005), true);
        const bool warm = p >= 0 && run(p, frames, false, nullptr) > 0;
        if (p >= 0)
            ::close(p);
        if (!warm) {
            fprintf(stderr, "the first upload did not complete\n");
            return 1;
        }
    }
    // Up to three rounds: a round on a machine busy with other work can lose
    // the program's thread or the disk for a while; the best round is judged.
    bool passed = false;
    for (int round = 1; round <= 3 && !passed; ++round) {
        const int e = Loopback::connectTcp(echo.tcpPort, true), p = Loopback::connectTcp(k48.port(5005), true);
        Bytes last;
        const double echoS = e >= 0 ? run(e, frames, true, nullptr) : -1;
        const double progS = p >= 0 ? run(p, frames, false, &last) : -1;
        for (int fd : {e, p})
            if (fd >= 0)
                ::close(fd);
        // The end's answer: status 0, echo 3, result 0.
        const bool stored = last.size() >= 4 && last[last.size() - 5] == 0 && last[last.size() - 4] == 3 &&
                            last[last.size() - 3] == 0;
        if (echoS <= 0 || progS <= 0 || !stored) {
            fprintf(stderr, "the upload did not complete (%s)\n", stored ? "no answer" : "not stored");
            return 1;
        }
        const std::string kept = k48.readFile("/data/smartmapping/JXFR");
        if (kept.size() != file.size() || std::memcmp(kept.data(), file.data(), file.size()) != 0) {
            fprintf(stderr, "the stored file differs from the upload\n");
            return 1;
        }
        const double ratio = progS / echoS;
        printf("round %d: 4 MiB JXFR upload in %u frames of 32 KiB (%zu wire bytes), each answered before the next\n",
               round, unsigned(frames.size()), wireBytes);
        printf("  loopback echo of the frames   %8.1f ms  (%.1f MiB/s)\n", echoS * 1000, 4 / echoS);
        printf("  zuvK48N port 5005             %8.1f ms  (%.1f MiB/s)\n", progS * 1000, 4 / progS);
        printf("  ratio program/echo %.2f (limit 3.00)\n", ratio);
        passed = ratio <= 3.0;
    }
    return passed ? 0 : 2;
}

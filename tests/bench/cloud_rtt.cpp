// Round-trip time of a cloud "queryProperty" request: the benchmark plays the
// cloud service (the program connects to it and logs in), sends the request
// frame and reads the answer frame; in the same run it sends the same frame
// to a loopback echo server of its own and reads it back. The echo does the
// least work any server of this request does: it checks the frame, reads its
// JSON and writes JSON back (then returns the frame as it came). Prints p50
// and p99 of each and the ratio; fails when the program's p50 exceeds three
// times the echo's.
//
// A bare echo with no work of its own made the ratio a measure of the
// machine's state: on a busy machine (no core ever idle, so no wake-up from a
// sleep state) its round trip got faster while the JSON work of the program
// got slower beside the other load, and the same build measured 2.4 quiet and
// 4.3 beside a busy loop on each core.
#include "cloud_wire.h"
#include "k48_process.h"
#include "loopback.h"

#include <algorithm>
#include <arpa/inet.h>
#include <boost/property_tree/json_parser.hpp>
#include <boost/property_tree/ptree.hpp>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sstream>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using cloudwire::Bytes;

constexpr int kWarmup = 200;
constexpr int kSamples = 2000;

const std::string kQuery =
    "{\"name\":\"queryProperty\",\"input\":{\"controllertype\":\"\",\"deviceid\":\"\",\"controllername\":\"\","
    "\"width\":\"\",\"height\":\"\",\"recvcardtotalnum\":\"\",\"recvcardonlinenum\":\"\",\"firmwareversion\":\"\","
    "\"fpgaversion\":\"\",\"lastsetfpgaparamtime\":\"\",\"coreversion\":\"\"}}\n";

int listenOn(int &port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int one = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a = Loopback::address(0);
    if (::bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 || ::listen(fd, 4) != 0) {
        ::close(fd);
        return -1;
    }
    socklen_t len = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr *>(&a), &len);
    port = ntohs(a.sin_port);
    return fd;
}

int acceptWithin(int listener, int ms)
{
    pollfd p{listener, POLLIN, 0};
    if (::poll(&p, 1, ms) <= 0)
        return -1;
    const int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return fd;
}

// Reads frames off `fd` until one whose command word is `command` arrived
// (logins in between are skipped); false on time-out or a closed socket.
bool readFrame(int fd, Bytes &stream, uint16_t command, int ms = 3000)
{
    for (;;) {
        for (const cloudwire::Frame &f : cloudwire::takeFrames(stream))
            if (f.command() == command)
                return true;
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, ms) <= 0)
            return false;
        uint8_t buf[4096];
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0)
            return false;
        stream.insert(stream.end(), buf, buf + n);
    }
}

bool exchange(int fd, const Bytes &frame, Bytes &stream, uint16_t answerCommand)
{
    return ::send(fd, frame.data(), frame.size(), MSG_NOSIGNAL) == ssize_t(frame.size()) &&
           readFrame(fd, stream, answerCommand);
}

// The JSON work of a request frame: its body read into a tree and a tree
// written out; false when the frame or its JSON is broken.
bool readAndWriteJson(const cloudwire::Frame &frame)
{
    if (!frame.headerOk() || !frame.crcOk())
        return false;
    boost::property_tree::ptree tree;
    try {
        std::istringstream in(frame.body());
        boost::property_tree::read_json(in, tree);
        std::ostringstream out;
        boost::property_tree::write_json(out, tree, false);
        return !out.str().empty();
    } catch (const std::exception &) {
        return false;
    }
}

// An echo server on one thread, waiting in poll; each whole frame is checked
// and its JSON read and written before the frame goes back.
class EchoServer {
public:
    EchoServer()
    {
        listener_ = listenOn(port);
        thread_ = std::thread([this] { serve(); });
    }
    ~EchoServer()
    {
        stop_ = true;
        ::shutdown(listener_, SHUT_RDWR);
        ::close(listener_);
        thread_.join();
    }
    int port = 0;

private:
    void serve()
    {
        const int c = acceptWithin(listener_, 10000);
        if (c < 0)
            return;
        uint8_t buf[4096];
        Bytes stream;
        bool open = true;
        while (open && !stop_) {
            pollfd p{c, POLLIN, 0};
            if (::poll(&p, 1, 200) <= 0)
                continue;
            const ssize_t n = ::recv(c, buf, sizeof buf, 0);
            if (n <= 0)
                break;
            stream.insert(stream.end(), buf, buf + n);
            for (const cloudwire::Frame &f : cloudwire::takeFrames(stream))
                open = open && readAndWriteJson(f) &&
                       ::send(c, f.bytes.data(), f.bytes.size(), MSG_NOSIGNAL) == ssize_t(f.bytes.size());
        }
        ::close(c);
    }
    int listener_ = -1;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

struct Stats {
    double p50 = 0, p99 = 0;
};

Stats summarise(std::vector<double> &us)
{
    std::sort(us.begin(), us.end());
    return {us[us.size() / 2], us[us.size() * 99 / 100]};
}

} // namespace

int main()
{
    int servicePort = 0;
    const int service = listenOn(servicePort);
    K48Process k48;
    const std::string text = "deviceid:00A1B2C3D4E5F6A7B8C9D0E1 serveraddress:127.0.0.1 serverport:" +
                             std::to_string(servicePort) + "\r";
    k48.writeFile("/data/configs/cloud_barcode", std::string{char(0xAA), char(text.size() >> 8), char(text.size())} + text);
    if (service < 0 || !k48.startAndWaitRunning()) {
        fprintf(stderr, "zuvK48N did not start:\n%s\n", k48.output().c_str());
        return 1;
    }
    const int program = acceptWithin(service, 20000);
    Bytes programStream;
    if (program < 0 || !readFrame(program, programStream, 0x8001, 5000)) {
        fprintf(stderr, "the program did not log in\n%s\n", k48.output().c_str());
        return 1;
    }
    // The program finishes its chip set-up just after it reports running.
    std::this_thread::sleep_for(std::chrono::seconds(2));

    const Bytes request = cloudwire::frame(0x0005, kQuery);
    EchoServer echo;
    const int echoFd = Loopback::connectTcp(echo.port, true);
    Bytes echoStream;
    bool passed = false;
    for (int round = 1; round <= 3 && !passed; ++round) {
        std::vector<double> e, p;
        for (int i = 0; i < kWarmup + kSamples; ++i) {
            const auto t0 = Clock::now();
            if (!exchange(echoFd, request, echoStream, 0x0005)) {
                fprintf(stderr, "the echo did not come back\n");
                return 1;
            }
            const auto t1 = Clock::now();
            if (!exchange(program, request, programStream, 0x8005)) {
                fprintf(stderr, "the program did not answer\n%s\n", k48.output().c_str());
                return 1;
            }
            const auto t2 = Clock::now();
            if (i >= kWarmup) {
                e.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
                p.push_back(std::chrono::duration<double, std::micro>(t2 - t1).count());
            }
        }
        const Stats se = summarise(e), sp = summarise(p);
        printf("round %d: queryProperty (%zu-byte frame), %d round trips each (after %d warm-up), alternating\n",
               round, request.size(), kSamples, kWarmup);
        printf("%-26s p50 %8.1f us   p99 %8.1f us\n", "TCP echo server", se.p50, se.p99);
        printf("%-26s p50 %8.1f us   p99 %8.1f us\n", "zuvK48N cloud link", sp.p50, sp.p99);
        const double ratio = sp.p50 / se.p50;
        printf("p50 ratio program/echo: %.2f (limit 3.00)\n", ratio);
        passed = ratio <= 3.0;
    }
    ::close(echoFd);
    ::close(program);
    ::close(service);
    return passed ? 0 : 2;
}

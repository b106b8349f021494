// Round-trip time of a cloud "queryProperty" request: the benchmark plays the
// cloud service (the program connects to it and logs in), sends the request
// frame and reads the answer frame. In the same run, alternating with it,
// the same frame goes to two loopback servers of this benchmark's own: an
// echo that checks the frame, reads its JSON and writes JSON back (then
// returns the frame as it came), and a reference service that does the work
// the command asks of the program: the frame checked (header check byte,
// body CRC), its JSON read, the reply tree built from the members the
// request names (in the command's order), written as compact JSON, put in a
// reply frame (command word, body CRC, header check byte) and printed on a
// line drained by another thread, as the program prints its replies. All on
// one core (rtt_support.h says why). Prints p50 and p99 of each and the
// ratios; fails when the program's p50 exceeds three times the reference's.
//
// An echo with no work of its own made the ratio a measure of the machine's
// state: on a busy machine (no core ever idle, so no wake-up from a sleep
// state) its round trip got faster while the JSON work of the program got
// slower beside the other load, and the same build measured 2.4 quiet and
// 4.3 beside a busy loop on each core.
#include "cloud_wire.h"
#include "k48_process.h"
#include "loopback.h"
#include "responder.h"
#include "rtt_support.h"

#include <arpa/inet.h>
#include <boost/crc.hpp>
#include <boost/property_tree/json_parser.hpp>
#include <boost/property_tree/ptree.hpp>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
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

using cloudwire::Bytes;

constexpr int kWarmup = 200;
constexpr int kSamples = 2000;
constexpr double kLimit = 3.0;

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
// (logins in between are skipped), kept in `found` when given; false on
// time-out or a closed socket.
bool readFrame(int fd, Bytes &stream, uint16_t command, int ms = 3000, cloudwire::Frame *found = nullptr)
{
    for (;;) {
        for (const cloudwire::Frame &f : cloudwire::takeFrames(stream))
            if (f.command() == command) {
                if (found)
                    *found = f;
                return true;
            }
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

// The echo: each whole frame is checked and its JSON read and written before
// the frame goes back.
class JsonEcho {
public:
    void answer(const uint8_t *data, size_t n, Bytes &reply)
    {
        stream_.insert(stream_.end(), data, data + n);
        for (const cloudwire::Frame &f : cloudwire::takeFrames(stream_))
            if (readAndWriteJson(f))
                reply.insert(reply.end(), f.bytes.begin(), f.bytes.end());
    }

private:
    Bytes stream_;
};

// A line the reference prints its replies on, drained by a thread of its
// own into memory, as the program's output is.
class PrintedLine {
public:
    PrintedLine()
    {
        if (::pipe2(fds_, O_CLOEXEC) != 0)
            return;
        thread_ = std::thread([this] {
            char buf[4096];
            ssize_t n;
            while ((n = ::read(fds_[0], buf, sizeof buf)) > 0)
                text_.append(buf, size_t(n));
        });
    }
    ~PrintedLine()
    {
        ::close(fds_[1]);
        if (thread_.joinable())
            thread_.join();
        ::close(fds_[0]);
    }
    void print(const std::string &line) { (void)!::write(fds_[1], line.data(), line.size()); }

private:
    int fds_[2] = {-1, -1};
    std::string text_;
    std::thread thread_;
};

// What the program answers for each property, learnt from its own answer:
// the reference builds the same reply.
using Values = std::vector<std::pair<std::string, std::string>>;

// The reference service: the work a "queryProperty" request asks.
class QueryService {
public:
    explicit QueryService(Values values) : values_(std::move(values)) {}

    void answer(const uint8_t *data, size_t n, Bytes &reply)
    {
        stream_.insert(stream_.end(), data, data + n);
        for (const cloudwire::Frame &f : cloudwire::takeFrames(stream_)) {
            std::string body;
            const bool crcOk = crc(f.bytes.data() + cloudwire::kHeader, f.bodyLength()) == cloudwire::u16At(f.bytes, 24);
            if (!f.headerOk() || !crcOk || !replyBody(f.body(), body))
                continue;
            Bytes out = cloudwire::frame(uint16_t(f.command() ^ 0x8000), "", f.id(), f.reserved());
            out.insert(out.end(), body.begin(), body.end());
            out[20] = uint8_t(body.size());
            out[21] = uint8_t(body.size() >> 8);
            const uint16_t c = crc(reinterpret_cast<const uint8_t *>(body.data()), body.size());
            out[24] = uint8_t(c);
            out[25] = uint8_t(c >> 8);
            out[26] = cloudwire::xorOf(out.data(), 26);
            line_.print(body);
            reply.insert(reply.end(), out.begin(), out.end());
        }
    }

private:
    static uint16_t crc(const uint8_t *data, size_t n)
    {
        boost::crc_optimal<16, 0x8005, 0, 0, true, true> c;
        c.process_bytes(data, n);
        return c.checksum();
    }

    // The reply to a "queryProperty" body: the members its "input" names, in
    // the command's order, with their values.
    bool replyBody(const std::string &request, std::string &body) const
    {
        namespace pt = boost::property_tree;
        try {
            pt::ptree in;
            std::istringstream text(request);
            pt::read_json(text, in);
            if (in.get<std::string>("name", "") != "queryProperty")
                return false;
            const pt::ptree input = in.get_child("input", pt::ptree());
            pt::ptree output;
            for (const auto &v : values_)
                if (input.find(v.first) != input.not_found())
                    output.put(v.first, v.second);
            pt::ptree reply;
            reply.put("name", "queryProperty");
            reply.add_child("output", output);
            std::ostringstream out;
            pt::write_json(out, reply, false);
            body = out.str();
            return true;
        } catch (const std::exception &) {
            return false;
        }
    }

    Values values_;
    Bytes stream_;
    PrintedLine line_;
};

// The properties of the program's answer, in its order.
Values valuesOf(const cloudwire::Frame &answer)
{
    namespace pt = boost::property_tree;
    Values values;
    try {
        pt::ptree tree;
        std::istringstream text(answer.body());
        pt::read_json(text, tree);
        for (const auto &member : tree.get_child("output"))
            values.emplace_back(member.first, member.second.get_value<std::string>());
    } catch (const std::exception &) {
        values.clear();
    }
    return values;
}

// One request out and its whole answer frame back (`answerCommand`).
bool ask(int fd, const Bytes &frame, Bytes &stream, uint16_t answerCommand, cloudwire::Frame &answer)
{
    return ::send(fd, frame.data(), frame.size(), MSG_NOSIGNAL) == ssize_t(frame.size()) &&
           readFrame(fd, stream, answerCommand, 3000, &answer);
}

} // namespace

int main()
{
    if (!rtt::runOnOneCore()) {
        fprintf(stderr, "cannot choose a core\n");
        return 1;
    }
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
    cloudwire::Frame expected, got;
    if (!ask(program, request, programStream, 0x8005, expected)) {
        fprintf(stderr, "the program did not answer\n%s\n", k48.output().c_str());
        return 1;
    }
    JsonEcho jsonEcho;
    QueryService query(valuesOf(expected));
    rtt::Responder echo(rtt::Responder::Tcp, [&](const uint8_t *d, size_t n, Bytes &r) { jsonEcho.answer(d, n, r); });
    rtt::Responder reference(rtt::Responder::Tcp, [&](const uint8_t *d, size_t n, Bytes &r) { query.answer(d, n, r); });
    const int echoFd = Loopback::connectTcp(echo.port, true), referenceFd = Loopback::connectTcp(reference.port, true);
    Bytes echoStream, referenceStream;
    if (!ask(referenceFd, request, referenceStream, 0x8005, got) || got.bytes != expected.bytes) {
        fprintf(stderr, "the reference does not answer as the program does\n");
        return 1;
    }
    bool passed = false;
    for (int round = 1; round <= 3 && !passed; ++round) {
        std::vector<rtt::Stats> s;
        if (!rtt::alternating({[&] { return exchange(echoFd, request, echoStream, 0x0005); },
                               [&] { return exchange(referenceFd, request, referenceStream, 0x8005); },
                               [&] { return exchange(program, request, programStream, 0x8005); }},
                              kWarmup, kSamples, s)) {
            fprintf(stderr, "a round trip did not complete\n%s\n", k48.output().c_str());
            return 1;
        }
        printf("round %d: queryProperty (%zu-byte frame), %d round trips each (after %d warm-up), alternating\n",
               round, request.size(), kSamples, kWarmup);
        rtt::print("TCP echo server", s[0]);
        rtt::print("TCP reference service", s[1]);
        rtt::print("zuvK48N cloud link", s[2]);
        printf("p50 ratio program/echo: %.2f\n", s[2].p50 / s[0].p50);
        const double ratio = s[2].p50 / s[1].p50;
        printf("p50 ratio program/reference: %.2f (limit %.2f)\n", ratio, kLimit);
        passed = ratio <= kLimit;
    }
    ::close(echoFd);
    ::close(referenceFd);
    ::close(program);
    ::close(service);
    return passed ? 0 : 2;
}

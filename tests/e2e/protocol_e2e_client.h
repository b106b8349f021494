#pragma once
// A host's side of the control frame protocol for tests that speak to the
// running program over loopback: frame building and checking written
// independently of the program's own codec, and small TCP / UDP clients.
#include "loopback.h"
#include "request_report.h"
#include "test_time.h"

#include <QByteArray>
#include <QCryptographicHash>

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdint>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace e2e {

using Bytes = std::vector<uint8_t>;

inline uint8_t xorOf(const Bytes &b, size_t n)
{
    uint8_t x = 0;
    for (size_t i = 0; i < n; ++i)
        x ^= b[i];
    return x;
}

inline Bytes withCheck(Bytes b)
{
    b.push_back(xorOf(b, b.size()));
    return b;
}

inline uint16_t le16(const Bytes &b, size_t at) { return uint16_t(b[at] | b[at + 1] << 8); }

inline Bytes text(const std::string &s) { return Bytes(s.begin(), s.end()); }

inline Bytes md5(const Bytes &b)
{
    const QByteArray d = QCryptographicHash::hash(QByteArray(reinterpret_cast<const char *>(b.data()), int(b.size())),
                                                  QCryptographicHash::Md5);
    return Bytes(d.begin(), d.end());
}

// Bytes as upper-case hex pairs, one space between them.
inline std::string hex(const Bytes &b)
{
    std::string s;
    char t[4];
    for (size_t i = 0; i < b.size(); ++i) {
        std::snprintf(t, sizeof t, i ? " %02X" : "%02X", b[i]);
        s += t;
    }
    return s;
}

// Request: destination, source 0xF010, five routing bytes, command, payload.
inline Bytes request(uint8_t cmd, const Bytes &payload, uint16_t dst = 0xF100)
{
    Bytes f{uint8_t(dst), uint8_t(dst >> 8), 0x10, 0xF0, 0, 0, 0, 0, 0, cmd};
    f.insert(f.end(), payload.begin(), payload.end());
    return f;
}

inline void le(Bytes &b, uint64_t v, int n)
{
    for (int i = 0; i < n; ++i)
        b.push_back(uint8_t(v >> (8 * i)));
}

inline Bytes ram(uint8_t cmd, uint32_t address, uint16_t len, const Bytes &data = {})
{
    Bytes p;
    le(p, address, 4);
    le(p, len, 2);
    p.push_back(0);
    p.push_back(0);
    p.insert(p.end(), data.begin(), data.end());
    return request(cmd, p);
}

// 0x61 of `len` of the fixed bytes at 0x600000 + offset (06 03 09 09 08 08).
inline Bytes fixedRead(uint32_t offset, uint16_t len = 1) { return ram(0x61, 0x600000 + offset, len); }

// A frame for the receiving cards: destination, source 0xF010, protocol,
// type, mode, port byte, tag (byte 8, which the cards return), operation, data.
inline Bytes cardFrame(uint16_t destination, uint8_t mode, uint8_t portByte, uint8_t tag = 0, uint8_t op = 0x42,
                       const Bytes &data = {})
{
    Bytes f{uint8_t(destination), uint8_t(destination >> 8), 0x10, 0xF0, 0x10, 0x55, mode, portByte, tag, op};
    f.insert(f.end(), data.begin(), data.end());
    return f;
}

// 0xC0 file transfer: an upload's start by tag (with the type check byte) or
// by name and type, a block at an offset, the end with the MD5 digest.
inline Bytes startReq(const std::string &tag, uint32_t length, uint8_t check = 0)
{
    Bytes p{1, 0, 0};
    p.insert(p.end(), tag.begin(), tag.end());
    p.push_back(check);
    le(p, length, 4);
    return request(0xC0, p);
}
// `declared` stands in the length field when given (a block that lies about its size).
inline Bytes blockReq(uint32_t offset, const Bytes &data, uint32_t declared = 0xFFFFFFFF)
{
    Bytes p{2, 0, 0, 0, 0};
    le(p, offset, 4);
    le(p, declared == 0xFFFFFFFF ? data.size() : declared, 4);
    p.insert(p.end(), data.begin(), data.end());
    return request(0xC0, p);
}
inline Bytes endReq(const Bytes &digest)
{
    Bytes p{3, 0, 0, 0, 0};
    p.insert(p.end(), digest.begin(), digest.end());
    return request(0xC0, p);
}
inline Bytes definedStartReq(const std::string &name, uint8_t type, uint32_t length)
{
    Bytes p{7, 0, 0};
    le(p, name.size(), 2);
    p.insert(p.end(), name.begin(), name.end());
    p.push_back(type);
    le(p, length, 4);
    return request(0xC0, p);
}

// Wire form with check byte and escaping.
inline Bytes wire(const Bytes &plain, bool appendCheck = true)
{
    Bytes f = plain;
    if (appendCheck)
        f.push_back(xorOf(f, f.size()));
    Bytes w{0xA5};
    for (uint8_t c : f) {
        if (c == 0xA5) { w.push_back(0xA6); w.push_back(0x02); }
        else if (c == 0xA6) { w.push_back(0xA6); w.push_back(0x01); }
        else if (c == 0x5A) { w.push_back(0x5B); w.push_back(0x02); }
        else if (c == 0x5B) { w.push_back(0x5B); w.push_back(0x01); }
        else w.push_back(c);
    }
    w.push_back(0x5A);
    return w;
}

// Splits a received byte stream into unescaped frames (check byte removed);
// frames whose check byte is wrong come back empty.
inline std::vector<Bytes> frames(const Bytes &stream)
{
    std::vector<Bytes> out;
    Bytes cur;
    bool in = false, esc5b = false, escA6 = false;
    for (uint8_t c : stream) {
        if (c == 0xA5) { in = true; cur.clear(); esc5b = escA6 = false; continue; }
        if (!in) continue;
        if (c == 0x5A) {
            in = false;
            if (cur.empty() || xorOf(cur, cur.size() - 1) != cur.back()) out.push_back({});
            else { cur.pop_back(); out.push_back(cur); }
            continue;
        }
        if (c == 0xA6) { escA6 = true; continue; }
        if (c == 0x5B) { esc5b = true; continue; }
        if (escA6) cur.push_back(c == 0x02 ? 0xA5 : c == 0x01 ? 0xA6 : c);
        else if (esc5b) cur.push_back(c == 0x02 ? 0x5A : c == 0x01 ? 0x5B : c);
        else cur.push_back(c);
        escA6 = esc5b = false;
    }
    return out;
}

// The answer bytes (from byte 10) of a reply frame.
inline Bytes answer(const Bytes &reply) { return reply.size() > 10 ? Bytes(reply.begin() + 10, reply.end()) : Bytes{}; }

// A TCP connection to a port of the program. A request that gets no answer
// within its limit (not a window, test_time.h) is reported at once
// (request_report.h): refused, closed, reset or open with no answer, the
// bytes sent and what the program was doing.
class TcpClient {
public:
    explicit TcpClient(int port) : port_(port)
    {
        fd_ = Loopback::connectTcp(port, true);
        ok_ = fd_ >= 0;
        if (!ok_)
            outcome_ = RequestReport::Outcome::Refused;
    }
    ~TcpClient() { if (fd_ >= 0) ::close(fd_); }
    bool ok() const { return ok_; }
    bool send(const Bytes &b)
    {
        sent_.insert(sent_.end(), b.begin(), b.end());
        if (!ok_)
            return false;
        size_t sent = 0;
        while (sent < b.size()) {
            ssize_t n = ::send(fd_, b.data() + sent, b.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) {
                outcome_ = RequestReport::Outcome::SendFailed;
                return false;
            }
            sent += size_t(n);
        }
        return true;
    }
    // Reads until `count` frames arrived or the limit passed without
    // completing them (reported unless the limit is a window).
    std::vector<Bytes> receiveFrames(size_t count, testtime::Limit limit = 3000)
    {
        std::vector<Bytes> f = collect(count, limit);
        if (f.size() >= count)
            outcome_ = RequestReport::Outcome::Answered;
        else if (!limit.isWindow() && limit.ms() > 0)
            RequestReport::unanswered("TCP", port_, true, outcome_, sent_, limit,
                                      std::to_string(f.size()) + " of " + std::to_string(count) +
                                          " frames received");
        sent_.clear();
        if (outcome_ == RequestReport::Outcome::Silent || outcome_ == RequestReport::Outcome::Incomplete)
            outcome_ = RequestReport::Outcome::Answered;
        return f;
    }
    // One request, one reply (empty when none came). The default limit is
    // long enough for a loaded machine; a check that no reply comes gives a
    // window.
    Bytes transact(const Bytes &plain, testtime::Limit limit = 10000)
    {
        send(wire(plain));
        auto f = receiveFrames(1, limit);
        return f.empty() ? Bytes{} : f[0];
    }

private:
    std::vector<Bytes> collect(size_t count, testtime::Limit limit)
    {
        const auto end = limit.deadline();
        for (;;) {
            std::vector<Bytes> f = frames(stream_);
            if (f.size() >= count || outcome_ != RequestReport::Outcome::Answered) {
                stream_.clear();
                return f;
            }
            const int left = testtime::left(end).ms();
            if (left <= 0) {
                outcome_ = stream_.empty() ? RequestReport::Outcome::Silent : RequestReport::Outcome::Incomplete;
                stream_.clear();
                return f;
            }
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, left) <= 0) continue;
            uint8_t buf[65536];
            ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
            if (n <= 0) {
                outcome_ = n == 0 ? RequestReport::Outcome::Closed
                                  : errno == ECONNRESET ? RequestReport::Outcome::Reset
                                                        : RequestReport::Outcome::Closed;
                stream_.clear();
                return f;
            }
            stream_.insert(stream_.end(), buf, buf + n);
        }
    }

    int port_;
    int fd_ = -1;
    bool ok_ = false;
    // How the connection stands: Answered while it is open; refused, closed,
    // reset or failed once that happened.
    RequestReport::Outcome outcome_ = RequestReport::Outcome::Answered;
    Bytes stream_;
    // What was sent since the last receive.
    Bytes sent_;
};

class UdpClient {
public:
    UdpClient()
    {
        fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in a = Loopback::address(0);
        ::bind(fd_, reinterpret_cast<sockaddr *>(&a), sizeof a);
        socklen_t len = sizeof a;
        getsockname(fd_, reinterpret_cast<sockaddr *>(&a), &len);
        port_ = ntohs(a.sin_port);
    }
    ~UdpClient() { ::close(fd_); }
    int port() const { return port_; }
    bool sendTo(int port, const Bytes &datagram)
    {
        to_ = port;
        sent_.insert(sent_.end(), datagram.begin(), datagram.end());
        const sockaddr_in a = Loopback::address(port);
        return ::sendto(fd_, datagram.data(), datagram.size(), 0, reinterpret_cast<const sockaddr *>(&a), sizeof a) ==
               ssize_t(datagram.size());
    }
    // One datagram within the limit (none within a limit that is not a
    // window is reported); `from` gets the sender's port.
    bool receive(Bytes &out, testtime::Limit limit = 3000, int *from = nullptr)
    {
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, limit.ms()) <= 0) {
            if (!limit.isWindow() && limit.ms() > 0)
                RequestReport::unanswered("UDP", to_, false, RequestReport::Outcome::Silent, sent_, limit);
            sent_.clear();
            return false;
        }
        sent_.clear();
        uint8_t buf[70000];
        sockaddr_in a{};
        socklen_t len = sizeof a;
        ssize_t n = ::recvfrom(fd_, buf, sizeof buf, 0, reinterpret_cast<sockaddr *>(&a), &len);
        if (n < 0) return false;
        out.assign(buf, buf + n);
        if (from) *from = ntohs(a.sin_port);
        return true;
    }
    Bytes transact(int port, const Bytes &plain, testtime::Limit limit = 10000)
    {
        sendTo(port, wire(plain));
        Bytes d;
        if (!receive(d, limit)) return {};
        auto f = frames(d);
        return f.empty() ? Bytes{} : f[0];
    }

private:
    int fd_ = -1;
    int port_ = 0;
    // The port of the last datagram sent, and what was sent since the last receive.
    int to_ = 0;
    Bytes sent_;
};

} // namespace e2e

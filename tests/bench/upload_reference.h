#pragma once
// The least a receiver of a file upload must do, as a loopback server of the
// benchmark's own: it collects each frame from 0xA5 to 0x5A, unescapes it,
// checks its XOR byte, keeps a block at its offset and feeds it to an MD5,
// and answers every frame as the controller does (addresses swapped, status
// and echo bytes, check byte, escaped after three start bytes). At the end it
// compares the digest, writes the file to a temporary file, syncs it, reads it
// back and compares, renames it over the target and syncs the folder. The
// upload benchmark holds the program against this work, done in the same run.
#include "rtt_support.h"

#include <QCryptographicHash>
#include <array>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace rtt {

class UploadReference {
public:
    // Stores the uploads as `folder`/upload.bin.
    explicit UploadReference(std::string folder) : folder_(std::move(folder))
    {
        ::mkdir(folder_.c_str(), 0755);
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        int one = 1;
        setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in a = Loopback::address(0);
        ::bind(listener_, reinterpret_cast<sockaddr *>(&a), sizeof a);
        ::listen(listener_, 4);
        socklen_t len = sizeof a;
        getsockname(listener_, reinterpret_cast<sockaddr *>(&a), &len);
        port = ntohs(a.sin_port);
        thread_ = std::thread([this] { serve(); });
    }
    ~UploadReference()
    {
        ::shutdown(listener_, SHUT_RDWR);
        ::close(listener_);
        thread_.join();
    }
    UploadReference(const UploadReference &) = delete;
    UploadReference &operator=(const UploadReference &) = delete;

    int port = 0;
    std::string storedFile() const { return folder_ + "/upload.bin"; }

private:
    static constexpr size_t kBufferSize = 5 * 1024 * 1024;

    void serve()
    {
        for (;;) {
            const int c = ::accept(listener_, nullptr, nullptr);
            if (c < 0)
                return;
            int one = 1;
            setsockopt(c, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            serveClient(c);
            ::close(c);
        }
    }

    void serveClient(int fd)
    {
        std::vector<uint8_t> in(256 * 1024), wireFrame;
        bool inFrame = false;
        for (;;) {
            const ssize_t got = ::recv(fd, in.data(), in.size(), 0);
            if (got <= 0)
                return;
            const uint8_t *p = in.data(), *end = in.data() + got;
            while (p < end) {
                if (!inFrame) {
                    p = static_cast<const uint8_t *>(std::memchr(p, 0xA5, size_t(end - p)));
                    if (!p)
                        break;
                    inFrame = true;
                    wireFrame.clear();
                }
                const uint8_t *stop = static_cast<const uint8_t *>(std::memchr(p, 0x5A, size_t(end - p)));
                wireFrame.insert(wireFrame.end(), p, stop ? stop + 1 : end);
                p = stop ? stop + 1 : end;
                if (stop) {
                    inFrame = false;
                    if (!answer(fd, wireFrame))
                        return;
                }
            }
        }
    }

    // Unescapes from the last start byte up to the end byte; false when the
    // frame is not whole.
    bool unescape(const std::vector<uint8_t> &wireFrame)
    {
        static const auto reserved = [] {
            std::array<bool, 256> r{};
            r[0xA5] = r[0xA6] = r[0x5A] = r[0x5B] = true;
            return r;
        }();
        frame_.resize(wireFrame.size());
        size_t n = 0, i = 0;
        const uint8_t *w = wireFrame.data();
        while (i < wireFrame.size()) {
            size_t j = i;
            while (j < wireFrame.size() && !reserved[w[j]])
                ++j;
            std::memcpy(frame_.data() + n, w + i, j - i);
            n += j - i;
            if (j == wireFrame.size())
                return false;
            const uint8_t b = w[j];
            i = j + 1;
            if (b == 0xA5) {
                n = 0;
            } else if (b == 0x5A) {
                frame_.resize(n);
                return true;
            } else if (i < wireFrame.size() && (w[i] == 1 || w[i] == 2)) {
                frame_[n++] = b == 0xA6 ? (w[i] == 1 ? 0xA6 : 0xA5) : (w[i] == 1 ? 0x5B : 0x5A);
                ++i;
            }
        }
        return false;
    }

    static uint8_t xorOf(const uint8_t *p, size_t n)
    {
        uint64_t x = 0;
        size_t i = 0;
        for (; i + 8 <= n; i += 8) {
            uint64_t w;
            std::memcpy(&w, p + i, 8);
            x ^= w;
        }
        for (int s = 32; s >= 8; s /= 2)
            x ^= x >> s;
        uint8_t b = uint8_t(x);
        for (; i < n; ++i)
            b ^= p[i];
        return b;
    }

    static uint32_t u32(const uint8_t *p) { return uint32_t(p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24); }

    // Handles one frame and sends its answer; false when the link failed.
    bool answer(int fd, const std::vector<uint8_t> &wireFrame)
    {
        if (!unescape(wireFrame) || frame_.size() < 11 || xorOf(frame_.data(), frame_.size() - 1) != frame_.back())
            return true; // a bad frame gets no answer
        const size_t n = frame_.size() - 1;
        uint8_t status = 0, result = 0;
        const uint8_t sub = frame_[10];
        size_t answerLength = 3;
        if (sub == 1 && n >= 22) {
            length_ = u32(&frame_[18]);
            digest_.reset();
        } else if (sub == 2 && n >= 23) {
            const uint32_t offset = u32(&frame_[15]), len = u32(&frame_[19]);
            if (23 + uint64_t(len) <= n && uint64_t(offset) + len <= kBufferSize) {
                std::memcpy(buffer_.data() + offset, &frame_[23], len);
                digest_.addData(reinterpret_cast<const char *>(&frame_[23]), int(len));
            } else {
                status = 1;
            }
            answerLength = 2;
        } else if (sub == 3 && n >= 31) {
            const QByteArray d = digest_.result();
            result = std::memcmp(d.constData(), &frame_[15], 16) != 0 || !store() ? 1 : 0;
        } else {
            status = 1;
        }
        std::vector<uint8_t> plain(frame_.begin(), frame_.begin() + 10);
        std::swap(plain[0], plain[2]);
        std::swap(plain[1], plain[3]);
        const uint8_t tail[3] = {status, sub, result};
        plain.insert(plain.end(), tail, tail + answerLength);
        const Bytes reply = wire(plain);
        Bytes lead{0xA5, 0xA5};
        lead.insert(lead.end(), reply.begin(), reply.end());
        return Loopback::sendAll(fd, lead.data(), lead.size());
    }

    // Temporary file, sync, read back and compare, rename, folder sync.
    bool store()
    {
        const std::string target = storedFile(), temp = folder_ + "/.upload.bin.tmp";
        const int fd = ::open(temp.c_str(), O_CREAT | O_TRUNC | O_RDWR | O_CLOEXEC, 0644);
        if (fd < 0 || length_ > kBufferSize)
            return false;
        std::vector<uint8_t> back(length_);
        bool ok = ::write(fd, buffer_.data(), length_) == ssize_t(length_) && ::fsync(fd) == 0 &&
                  ::pread(fd, back.data(), length_, 0) == ssize_t(length_) &&
                  std::memcmp(back.data(), buffer_.data(), length_) == 0;
        ok = ::close(fd) == 0 && ok && ::rename(temp.c_str(), target.c_str()) == 0;
        const int dir = ::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dir >= 0) {
            ::fsync(dir);
            ::close(dir);
        }
        return ok;
    }

    std::string folder_;
    int listener_ = -1;
    std::thread thread_;
    std::vector<uint8_t> buffer_ = std::vector<uint8_t>(kBufferSize);
    std::vector<uint8_t> frame_;
    QCryptographicHash digest_{QCryptographicHash::Md5};
    uint32_t length_ = 0;
};

} // namespace rtt

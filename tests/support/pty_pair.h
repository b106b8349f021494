#pragma once
// A pseudo-terminal standing for a serial line: the program (or a link under
// test) opens the slave side through a link under the root, the test talks on
// the master side as the device at the other end of the line would.
#include "test_time.h"

#include <chrono>
#include <cstdint>
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <string>
#include <termios.h>
#include <unistd.h>
#include <vector>

class PtyPair {
public:
    PtyPair()
    {
        master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (master_ >= 0 && grantpt(master_) == 0 && unlockpt(master_) == 0) {
            slave_ = ptsname(master_);
            // The master side passes bytes as they are.
            termios tio{};
            if (tcgetattr(master_, &tio) == 0) {
                cfmakeraw(&tio);
                tcsetattr(master_, TCSANOW, &tio);
            }
        }
    }
    ~PtyPair()
    {
        if (master_ >= 0)
            ::close(master_);
    }
    PtyPair(const PtyPair &) = delete;
    PtyPair &operator=(const PtyPair &) = delete;

    bool ok() const { return master_ >= 0 && !slave_.empty(); }
    int master() const { return master_; }
    const std::string &slave() const { return slave_; }
    // Makes `path` (a file system path, e.g. <root>/dev/ttyS2) stand for the line.
    bool linkAs(const std::string &path) const { return ok() && ::symlink(slave_.c_str(), path.c_str()) == 0; }

    bool write(const std::vector<uint8_t> &bytes) const
    {
        size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::write(master_, bytes.data() + done, bytes.size() - done);
            if (n > 0) {
                done += size_t(n);
                continue;
            }
            pollfd p{master_, POLLOUT, 0};
            if (::poll(&p, 1, testtime::Limit(2000).ms()) <= 0)
                return false;
        }
        return true;
    }

    // Reads what the line carries until `enough(all bytes read so far)` holds
    // or the limit passed; returns everything read since the last call.
    template <class Enough> std::vector<uint8_t> readUntil(Enough enough, testtime::Limit limit)
    {
        const auto end = limit.deadline();
        while (!enough(stream_)) {
            const int left = testtime::left(end).ms();
            if (left <= 0)
                break;
            pollfd p{master_, POLLIN, 0};
            if (::poll(&p, 1, left) <= 0)
                continue;
            uint8_t buf[65536];
            const ssize_t n = ::read(master_, buf, sizeof buf);
            if (n > 0)
                stream_.insert(stream_.end(), buf, buf + n);
        }
        std::vector<uint8_t> out;
        out.swap(stream_);
        return out;
    }
    // What the line holds now, without waiting.
    std::vector<uint8_t> readAvailable()
    {
        pollfd p{master_, POLLIN, 0};
        while (::poll(&p, 1, 0) > 0 && (p.revents & POLLIN)) {
            uint8_t buf[65536];
            const ssize_t n = ::read(master_, buf, sizeof buf);
            if (n <= 0)
                break;
            stream_.insert(stream_.end(), buf, buf + n);
        }
        std::vector<uint8_t> out;
        out.swap(stream_);
        return out;
    }

private:
    int master_ = -1;
    std::string slave_;
    std::vector<uint8_t> stream_;
};

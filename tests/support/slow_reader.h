#pragma once
// The far end of a line that takes what arrives slowly: a small piece at a
// time, a short pause apart, so that the sender keeps finding its buffers
// full and waits for room again and again.
#include "test_time.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <poll.h>
#include <thread>
#include <unistd.h>
#include <vector>

class SlowReader {
public:
    using Enough = std::function<bool(const std::vector<uint8_t> &)>;
    using Finished = std::function<bool()>;

    // Reads `fd` until `enough(all read so far)` holds, the limit passed, or
    // `finished()` held and nothing was left; returns what came.
    static std::vector<uint8_t> read(int fd, const Enough &enough, const Finished &finished, testtime::Limit limit)
    {
        std::vector<uint8_t> got;
        const auto end = limit.deadline();
        while (!enough(got) && std::chrono::steady_clock::now() < end) {
            const bool over = finished();
            pollfd p{fd, POLLIN, 0};
            uint8_t piece[256];
            const ssize_t n = ::poll(&p, 1, over ? 0 : 100) > 0 ? ::read(fd, piece, sizeof piece) : 0;
            if (n > 0)
                got.insert(got.end(), piece, piece + n);
            else if (over)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return got;
    }
};

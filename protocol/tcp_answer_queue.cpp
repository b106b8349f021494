/*
 * Keeps a client's unsent answers as byte parts in arrival order; the first part may be partly
 * written (frontSent_), and bytes_ counts everything that still waits. send always tries the
 * waiting parts before any new bytes, so answers never overtake each other.
 */
#include "protocol/tcp_answer_queue.h"

#include <cerrno>
#include <sys/socket.h>

long TcpAnswerQueue::send(int socket, const uint8_t *data, size_t len)
{
    long took = writeWaiting(socket);
    if (took < 0)
        return -1;
    size_t at = 0;
    // New bytes go straight to the socket only when nothing waits. For example, with 10 new bytes
    // of which the socket takes 4, the other 6 are queued, bytes_ rises by 6, and the result is 4.
    if (parts_.empty() && len > 0) {
        const long n = write(socket, data, len);
        if (n < 0)
            return -1;
        took += n;
        at = size_t(n);
    }
    if (at < len) {
        parts_.emplace_back(data + at, data + len);
        bytes_ += len - at;
    }
    return took;
}

long TcpAnswerQueue::writeWaiting(int socket)
{
    long took = 0;
    while (!parts_.empty()) {
        const std::vector<uint8_t> &front = parts_.front();
        const long n = write(socket, front.data() + frontSent_, front.size() - frontSent_);
        if (n < 0)
            return -1;
        took += n;
        frontSent_ += size_t(n);
        bytes_ -= size_t(n);
        if (frontSent_ < front.size())
            break; // the socket is full
        parts_.pop_front();
        frontSent_ = 0;
    }
    return took;
}

long TcpAnswerQueue::write(int socket, const uint8_t *data, size_t len)
{
    size_t done = 0;
    while (done < len) {
        // MSG_NOSIGNAL turns a closed peer into an error instead of SIGPIPE; MSG_DONTWAIT makes a
        // full socket stop the loop rather than block.
        const ssize_t n = ::send(socket, data + done, len - done, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            done += size_t(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            break;
        } else {
            return -1;
        }
    }
    return long(done);
}

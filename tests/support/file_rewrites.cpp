/*
 * Counts new versions of one file with an inotify watch on its folder. The kernel queues the
 * folder's events. count() drains them without blocking, keeps only the events naming the file and
 * passes their masks to take(), which adds to a running count.
 */
#include "file_rewrites.h"

#include <cerrno>
#include <cstring>
#include <sys/inotify.h>
#include <unistd.h>

FileRewrites::FileRewrites(const std::string &path)
{
    const size_t slash = path.rfind('/');
    // A path without a slash is watched in the current folder.
    const std::string folder = slash == std::string::npos ? std::string(".") : path.substr(0, slash);
    name_ = slash == std::string::npos ? path : path.substr(slash + 1);
    fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    // When the watch cannot be added, the descriptor is closed, so ok() is false and count() keeps
    // returning 0.
    if (fd_ >= 0 && ::inotify_add_watch(fd_, folder.c_str(), IN_MOVED_TO | IN_MODIFY | IN_CLOSE_WRITE) < 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

FileRewrites::~FileRewrites()
{
    if (fd_ >= 0)
        ::close(fd_);
}

void FileRewrites::take(uint32_t mask)
{
    // A file opened for writing and closed unchanged (QSettings opens its
    // file so) is no new version.
    if (mask & IN_MODIFY)
        written_ = true;
    // Example: an open and close with no write adds 0, a write followed by a close adds 1, and a
    // rename onto the name adds 1.
    if ((mask & IN_MOVED_TO) || ((mask & IN_CLOSE_WRITE) && written_))
        ++count_;
    if (mask & (IN_MOVED_TO | IN_CLOSE_WRITE))
        written_ = false;
}

int FileRewrites::count()
{
    alignas(inotify_event) char buffer[16384];
    for (;;) {
        // The loop reads until the queue is empty (EAGAIN, since the descriptor is non-blocking),
        // so one call takes in every event queued so far.
        const ssize_t n = fd_ >= 0 ? ::read(fd_, buffer, sizeof buffer) : -1;
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return count_;
        // Events differ in length, each a header followed by event.len bytes of name padded with
        // NULs, so the offset advances by both.
        for (ssize_t at = 0; at + ssize_t(sizeof(inotify_event)) <= n;) {
            inotify_event event;
            std::memcpy(&event, buffer + at, sizeof event);
            const char *name = buffer + at + sizeof(inotify_event);
            // len 0 marks an event on the folder itself, and strnlen removes the padding before
            // the name is compared.
            if (event.len > 0 && name_ == std::string(name, strnlen(name, event.len)))
                take(event.mask);
            at += ssize_t(sizeof(inotify_event) + event.len);
        }
    }
}

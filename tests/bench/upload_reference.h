#pragma once
// The least a receiver of a file upload must do, as a loopback server of the
// benchmark's own: it collects each frame from 0xA5 to 0x5A, unescapes it and
// checks its XOR byte, keeps a block at its offset and feeds it to an MD5,
// and answers every frame as the controller does (reference_link.h). At the
// end it compares the digest, writes the file to a temporary file, syncs it,
// reads it back and compares, renames it over the target and syncs the
// folder. The upload benchmark holds the program against this work, done in
// the same run.
#include "reference_link.h"
#include "responder.h"

#include <QCryptographicHash>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace rtt {

class UploadReference {
public:
    // Stores the uploads as `folder`/upload.bin.
    explicit UploadReference(std::string folder) : folder_(std::move(folder))
    {
        ::mkdir(folder_.c_str(), 0755);
    }
    UploadReference(const UploadReference &) = delete;
    UploadReference &operator=(const UploadReference &) = delete;

    int port() const { return tcp_.port; }
    std::string storedFile() const { return folder_ + "/upload.bin"; }

private:
    static constexpr size_t kBufferSize = 5 * 1024 * 1024;

    // One received chunk: each frame it completes is answered in `reply`.
    void take(const uint8_t *data, size_t len, Bytes &reply)
    {
        const uint8_t *p = data, *end = data + len;
        while (p < end) {
            if (!inFrame_) {
                p = static_cast<const uint8_t *>(std::memchr(p, 0xA5, size_t(end - p)));
                if (!p)
                    return;
                inFrame_ = true;
                wire_.clear();
            }
            const uint8_t *stop = static_cast<const uint8_t *>(std::memchr(p, 0x5A, size_t(end - p)));
            wire_.insert(wire_.end(), p, stop ? stop + 1 : end);
            p = stop ? stop + 1 : end;
            if (stop) {
                inFrame_ = false;
                answer(reply);
            }
        }
    }

    static uint32_t u32(const uint8_t *p) { return uint32_t(p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24); }

    // Handles the collected frame; its answer goes after `reply`.
    void answer(Bytes &reply)
    {
        frame_.resize(wire_.size() + 16);
        uint32_t n = 0;
        if (!unescapeFrame(wire_.data(), wire_.size(), frame_.data(), n) || n < 11)
            return; // a bad frame gets no answer
        const uint8_t sub = frame_[10];
        uint8_t status = 0, result = 0;
        uint32_t answerLength = 3;
        if (sub == 1 && n >= 23) {
            length_ = u32(&frame_[18]);
            digest_.reset();
        } else if (sub == 2 && n >= 24) {
            const uint32_t offset = u32(&frame_[15]), len = u32(&frame_[19]);
            if (24 + uint64_t(len) <= n && uint64_t(offset) + len <= kBufferSize) {
                std::memcpy(buffer_.data() + offset, &frame_[23], len);
                digest_.addData(reinterpret_cast<const char *>(&frame_[23]), int(len));
            } else {
                status = 1;
            }
            answerLength = 2;
        } else if (sub == 3 && n >= 32) {
            const QByteArray d = digest_.result();
            result = std::memcmp(d.constData(), &frame_[15], 16) != 0 || !store() ? 1 : 0;
        } else {
            status = 1;
        }
        frame_[10] = status;
        frame_[11] = sub;
        frame_[12] = result;
        buildReply(frame_.data(), answerLength, answer_);
        reply.insert(reply.end(), answer_.begin(), answer_.end());
    }

    // Temporary file, sync, read back and compare, rename, folder sync.
    bool store()
    {
        if (length_ > kBufferSize)
            return false;
        const std::string target = storedFile(), temp = folder_ + "/.upload.bin.tmp";
        const int fd = ::open(temp.c_str(), O_CREAT | O_TRUNC | O_RDWR | O_CLOEXEC, 0644);
        if (fd < 0)
            return false;
        back_.resize(length_);
        bool ok = ::write(fd, buffer_.data(), length_) == ssize_t(length_) && ::fsync(fd) == 0 &&
                  ::pread(fd, back_.data(), length_, 0) == ssize_t(length_) &&
                  std::memcmp(back_.data(), buffer_.data(), length_) == 0;
        ok = ::close(fd) == 0 && ok && ::rename(temp.c_str(), target.c_str()) == 0;
        const int dir = ::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dir >= 0) {
            ::fsync(dir);
            ::close(dir);
        }
        return ok;
    }

    std::string folder_;
    Bytes buffer_ = Bytes(kBufferSize), back_, wire_, frame_, answer_;
    bool inFrame_ = false;
    QCryptographicHash digest_{QCryptographicHash::Md5};
    uint32_t length_ = 0;
    // Last: its thread starts once everything it uses is there.
    Responder tcp_{Responder::Tcp, [this](const uint8_t *d, size_t n, Bytes &reply) { take(d, n, reply); }};
};

} // namespace rtt

#pragma once
// Watches the folder of one file from outside (inotify) and counts the new
// versions of the file that appear there: another file renamed onto its name
// (a replacement, as QSaveFile and the atomic writers make it) or the file
// itself written and closed (a write in place). The kernel queues the events as
// the calls happen, so a count taken after a call returned covers all it did.
#include <cstdint>
#include <string>

class FileRewrites {
public:
    explicit FileRewrites(const std::string &path);
    ~FileRewrites();
    FileRewrites(const FileRewrites &) = delete;
    FileRewrites &operator=(const FileRewrites &) = delete;

    // The folder is watched.
    bool ok() const { return fd_ >= 0; }
    // New versions of the file since the watch began.
    int count();

private:
    void take(uint32_t mask);

    int fd_ = -1;
    std::string name_;
    int count_ = 0;
    bool written_ = false;  // written since it was last opened
};

#pragma once
// Where the system's absolute paths live. On the board a path is itself; on
// the host every path ("/data/...", "/dev/...", "/mnt/usb1/...") is mapped
// under the root directory named by K48_ROOT (default ./k48-root).
#include <QString>
#include <string>

namespace platform {

class Paths {
public:
    // Absolute root on the host ("" on the board).
    static std::string root();
    // Replace the root (tests). Creates the board's folders under it.
    static void setRoot(const std::string &root);
    // Map a system path to the file system path that stands for it.
    static std::string map(const std::string &systemPath);
    static QString map(const QString &systemPath);
    // Create the folders the board has ("/data/configs", "/data/modes", ...).
    static void prepare();
    // Added to every port the program listens on (K48_PORT_OFFSET, host only).
    static int portOffset();
    // True in the host build.
    static bool isHost();
};

} // namespace platform

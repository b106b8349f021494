#pragma once
// Static helpers every thread uses: ticks, the named mutexes, sleeps,
// commands, checksums, network address application, flash and text helpers.
#include <QMutex>
#include <QString>
#include <cstdint>
#include <string>
#include <vector>

class Utils {
public:
    // --- ticks ---------------------------------------------------------
    // Ticks elapsed since `start` (one less when the counter wrapped below it).
    static unsigned int getTimeSpace(unsigned int start);

    // --- named mutexes (leaf locks unless a caller documents a nesting) --
    static QMutex _system_mutex;
    static QMutex _file_deal_mutex;

    // --- commands ------------------------------------------------------
    // One command at a time under _system_mutex; 0 on success, 255 otherwise.
    // The raw wait status goes to *status when given.
    static int system_mutex(const QString &command, int *status = nullptr);
    // The same with an explicit argument vector (values already validated).
    static int system_mutex(const QString &command, const std::vector<std::string> &argv, int *status = nullptr);
    // Output of a command read in pieces of `size` - 1 bytes.
    static std::string shell_exec(const std::string &command, int size);
    // The same with an explicit argument vector (values already validated).
    static std::string shell_exec(const std::string &command, const std::vector<std::string> &argv, int size);

    // Sleep the whole time, however often a signal interrupts them: 0, or
    // 255 when the clock fails.
    static int usleep_mutex(unsigned int microseconds);
    static int msleep_mutex(unsigned int milliseconds);

    // --- checksums -----------------------------------------------------
    static unsigned char BCC(const unsigned char *buf, unsigned int len);
    static unsigned short calcCRC16(const unsigned char *buf, unsigned int len);
    static unsigned int calcCRC32(const unsigned char *buf, unsigned int len);

    // --- network addresses ---------------------------------------------
    static int getIPAddress();
    static int initIPAddress();
    static int init_resteth(const QString &address, const QString &netmask, const QString &gateway);
    // True for a dotted IPv4 address ("a.b.c.d", each 0-255, nothing else).
    static bool isValidIPv4(const QString &text);
    // True for a contiguous IPv4 netmask.
    static bool isValidNetmask(const QString &text);
    // True for an address a host may give one of this system's interfaces
    // (or a gateway): its first octet is not 0, not 127 (loopback) and below
    // 224 (multicast and above). `octets` holds the four octets, first first.
    static bool isHostAddress(const uint8_t *octets);
    // The same for a dotted IPv4 text, which isValidIPv4 must take.
    static bool isHostAddress(const QString &text);

    // --- flash, files, text --------------------------------------------
    static int non_region_erase(int fd, int start, int length, int unlock);
    static int non_region_write(int fd, unsigned char *buf, int size, int offset);
    static int GB2312ToUTF8(std::string &text);
    static int GB2312ToUnicode(std::string &text);
    static int UTF8ToUnicode(std::string &text);
    static int UnicodeToUTF8(std::string &text);
    static int UTF8ToGB2312(std::string &text);
    static int UnicodeToGB2312(std::string &text);
    static int change_file_formt(const std::string &path);
    // A name that stays inside the folder it is put in: 1 to 255 bytes, no
    // '/', '\\', NUL or other control bytes, not "." or "..".
    static bool isPlainFileName(const std::string &name);

    // Write `data` to the system path atomically: temporary file in the same
    // folder, fsync, rename. False when any step failed (the old file stays).
    static bool writeFileAtomic(const std::string &systemPath, const void *data, size_t size);
    // The same, giving the new file the permission bits `mode` (for example
    // 0600 for a file holding secrets); the plain form keeps the old file's
    // bits, or 0644 for a new file.
    static bool writeFileAtomic(const std::string &systemPath, const void *data, size_t size, unsigned int mode);
    // The plain form, with the new file read back and compared with `data`
    // before it replaces the old one: false when a step or the comparison
    // failed (the old file stays).
    static bool writeFileVerified(const std::string &systemPath, const void *data, size_t size);
    // Removes the temporary files writeFileAtomic leaves when the process
    // dies in the middle of a write (".<name>.tmpXXXXXX", regular files only)
    // from the folders the system replaces files in: /data, /data/configs,
    // /data/modes, /data/app, /data/edidramtable, /data/rcvrecovery,
    // /data/smartmapping and /etc/network. Run at start-up, before anything
    // writes; the number of files removed.
    static int removeStaleWriteTemps();
    // The same for one file outside those folders, or one QSettings writes:
    // removes the temporary files writeFileAtomic leaves beside the system
    // path `systemPath` and the lock file QSettings leaves there
    // ("<name>.lock", regular files only). Run by the file's owner when it
    // starts, before it writes the file; the number of files removed.
    static int removeStaleWriteTemps(const std::string &systemPath);
};

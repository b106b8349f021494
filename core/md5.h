#pragma once
// MD5 digest (RFC 1321) with a running state. A digest may be taken in the
// middle of a stream; feeding can go on afterwards and a later digest covers
// every byte since the last reset. The hashing itself is Qt's.
#include <QCryptographicHash>

#include <cstddef>
#include <string>

class MD5 {
public:
    MD5();
    MD5(const void *input, size_t length);
    MD5(const MD5 &) = delete;
    MD5 &operator=(const MD5 &) = delete;

    void reset();
    void update(const void *input, size_t length);
    // The 16 digest bytes of everything fed since the last reset. Repeated
    // calls without an update in between return the same bytes.
    const unsigned char *digest();
    // The digest as 32 lower-case hexadecimal characters.
    std::string toString();

    static const unsigned char PADDING[64];
    static const char HEX[16];

private:
    QCryptographicHash _hash;
    unsigned char _digest[16];
    bool _finished;
};

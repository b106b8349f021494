#pragma once
// MD5 digest (RFC 1321) with a running state. A digest may be taken in the
// middle of a stream; feeding can go on afterwards and a later digest covers
// every byte since the last reset.
#include <cstddef>
#include <cstdint>
#include <string>

class MD5 {
public:
    MD5();
    MD5(const void *input, size_t length);

    void reset();
    void update(const void *input, size_t length);
    // The 16 digest bytes of everything fed since the last reset.
    const unsigned char *digest();
    // The digest as 32 lower-case hexadecimal characters.
    std::string toString();

    static const unsigned char PADDING[64];
    static const char HEX[16];

private:
    void final();
    void transform(const unsigned char block[64]);

    uint32_t _state[4];
    uint32_t _count[2];  // message length in bits, low word first
    unsigned char _buffer[64];
    unsigned char _digest[16];
    bool _finished;
};

/*
 * Wraps Qt's MD5 hash with a cached 16-byte digest. update feeds bytes into the running hash and
 * marks the cache stale. digest refills the cache from a finished copy of the running state only
 * when it is stale. toString formats that cache as lower-case hex, and reset clears both the
 * running state and the cache.
 */
#include "core/md5.h"

#include <QByteArray>
#include <climits>
#include <cstring>

const unsigned char MD5::PADDING[64] = {0x80};
const char MD5::HEX[16] = {'0', '1', '2', '3', '4', '5', '6', '7', '8', '9', 'a', 'b', 'c', 'd', 'e', 'f'};

MD5::MD5() : _hash(QCryptographicHash::Md5), _digest{}, _finished(false) {}

MD5::MD5(const void *input, size_t length) : MD5()
{
    update(input, length);
}

void MD5::reset()
{
    _hash.reset();
    std::memset(_digest, 0, sizeof _digest);
    _finished = false;
}

void MD5::update(const void *input, size_t length)
{
    // This is set before the null check, so even an update with a null pointer makes the next
    // digest recompute.
    _finished = false;
    const char *in = static_cast<const char *>(input);
    if (!in)
        return;
    while (length > 0) {
        // addData takes an int length, so a longer buffer goes in INT_MAX-sized pieces: INT_MAX +
        // 5 bytes are fed as INT_MAX, then 5.
        const int piece = length > static_cast<size_t>(INT_MAX) ? INT_MAX : static_cast<int>(length);
        _hash.addData(in, piece);
        in += piece;
        length -= static_cast<size_t>(piece);
    }
}

const unsigned char *MD5::digest()
{
    if (!_finished) {
        // result() finishes a copy of the running state; feeding goes on.
        const QByteArray bytes = _hash.result();
        std::memcpy(_digest, bytes.constData(), sizeof _digest);
        _finished = true;
    }
    return _digest;
}

std::string MD5::toString()
{
    const unsigned char *d = digest();
    std::string out(32, '0');
    for (int i = 0; i < 16; ++i) {
        // The high nibble comes first, so byte 0x3c gives '3' then 'c'.
        out[2 * i] = HEX[d[i] >> 4];
        out[2 * i + 1] = HEX[d[i] & 0x0F];
    }
    return out;
}

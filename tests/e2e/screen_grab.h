#pragma once
// The LCD as a host takes it: the screenshot command (0x61 of 0x800000) takes
// the picture and answers its header, then the PNG file comes in blocks.
#include "k48_process.h"
#include "protocol_e2e_client.h"

#include <QByteArray>
#include <QImage>
#include <algorithm>

namespace e2e {

inline QImage grabScreen(K48Process &k48)
{
    TcpClient c(k48.port(5005));
    // Taking the picture (drawn and encoded on the GUI thread) is slow under
    // the sanitizers on a loaded machine.
    const Bytes head = answer(c.transact(ram(0x61, 0x800000, 16), 20000));
    if (head.size() != 17 || head[0] != 0)
        return QImage();
    const uint32_t len = uint32_t(head[13] | head[14] << 8 | head[15] << 16 | head[16] << 24);
    QByteArray png;
    for (uint32_t at = 0; at < len; at += 4096) {
        const uint16_t n = uint16_t(std::min<uint32_t>(4096, len - at));
        const Bytes part = answer(c.transact(ram(0x61, 0x800082 + at, n)));
        if (part.size() != 1u + n)
            return QImage();
        png.append(reinterpret_cast<const char *>(part.data()) + 1, n);
    }
    return QImage::fromData(png, "PNG");
}

} // namespace e2e

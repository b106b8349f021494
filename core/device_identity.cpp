/*
 * Maps the SoC window, clears a control bit, reads the three chip-ID words and unmaps, then hashes
 * the words into the 32-character identity.
 */
#include "core/device_identity.h"

#include "core/debug_switch.h"
#include "platform/line_log.h"
#include "platform/soc_window.h"

#include <QCryptographicHash>
#include <cstdio>
#include <cstring>

constexpr uint32_t DeviceIdentity::kIdOffsets[3];

bool DeviceIdentity::load(char pid[32])
{
    std::unique_ptr<platform::SocWindow> window = platform::SocWindow::open(kWindowBase, kWindowLength);
    if (!window)
        return false;
    // Read-modify-write keeps the control word's other bits; only bit 8 is cleared.
    window->write32(kControlOffset, window->read32(kControlOffset) & ~(1u << 8));
    uint32_t words[3];
    for (int i = 0; i < 3; ++i)
        words[i] = window->read32(kIdOffsets[i]);
    window.reset();
    if (debugOn())
        platform::LineLog::print("\n mmap uuid161= %#x ,%#X ,%#x \n", words[0], words[1], words[2]);
    fromWords(words, pid);
    return true;
}

void DeviceIdentity::fromWords(const uint32_t words[3], char pid[32])
{
    unsigned char bytes[12];
    // Byte b of word i lands at 4i+b, low byte first: 0x11223344 gives 44 33 22 11.
    for (int i = 0; i < 3; ++i)
        for (int b = 0; b < 4; ++b)
            bytes[4 * i + b] = static_cast<unsigned char>(words[i] >> (8 * b));
    const QByteArray hex =
        QCryptographicHash::hash(QByteArray(reinterpret_cast<const char *>(bytes), sizeof bytes),
                                 QCryptographicHash::Md5)
            .toHex();
    // The hex MD5 digest is exactly 32 characters, filling pid with no terminator.
    std::memcpy(pid, hex.constData(), 32);
}

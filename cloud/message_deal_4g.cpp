/*
 * Fills the shared 4G property block from one of two settings files and from the module's RAM
 * snapshot. get_4G_property() reads the barcode file's key and value text through CloudPairScanner
 * and applyBarcodePair(); when that file is missing it falls back to get_4G_setinfo_property(),
 * which takes a binary endpoint and the global barcode instead. Both end with copyModuleState(),
 * and each changes the block inside one g_4G_property.update() call. reload_4G_property() runs the
 * load and then wakes the cloud hooks whether or not it succeeded.
 */
#include "cloud/message_deal_4g.h"

#include "cloud/cloud_pair_scanner.h"
#include "core/debug_switch.h"
#include "core/global.h"
#include "core/utils.h"
#include "platform/line_log.h"
#include "platform/paths.h"
#include "protocol/cloud_hooks.h"

#include <QByteArray>
#include <QMutexLocker>
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

// Largest text length a barcode file may declare; the file is read up to this plus its 3-byte
// header.
constexpr size_t kBarcodeTextLimit = 256;

// Short names for the block's field offsets.
constexpr size_t kIdText = message_deal_4g::ID_TEXT, kIdBytes = message_deal_4g::ID_BYTES,
                 kCaName = message_deal_4g::CA_NAME, kCaType = message_deal_4g::CA_TYPE,
                 kServer = message_deal_4g::SERVER, kIccid = message_deal_4g::ICCID, kImsi = message_deal_4g::IMSI,
                 kImei = message_deal_4g::IMEI, kPort = message_deal_4g::PORT, kVersion = message_deal_4g::VERSION;

// Reads at most `limit` bytes of a settings file under the data-file lock;
// false when it does not exist.
bool readSettingsFile(const char *systemPath, size_t limit, std::vector<uint8_t> &out)
{
    QMutexLocker files(&Utils::_file_deal_mutex);
    std::ifstream in(platform::Paths::map(std::string(systemPath)), std::ios::binary);
    if (!in)
        return false;
    // A longer file is cut at `limit`; the vector then shrinks to the bytes actually read, so a
    // short file gives a short vector.
    out.resize(limit);
    in.read(reinterpret_cast<char *>(out.data()), std::streamsize(limit));
    out.resize(size_t(in.gcount()));
    return true;
}

uint8_t nibble(char c)
{
    if (c >= '0' && c <= '9')
        return uint8_t(c - '0');
    // Any character that is not a hex digit gives 0.
    const char u = char(std::toupper(static_cast<unsigned char>(c)));
    return u >= 'A' && u <= 'F' ? uint8_t(u - 'A' + 10) : 0;
}

// The first 24 characters of `id` as 12 hex pairs to the device-id bytes
// (missing digits count as 0).
void putIdBytes(message_deal_4g::Property &p, const std::string &id)
{
    for (size_t k = 0; k < 12; ++k) {
        // A short id is padded with '0' digits, so "A1B" gives bytes 0xA1, 0xB0 and then ten
        // zeros.
        const char hi = 2 * k < id.size() ? id[2 * k] : '0', lo = 2 * k + 1 < id.size() ? id[2 * k + 1] : '0';
        p[kIdBytes + k] = uint8_t(nibble(hi) << 4 | nibble(lo));
    }
}

// Reads a packed-decimal byte: 0x21 gives 2*10+1 = 21.
uint8_t bcd(uint8_t x) { return uint8_t((x >> 4) * 10 + (x & 15)); }

void putPort(message_deal_4g::Property &p, uint16_t port)
{
    // The port is stored low byte first.
    p[kPort] = uint8_t(port);
    p[kPort + 1] = uint8_t(port >> 8);
}

} // namespace

bool message_deal_4g::putAddress(Property &p, size_t at, const std::string &value, bool whole)
{
    // Digits and dots only; an octet that would not fit its byte, a fourth
    // digit or a fifth octet refuses the value: it is never wrapped or split
    // into another address.
    uint8_t octets[4] = {};
    // With `whole` false a partial value is taken: "10.1" stores 10,1,0,0, and an empty value
    // stores four zeros.
    size_t octet = 0, digits = 0;
    unsigned n = 0;
    for (char c : value) {
        if (c == '.') {
            if ((whole && digits == 0) || ++octet == 4)
                return false;
            digits = 0;
            n = 0;
        } else if (std::isdigit(static_cast<unsigned char>(c))) {
            n = n * 10 + unsigned(c - '0');
            if (++digits > 3 || n > 255)
                return false;
            octets[octet] = uint8_t(n);
        } else {
            return false;
        }
    }
    // A whole address needs exactly three dots and a digit after the last one.
    if (whole && (octet != 3 || digits == 0))
        return false;
    std::memcpy(&p[at], octets, 4);
    return true;
}

namespace {

// A decimal port 1-65535, digits only.
bool portValue(const std::string &value, uint16_t &port)
{
    if (value.empty())
        return false;
    uint32_t n = 0;
    for (char c : value) {
        if (!std::isdigit(static_cast<unsigned char>(c)))
            return false;
        n = n * 10 + uint32_t(c - '0');
        if (n > 65535)
            return false;
    }
    // "0" and "00" are refused; "08080" is taken as 8080.
    if (n == 0)
        return false;
    port = uint16_t(n);
    return true;
}

// The characters of a device id that are read: hexadecimal digits only.
bool hexId(const std::string &id)
{
    // An empty id passes.
    return std::all_of(id.begin(), id.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; });
}

} // namespace

bool message_deal_4g::applyBarcodePair(Property &p, const std::string &key, const std::string &value)
{
    if (key == "deviceid") {
        // Fewer than 24 digits are taken here; the unused text bytes become 0.
        const std::string id = value.substr(0, 24);
        if (!hexId(id))
            return false;
        for (size_t k = 0; k < 24; ++k)
            p[kIdText + k] = k < id.size() ? uint8_t(std::toupper(static_cast<unsigned char>(id[k]))) : 0;
        putIdBytes(p, id);
    } else if (key == "cafilename") {
        // Longer names are cut at 28 bytes, and a 28-byte name has no terminator in this field.
        for (size_t k = 0; k < 28; ++k)
            p[kCaName + k] = k < value.size() ? uint8_t(value[k]) : 0;
    } else if (key == "catype") {
        // The value is not read: the type byte always becomes 0.
        p[kCaType] = 0;
    } else if (key == "serveraddress") {
        // Partial addresses are accepted here, unlike applyPropertyPair().
        return putAddress(p, kServer, value, false);
    } else if (key == "serverport") {
        uint16_t port = 0;
        if (!portValue(value, port))
            return false;
        putPort(p, port);
    } else {
        return false;
    }
    return true;
}

bool message_deal_4g::applyPropertyPair(Property &p, const std::string &key, const std::string &value)
{
    if (key == "deviceid") {
        // 24 digits fill the 12 bytes; a longer value is read to its 24th.
        const std::string id = value.substr(0, 24);
        if (id.size() < 24 || !hexId(id))
            return false;
        putIdBytes(p, id);
        return true;
    }
    if (key == "serveraddress")
        return putAddress(p, kServer, value, true);
    if (!applyBarcodePair(p, key, value))
        return false;
    // This path also terminates the name after its 28th byte.
    if (key == "cafilename")
        p[kCaName + 28] = 0;
    return true;
}

void message_deal_4g::copyModuleState(Property &p, const Ram &ram)
{
    // Without the 0xAA mark the module fields stay as they are.
    if (ram[0] != 0xAA)
        return;
    // Four packed-decimal bytes become one number: 0x01,0x02,0x03,0x04 gives 1020304, which is
    // stored low byte first.
    const uint32_t version = bcd(ram[1]) * 1000000u + bcd(ram[2]) * 10000u + bcd(ram[3]) * 100u + bcd(ram[4]);
    for (int k = 0; k < 4; ++k)
        p[kVersion + k] = uint8_t(version >> (8 * k));
    // ICCID, IMSI and IMEI each get a zero byte after their copied bytes.
    std::memcpy(&p[kIccid], &ram[5], 20);
    p[kIccid + 20] = 0;
    std::memcpy(&p[kImsi], &ram[25], 15);
    p[kImsi + 15] = 0;
    std::memcpy(&p[kImei], &ram[40], 15);
    p[kImei + 15] = 0;
}

bool message_deal_4g::reload_4G_property()
{
    const bool loaded = get_4G_property() == 0;
    CloudHooks::wake();
    return loaded;
}

int message_deal_4g::get_4G_property()
{
    std::vector<uint8_t> file;
    if (!readSettingsFile(BARCODE_FILE, 3 + kBarcodeTextLimit, file)) {
        if (debugOn())
            platform::LineLog::print("\n CLOUD_BARCODE_FILE OPEN FAILED 1 ");
        return get_4G_setinfo_property();
    }
    // This file's length field is read high byte first, unlike the setinfo file's.
    const size_t n = file.size() >= 3 ? size_t(file[1] << 8 | file[2]) : 0;
    // A marked file that declares too much text leaves the block untouched.
    if (file.size() >= 3 && file[0] == 0xAA && n > kBarcodeTextLimit)
        return 1;
    const Ram ram = g_4G_RAM.snapshot();
    return g_4G_property.update([&](Property &p) {
        int result = 1;
        // An unmarked file changes only the module fields and returns 1.
        if (file.size() >= 3 && file[0] == 0xAA) {
            bool applied = false, unknown = false;
            // The declared length is clamped to the bytes that were actually read.
            const size_t text = std::min(n, file.size() - 3);
            CloudPairScanner::scan(reinterpret_cast<const char *>(file.data() + 3), text, CloudPairScanner::Options(),
                                   [&](const std::string &key, const std::string &value) {
                                       // A refused pair makes the whole load report 1; pairs that
                                       // were applied before it stay in the block.
                                       if (!applyBarcodePair(p, key, value)) {
                                           unknown = true;
                                           return false;
                                       }
                                       applied = true;
                                       return true;
                                   });
            // 0 needs at least one applied pair and no refused pair.
            result = applied && !unknown ? 0 : 1;
        }
        copyModuleState(p, ram);
        return result;
    });
}

int message_deal_4g::get_4G_setinfo_property()
{
    std::vector<uint8_t> file;
    if (!readSettingsFile(SETINFO_FILE, 3 + CloudHooks::kSetinfoLengthLimit, file)) {
        if (debugOn())
            platform::LineLog::print("\n CLOUD_SETINFO_FILE OPEN FAILED 1 ");
        return 1;
    }
    const bool marked = file.size() >= 3 && file[0] == 0xAA;
    // The length field counts the data and 2, as the upload stores it.
    const size_t field = marked ? size_t(file[1] | file[2] << 8) : 0;
    // A field of 2 or less counts as no data.
    const size_t length = field > 2 ? field - 2 : 0;
    if (marked && length > CloudHooks::kSetinfoLengthLimit)
        return 1;
    // Only bytes inside the declared length and the file are read.
    const size_t readable = std::min(file.size(), length + 3);
    // The endpoint is taken only when bytes 22 to 27 lie inside the read data and byte 21 is 1.
    const bool endpoint = marked && readable >= 28 && file[21] == 1;
    const QByteArray barcode = g_str_barcode.get().toLatin1();
    const QString barcodeText = g_str_barcode.get();
    const QByteArray id = QByteArray::fromHex(barcode);
    const Ram ram = g_4G_RAM.snapshot();
    g_4G_property.update([&](Property &p) {
        if (endpoint) {
            std::memcpy(&p[kServer], &file[22], 4);
            // The file's port is stored low byte first, as putPort() stores it.
            putPort(p, uint16_t(file[26] | file[27] << 8));
        }
        // At most 12 id bytes are copied; a shorter hex barcode leaves the remaining bytes as they
        // were.
        std::memcpy(&p[kIdBytes], id.constData(), std::min<size_t>(12, size_t(id.size())));
        for (int k = 0; k < 24; ++k) {
            const QChar c = k < barcodeText.size() ? barcodeText.at(k) : QChar(0);
            // A character outside Latin-1 becomes 0.
            p[kIdText + size_t(k)] = c.unicode() > 0xFF ? 0 : uint8_t(c.unicode());
        }
        p[24] = 0;
        copyModuleState(p, ram);
    });
    if (debugOn()) {
        const auto p = g_4G_property.snapshot();
        platform::LineLog::print("\n severaddress = %#x %#x %#x %#x \n", p[68], p[69], p[70], p[71]);
        platform::LineLog::print("\n serverPort = %#x\n", unsigned(p[126] | p[127] << 8));
        platform::LineLog::print("\n ipaddr = %#x %#x %#x %#x %#x %#x %#x %#x %#x %#x %#x %#x \n", p[25], p[26], p[27],
                                 p[28], p[29], p[30], p[31], p[32], p[33], p[34], p[35], p[36]);
    }
    // A marked file reports success even when it carried no endpoint.
    return marked ? 0 : 1;
}

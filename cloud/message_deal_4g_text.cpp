// The 4G text commands (0xC4): the reply layout and the sub-commands that
// read and set the cloud record (checkLink, setProperty, getProperty,
// checkOnline, verifyCA). The CA file transfer is in message_deal_4g_files.cpp.
#include "cloud/message_deal_4g.h"

#include "cloud/text_command_args.h"
#include "core/config_engine.h"
#include "core/debug_switch.h"
#include "core/global.h"
#include "core/utils.h"
#include "platform/line_log.h"
#include "platform/paths.h"
#include "protocol/cloud_hooks.h"

#include <QFile>
#include <QMutexLocker>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

namespace {

constexpr unsigned kDeviceType = 0x7652;

using Handler = int (message_deal_4g::*)(const std::string &, std::string &);

// By sub-command; 12 has no handler (no text).
const Handler kHandlers[14] = {
    &message_deal_4g::cloudChecklink,      &message_deal_4g::cloudSetProperty,
    &message_deal_4g::cloudGetProperty,    &message_deal_4g::cloudSendFile,
    &message_deal_4g::cloudSendFileData,   &message_deal_4g::cloudSendFileEnd,
    &message_deal_4g::cloudSendFileCancel, &message_deal_4g::cloudRecvFile,
    &message_deal_4g::cloudRecvFileData,   &message_deal_4g::cloudRecvFileEnd,
    &message_deal_4g::cloudRecvFileCancel, &message_deal_4g::cloudCheckOnline,
    nullptr,                               &message_deal_4g::cloudVerifyCA,
};

// A text field of the record: its bytes up to the first 0, at most `size`.
std::string field(const message_deal_4g::Property &p, size_t at, size_t size)
{
    const char *s = reinterpret_cast<const char *>(p.data() + at);
    return std::string(s, strnlen(s, size));
}

std::string invalidProperty(const char *command)
{
    return message_deal_4g::errorReply(command, 310, "Invalid property.");
}

std::string printf1(const char *format, unsigned value)
{
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// The field getProperty appends for `name`: true when the name is known.
bool propertyField(const std::string &name, const message_deal_4g::Property &p, std::string &out)
{
    using M = message_deal_4g;
    if (name == "deviceid")
        out += " deviceID:" + field(p, M::ID_TEXT, 24);
    else if (name == "devicetype")
        out += printf1(" deviceType:%#x", kDeviceType);
    else if (name == "cafilename")
        out += " caFileName:" + field(p, M::CA_NAME, 28);
    else if (name == "catype")
        out += printf1(" caType:%u", p[M::CA_TYPE]);
    else if (name == "version")
        out += printf1(" version:%u", uint32_t(p[M::VERSION]) | uint32_t(p[M::VERSION + 1]) << 8 |
                                          uint32_t(p[M::VERSION + 2]) << 16 | uint32_t(p[M::VERSION + 3]) << 24);
    else if (name == "serveraddress")
        out += " serverAddress:" + std::to_string(p[M::SERVER]) + "." + std::to_string(p[M::SERVER + 1]) + "." +
               std::to_string(p[M::SERVER + 2]) + "." + std::to_string(p[M::SERVER + 3]);
    else if (name == "serverport")
        out += printf1(" serverPort:%u", unsigned(p[M::PORT] | p[M::PORT + 1] << 8));
    else if (name == "imei")
        out += " IMEI:" + field(p, M::IMEI, 15);
    else if (name == "iccid")
        out += " ICCID:" + field(p, M::ICCID, 20);
    else if (name == "imsi")
        out += " IMSI:" + field(p, M::IMSI, 15);
    else if (name != "fingermark" && name != "msisdn")
        return false;
    return true;
}

// The device-id bytes as the Barcode setting (24 upper-case hex digits), and
// its copy read back.
void storeBarcode(const message_deal_4g::Property &p)
{
    ConfigEngine *config = ConfigEngine::pInstance();
    if (!config)
        return;
    char hex[25];
    for (size_t k = 0; k < 12; ++k)
        std::snprintf(hex + 2 * k, 3, "%02X", p[message_deal_4g::ID_BYTES + k]);
    config->write_config_variant(ConfigItem::Barcode, QString::fromLatin1(hex, 24));
    g_str_barcode = config->read_config_variant(ConfigItem::Barcode).toString();
}

bool sameRange(const message_deal_4g::Property &a, const message_deal_4g::Property &b, size_t at, size_t n)
{
    return std::equal(a.begin() + long(at), a.begin() + long(at + n), b.begin() + long(at));
}

// Server address and port.
bool sameServer(const message_deal_4g::Property &a, const message_deal_4g::Property &b)
{
    return sameRange(a, b, message_deal_4g::SERVER, 4) && sameRange(a, b, message_deal_4g::PORT, 2);
}

// After a stored setProperty that named a device id or moved the server: the
// record is reloaded from the file just written and the device id's text
// (the login body) from its bytes (the frame header), and a connected cloud
// link is asked to log in again with them.
void takeNewIdentity(const message_deal_4g::Property &before)
{
    message_deal_4g::get_4G_property();
    CloudHooks::reload_device_id(before);
}

} // namespace

TextCommandSet *message_deal_4g::create() { return new message_deal_4g; }

std::string message_deal_4g::errorReply(const std::string &sofar, int code, const std::string &message)
{
    return sofar + " " + std::to_string(code) + " extLength:" + std::to_string(message.size()) + "\r\n" + message;
}

uint32_t message_deal_4g::message_deal_4G(uint8_t *frame, uint32_t length)
{
    const uint8_t sub = frame[10];
    if (sub >= 14) {
        frame[10] = 5;
        return 2;
    }
    // The answer is written over the request: the text is taken first.
    const std::string request = length > 11 ? std::string(reinterpret_cast<const char *>(frame + 11), length - 11)
                                            : std::string();
    std::string reply;
    if (const Handler handler = kHandlers[sub])
        (this->*handler)(request, reply);
    if (reply.size() > REPLY_LIMIT)
        reply.resize(REPLY_LIMIT);
    frame[10] = 0;
    frame[11] = sub;
    std::memcpy(frame + 12, reply.data(), reply.size());
    frame[12 + reply.size()] = 0;
    return uint32_t(reply.size()) + 3;
}

int message_deal_4g::cloudChecklink(const std::string &, std::string &reply)
{
    const bool loaded = get_4G_property() == 0;
    const std::string type = printf1("deviceType:%#x\r\n", kDeviceType);
    reply = loaded ? "checkLink 200 deviceID:" + field(g_4G_property.snapshot(), ID_TEXT, 24) + " " + type
                   : "checkLink 200 " + type;
    return 0;
}

int message_deal_4g::cloudSetProperty(const std::string &request, std::string &reply)
{
    reply = invalidProperty("setProperty");
    TextCommandArgs args;
    if (!args.find(request, "setproperty"))
        return 0;
    // Checked on a copy: a refused request changes nothing.
    const Property before = g_4G_property.snapshot();
    Property copy = before;
    std::vector<std::pair<std::string, std::string>> pairs;
    bool unknown = false;
    const size_t scanned = args.pairs(TextCommandArgs::VALUE_LIMIT, [&](const std::string &key, const std::string &value) {
        if (!applyPropertyPair(copy, key, value)) {
            unknown = true;
            return false;
        }
        pairs.emplace_back(key, value);
        return true;
    });
    if (unknown || pairs.empty() || scanned > PROPERTY_TEXT_LIMIT)
        return 0;
    // 0xAA, the text length (u16 big-endian), the text up to its line end.
    std::vector<uint8_t> image{0xAA, uint8_t(scanned >> 8), uint8_t(scanned)};
    image.insert(image.end(), args.data(), args.data() + scanned);
    Property stored;
    {
        // The file and the record change together.
        QMutexLocker files(&Utils::_file_deal_mutex);
        if (!Utils::writeFileAtomic(BARCODE_FILE, image.data(), image.size()))
            return 0;
        stored = g_4G_property.update([&](Property &p) {
            for (const auto &kv : pairs)
                applyPropertyPair(p, kv.first, kv.second);
            return p;
        });
        QFile::remove(platform::Paths::map(QString::fromLatin1(SETINFO_FILE)));
        storeBarcode(stored);
    }
    if (debugOn()) {
        // The stored text, after the image's three header bytes.
        for (size_t i = 0; i < scanned; ++i)
            platform::LineLog::print("%#x ", image[3 + i]);
        platform::LineLog::print("\n");
    }
    const bool newId = std::any_of(pairs.begin(), pairs.end(), [](const auto &kv) { return kv.first == "deviceid"; });
    if (newId || !sameServer(before, stored))
        takeNewIdentity(before);
    reply = "setProperty 200\r\n";
    return 0;
}

int message_deal_4g::cloudGetProperty(const std::string &request, std::string &reply)
{
    reply = invalidProperty("getProperty");
    TextCommandArgs args;
    if (!args.find(request, "getproperty"))
        return 0;
    get_4G_property();
    const Property p = g_4G_property.snapshot();
    std::string out = "getProperty 200";
    bool named = false, refused = false;
    args.names([&](const std::string &name) {
        // The line end must still fit.
        refused = !propertyField(name, p, out) || out.size() + 2 > REPLY_LIMIT;
        named = true;
        return !refused;
    });
    if (named && !refused)
        reply = out + "\r\n";
    return 0;
}

int message_deal_4g::cloudCheckOnline(const std::string &, std::string &reply)
{
    reply = "checkOnline 200 onlineType:4Gcat1\r\n";
    return 0;
}

int message_deal_4g::cloudVerifyCA(const std::string &request, std::string &reply)
{
    TextCommandArgs args;
    bool verified = false;
    if (args.find(request, "verifyca")) {
        args.pairs(199, [&](const std::string &key, const std::string &value) {
            if (key == "catype") {
                verified = value == "singleauth";
                return !verified; // singleauth verifies at once
            }
            verified = key == "verifystr";
            return verified; // any other key ends the scan unverified
        });
    }
    reply = verified ? "verifyCA 200 verifyCode:qplumvarkestoz\r\n"
                     : errorReply("verifyCA", 360, "Not find CA file.");
    return 0;
}

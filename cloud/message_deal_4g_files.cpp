// The CA file transfer of the 4G text commands (sub-commands 3-10). The send
// direction uploads the CA file into a buffer of its own (CaUpload) and stores
// it as "/data/configs/cloud_cafile"; the receive direction answers the
// download dialogue of one known certificate with fixed values and sends no
// data.
//
// Every handler scans its pairs in order: a pair with a key it does not know
// ends the command with the reply text so far (the bare command word), an
// error ends it with the error reply; when at least one pair was taken and
// nothing ended the scan, the command is carried out.
#include "cloud/message_deal_4g.h"

#include "cloud/ca_upload.h"
#include "cloud/text_command_args.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdio>
#include <functional>

namespace {

constexpr int kFileId = 101;
const char *const kKnownCert = "01000121122800057758f80b.cert";
constexpr int kKnownCertLength = 6888;
const char *const kKnownCertCrc = "ab23541d";
constexpr int kMaxFileLength = 32767;
constexpr int kMaxPiece = 1499;
constexpr int kMaxDownloadOffset = 500;

const char *const kBadId = "Invaild file ID.";
const char *const kBadLength = "Invaild file length.";
const char *const kLengthDiffers = "File length mismatch.";

// A decimal as the board's C library reads it into an int: optional sign,
// the digits up to the first other character (none: 0), held at the int's
// limits.
int64_t decimalValue(const std::string &value)
{
    size_t i = 0;
    bool negative = false;
    if (!value.empty() && (value[0] == '-' || value[0] == '+')) {
        negative = value[0] == '-';
        i = 1;
    }
    int64_t n = 0;
    for (; i < value.size() && std::isdigit(static_cast<unsigned char>(value[i])); ++i)
        n = std::min<int64_t>(n * 10 + (value[i] - '0'), int64_t(INT_MAX) + 1);
    n = negative ? -n : n;
    return std::max<int64_t>(INT_MIN, std::min<int64_t>(INT_MAX, n));
}

// What a handler makes of one pair.
struct Take {
    enum Kind { Taken, Unknown, Error } kind;
    int code = 0;
    std::string message;
};
Take taken() { return {Take::Taken, 0, std::string()}; }
Take unknown() { return {Take::Unknown, 0, std::string()}; }
Take error(int code, const std::string &message) { return {Take::Error, code, message}; }

// The file id pair: 101, else `code` with `message`.
Take fileId(const std::string &value, const char *message = kBadId)
{
    return decimalValue(value) == kFileId ? taken() : error(330, message);
}

std::string idReply(const std::string &sofar) { return sofar + " 200 fileID:" + std::to_string(kFileId) + "\r\n"; }

// Scans the pairs of `keyword` with `take`, starting from `reply` (the
// command word); true when at least one pair was taken and none ended the
// command (`reply` then still holds the text so far), false when `reply`
// holds the final answer. `args` and `scanned` tell the caller where the
// scan stopped.
bool scanPairs(const std::string &request, const char *keyword, std::string &reply,
               const std::function<Take(const std::string &, const std::string &)> &take,
               TextCommandArgs *args = nullptr, size_t *scanned = nullptr)
{
    TextCommandArgs local;
    TextCommandArgs &a = args ? *args : local;
    if (!a.find(request, keyword))
        return false;
    bool any = false, ended = false;
    const size_t n = a.pairs(TextCommandArgs::VALUE_LIMIT, [&](const std::string &key, const std::string &value) {
        const Take t = take(key, value);
        if (t.kind == Take::Error)
            reply = message_deal_4g::errorReply(reply, t.code, t.message);
        ended = t.kind != Take::Taken;
        any = any || !ended;
        return !ended;
    });
    if (scanned)
        *scanned = n;
    return any && !ended;
}

} // namespace

int message_deal_4g::cloudSendFile(const std::string &request, std::string &reply)
{
    reply = "sendFile";
    TextCommandArgs args;
    if (!args.find(request, "sendfile")) {
        reply = errorReply(reply, 320, "file create failed.");
        return 0;
    }
    const bool go = scanPairs(request, "sendfile", reply, [](const std::string &key, const std::string &value) {
        if (key == "filename")
            return value == kKnownCert ? error(321, "file already exist.") : taken();
        if (key == "filelen") {
            const int64_t n = decimalValue(value);
            return n < 0 || n > kMaxFileLength ? error(322, "Not enough space.") : taken();
        }
        return key == "overwrite" ? taken() : unknown();
    });
    if (go) {
        CaUpload::instance().start();
        reply = idReply(reply);
    }
    return 0;
}

int message_deal_4g::cloudSendFileData(const std::string &request, std::string &reply)
{
    reply = "sendFileData";
    int64_t offset = -1, extlength = -1;
    TextCommandArgs args;
    size_t scanned = 0;
    const bool go = scanPairs(
        request, "sendfiledata", reply,
        [&](const std::string &key, const std::string &value) {
            if (key == "fileid")
                return fileId(value);
            if (key == "offset") {
                offset = decimalValue(value);
                return taken();
            }
            if (key == "extlength") {
                extlength = decimalValue(value);
                return extlength < 0 || extlength > kMaxPiece ? error(332, kBadLength) : taken();
            }
            return unknown();
        },
        &args, &scanned);
    if (!go)
        return 0;
    // The piece: both numbers given, its bytes after the line end inside the
    // frame, and inside the upload's buffer.
    const char *data = nullptr;
    size_t available = 0;
    if (offset < 0 || extlength < 0 || !args.lineEnded(scanned, &data, &available) ||
        available < size_t(extlength) || !CaUpload::instance().piece(offset, data, size_t(extlength))) {
        reply = errorReply(reply, 332, kBadLength);
        return 0;
    }
    reply = idReply(reply);
    return 0;
}

int message_deal_4g::cloudSendFileEnd(const std::string &request, std::string &reply)
{
    reply = "sendFileEnd";
    CaUpload &upload = CaUpload::instance();
    int64_t filelen = -1;
    const bool go = scanPairs(request, "sendfileend", reply, [&](const std::string &key, const std::string &value) {
        if (key == "fileid")
            return fileId(value);
        if (key == "filelen") {
            filelen = decimalValue(value);
            return filelen == int64_t(upload.sendfile_len()) ? taken() : error(332, kLengthDiffers);
        }
        return key == "crc32" ? taken() : unknown();
    });
    if (!go)
        return 0;
    // Without a length the counted bytes are stored, as announced.
    switch (upload.store(filelen < 0 ? int64_t(upload.sendfile_len()) : filelen)) {
    case CaUpload::Stored::Done:
        reply = idReply(reply);
        break;
    case CaUpload::Stored::WriteFailed:
        reply = errorReply(reply, 320, "file create failed.");
        break;
    case CaUpload::Stored::NotOpen:
    case CaUpload::Stored::LengthDiffers:
        reply = errorReply(reply, 332, kLengthDiffers);
        break;
    }
    return 0;
}

int message_deal_4g::cloudSendFileCancel(const std::string &request, std::string &reply)
{
    reply = "sendFileCancel";
    if (scanPairs(request, "sendfilecancel", reply, [](const std::string &key, const std::string &value) {
            return key == "fileid" ? fileId(value) : unknown();
        }))
        reply = idReply(reply);
    return 0;
}

int message_deal_4g::cloudRecvFile(const std::string &request, std::string &reply)
{
    reply = "recvFile";
    if (scanPairs(request, "recvfile", reply, [&](const std::string &key, const std::string &value) {
            if (key != "filename")
                return unknown();
            if (value != kKnownCert)
                return error(334, "File not exist.");
            reply = "recvFile 200  fileID:" + std::to_string(kFileId) + " fileLen:" + std::to_string(kKnownCertLength) +
                    "\r\n";
            return taken();
        }))
        reply = idReply(reply);
    return 0;
}

int message_deal_4g::cloudRecvFileData(const std::string &request, std::string &reply)
{
    reply = "recvFileData";
    if (scanPairs(request, "recvfiledata", reply, [](const std::string &key, const std::string &value) {
            if (key == "fileid")
                return fileId(value);
            if (key != "offset")
                return unknown();
            const int64_t offset = decimalValue(value);
            if (offset >= 0 && offset <= kMaxDownloadOffset)
                return taken();
            char message[96];
            std::snprintf(message, sizeof message, "Value of offset(%d) exceeds the file length(%d)", int(offset),
                          kMaxDownloadOffset);
            return error(331, message);
        }))
        reply = "recvFileData 200 fileID:" + std::to_string(kFileId) + " offset:0 extLength:715\r\n";
    return 0;
}

int message_deal_4g::cloudRecvFileEnd(const std::string &request, std::string &reply)
{
    reply = "recvFileEnd";
    if (scanPairs(request, "recvfileend", reply, [](const std::string &key, const std::string &value) {
            if (key == "fileid")
                return fileId(value);
            if (key == "filelen")
                return decimalValue(value) == kKnownCertLength ? taken() : error(333, kLengthDiffers);
            if (key == "crc32")
                return value == kKnownCertCrc ? taken() : error(334, "CRC32 mismatch.");
            return unknown();
        }))
        reply = idReply(reply);
    return 0;
}

int message_deal_4g::cloudRecvFileCancel(const std::string &request, std::string &reply)
{
    reply = "recvFileCancel";
    if (scanPairs(request, "recvfilecancel", reply, [](const std::string &key, const std::string &value) {
            return key == "fileid" ? fileId(value, "File ID is invalid.") : unknown();
        }))
        reply = idReply(reply);
    return 0;
}

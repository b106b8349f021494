// Cloud-module files (0xC5-0xCC): uploads and downloads of the cloud set-up
// ("cloud_setinfo"), the CA certificate ("cloud_cafile") and the barcode,
// with the transfer codes of the cloud module; the module's state (0x8E) and
// whether the system is online (0x8F).
//
// Uploads are assembled in a buffer of their own under the transfers' mutex and
// written only once complete (read back before they replace the old file).
// Only a stored set-up makes the 4G link and the cloud client reconfigure.
#include "protocol/cloud_file_commands.h"
#include "platform/line_log.h"

#include "core/config_engine.h"
#include "core/global.h"
#include "core/little_endian.h"
#include "core/utils.h"
#include "platform/paths.h"
#include "protocol/cloud_hooks.h"
#include "protocol/command_context.h"
#include "protocol/message_deal.h"

#include <QFile>
#include <QMutexLocker>
#include <cstring>
#include <mutex>

namespace {

// Cloud-module file transfer descriptor: file kind, transfer id, bytes
// received (upload) or position (download), announced length.
struct YP_FILE {
    uint8_t kind = 0;
    uint16_t id = 0;
    uint32_t position = 0;
    uint32_t length = 0;
};

// The process's two cloud-module transfers and the buffer uploads are
// assembled in, behind room for their header (7 bytes for the CA file, 3 for
// the set-up). The buffer is apart from the file transfer's, so that a cloud
// file never clears or overwrites a file upload in progress. Every handler
// holds `mutex` for its whole run (before Utils::_file_deal_mutex).
struct CloudTransfers {
    std::mutex mutex;
    YP_FILE g_yp_s_file; // host to system
    YP_FILE g_yp_r_file; // system to host
    uint8_t cloudBuffer[7 + CloudFileCommands::kCloudCaMax] = {};
};
CloudTransfers g_cloud_transfers;

const char *const kCaFile = "/data/configs/cloud_cafile";
const char *const kSetupFile = "/data/configs/cloud_setinfo";
const char *const kBarcodeFile = "/data/configs/cloud_barcode";

// Transfer codes (answer byte 11).
enum Code : uint8_t {
    Accepted = 200, NoFile = 64, Stored = 65, TooLarge = 66, WrongId = 74, WrongOffset = 75, PastLength = 76,
    EndDiffers = 77, WrongIdSameLength = 44, Refused = 78
};
constexpr uint32_t kPiece = 768;


// Status 10, code 11, result 12, id 13-14: N = 5.
uint32_t answer(uint8_t *frame, uint8_t code, uint16_t id)
{
    const uint8_t failed = code == Accepted ? 0 : 1;
    frame[10] = failed;
    frame[11] = code;
    frame[12] = failed;
    LittleEndian::put16(frame + 13, id);
    return 5;
}

// "F00" and a digit: the kind the digit names (1, 2, 4), else 0.
uint8_t kindOf(const uint8_t *name)
{
    if (name[0] != 'F' || name[1] != '0' || name[2] != '0')
        return 0;
    switch (name[3]) {
    case '1': return 1;
    case '2': return 2;
    case '4': return 4;
    default: return 0;
    }
}

uint16_t idOf(uint8_t kind) { return kind == 1 ? 100 : kind == 2 ? 101 : kind == 4 ? 102 : 0; }

uint32_t limitOf(uint8_t kind) { return kind == 2 ? CloudFileCommands::kCloudCaMax : CloudFileCommands::kCloudSetupMax; }

// The longest file a start takes: a set-up only as long as the cloud
// settings loader reads it, so that a stored set-up is always used.
uint32_t startLimitOf(uint8_t kind) { return kind == 4 ? CloudHooks::kSetinfoLengthLimit : limitOf(kind); }

// Where a stored cloud file's data lies.
struct StoredFile {
    bool present = false;
    uint32_t offset = 0; // of the data in the file
    uint32_t length = 0; // data bytes
};

// The stored file of kind 2 or 4 (call under Utils::_file_deal_mutex). The CA
// file is read in both its forms: 0xAA, id, u32 length and the data when the
// length matches the file, else raw certificate bytes. The set-up file holds
// 0xAA, u16 (length + 2) and the data.
StoredFile storedFile(uint8_t kind)
{
    StoredFile s;
    QFile f(platform::Paths::map(QString::fromLatin1(kind == 2 ? kCaFile : kSetupFile)));
    if (!f.open(QIODevice::ReadOnly))
        return s;
    const QByteArray head = f.read(7);
    const uint64_t size = uint64_t(f.size());
    const auto *h = reinterpret_cast<const uint8_t *>(head.constData());
    s.present = true;
    if (kind == 2) {
        if (head.size() == 7 && h[0] == 0xAA && uint64_t(LittleEndian::get32(h + 3)) + 7 == size) {
            s.offset = 7;
            s.length = LittleEndian::get32(h + 3);
        } else {
            s.length = uint32_t(std::min<uint64_t>(size, 0xFFFFFFFFu));
        }
    } else if (head.size() >= 3 && h[0] == 0xAA && LittleEndian::get16(h + 1) >= 2) {
        s.offset = 3;
        s.length = uint32_t(std::min<uint64_t>(uint64_t(LittleEndian::get16(h + 1)) - 2, size - 3));
    } else {
        s.present = false;
    }
    return s;
}

bool fileExists(const char *systemPath) { return QFile::exists(platform::Paths::map(QString::fromLatin1(systemPath))); }

// A start whose announced length cannot be stored: the transfer is
// forgotten, so none of its pieces or its end is taken (the answer still
// names the kind's id).
uint32_t refuseTooLarge(uint8_t *frame, YP_FILE &transfer)
{
    const uint16_t id = transfer.id;
    transfer = YP_FILE{};
    return answer(frame, TooLarge, id);
}

// A cancel (id in 10-11): a matching id forgets the transfer.
uint32_t cancel(uint8_t *frame, YP_FILE &transfer)
{
    const uint16_t id = LittleEndian::get16(frame + 10);
    if (id != transfer.id)
        return answer(frame, WrongId, id);
    transfer = YP_FILE{};
    return answer(frame, Accepted, id);
}

// A stored set-up: the cloud identity is taken from it from now on, and the 4G
// link and the cloud client take the new settings. Returns the raise of the
// 4G link's flag.
uint32_t announceSetup()
{
    QFile::remove(platform::Paths::map(QString::fromLatin1(kBarcodeFile)));
    g_4G_RAM.write(56, "\0", 1);
    CloudHooks::reload();
    const uint32_t raise = message_deal::raise_reconfig_4g();
    CloudHooks::raise_reconnect();
    return raise;
}

// The barcode setting back to one blank, and its copy.
void resetBarcode()
{
    ConfigEngine *config = ConfigEngine::pInstance();
    if (!config)
        return;
    config->write_config_variant(ConfigItem::Barcode, QStringLiteral(" "));
    g_str_barcode = config->read_config_variant(ConfigItem::Barcode).toString();
}

} // namespace

void CloudFileCommands::clear()
{
    CloudTransfers &t = g_cloud_transfers;
    std::lock_guard<std::mutex> lock(t.mutex);
    t.g_yp_s_file = YP_FILE{};
    t.g_yp_r_file = YP_FILE{};
}

uint32_t CloudFileCommands::YP_SendFile(uint8_t *frame, uint32_t length)
{
    (void)length;
    CloudTransfers &t = g_cloud_transfers;
    std::lock_guard<std::mutex> lock(t.mutex);
    const uint8_t kind = kindOf(frame + 10);
    const uint32_t announced = LittleEndian::get32(frame + 14);
    const uint8_t mode = frame[18];
    YP_FILE &s = t.g_yp_s_file;
    s = YP_FILE{kind, idOf(kind), 0, announced};
    std::memset(t.cloudBuffer, 0, sizeof t.cloudBuffer);
    if (kind == 0)
        return answer(frame, NoFile, 0);
    if (mode == 1) {
        // The barcode start stores nothing: any length.
        if (kind != 1 && announced > startLimitOf(kind))
            return refuseTooLarge(frame, s);
        if (kind == 1)
            resetBarcode();
        return answer(frame, Accepted, s.id);
    }
    // Any other mode only reports what is stored.
    if (kind != 1) {
        QMutexLocker files(&Utils::_file_deal_mutex);
        if (fileExists(kind == 2 ? kCaFile : kSetupFile))
            return answer(frame, Stored, s.id);
    }
    return announced > limitOf(kind) ? refuseTooLarge(frame, s) : answer(frame, NoFile, s.id);
}

uint32_t CloudFileCommands::YP_SendFileData(uint8_t *frame, uint32_t length)
{
    CloudTransfers &t = g_cloud_transfers;
    std::lock_guard<std::mutex> lock(t.mutex);
    YP_FILE &s = t.g_yp_s_file;
    const uint16_t id = LittleEndian::get16(frame + 10);
    const uint32_t offset = LittleEndian::get32(frame + 12);
    const uint16_t len = LittleEndian::get16(frame + 16);
    const bool idOk = id == s.id, offsetOk = offset == s.position;
    // The piece must lie inside the frame and within the announced length.
    const bool past = uint64_t(s.position) + len > s.length || uint64_t(18) + len > length;
    if (past)
        return answer(frame, PastLength, id);
    if (!idOk)
        return answer(frame, offsetOk ? WrongId : WrongOffset, id);
    if (!offsetOk)
        return answer(frame, WrongOffset, id);
    if (s.kind == 2 || s.kind == 4) {
        const uint32_t base = s.kind == 2 ? 7 : 3;
        if (uint64_t(base) + offset + len > sizeof t.cloudBuffer)
            return answer(frame, PastLength, id);
        std::memcpy(t.cloudBuffer + base + offset, frame + 18, len);
    }
    // The barcode's pieces are counted too (nothing is stored), so that the
    // next piece's offset is checked against them.
    if (s.kind != 0)
        s.position += len;
    return answer(frame, Accepted, id);
}

uint32_t CloudFileCommands::YP_SendFileEND(uint8_t *frame, uint32_t length)
{
    (void)length;
    CloudTransfers &t = g_cloud_transfers;
    std::lock_guard<std::mutex> lock(t.mutex);
    YP_FILE &s = t.g_yp_s_file;
    const uint16_t id = LittleEndian::get16(frame + 10);
    const uint32_t total = LittleEndian::get32(frame + 12);
    if (id != s.id)
        return answer(frame, total != s.length ? PastLength : WrongId, id);
    // The whole announced file must have arrived.
    if (total != s.length || ((s.kind == 2 || s.kind == 4) && s.position != total))
        return answer(frame, PastLength, id);
    bool written = true;
    if (s.kind == 2) {
        t.cloudBuffer[0] = 0xAA;
        LittleEndian::put16(t.cloudBuffer + 1, s.id);
        LittleEndian::put32(t.cloudBuffer + 3, total);
        QMutexLocker files(&Utils::_file_deal_mutex);
        written = Utils::writeFileVerified(kCaFile, t.cloudBuffer, s.position + 7);
    } else if (s.kind == 4) {
        t.cloudBuffer[0] = 0xAA;
        LittleEndian::put16(t.cloudBuffer + 1, uint16_t(total + 2));
        QMutexLocker files(&Utils::_file_deal_mutex);
        written = Utils::writeFileVerified(kSetupFile, t.cloudBuffer, s.position + 3);
    }
    if (!written) {
        // Nothing was stored and nobody is told to reconfigure.
        platform::LineLog::print("cloud file %u could not be stored\n", unsigned(s.id));
        return answer(frame, NoFile, id);
    }
    if (s.kind == 4)
        context_.record_reconfig_4g(announceSetup());
    return answer(frame, Accepted, id);
}

uint32_t CloudFileCommands::YP_SendFileCancel(uint8_t *frame, uint32_t length)
{
    (void)length;
    std::lock_guard<std::mutex> lock(g_cloud_transfers.mutex);
    return cancel(frame, g_cloud_transfers.g_yp_s_file);
}

uint32_t CloudFileCommands::YP_RecvFile(uint8_t *frame, uint32_t length)
{
    (void)length;
    CloudTransfers &t = g_cloud_transfers;
    std::lock_guard<std::mutex> lock(t.mutex);
    YP_FILE &r = t.g_yp_r_file;
    const uint8_t kind = kindOf(frame + 10);
    r = YP_FILE{};
    uint32_t n = 0;
    if (kind == 0) {
        n = answer(frame, Refused, 0);
    } else if (kind == 1) {
        // The barcode download carries no data.
        r = YP_FILE{1, 100, 0, 0};
        n = answer(frame, Accepted, r.id);
    } else {
        StoredFile stored;
        {
            QMutexLocker files(&Utils::_file_deal_mutex);
            stored = storedFile(kind);
        }
        if (!stored.present) {
            n = answer(frame, Refused, idOf(kind));
        } else {
            r = YP_FILE{kind, idOf(kind), 0, stored.length};
            n = answer(frame, Accepted, r.id);
        }
    }
    LittleEndian::put32(frame + 15, r.length);
    return n + 4;
}

uint32_t CloudFileCommands::YP_RecvFileData(uint8_t *frame, uint32_t length)
{
    (void)length;
    CloudTransfers &t = g_cloud_transfers;
    std::lock_guard<std::mutex> lock(t.mutex);
    YP_FILE &r = t.g_yp_r_file;
    const uint16_t id = LittleEndian::get16(frame + 10);
    const uint32_t offset = LittleEndian::get32(frame + 12);
    const bool offsetOk = offset == r.position;
    if (id != r.id || !offsetOk) {
        const uint32_t n = answer(frame, id != r.id && offsetOk ? WrongId : WrongOffset, id);
        std::memset(frame + 15, 0, 6);
        return n + 6;
    }
    uint32_t piece = 0;
    if ((r.kind == 2 || r.kind == 4) && r.position < r.length) {
        const uint32_t want = std::min(r.length - r.position, kPiece);
        QMutexLocker files(&Utils::_file_deal_mutex);
        const StoredFile stored = storedFile(r.kind);
        QFile f(platform::Paths::map(QString::fromLatin1(r.kind == 2 ? kCaFile : kSetupFile)));
        if (stored.present && f.open(QIODevice::ReadOnly) && f.seek(qint64(stored.offset) + r.position)) {
            const qint64 got = f.read(reinterpret_cast<char *>(frame + 21), want);
            piece = got > 0 ? uint32_t(got) : 0;
        }
    }
    r.position += piece;
    const uint32_t n = answer(frame, Accepted, id);
    LittleEndian::put32(frame + 15, r.position);
    LittleEndian::put16(frame + 19, uint16_t(piece));
    return n + 6 + piece;
}

uint32_t CloudFileCommands::YP_RecvFileEnd(uint8_t *frame, uint32_t length)
{
    (void)length;
    CloudTransfers &t = g_cloud_transfers;
    std::lock_guard<std::mutex> lock(t.mutex);
    const YP_FILE &r = t.g_yp_r_file;
    const uint16_t id = LittleEndian::get16(frame + 10);
    const bool sameLength = LittleEndian::get32(frame + 12) == r.length;
    if (id == r.id)
        return answer(frame, sameLength ? Accepted : EndDiffers, id);
    return answer(frame, sameLength ? WrongIdSameLength : EndDiffers, id);
}

uint32_t CloudFileCommands::YP_RecvFileCancel(uint8_t *frame, uint32_t length)
{
    (void)length;
    std::lock_guard<std::mutex> lock(g_cloud_transfers.mutex);
    return cancel(frame, g_cloud_transfers.g_yp_r_file);
}

uint32_t CloudFileCommands::get_yp_module_info(uint8_t *frame, uint32_t length)
{
    (void)length;
    if (frame[10] != 1) {
        frame[10] = 1;
        return 1;
    }
    frame[10] = 0;
    frame[11] = 1;
    const auto mirror = g_4G_RAM.snapshot();
    std::memcpy(frame + 12, mirror.data(), 56);
    frame[68] = 0;
    frame[69] = 0;
    return 60;
}

uint32_t CloudFileCommands::check_yp_module(uint8_t *frame, uint32_t length)
{
    (void)length;
    const auto mirror = g_4G_RAM.snapshot();
    if (mirror[0] == 0xAA && mirror[56] != 0) {
        // Online through the 4G module.
        frame[10] = 0;
        frame[11] = 1;
        frame[12] = mirror[56];
    } else if (CloudHooks::connected()) {
        frame[10] = 0;
        frame[11] = 2;
        frame[12] = 1;
    } else {
        frame[10] = 1;
        frame[11] = 2;
        frame[12] = 0;
    }
    return 3;
}

// Fuzz target of 0xC0 file transfer: a sequence of requests from two links
// (a TCP and an RS-485 dispatcher) goes through the command layer: upload
// starts by tag and by name, blocks anywhere (out of order, past the end,
// longer than their frame), ends, downloads and deletion. After every input
// the root may hold, besides what it held at the start, only the files
// uploads are for: the name and caption files, the user modes' caption
// files, the staged executable and names directly inside the recovery and
// mapping folders (the kernel and logo partitions are there from the start); a name that leaves its folder or a temporary file left
// behind is a failure. Every input then starts from the first root and no
// transfer.
//
// Input layout: per request a flag byte and a u16 length (mod 8192) of the
// request from byte 10 on (sub-command first). Flag bit 0 sends it on the
// RS-485 dispatcher; bit 1 makes the request's own length fields agree with
// it (block length of 2, name length of 7 and 8) and gives an end (3) the
// digest of what was sent.
#include "fuzz_support.h"

#include "core/app_install.h"
#include "core/global.h"
#include "platform/mtd.h"
#include "protocol/message_deal.h"
#include "protocol/zuv_file_deal.h"

#include <QDirIterator>
#include <QRegularExpression>
#include <QSet>
#include <cstring>

namespace {

QString rootPath() { return QString::fromStdString(platform::Paths::map(std::string("/"))); }

// Every file and folder under the root, relative to it.
QSet<QString> entries()
{
    const QDir root(rootPath());
    QSet<QString> out;
    QDirIterator it(root.path(), QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        out.insert(root.relativeFilePath(it.next()));
    return out;
}

bool uploadTarget(const QString &relative)
{
    static const QRegularExpression targets(QStringLiteral(
        "^data/configs/(alias|omenu)\\.json$|^data/modes/MO[0-9a-f]{2}\\.json$|^data/(rcvrecovery|smartmapping)/[^/]+$"));
    return targets.match(relative).hasMatch() ||
           relative == QString::fromLatin1(app_install::kStagedPath).mid(1);
}

struct World {
    std::vector<uint8_t> frame = std::vector<uint8_t>(message_deal::FRAME_CAPACITY);
    QSet<QString> first;
    World()
    {
        fuzz::processRoot("file_fuzz");
        fuzz::controllerModel();
        // The partitions exist from the start, as on the board.
        for (const char *node : {"/dev/mtd8", "/dev/mtd10"})
            platform::Mtd::close(platform::Mtd::open(node));
        first = entries();
    }
};

World &world()
{
    static World *w = new World;
    return *w;
}

// Checks what the input left in the root and removes it.
void checkAndClean(World &w)
{
    fuzz::forgetCommands();
    for (const QString &e : entries()) {
        if (w.first.contains(e))
            continue;
        const QString path = rootPath() + QLatin1Char('/') + e;
        const QFileInfo info(path);
        if (!info.isFile() || !uploadTarget(e)) {
            std::fprintf(stderr, "file outside the upload targets: %s\n", e.toLocal8Bit().constData());
            std::abort();
        }
        QFile::remove(path);
    }
    g_zuv_file_deal_para.clear();
    platform::Mtd::clearRequests();
    g_update_flag = 0;
}

// Makes the request's length fields agree with its length `n` (bytes from
// byte 10 on in `f`).
void agree(uint8_t *f, uint32_t n)
{
    auto putU16 = [](uint8_t *p, uint32_t v) {
        p[0] = uint8_t(v);
        p[1] = uint8_t(v >> 8);
    };
    const uint32_t length = 10 + n;
    switch (f[10]) {
    case 2:
        if (length >= 23) {
            putU16(f + 19, length - 23);
            putU16(f + 21, 0);
        }
        break;
    case 3:
        if (length >= 31) {
            std::lock_guard<std::mutex> lock(g_zuv_file_deal_para.mutex);
            std::memcpy(f + 15, g_zuv_file_deal_para.uploadDigest.digest(), 16);
        }
        break;
    case 7:
        if (length >= 20)
            putU16(f + 13, length - 20);
        break;
    case 8:
        if (length >= 16)
            putU16(f + 4, length - 16);
        break;
    default:
        break;
    }
}

int fuzzOne(const uint8_t *data, size_t size)
{
    World &w = world();
    fuzz::Input in(data, size);
    message_deal tcp, serial;
    while (!in.empty()) {
        const uint8_t flags = in.byte();
        const std::vector<uint8_t> request = in.bytes(in.u16() % 8192);
        uint8_t *f = w.frame.data();
        const uint8_t head[10] = {0x00, 0xF1, 0x10, 0xF0, 0, 0, 0, 0, 0, 0xC0};
        std::memcpy(f, head, 10);
        std::copy(request.begin(), request.end(), f + 10);
        const uint32_t length = uint32_t(10 + request.size());
        if (flags & 2)
            agree(f, uint32_t(request.size()));
        message_deal &deal = (flags & 1) ? serial : tcp;
        const uint32_t n =
            deal.message_group_deal(f, length, (flags & 1) ? message_deal::LinkSerial : message_deal::LinkTcp);
        if (uint64_t(n) + 11 > message_deal::FRAME_CAPACITY)
            std::abort();
    }
    checkAndClean(w);
    return 0;
}

} // namespace

// The set-up is made before the first input, outside its time limit.
extern const fuzz::Target fileTarget{"file_fuzz", [] { world(); }, &fuzzOne};

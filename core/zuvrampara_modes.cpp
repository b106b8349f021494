// User-mode slots and their files "/data/modes/custom_modeN" (slot bytes
// 0..4095) and the caption copies "/data/modes/MOxx.json". Files are replaced
// atomically and removed with the file API, under Utils::_file_deal_mutex.
#include "core/zuvrampara.h"

#include "core/block_settings.h"
#include "core/debug_switch.h"
#include "core/para_handoff.h"
#include "core/utils.h"
#include "platform/line_log.h"
#include "platform/paths.h"

#include <QFile>
#include <QMutexLocker>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {
// The entry points that index user_mode check this first; the file helpers take the slot as given.
bool validSlot(int slot) { return slot >= 0 && slot < RamPara::SLOT_COUNT; }

QString mapped(const std::string &systemPath) { return QString::fromStdString(platform::Paths::map(systemPath)); }
} // namespace

std::string ZuvRamPara::modeFilePath(int slot)
{
    // Files are numbered from 1: slot 0 is custom_mode1, slot 15 custom_mode16.
    return std::string(kModesDir) + "/custom_mode" + std::to_string(slot + 1);
}

std::string ZuvRamPara::captionFilePath(int slot)
{
    char name[16];
    // The number is slot + 1 in two lowercase hex digits, so slot 9 gives MO0a.json and slot 15
    // MO10.json. The mask keeps it to two digits, which fits the 16-byte buffer.
    std::snprintf(name, sizeof name, "/MO%02x.json", unsigned(slot + 1) & 0xFF);
    return std::string(kModesDir) + name;
}

// The slot read from its file; false when the file is missing or short (a
// short file is not a stored mode).
bool ZuvRamPara::readModeFile(int slot, USER_MODE_SLOT *out)
{
    QMutexLocker files(&Utils::_file_deal_mutex);
    QFile f(mapped(modeFilePath(slot)));
    if (!f.open(QIODevice::ReadOnly))
        return false;
    std::vector<char> buf(RamPara::SLOT_FILE_SIZE);
    qint64 total = 0;
    // read may return fewer bytes than asked, so it repeats until the slot's size is in or read
    // returns 0 or an error. Bytes past SLOT_FILE_SIZE are never read.
    while (total < qint64(RamPara::SLOT_FILE_SIZE)) {
        const qint64 n = f.read(buf.data() + total, qint64(RamPara::SLOT_FILE_SIZE) - total);
        if (n <= 0)
            break;
        total += n;
    }
    if (total < qint64(RamPara::SLOT_FILE_SIZE))
        return false;
    std::memcpy(out->bytes, buf.data(), RamPara::SLOT_FILE_SIZE);
    return true;
}

// The links read the slots under para_mutex: the slots change under it too,
// the files are read and written outside it.
int ZuvRamPara::mode_file_deal(int slot, int kind)
{
    if (!validSlot(slot))
        return 0;
    // The caption word is cleared under the handoff and the files are removed outside it. The read
    // below then normally finds no file and marks the slot empty; this path returns 0 either way.
    if (kind == 1) {
        bool caption = false;
        {
            ParaHandoff hand;
            caption = user_mode[slot].caption() == 1;
            if (caption)
                RamPara::setU16(user_mode[slot].bytes, RamPara::SLOT_CAPTION, 0);
        }
        mode_file_remove(slot, caption);
    }
    USER_MODE_SLOT loaded;
    const bool stored = readModeFile(slot, &loaded);
    ParaHandoff hand;
    // A missing or short file marks the slot empty instead of leaving its old contents in memory.
    if (!stored) {
        user_mode[slot].setMarker(RamPara::EMPTY_BYTE);
        return 0;
    }
    user_mode[slot] = loaded;
    return kind == 1 ? 0 : 1;
}

void ZuvRamPara::mode_file_remove(int slot, bool caption)
{
    QMutexLocker files(&Utils::_file_deal_mutex);
    QFile::remove(mapped(modeFilePath(slot)));
    if (caption)
        QFile::remove(mapped(captionFilePath(slot)));
}

int ZuvRamPara::mode_file_write(int slot, int kind)
{
    if (!validSlot(slot))
        return 0;
    // The file is built first; the slot changes only once it is on disk.
    USER_MODE_SLOT next;
    // The slot and the OSD caption switch are sampled together under one handoff; the file itself
    // is written outside it.
    bool captionOn = false;
    {
        ParaHandoff hand;
        next = user_mode[slot];
        if (kind == 1)
            std::memcpy(next.image(), ram_para.bytes + RamPara::MODE_IMAGE_START, RamPara::MODE_IMAGE_SIZE);
        captionOn = ram_para.u16(RamPara::OSD_ENABLE) == 1;
    }
    next.setMarker(RamPara::MARKER_BYTE);
    // On a failed write the slot in memory keeps its old contents, so memory still matches the
    // file on disk.
    if (!mode_file_store(slot, next))
        return 0;
    {
        ParaHandoff hand;
        user_mode[slot] = next;
    }
    // The caption copy happens only for a plain save, using the switch as it was sampled with the
    // slot.
    if (kind == 0)
        copyCaption(slot, captionOn);
    return 1;
}

int ZuvRamPara::mode_file_store(int slot, const USER_MODE_SLOT &contents)
{
    QMutexLocker files(&Utils::_file_deal_mutex);
    return Utils::writeFileAtomic(modeFilePath(slot), contents.bytes, RamPara::SLOT_FILE_SIZE) ? 1 : 0;
}

void ZuvRamPara::copyCaption(int slot, bool captionOn)
{
    const std::string target = captionFilePath(slot);
    // The copy is logged even when the caption is off. An unreadable menu file skips the copy
    // silently; a failed write is only reported on stderr.
    if (debugOn())
        platform::LineLog::print("\n cp  %s %s \n", kOsdMenuFile, target.c_str());
    if (!captionOn)
        return;
    QMutexLocker files(&Utils::_file_deal_mutex);
    QFile src(mapped(kOsdMenuFile));
    if (!src.open(QIODevice::ReadOnly))
        return;
    const QByteArray data = src.readAll();
    if (!Utils::writeFileAtomic(target, data.constData(), size_t(data.size())))
        std::fprintf(stderr, "ZuvRamPara: caption copy %s failed\n", target.c_str());
}

int ZuvRamPara::ZuvUserModeSaved(int slot)
{
    return validSlot(slot) && user_mode[slot].stored() ? 1 : 0;
}

int ZuvRamPara::ZuvUserModeRecall(int slot)
{
    if (!validSlot(slot))
        return 0;
    // stored() is tested under the same handoff as the copy, so the slot cannot be emptied between
    // the check and the copy.
    ParaHandoff hand;
    if (!user_mode[slot].stored())
        return 0;
    std::memcpy(ram_para.bytes + RamPara::MODE_IMAGE_START, user_mode[slot].image(), RamPara::MODE_IMAGE_SIZE);
    // The mode number is slot + 1, so slot 0 recalls as mode 1.
    ram_para.setU16(RamPara::CURRENT_MODE, uint16_t(slot + 1));
    hand.raise(1);
    return 1;
}

int ZuvRamPara::ZuvGetCurrentModeIndex() { return BlockSettings::currentModeIndex(ram_para); }

int ZuvRamPara::ZuvUserModeIndex(int current, int direction)
{
    const int none = 256;
    // current is folded into 0..15, so 17 becomes 1 and -1 becomes 15.
    current = ((current % RamPara::SLOT_COUNT) + RamPara::SLOT_COUNT) % RamPara::SLOT_COUNT;
    if (direction == 2 && ZuvUserModeSaved(current))
        return current;
    if (direction != 0 && direction != 1 && direction != 2)
        return none;
    const int step = direction == 0 ? -1 : 1;
    // Every other slot is visited in the chosen direction and the start slot last: direction 0
    // from 3 checks 2, 1, 0, 15, ..., 4, then 3. Direction 2 with current not stored scans forward
    // like direction 1.
    for (int i = 1; i <= RamPara::SLOT_COUNT; ++i) {
        const int s = ((current + step * i) % RamPara::SLOT_COUNT + RamPara::SLOT_COUNT) % RamPara::SLOT_COUNT;
        if (ZuvUserModeSaved(s))
            return s;
    }
    return none;
}

// Parameter model: construction, start-up load and normalisation, the
// parameter file, the protocol RAM map and the refresh signal.
#include "core/zuvrampara.h"

#include "core/debug_switch.h"
#include "core/global.h"
#include "core/para_handoff.h"
#include "core/ram_para_defaults.h"
#include "core/utils.h"
#include "platform/line_log.h"
#include "platform/paths.h"

#include <QFile>
#include <QMutexLocker>
#include <QThread>
#include <cstdio>
#include <cstring>
#include <vector>

// The single instance, created by pInstance and cleared by the destructor when it is the one being
// destroyed.
ZuvRamPara *ZuvRamPara::p_zuvrampara_config = nullptr;

const char *const ZuvRamPara::kParaFile = "/data/ram_device_info";
const char *const ZuvRamPara::kModesDir = "/data/modes";
const char *const ZuvRamPara::kOsdMenuFile = "/data/configs/omenu.json";

namespace {

// Reads at most `max` bytes of the file at the mapped path; false when it
// does not open.
bool readFile(const std::string &systemPath, std::vector<uint8_t> &out, size_t max)
{
    // Reads in a loop because QFile::read may return fewer bytes than asked. A read error or end
    // of file stops it and the bytes so far are kept, so a failed read looks like a short file.
    QFile f(QString::fromStdString(platform::Paths::map(systemPath)));
    if (!f.open(QIODevice::ReadOnly))
        return false;
    out.resize(max);
    qint64 total = 0;
    while (total < qint64(max)) {
        const qint64 n = f.read(reinterpret_cast<char *>(out.data()) + total, qint64(max) - total);
        if (n <= 0)
            break;
        total += n;
    }
    out.resize(size_t(total));
    return true;
}

bool markerOk(const std::vector<uint8_t> &buf)
{
    return buf.size() >= RamPara::FILE_MARKER_SIZE && buf[0] == RamPara::MARKER_BYTE && buf[1] == RamPara::MARKER_BYTE;
}

} // namespace

// Creates and loads the instance on first use. The check and the creation take no lock, so the
// first call has to finish before any other thread calls in.
ZuvRamPara *ZuvRamPara::pInstance()
{
    if (!p_zuvrampara_config) {
        p_zuvrampara_config = new ZuvRamPara();
        p_zuvrampara_config->load();
    }
    return p_zuvrampara_config;
}

// Only zeroes the block, its shadow and the registers and marks every user slot empty; the file is
// read later by load.
ZuvRamPara::ZuvRamPara(QObject *parent) : QObject(parent)
{
    std::memset(ram_para.bytes, 0, sizeof ram_para.bytes);
    std::memset(ram_para_shadow.bytes, 0, sizeof ram_para_shadow.bytes);
    for (auto &b : ram_reg)
        b.store(0);
    for (USER_MODE_SLOT &s : user_mode) {
        std::memset(s.bytes, 0, sizeof s.bytes);
        s.setMarker(RamPara::EMPTY_BYTE);
    }
}

ZuvRamPara::~ZuvRamPara()
{
    if (p_zuvrampara_config == this)
        p_zuvrampara_config = nullptr;
}

// The block is filled from the file or the defaults, then normalised, then copied to the shadow,
// so the shadow starts equal to the normalised block. The mode files of each slot follow. Last,
// registers 37 to 1060 are cleared and three of them are set.
void ZuvRamPara::load()
{
    if (!loadParaFile()) {
        // Neither the file nor a fresh one could be read: run on the
        // defaults rather than on an empty block (0 x 0 LED, all windows off).
        ram_para_apply_defaults(ram_para);
        std::fprintf(stderr, "ZuvRamPara: %s cannot be written, using the default parameters\n", kParaFile);
    }
    normaliseBlock();
    ram_para_shadow = ram_para;
    for (int slot = 0; slot < RamPara::SLOT_COUNT; ++slot)
        mode_file_deal(slot, 0);
    for (size_t r = 37; r < 1061; ++r)
        ram_reg[r].store(0);
    ram_reg[37] = 0x80;
    ram_reg[38] = 0x1F;
    ram_reg[39] = 0x06;
}

bool ZuvRamPara::writeParaFile(const uint8_t *persisted)
{
    // The file is the default table with the persisted bytes laid over the part after the marker,
    // so it keeps the table's length and its marker bytes.
    std::vector<uint8_t> file(default_para_ramlist().begin(), default_para_ramlist().end());
    std::memcpy(file.data() + RamPara::FILE_MARKER_SIZE, persisted, RamPara::PERSIST_SIZE);
    return Utils::writeFileAtomic(kParaFile, file.data(), file.size());
}

// Steps 2-4 of the start-up load. False when no parameter file could be read
// or created.
bool ZuvRamPara::loadParaFile()
{
    // The file mutex spans the existence check, the read, the removal and the rewrite, so those
    // steps do not interleave with another holder of it.
    QMutexLocker files(&Utils::_file_deal_mutex);
    const std::string path = platform::Paths::map(std::string(kParaFile));
    const bool exists = QFile::exists(QString::fromStdString(path));
    if (debugOn())
        platform::LineLog::print(exists ? "\n %s file exist \n" : "\n %s file un exist \n", kParaFile);

    std::vector<uint8_t> buf;
    // There are four outcomes. A full marked file is copied into the block. A short marked file is
    // laid over the defaults and rewritten. A file with a bad marker is deleted and treated as
    // missing. A missing or unreadable file is replaced by the defaults.
    if (exists && readFile(kParaFile, buf, RamPara::FILE_SIZE)) {
        if (markerOk(buf)) {
            if (buf.size() >= RamPara::FILE_PERSIST_END) {
                std::memcpy(ram_para.bytes + RamPara::PERSIST_START, buf.data() + RamPara::FILE_MARKER_SIZE, RamPara::PERSIST_SIZE);
                return true;
            }
            // A short file: the fields it holds are kept, the rest comes
            // from the defaults, and the file is written again whole.
            ram_para_apply_defaults(ram_para);
            // Only the bytes the file holds after its marker are copied; the rest keep the default
            // values.
            std::memcpy(ram_para.bytes + RamPara::PERSIST_START, buf.data() + RamPara::FILE_MARKER_SIZE, buf.size() - RamPara::FILE_MARKER_SIZE);
            // A failed rewrite is only logged; the block still uses the short file's values.
            if (!writeParaFile(ram_para.bytes + RamPara::PERSIST_START))
                std::fprintf(stderr, "ZuvRamPara: rewriting the short %s failed\n", kParaFile);
            return true;
        }
        // Logs the two marker bytes, with 0 standing for a byte the file lacks.
        platform::LineLog::print("\n ram_valid = %#x,%#x \n", buf.size() > 0 ? buf[0] : 0, buf.size() > 1 ? buf[1] : 0);
        QFile::remove(QString::fromStdString(path));
        platform::LineLog::print("\n delete %s ,use the default para\n", kParaFile);
    }

    const auto &table = default_para_ramlist();
    // A fresh file is written from the defaults, then read back and checked as above, so success
    // means a marked file of full length is on disk.
    if (!Utils::writeFileAtomic(kParaFile, table.data(), table.size()))
        return false;
    buf.clear();
    if (!readFile(kParaFile, buf, RamPara::FILE_SIZE) || !markerOk(buf) || buf.size() < RamPara::FILE_PERSIST_END)
        return false;
    std::memcpy(ram_para.bytes + RamPara::PERSIST_START, buf.data() + RamPara::FILE_MARKER_SIZE, RamPara::PERSIST_SIZE);
    return true;
}

void ZuvRamPara::normaliseLanguage()
{
    g_language = ram_para.u8(RamPara::LANGUAGE);
    uint32_t mask = g_lcd_lang_valid.load();
    // When bit 0 and bit 17 are both set, the mask 0xFFFE clears bit 0 and also every bit from 16
    // up. 0x20003 becomes 0x0002, and that value is stored back.
    if ((mask & 0x1u) && (mask & (1u << 17))) {
        mask &= 0xFFFEu;
        g_lcd_lang_valid = mask;
    }
    const unsigned lang = ram_para.u8(RamPara::LANGUAGE);
    if (lang < unsigned(RamPara::LANGUAGE_COUNT) && (mask & (1u << lang)))
        return;
    // The lowest enabled language replaces one that is out of range or disabled. With mask 0x0002
    // and language 0, language 1 is chosen when LANGUAGE_COUNT exceeds 1. A mask with no usable
    // bit leaves the stored language unchanged.
    for (int i = 0; i < RamPara::LANGUAGE_COUNT; ++i) {
        if (mask & (1u << i)) {
            ram_para.setU16(RamPara::LANGUAGE, uint16_t(i));
            g_language = uint8_t(i);
            return;
        }
    }
}

// Runs on every load, so a saved freeze, blackout, test pattern, current user mode or fade state
// never takes effect at start-up.
void ZuvRamPara::normaliseBlock()
{
    normaliseLanguage();
    for (int w = 0; w < RamPara::WINDOW_COUNT; ++w) {
        const size_t flags = RamPara::window(w) + RamPara::WIN_FLAGS;
        ram_para.setU16(flags, ram_para.u16(flags) & uint16_t(~RamPara::FLAG_FREEZE));
    }
    ram_para.setU16(RamPara::BLACKOUT, 0);
    std::memset(ram_para.bytes + RamPara::TEST_PATTERN, 0, 4);  // pattern and current user mode
    ram_para.setU8(RamPara::SAVE_REQUEST + 1, 0);
    for (int w = 0; w < RamPara::FADE_COUNT; ++w) {
        ram_para.setU8(RamPara::fade(w), RamPara::FADE_START_LOW);
        ram_para.setU8(RamPara::fade(w) + 2, RamPara::FADE_START_LOW);
    }
    ZuvCropSourceInit();
}

// --- protocol RAM map ------------------------------------------------------

int ZuvRamPara::ZuvRamParaDeal(const uint8_t *data, uint16_t length, uint32_t address)
{
    // The range is checked before the zero-length case, so an out-of-range address fails even with
    // length 0. An in-range length 0 then succeeds even with null data.
    if (address >= RamPara::BLOCK_SIZE || address + length > RamPara::BLOCK_SIZE)
        return 1;
    if (length == 0)
        return 0;
    if (!data)
        return 1;
    ParaHandoff hand;
    std::memcpy(ram_para.bytes + address, data, length);
    return 0;
}

namespace {
// Slot and byte of a protocol slot address; false outside the slots or past
// the slot's last byte.
bool slotRange(uint32_t address, uint16_t length, int &slot, uint32_t &k)
{
    if (address < RamPara::SLOT_ADDRESS_BASE || address >= RamPara::SLOT_ADDRESS_END)
        return false;
    // Bits 12 and up pick the slot, counting from 1, and the low 12 bits pick the byte. Address
    // 0x2005 gives slot 1, byte 5; with length 10 it fits when 15 <= SLOT_SIZE.
    slot = int(address >> 12) - 1;
    k = address & 0xFFF;
    // k is at most 0xFFF and length at most 0xFFFF, so the sum cannot wrap.
    return k + length <= RamPara::SLOT_SIZE;
}
} // namespace

int ZuvRamPara::ZuvModeUserRamParaDeal(const uint8_t *data, uint16_t length, uint32_t address)
{
    int slot = 0;
    uint32_t k = 0;
    if (!slotRange(address, length, slot, k) || (length && !data))
        return 1;
    {
        ParaHandoff hand;
        std::memcpy(user_mode[slot].bytes + k, data, length);
    }
    if (g_debugSwitch == 254)
        platform::LineLog::print("\n write ram_user_mode = %#x \n", unsigned(address >> 12));
    return 0;
}

int ZuvRamPara::ZuvRamParaRead(uint8_t *out, uint16_t length, uint32_t address)
{
    if (address >= RamPara::BLOCK_SIZE || address + length > RamPara::BLOCK_SIZE)
        return 1;
    if (length == 0)
        return 0;
    if (!out)
        return 1;
    ParaHandoff hand;
    // input_mutex makes this read exclusive with set_input_summary and input_summary.
    // ZuvRamParaDeal writes the same block without it.
    QMutexLocker summaries(&input_mutex);
    std::memcpy(out, ram_para.bytes + address, length);
    return 0;
}

void ZuvRamPara::ram_reg_bits(size_t byte, uint8_t mask, bool on)
{
    if (byte >= RamPara::REG_SIZE)
        return;
    if (on)
        ram_reg[byte].fetch_or(mask);
    else
        ram_reg[byte].fetch_and(uint8_t(~mask));
}

// Merges value into the bits under mask and keeps the other bits: old 0xA5, mask 0x0F and value
// 0x03 give 0xA3. compare_exchange_weak reloads old on failure, so the loop retries against the
// latest byte until no other writer came in between.
void ZuvRamPara::ram_reg_masked(size_t byte, uint8_t mask, uint8_t value)
{
    if (byte >= RamPara::REG_SIZE)
        return;
    uint8_t old = ram_reg[byte].load();
    while (!ram_reg[byte].compare_exchange_weak(old, uint8_t((value & mask) | (old & ~mask)))) {
    }
}

void ZuvRamPara::set_input_summary(int input, const uint8_t summary[RamPara::INPUT_SUMMARY_SIZE])
{
    if (input < 0 || input >= 6)
        return;
    ParaHandoff hand;
    QMutexLocker summaries(&input_mutex);
    std::memcpy(ram_para.bytes + RamPara::inputSummary(input), summary, RamPara::INPUT_SUMMARY_SIZE);
}

void ZuvRamPara::input_summary(int input, uint8_t out[RamPara::INPUT_SUMMARY_SIZE])
{
    // Zeroed first, so an input outside 0 to 5 yields all zeros.
    std::memset(out, 0, RamPara::INPUT_SUMMARY_SIZE);
    if (input < 0 || input >= 6)
        return;
    QMutexLocker summaries(&input_mutex);
    std::memcpy(out, ram_para.bytes + RamPara::inputSummary(input), RamPara::INPUT_SUMMARY_SIZE);
}

int ZuvRamPara::ZuvModeUserRamParaRead(uint8_t *out, uint16_t length, uint32_t address)
{
    int slot = 0;
    uint32_t k = 0;
    if (!slotRange(address, length, slot, k) || (length && !out))
        return 1;
    ParaHandoff hand;
    std::memcpy(out, user_mode[slot].bytes + k, length);
    return 0;
}

bool ZuvRamPara::ram_write(uint32_t address, const uint8_t *src, uint32_t length)
{
    // Lengths above 0xFFFF are refused before the narrowing to uint16_t, which would turn 0x10001
    // into 1. The address alone picks the main block or a user slot.
    if (length > 0xFFFF)
        return false;
    if (address < RamPara::SLOT_ADDRESS_BASE)
        return ZuvRamParaDeal(src, uint16_t(length), address) == 0;
    return ZuvModeUserRamParaDeal(src, uint16_t(length), address) == 0;
}

bool ZuvRamPara::ram_read(uint32_t address, uint8_t *dst, uint32_t length)
{
    if (length > 0xFFFF)
        return false;
    if (address < RamPara::SLOT_ADDRESS_BASE)
        return ZuvRamParaRead(dst, uint16_t(length), address) == 0;
    return ZuvModeUserRamParaRead(dst, uint16_t(length), address) == 0;
}

// --- signal, save and reset --------------------------------------------------

int ZuvRamPara::test_signal(int code)
{
    if (QThread::currentThread() == thread()) {
        // Same thread as the dispatcher: the slot runs inside the emission.
        // Wait for an emission of another thread to finish, but do not hold
        // the (non-recursive) mutex while the slot runs: a page refreshed by
        // it may request a save again.
        { QMutexLocker serial(&signal_mutex); }
        emit sig_update_para(code);
    } else {
        // From another thread the mutex stays held through the emission, so emissions from
        // different threads do not overlap.
        QMutexLocker serial(&signal_mutex);
        emit sig_update_para(code);
    }
    return 1;
}

// Saves nothing itself: it only emits code 1 through test_signal, for whatever is connected to act
// on.
void ZuvRamPara::ram_para_save() { test_signal(1); }

// Rewrites the file from the defaults and reads it back under the file mutex; when the read-back
// fails, the table itself is used. The ParaHandoff starts only after that mutex is released, and
// unlike load, no normalising follows.
void ZuvRamPara::ram_para_reset()
{
    std::vector<uint8_t> buf;
    {
        QMutexLocker files(&Utils::_file_deal_mutex);
        const auto &table = default_para_ramlist();
        if (!Utils::writeFileAtomic(kParaFile, table.data(), table.size()))
            std::fprintf(stderr, "ZuvRamPara: rewriting %s failed\n", kParaFile);
        if (!readFile(kParaFile, buf, RamPara::FILE_SIZE) || !markerOk(buf) || buf.size() < RamPara::FILE_PERSIST_END)
            buf.assign(table.begin(), table.end());
    }
    ParaHandoff hand;
    std::memcpy(ram_para.bytes + RamPara::PERSIST_START, buf.data() + RamPara::FILE_MARKER_SIZE, RamPara::PERSIST_SIZE);
    ram_para_shadow = ram_para;
}

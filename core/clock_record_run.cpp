/*
 * Logs running time in external flash through the read, write and erase callbacks. snapshot(),
 * clock_record_init(), clock_record_deal() and dealwith_record_timing() each hold mutex() while
 * touching g_clock_record. clock_record_init() must run first: it restores the signature, finds
 * where the group log stops, closes the last group into its sequence entry and resets the
 * counters. After that, each pass of clock_record_deal() on an even minute advances a progress
 * byte in the open group and its mirror. It opens a group after 30 minutes and the next one when
 * that group fills. dealwith_record_timing() marks that the clock was set.
 */
#include "core/clock_record_run.h"

#include "core/global.h"
#include "core/utils.h"

#include <cstring>
#include <vector>

CLOCK_RECORD g_clock_record;

namespace {

constexpr uint8_t kSignatureBytes[3] = {0xAA, 0x5A, 0xA5};
constexpr uint8_t kValid = 0xAA;
constexpr uint8_t kMark = 0x5A;
constexpr uint32_t kGroupSize = 512;
constexpr uint32_t kProgress = 48;
// clock_record_deal() acts only once more than this many ticks have passed since tick_stamp, and
// each such pass counts as one minute.
constexpr uint32_t kMinuteTicks = 6000;
// The progress byte written at step % 4. countMinutes() reads FD, F5 and D5 as 2, 4 and 6 minutes,
// and 55 as a full byte of 8.
constexpr uint8_t kStepValue[4] = {0xFD, 0xF5, 0xD5, 0x55};

// Keeps two decimal digits: 45 gives 0x45, and 123 gives 0x23.
uint8_t toBcdByte(unsigned v) { return static_cast<uint8_t>(((v / 10) % 10) << 4 | (v % 10)); }

} // namespace

std::mutex &clock_record_run::mutex()
{
    static std::mutex m;
    return m;
}

clock_record_run::clock_record_run(Flash flash, Clock clock) : flash_(std::move(flash)), clock_(std::move(clock)) {}

CLOCK_RECORD clock_record_run::snapshot()
{
    std::lock_guard<std::mutex> lock(mutex());
    return g_clock_record;
}

void clock_record_run::toBcd(uint16_t year, uint8_t month, uint8_t day, uint8_t hour, uint8_t minute, uint8_t second,
                             uint8_t out[7])
{
    out[0] = toBcdByte(year % 100);
    out[1] = toBcdByte(year / 100);
    out[2] = toBcdByte(month);
    out[3] = toBcdByte(day);
    out[4] = toBcdByte(hour);
    out[5] = toBcdByte(minute);
    out[6] = toBcdByte(second);
}

uint32_t clock_record_run::countMinutes(const uint8_t *progress)
{
    uint32_t full = 0;
    // Each leading 0x55 byte counts eight minutes, and the first other byte adds 0, 2, 4 or 6.
    // Example: 55 55 D5 FF gives 2*8+6 = 22.
    while (full < kProgressBytes && progress[full] == 0x55)
        ++full;
    uint32_t minutes = 8 * full;
    if (full < kProgressBytes) {
        switch (progress[full]) {
        case 0xFD: minutes += 2; break;
        case 0xF5: minutes += 4; break;
        case 0xD5: minutes += 6; break;
        default: break;
        }
    }
    return minutes;
}

uint32_t clock_record_run::entryAddress(uint32_t entry)
{
    // There are 256 entries of 16 bytes per 4096-byte sector. Entry 300 lies in the second sector
    // at offset 44*16 = 704.
    return kSequence + (entry >> 8) * 4096 + (entry & 255) * 16;
}

// --- flash window ------------------------------------------------------------

void clock_record_run::ExFlash_RD(uint32_t address, uint8_t *out, uint32_t length)
{
    // Without a callback nothing is read and the buffer keeps its contents, which is why callers
    // fill it with defaults first.
    if (flash_.read)
        flash_.read(address + kWindowToFlash, length, out);
}

void clock_record_run::ExFlash_WR(uint32_t address, uint8_t *buffer, uint32_t length)
{
    if (flash_.write)
        flash_.write(address + kWindowToFlash, buffer, length);
}

void clock_record_run::ExFlash_Erase_Format(uint32_t sector)
{
    if (flash_.eraseSector)
        flash_.eraseSector(sector + kSectorToFlash);
}

void clock_record_run::write(uint32_t address, const uint8_t *data, uint32_t length)
{
    std::vector<uint8_t> buffer(length + 4, 0);
    std::memcpy(buffer.data() + 4, data, length);
    ExFlash_WR(address, buffer.data(), length);
}

void clock_record_run::writeByte(uint32_t address, uint8_t value) { write(address, &value, 1); }

void clock_record_run::write32(uint32_t address, uint32_t value)
{
    const uint8_t b[4] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                          static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
    write(address, b, 4);
}

uint32_t clock_record_run::read32(uint32_t address)
{
    uint8_t b[4] = {0, 0, 0, 0};
    ExFlash_RD(address, b, 4);
    return uint32_t(b[0]) | (uint32_t(b[1]) << 8) | (uint32_t(b[2]) << 16) | (uint32_t(b[3]) << 24);
}

// Copies a whole sector; the validity byte 0 is written last.
void clock_record_run::copySector(uint32_t from, uint32_t to)
{
    std::vector<uint8_t> data(4096, 0xFF);
    ExFlash_RD(from * 4096, data.data(), 4096);
    ExFlash_Erase_Format(to);
    for (uint32_t at = 256; at < 4096; at += 256)
        write(to * 4096 + at, data.data() + at, 256);
    write(to * 4096 + 1, data.data() + 1, 255);
    write(to * 4096, data.data(), 1);
}

// Writes the minutes of entry `sequence` and advances to the next entry.
uint32_t clock_record_run::sequenceStep(uint32_t minutes, uint32_t sequence)
{
    CLOCK_RECORD &r = g_clock_record;
    // The 24-bit sequence holds the entry in bits 0..19 and a 4-bit wrap count above it.
    const uint32_t entry = sequence & 0xFFFFF;
    uint32_t wrap = (sequence >> 20) & 0x0F;
    write32(entryAddress(entry) + 8, minutes);
    uint32_t next;
    if (entry < kLastEntry) {
        next = entry + 1;
        if ((next & 255) == 0)
            ExFlash_Erase_Format(kSequenceSector + (next >> 8));
    } else {
        // Past the last entry the log starts over at entry 0 in an erased first sector, and the
        // wrap count goes up modulo 16.
        next = 0;
        wrap = (wrap + 1) & 0x0F;
        ExFlash_Erase_Format(kSequenceSector);
    }
    r.sector_index = static_cast<uint8_t>(next >> 8);
    r.entry_address = entryAddress(next);
    return (wrap << 20) | next;
}

void clock_record_run::openGroup()
{
    CLOCK_RECORD &r = g_clock_record;
    bool wrapped = false;
    // After group 7 the log restarts at group 0. The group sector is erased unless its first two
    // bytes are still 0xFF.
    if (r.group_index > 7) {
        uint8_t head[2] = {0, 0};
        ExFlash_RD(kGroups, head, 2);
        if (head[0] != 0xFF || head[1] != 0xFF)
            ExFlash_Erase_Format(kGroupSector);
        r.group_index = 0;
        wrapped = true;
    }
    r.group_address = kGroups + kGroupSize * r.group_index;
    r.mirror_address = kMirrors + kGroupSize * r.group_index;
    // Bytes 8..15 of a group hold total_closed in little-endian order, a 0xFF byte, then the three
    // low bytes of sequence. finishGroup() reads these back at +8 and +13.
    uint8_t eight[8] = {static_cast<uint8_t>(r.total_closed), static_cast<uint8_t>(r.total_closed >> 8),
                        static_cast<uint8_t>(r.total_closed >> 16), static_cast<uint8_t>(r.total_closed >> 24),
                        0xFF, static_cast<uint8_t>(r.sequence), static_cast<uint8_t>(r.sequence >> 8),
                        static_cast<uint8_t>(r.sequence >> 16)};
    write(r.group_address + 1, r.start_time, 7);
    write(r.group_address + 8, eight, 8);
    // A clock-set mark that dealwith_record_timing() wrote at +44 before the group opened is
    // picked up here and copied to the mirror.
    ExFlash_RD(r.group_address + 44, &r.time_set_mark, 1);
    writeByte(r.group_address, kValid);
    if (wrapped)
        ExFlash_Erase_Format(kMirrorSector);
    write(r.mirror_address + 1, r.start_time, 7);
    write(r.mirror_address + 8, eight, 8);
    writeByte(r.mirror_address + 44, r.time_set_mark);
    writeByte(r.mirror_address, kValid);
}

// Closes group g found at start: its minutes go into its sequence entry.
void clock_record_run::finishGroup(uint32_t g)
{
    CLOCK_RECORD &r = g_clock_record;
    const uint32_t base = kGroups + kGroupSize * g;
    const uint32_t total = read32(base + 8);
    uint8_t progress[kProgressBytes];
    ExFlash_RD(base + kProgress, progress, kProgressBytes);
    const uint32_t minutes = countMinutes(progress);
    r.total_closed = total + minutes;
    uint8_t seq[3] = {0, 0, 0};
    ExFlash_RD(base + 13, seq, 3);
    const uint32_t sequence = uint32_t(seq[0]) | (uint32_t(seq[1]) << 8) | (uint32_t(seq[2]) << 16);
    r.sequence = sequenceStep(minutes, sequence);
}

void clock_record_run::clock_record_init()
{
    std::lock_guard<std::mutex> lock(mutex());
    CLOCK_RECORD &r = g_clock_record;
    uint8_t sig[3] = {0, 0, 0};
    ExFlash_RD(kSignature, sig, 3);
    if (std::memcmp(sig, kSignatureBytes, 3) != 0) {
        ExFlash_Erase_Format(kSignatureSector);
        write(kSignature, kSignatureBytes, 3);
    }
    r.started = 1;

    uint32_t g = 0;
    // Finds the first group whose mirror lacks the valid byte. If the main copy is valid, the
    // group sector is copied over the mirror; if the main copy has data but no valid byte, the
    // mirror is copied back over it.
    for (; g < 8; ++g) {
        uint8_t mirror = 0xFF;
        uint8_t main[2] = {0xFF, 0xFF};
        ExFlash_RD(kMirrors + kGroupSize * g, &mirror, 1);
        if (mirror == kValid)
            continue;
        ExFlash_RD(kGroups + kGroupSize * g, main, 2);
        if (main[0] == kValid)
            copySector(kGroupSector, kMirrorSector);
        else if (main[1] != 0xFF)
            copySector(kMirrorSector, kGroupSector);
        break;
    }

    // g groups are complete, so the last one, g-1, is closed and the next to open is g. With none
    // complete, all three sectors are erased and counting restarts at zero.
    if (g >= 1) {
        r.group_index = static_cast<uint8_t>(g);
        finishGroup(g - 1);
    } else {
        ExFlash_Erase_Format(kGroupSector);
        ExFlash_Erase_Format(kMirrorSector);
        ExFlash_Erase_Format(kSequenceSector);
        r.total_closed = 0;
        r.sequence = 0;
        r.sector_index = 0;
        r.group_index = 0;
        r.entry_address = kSequence;
    }

    clock_(r.start_time);
    r.minute_count = 0;
    r.minutes_since_start = 0;
    r.minutes_since_start2 = 0;
    // No group is opened at start; clock_record_deal() opens one only after 30 minutes.
    r.new_group_pending = 1;
    r.time_set_mark = 0xFF;
    r.tick_stamp = G_timeTicks.load();
}

void clock_record_run::clock_record_deal()
{
    std::lock_guard<std::mutex> lock(mutex());
    CLOCK_RECORD &r = g_clock_record;
    if (r.started != 1 || Utils::getTimeSpace(r.tick_stamp) <= kMinuteTicks)
        return;
    ++r.minute_count;
    ++r.minutes_since_start;
    ++r.minutes_since_start2;
    // Odd minutes only restamp the tick, so one progress step is written per two minutes.
    if (r.minute_count & 1) {
        r.tick_stamp = G_timeTicks.load();
        return;
    }
    uint8_t value;
    uint32_t offset;
    if (r.new_group_pending) {
        // minute_count and minutes_since_start rise together, so the first even pass with at least
        // 29 is minute 30. The group then opens with 55 55 55 D5, which countMinutes() reads as
        // 30.
        if (r.minutes_since_start + 1 < 30) {
            r.tick_stamp = G_timeTicks.load();
            return;
        }
        openGroup();
        static const uint8_t first[4] = {0x55, 0x55, 0x55, 0xD5};
        for (uint32_t base : {r.group_address, r.mirror_address}) {
            write(base + 33, r.start_time, 7);
            write(base + kProgress, first, 4);
            writeByte(base, kValid);
        }
        const uint8_t tail[4] = {r.time_set_mark, static_cast<uint8_t>(r.sequence),
                                 static_cast<uint8_t>(r.sequence >> 8), static_cast<uint8_t>(r.sequence >> 16)};
        write(r.entry_address + 1, r.start_time, 7);
        write(r.entry_address + 12, tail, 4);
        writeByte(r.entry_address, kValid);
        r.new_group_pending = 0;
        // 14 / 4 = 3 and 14 % 4 = 2 give 0xD5 at kProgress + 3; after the increment below, 15
        // steps match those 30 minutes.
        r.steps = 14;
        value = 0xD5;
        offset = kProgress + 3;
    } else {
        offset = kProgress + r.steps / 4;
        value = kStepValue[r.steps % 4];
    }
    writeByte(r.group_address + offset, value);
    writeByte(r.mirror_address + offset, value);
    r.last_progress = value;
    r.progress_offset = offset;
    ++r.steps;
    // A group is full when its 360 progress bytes all read 0x55.
    if (r.steps >= kStepsPerGroup) {
        // A full group holds 2 * kStepsPerGroup minutes. That count is recorded in the entry and
        // added to total_closed before the next group opens.
        write32(r.entry_address + 8, 2 * kStepsPerGroup);
        ++r.group_index;
        clock_(r.start_time);
        r.sequence = sequenceStep(2 * kStepsPerGroup, r.sequence);
        r.total_closed += 2 * kStepsPerGroup;
        r.time_set_mark = 0xFF;
        openGroup();
        r.steps = 0;
    }
    r.tick_stamp = G_timeTicks.load();
}

void clock_record_run::dealwith_record_timing()
{
    std::lock_guard<std::mutex> lock(mutex());
    CLOCK_RECORD &r = g_clock_record;
    r.time_set_mark = kMark;
    if (r.started != 1)
        return;
    // With a group open, the mark goes into its sequence entry at +12 and its group at +44 right
    // away.
    if (!r.new_group_pending) {
        writeByte(r.entry_address + 12, kMark);
        writeByte(r.group_address + 44, kMark);
        return;
    }
    uint32_t index = r.group_index;
    // While a group is pending, the mark goes to +44 of the group openGroup() will use, wrapping
    // after 7 in the same way, and openGroup() reads it back from there.
    if (index > 7) {
        uint8_t head[2] = {0, 0};
        ExFlash_RD(kGroups, head, 2);
        if (head[0] != 0xFF || head[1] != 0xFF)
            ExFlash_Erase_Format(kGroupSector);
        index = 0;
    }
    writeByte(kGroups + kGroupSize * index + 44, kMark);
}

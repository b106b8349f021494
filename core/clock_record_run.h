#pragma once
// The operating-time log in FPGA 0's configuration flash: records of up to
// 48 hours (start time, total of earlier records, progress bytes that grow by
// clearing bits every 2 minutes), each kept in a main and a mirror sector,
// plus a 16-byte entry per record in a long sequence log.
//
// Addresses here are log-window addresses; the flash address is the window
// address + 0x273000 and the flash sector the window sector + 627.
#include <cstdint>
#include <functional>
#include <mutex>

struct CLOCK_RECORD {
    uint8_t minute_count = 0;
    uint8_t last_progress = 0;
    uint8_t sector_index = 0;
    uint8_t group_index = 0;
    uint8_t time_set_mark = 0xFF;
    uint8_t new_group_pending = 0;
    uint8_t started = 0;
    uint8_t start_time[7] = {0};     // BCD: year mod 100, century, month, day, hour, minute, second
    uint32_t steps = 0;              // 2-minute steps in the open group, 0..1440
    uint32_t sequence = 0;           // bits 0-19 entry 0..15616, bits 20-23 wrap count
    uint32_t group_address = 0;
    uint32_t mirror_address = 0;
    uint32_t entry_address = 0;
    uint32_t progress_offset = 0;
    uint32_t tick_stamp = 0;
    uint32_t minutes_since_start = 0;
    uint32_t minutes_since_start2 = 0;
    uint32_t total_closed = 0;
};

// The recorder's state. Written by the recorder under its lock; readers take
// a copy with clock_record_run::snapshot().
extern CLOCK_RECORD g_clock_record;

class clock_record_run {
public:
    static constexpr uint32_t kWindowToFlash = 0x273000;
    static constexpr uint32_t kSectorToFlash = 627;
    static constexpr uint32_t kSignature = 0x480000;
    static constexpr uint32_t kGroups = 0x481000;
    static constexpr uint32_t kMirrors = 0x482000;
    static constexpr uint32_t kSequence = 0x483000;
    static constexpr uint32_t kSignatureSector = 1152;
    static constexpr uint32_t kGroupSector = 1153;
    static constexpr uint32_t kMirrorSector = 1154;
    static constexpr uint32_t kSequenceSector = 1155;
    static constexpr uint32_t kLastEntry = 15616;
    static constexpr uint32_t kStepsPerGroup = 1440;
    static constexpr uint32_t kProgressBytes = 360;

    // Flash access on flash addresses of FPGA 0's configuration flash. The
    // write takes a buffer with four spare bytes in front of the data.
    struct Flash {
        std::function<bool(uint32_t address, uint32_t length, uint8_t *out)> read;
        std::function<bool(uint32_t address, uint8_t *buffer, uint32_t length)> write;
        std::function<bool(uint32_t sector)> eraseSector;
    };
    // Fills the current local date and time in BCD (7 bytes as above).
    using Clock = std::function<void(uint8_t bcd[7])>;

    clock_record_run(Flash flash, Clock clock);

    void clock_record_init();
    void clock_record_deal();
    void dealwith_record_timing();

    void ExFlash_RD(uint32_t address, uint8_t *out, uint32_t length);
    void ExFlash_WR(uint32_t address, uint8_t *buffer, uint32_t length);
    void ExFlash_Erase_Format(uint32_t sector);

    static CLOCK_RECORD snapshot();
    // Minutes of a record from its 360 progress bytes.
    static uint32_t countMinutes(const uint8_t *progress);
    static void toBcd(uint16_t year, uint8_t month, uint8_t day, uint8_t hour, uint8_t minute, uint8_t second,
                      uint8_t out[7]);
    static uint32_t entryAddress(uint32_t entry);

private:
    void write(uint32_t address, const uint8_t *data, uint32_t length);
    void writeByte(uint32_t address, uint8_t value);
    void write32(uint32_t address, uint32_t value);
    uint32_t read32(uint32_t address);
    void copySector(uint32_t from, uint32_t to);
    uint32_t sequenceStep(uint32_t minutes, uint32_t sequence);
    void openGroup();
    void finishGroup(uint32_t g);

    Flash flash_;
    Clock clock_;
    static std::mutex &mutex();
};

#pragma once
// The reader of the receiving-card data files that the card check,
// self-recovery and scan-file load replay: the recovery file ("JXFX" in
// /data/rcvrecovery, a packed file) and the scan files (/data/smartmapping or
// the USB stick, one operation list each). One object, owned by the FPGA
// engine; the pages reach its listings through the engine.
//
// Packed file (little-endian): byte 3 the number N of entries, 12-byte
// entries from 4 (type 10 screen block, 11 XY block, 12 smart-debugging
// block; u32 length at 4, u32 file offset at 8). A block's base is the
// offset of the last entry of its type (0 without one).
//   screen block: 32-byte head (screen_num at 20), 52-byte screen records
//                 (para offset/length at 36/40, XY offset/length at 44/48)
//   XY block:     per screen at base + XY offset: u16 net count, 12-byte net
//                 records from 4 (u16 port, u16 cards, u32 card-area offset
//                 from the screen area, u32 length); a card area is a chain
//                 of card records (u16 operation count, 2 spare, 18-byte
//                 operation records)
//   smart-debugging block: per screen at base + para offset: u16 operation
//                 count, 2 spare, operation records from 4
// Scan file: 16-byte head, u16 operation count at 16, records from 20.
// Operation record: u32 data offset (from the start of the area that holds
// the record list; 16 in a scan file), u32 data length, u32 card address,
// u32 time-out in ms, u8 type, u8 target.
//
// Every read opens the file read-only under Utils::_file_deal_mutex, reads
// and closes it, and returns 0, or 1 when the file is missing, a read comes
// short, a position runs past the file or an index is out of range; the
// fields then keep what they held. The fields are written by the replay
// only (the FPGA thread); the file lists are guarded for the pages' threads.
#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <mutex>

class rcvRecovery {
public:
    static const char *const kRecoveryDir;     // "/data/rcvrecovery"
    static const char *const kSmartMappingDir; // "/data/smartmapping"
    static const char *const kUsbDir;          // "/mnt/usb1/"
    // A packed file can announce up to 255 entries; all have room.
    static constexpr int kEntries = 255;
    static constexpr uint32_t kScanRecords = 16;

    enum BlockType : uint8_t { ScreenBlock = 10, XYBlock = 11, SmartDebugBlock = 12 };

    struct Entry {
        uint8_t file_type = 0;
        uint32_t length = 0;
        uint32_t offset = 0;
    };
    struct ScreenHead {
        uint8_t type = 0;
        uint32_t rcv_para_len = 0;
        uint32_t rcv_para_crc32 = 0;
        uint32_t rcv_xy_len = 0;
        uint32_t rcv_xy_crc32 = 0;
        uint8_t screen_num = 0;
    };
    struct ScreenRecord {
        uint32_t config_id = 0;
        uint32_t net_use = 0;
        uint32_t rcv_para_offset = 0;
        uint32_t rcv_para_len = 0;
        uint32_t rcv_xy_offset = 0;
        uint32_t rcv_xy_len = 0;
    };
    struct NetRecord {
        uint16_t net_ledx = 0;
        uint16_t net_rcv_num = 0;
        uint32_t net_para_offset = 0;
        uint32_t net_para_len = 0;
    };
    struct OperateRecord {
        uint32_t offset = 0;
        uint32_t dataLen = 0;
        uint32_t targetAddr = 0;
        uint32_t timeticks = 0;
        uint8_t type = 0;
        uint8_t target = 0;
    };

    // 0 when `dir` exists; otherwise creates it: 1 when that worked, else 0.
    static int check_file_dir(const QString &dir);
    // 1 when the directory does not exist. Otherwise 0, and the list of the
    // directory (the recovery list for /data/rcvrecovery, the shared list
    // for /data/smartmapping and /mnt/usb1/; any other directory changes
    // nothing) becomes the names of its regular files, sorted ignoring case.
    int get_dir_file(const QString &dir);
    QStringList recovery_files() const;
    QStringList mapping_files() const;
    // Forget a list (its folder was emptied); the next listing fills it again.
    void clear_recovery_files();
    void clear_mapping_files();

    int get_rcvPackedFileNum(const QString &path);
    int get_rcvPackedFileInfo(const QString &path, unsigned char i);
    int update_rcvScreenHead(const QString &path);
    // Fails without reading when s is not below the head's screen_num.
    int update_rcvScreenIDinfo(const QString &path, unsigned char s);
    int update_rcvXYscreenNetnum(const QString &path);
    int update_rcvXYscreenNetpara(const QString &path, unsigned char j);
    // Walks the selected net's card area to card k (below net_rcv_num).
    int update_rcvXYrcvOperateTimes(const QString &path, unsigned char k, bool single);
    // Operation op (below the card's count) of the current card.
    int update_rcvXYrcvOperatepara(const QString &path, unsigned char op, bool single);
    int update_smartDebugingOperateTimes(const QString &path, bool single);
    int update_smartDebugingOperatepara(const QString &path, unsigned char op, bool single);
    int update_rcvOperatedata(const QString &path, uint64_t offset, unsigned char *buf, unsigned short n);
    // Clears the offsets and lengths of the selected screen record, so that a
    // scan file is read from position 0 of its areas.
    void init_para();

    // --- the fields the reads left ------------------------------------------------
    uint8_t pack_file_num() const { return packNum_; }
    Entry entry(int i) const { return i >= 0 && i < kEntries ? entries_[size_t(i)] : Entry(); }
    // Base of block type `type`: offset of the last entry of that type among
    // the announced ones, 0 without one.
    uint32_t block_base(uint8_t type) const;
    // The entry table holds an entry of `type`, or no entries at all.
    bool has_block(uint8_t type) const;
    ScreenHead screen_head() const { return head_; }
    ScreenRecord screen() const { return screen_; }
    uint16_t screen_net_num() const { return netNum_; }
    NetRecord net() const { return net_; }
    uint32_t card_position() const { return cardPosition_; }
    uint16_t rcv_operate_times() const { return cardOps_; }
    uint16_t smart_debug_operate_times() const { return debugOps_; }
    OperateRecord operation() const { return operation_; }

    // Where the data of the current operation lies in the file: in the XY
    // block (card area of the selected net) or in the smart-debugging area
    // (the selected screen's, or the scan file's).
    uint64_t xy_data_position() const;
    uint64_t smart_debug_data_position(bool single) const;

private:
    uint64_t xyCardArea() const;
    uint64_t smartDebugArea(bool single) const;
    int readRecord(const QString &path, uint64_t at, OperateRecord &out);

    mutable std::mutex listMutex_;
    QStringList recoveryFiles_;
    QStringList mappingFiles_;

    uint8_t packNum_ = 0;
    std::array<Entry, kEntries> entries_{};
    ScreenHead head_;
    ScreenRecord screen_;
    uint16_t netNum_ = 0;
    NetRecord net_;
    uint32_t cardPosition_ = 0;
    uint16_t cardOps_ = 0;
    uint16_t debugOps_ = 0;
    OperateRecord operation_;
};

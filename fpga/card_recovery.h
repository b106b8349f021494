#pragma once
// The card check, self-recovery and scan-file load of the FPGA thread's job
// step: one step machine for three work orders of g_send_para (5 check:
// search every net of the recovery file for its card identifier; 6
// self-recovery: replay the file's operations for the card the last check
// found; 2 scan load: replay a scan file's operations on the port chosen on
// the smart-mapping page), and the replay of one operation record.
//
// Work order fields (besides byte 0 job and byte 1 step): byte 3 packet
// total, u16 at 4 packet counter, byte 6 reply flag, u16 at 8 card counter,
// u16 at 10 card count of the port, u16 at 12 packet length, u32 at 20 step
// stamp, bytes 24-27 screen, net, card and operation index, u16 at 28
// replay sub-step (20-32), u16 at 30 result (65535 no answer yet, 255 no
// card needs recovery, else the index of the card that does), byte 32 retry
// counter. Steps 33 (a result) and 34-35 (a fault) end a run.
//
// The recovery file names no identifier per net: a check looks for the
// screen record's config id, and asks the cards to compare it (flag 1) when
// it is not 0.
//
// Progress 0-100 goes out on the check's own progress signal (jobs 5 and 6)
// or on the card jobs' signal (job 2); the result list reaches the pages
// through the result record and refresh events 1 and 99.
#include "core/shared_text.h"
#include "fpga/card_positions.h"
#include "fpga/rcv_recovery_file.h"
#include "fpga/recovery_result.h"

#include <QString>
#include <cstdint>
#include <memory>

class fpga_bus;
class port_params;
class card_search;
class card_packets;
class send_para;
class card_jobs;
class card_progress;

// The scan file chosen on the smart-mapping page: an absolute path directly
// inside /data/smartmapping or /mnt/usb1/. A scan load copies it when it
// starts.
extern SharedText g_jxfile_name;

enum RCV_CHECK_OR_RECOVERY : uint8_t { RCV_CHECK = 0, RCV_RECOVERY = 1, RCV_SCAN_LOAD = 2 };

class card_recovery {
public:
    static constexpr uint32_t kStartTicks = 239;
    static constexpr uint32_t kStartProgressTicks = 500;
    static constexpr uint32_t kSearchTicks = 500;
    static constexpr uint32_t kFaultEndTicks = 101;
    static constexpr uint8_t kRetries = 3;
    static constexpr uint8_t kReadTries = 3;
    static constexpr uint16_t kPacketData = 1000;

    // The bus (readiness), the port records, the card search (the check's
    // search packets), the packet builders, the card engine's work order, the
    // card jobs (sending, pauses, progress) and the reader of the data files.
    card_recovery(fpga_bus &bus, port_params &ports, card_search &search, card_packets &packets, send_para &order,
                  card_jobs &jobs, rcvRecovery &reader);
    ~card_recovery();
    card_recovery(const card_recovery &) = delete;
    card_recovery &operator=(const card_recovery &) = delete;

    // Readies job `op` (2, 5 or 6) before the work order is set: 2 copies
    // the chosen scan file (refused when it lies elsewhere) and the page's
    // layout, 5 empties the result list, 6 needs a card the check found.
    bool prepare(uint8_t op);
    // One step of job 2, 5 or 6 (mode 2, 0, 1).
    void rcv_recovery_check_deal(RCV_CHECK_OR_RECOVERY mode);
    // One sub-step of the replay of the current operation record, whose data
    // lies at `data_offset` of `file`; 1 when the record is done.
    uint8_t load_rcv_xy_operate(const QString &file, uint64_t data_offset, bool scan_load);

    recovery_result &result() { return result_; }
    // Progress of the check and the self-recovery.
    card_progress *progress() const { return progress_.get(); }
    // The file the running job reads.
    QString file() const { return file_; }

    // Whether `path` may be loaded as a scan file.
    static bool acceptedScanFile(const QString &path);

private:
    // The job's step (work order byte 1) and the search result word (u16
    // at 30).
    uint8_t step() const;
    uint16_t resultWord() const;
    void setResult(uint16_t value);
    card_progress *target() const;
    void emitProgress(int percent);
    void toStep(uint8_t s);
    void fault(const char *text);
    void startProgress();
    void finishResult();
    void finishFault();
    void listFiles();
    void readEntries();
    void checkScreen();
    void replayChoice();
    void readNet();
    void searchNet();
    void awaitSearch();
    void nextNet();
    void smartDebugStart();
    void replayStep(bool xy);
    void readOperation(bool xy);

    // Replay sub-steps.
    void subStep(uint16_t s);
    uint16_t subStep() const;
    void chooseOperation();
    void sendRam(bool scan_load);
    void sendRecord(uint16_t s, bool scan_load);
    void awaitCard(bool scan_load);
    static uint16_t retrySubStep(const rcvRecovery::OperateRecord &op, uint16_t perCard);
    bool readData(uint64_t at, uint8_t *out, uint16_t n);
    uint32_t timeoutTicks() const;
    bool ramWrite() const;
    bool packetsLeft() const;
    void sendTo(const uint8_t *packet, uint16_t length);

    fpga_bus &bus_;
    port_params &ports_;
    card_search &search_;
    card_packets &packets_;
    // The card engine's work order.
    send_para &g_send_para;
    card_jobs &jobs_;
    rcvRecovery &reader_;
    std::unique_ptr<card_progress> progress_;
    recovery_result result_;

    RCV_CHECK_OR_RECOVERY mode_ = RCV_CHECK;
    QString file_;
    QString chosen_;
    LineType layout_;
    uint32_t startStamp_ = 0;
    uint8_t targetPort_ = 0;
    uint64_t dataOffset_ = 0;
    uint8_t readTries_ = 0;
    bool replayFault_ = false;
};

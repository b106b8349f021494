#pragma once
// The card jobs of the FPGA thread's job step that the smart-mapping page
// starts: 1 smart mapping (every card of one port gets its canvas position
// from the cabinet layout), 3 save (every card stores its parameters in its
// own flash), 4 mapping switch (the cards' mapping on or off). One step per
// management pass; waits are stamped in ticks; progress 0-100 goes out on
// the engine's progress signal, 100 once at the end.
//
// Work order (g_send_para): byte 0 job, byte 1 step, byte 2 global port,
// byte 6 reply flag (a card's 'g' answer), u16 at 8 card index, u16 at 10
// card count, u16 at 12 packet length, u32 at 16 switch value (9 on, 0
// off), u32 at 20 step stamp. g_change word 2 progress stamp, 46 progress
// counter. While a host is active (pc_cmd_valid) the steps wait; 80 ticks
// after its last frame the mark is cleared and every wait starts afresh.
#include "fpga/card_positions.h"

#include <atomic>
#include <cstdint>
#include <memory>

class port_params;
class port_exchange;
class card_search;
class card_packets;
class send_para;
class card_progress;

class card_jobs {
public:
    static constexpr uint32_t kReplyTicks = 1200;
    static constexpr uint32_t kEndTicks = 201;
    static constexpr uint32_t kProgressTicks = 101;
    static constexpr uint32_t kHostQuietTicks = 80;

    // The port records (cards per port), the packets' way to the ports, the
    // card search (a host's take-over), the packet builders and the card
    // engine's work order.
    card_jobs(port_params &ports, port_exchange &exchange, card_search &search, card_packets &packets,
              send_para &order);
    ~card_jobs();
    card_jobs(const card_jobs &) = delete;
    card_jobs &operator=(const card_jobs &) = delete;

    // Readies job 1, 3 or 4 before the work order is set (for job 4 `arg` is
    // the switch value; job 1 takes a copy of line_type); false for others.
    bool prepare(uint8_t op, uint32_t arg);
    // The step of job 1, 3 or 4; false when none of them is set.
    bool job_step();

    void SmartMapping_deal();
    void save_para_deal();
    void mapping_enable_deal();

    card_progress *progress() const { return progress_.get(); }
    // The layout the running smart mapping uses.
    LineType layout() const { return layout_; }

    // --- shared by every card job -----------------------------------------------
    // While a host is active the job waits (true); 80 ticks after its last
    // frame the mark is cleared. The stamps restart either way.
    bool hostPause();
    // Step stamp (u32 at 20) and progress stamp (g_change word 2) := now.
    void stamp();
    // In a waiting step: every 101 ticks the next of 1..99 on `to` (the
    // jobs' own progress when null).
    void progressTick(card_progress *to = nullptr);
    // Sends a packet on global port 0-23 (12-23 on FPGA 1) after clearing
    // the reply flag, and takes any answer already waiting.
    void send(uint8_t globalPort, const uint8_t *packet, uint16_t length);
    // Ticks since the step stamp.
    uint32_t sinceStep() const;
    // The reply flag was raised (a card's 'g' answer); it is cleared.
    bool replied();
    // A packet went out and its answer has not come yet: the thread polls
    // the receive side between its passes.
    bool awaiting() const { return awaiting_.load(); }
    // The job is over: its bytes are cleared.
    void end();

private:
    // The job's step (work order byte 1).
    uint8_t step() const;
    void setStep(uint8_t s);
    void awaitAnswer(uint32_t timeout, uint8_t next, const char *answered, const char *late = "\n timeout!!! ");
    void emitProgress(int percent);
    void finish();
    void portsStep(bool save);

    port_params &ports_;
    port_exchange &exchange_;
    card_search &search_;
    card_packets &packets_;
    // The card engine's work order.
    send_para &g_send_para;
    std::atomic<bool> awaiting_{false};
    LineType layout_;
    std::unique_ptr<card_progress> progress_;
};

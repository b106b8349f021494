#pragma once
// The receiving-card side of the FPGA engine, owned by fpga_manage and run on
// its thread: the per-port card records in each FPGA's parameter RAM (card
// count and status byte of output ports 0-15) and the card jobs of the job
// step (1 smart mapping, 2 load a scan file, 3 save to the cards, 4 mapping
// switch, 5 card check, 6 self-recovery, asked for in g_send_para byte 0).
//
// The jobs are not built yet: a start is refused, and a job byte set by other
// means holds the periodic checks off without running anything.
//
// The records live in the engine's parameter mirrors (fpga_manage's RAM
// mutex guards them); the FPGA's RAM is written through the engine.
#include <cstdint>

class fpga_manage;

class card_engine {
public:
    static constexpr uint8_t kPorts = 16;
    // Ports whose records follow the link bits (the ports an FPGA drives).
    static constexpr uint8_t kLinkedPorts = 12;

    // The engine's two parameter-RAM mirrors (1024 bytes each).
    card_engine(fpga_manage &engine, uint8_t *mirror0, uint8_t *mirror1);
    card_engine(const card_engine &) = delete;
    card_engine &operator=(const card_engine &) = delete;

    // --- port records ---------------------------------------------------------
    // Offsets of port p's card count (u16) and status byte in the parameter
    // RAM (ports 0-15; others give port 0's).
    static uint16_t countOffset(uint8_t port);
    static uint16_t statusOffset(uint8_t port);
    // Card count of `port` (0-15) of `fpga`, from the mirror.
    uint16_t port_cards(uint8_t fpga, uint8_t port) const;
    // 16-bit sum of the card counts of ports 0-15 of `fpga`.
    uint16_t fpga_cards(uint8_t fpga) const;
    // Both FPGAs' sums added (16-bit).
    uint16_t total_cards() const;
    // Ports 0-11 of `fpga` whose bit in `links` is 0 get count 0 and status 0
    // in the mirror and, where that changed them, in the FPGA's RAM at once.
    void clear_unlinked(uint8_t fpga, uint16_t links);

    // --- jobs -----------------------------------------------------------------
    // Starts job `op` with its argument for the job step. Refused (false) while
    // the jobs are not built: nothing is set.
    bool start_job(uint8_t op, uint32_t arg);
    // The job step of a management pass: false when no job (1-6) is set, so
    // the pass runs the periodic checks instead.
    bool job_step();
    // No job byte set at all (the thread may sleep longer).
    bool idle() const;

private:
    uint8_t *mirror(uint8_t fpga) const { return mirrors_[fpga & 1]; }

    fpga_manage &engine_;
    uint8_t *mirrors_[2];
};

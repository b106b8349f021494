#pragma once
// The receiving-card side of the FPGA engine, owned by fpga_manage and run on
// its thread (and, for pass-through frames, on the link threads):
//   port records    card count and status byte of output ports 0-15 in each
//                   FPGA's parameter RAM (here)
//   port_exchange   packets to and from the output ports, pass-through
//   card_search     the search sweep and the card counts it books
//   card_jobs       smart mapping, save to the cards, mapping switch
//   card_recovery   card check, self-recovery, scan-file load
//   light_sensor    the multi-function card's light reading
//
// The records live in the engine's parameter mirrors (under the mirrors' RAM
// lock); the FPGA's RAM is written through the engine. The work order of the
// jobs (g_send_para) and the packet builders that use it are the card
// engine's own.
#include "fpga/card_packets.h"
#include "fpga/send_para.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

class fpga_manage;
class fpga_mirrors;
class port_exchange;
class card_search;
class card_jobs;
class card_recovery;
class light_sensor;
class rcvRecovery;

class card_engine {
public:
    static constexpr uint8_t kPorts = 16;
    // Ports whose records follow the link bits (the ports an FPGA drives).
    static constexpr uint8_t kLinkedPorts = 12;

    // The engine's mirrors (the records are in its parameter images) and its
    // reader of the card data files.
    card_engine(fpga_manage &engine, fpga_mirrors &mirrors, rcvRecovery &files);
    ~card_engine();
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
    // Ports 0-11 of `fpga` whose bit in `links` is 0 get count 0 and status 0
    // in the mirror and, where that changed them, in the FPGA's RAM at once.
    void clear_unlinked(uint8_t fpga, uint16_t links);
    // Count and status of `port` (0-15) into the mirror, then the FPGA's RAM
    // from the count field to the status field in one write.
    void set_port_record(uint8_t fpga, uint8_t port, uint16_t count, uint8_t status);

    // --- jobs -----------------------------------------------------------------
    // Starts job `op` (1-6) with its argument: the job readies itself, then
    // the work order is set and the thread woken. Refused (false, nothing
    // set) while a job or the USB upgrade runs, for other jobs, or when the
    // job refuses (see card_jobs and card_recovery). The caller serialises
    // starts (fpga_manage's start lock).
    bool start_job(uint8_t op, uint32_t arg);
    // The job step of a management pass: false when no job (1-6) is set, so
    // the pass runs the periodic checks instead.
    bool job_step();
    // No job byte set at all (the thread may sleep longer).
    bool idle() const;
    // An answer is due: a pass-through frame's or a job packet's.
    bool reply_due() const;
    // A card answered the running job's packet: the job goes on now, between
    // two ticks, up to its next packet (a few steps at most), so a replay is
    // paced by the cards' answers and not by the tick. False when no answer
    // was waiting (nothing ran).
    bool reply_pass();

    // The work order and the packet builders that keep their lengths in it.
    send_para &order() { return g_send_para; }
    const send_para &order() const { return g_send_para; }
    card_packets &packets() { return packets_; }

    port_exchange &exchange() { return *exchange_; }
    card_search &search() { return *search_; }
    card_jobs &jobs() { return *jobs_; }
    card_recovery &recovery() { return *recovery_; }
    light_sensor &sensor() { return *sensor_; }

private:
    fpga_manage &engine_;
    fpga_mirrors &mirrors_;
    send_para g_send_para;
    card_packets packets_{g_send_para};
    std::unique_ptr<port_exchange> exchange_;
    std::unique_ptr<card_search> search_;
    std::unique_ptr<card_jobs> jobs_;
    std::unique_ptr<card_recovery> recovery_;
    std::unique_ptr<light_sensor> sensor_;
};

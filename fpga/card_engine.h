#pragma once
// The receiving-card side of the FPGA engine, owned by fpga_manage and run on
// its thread (and, for pass-through frames, on the link threads). It owns the
// work order of the jobs (g_send_para), the packet builders that use it and,
// made in this order and handed what they use, its parts:
//   port_exchange   packets to and from the output ports, pass-through
//   card_search     the search sweep and the card counts it books (the port
//                   records are port_params')
//   card_jobs       smart mapping, save to the cards, mapping switch
//   card_recovery   card check, self-recovery, scan-file load
//   light_sensor    the multi-function card's light reading
// The receive side hands search answers to the search through functions the
// card engine gives it (port_exchange::Listener).
#include "fpga/card_packets.h"
#include "fpga/send_para.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

class fpga_bus;
class port_params;
class usb_upgrade;
class port_exchange;
class card_search;
class card_jobs;
class card_recovery;
class light_sensor;
class rcvRecovery;

class card_engine {
public:
    // The bus, the port records, the reader of the card data files, the USB
    // upgrade (no job starts while it runs) and the FPGA thread's wake.
    card_engine(fpga_bus &bus, port_params &ports, rcvRecovery &files, const usb_upgrade &upgrade,
                std::function<void()> wake);
    ~card_engine();
    card_engine(const card_engine &) = delete;
    card_engine &operator=(const card_engine &) = delete;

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
    const usb_upgrade &upgrade_;
    std::function<void()> wake_;
    send_para g_send_para;
    card_packets packets_{g_send_para};
    std::unique_ptr<port_exchange> exchange_;
    std::unique_ptr<card_search> search_;
    std::unique_ptr<card_jobs> jobs_;
    std::unique_ptr<card_recovery> recovery_;
    std::unique_ptr<light_sensor> sensor_;
};

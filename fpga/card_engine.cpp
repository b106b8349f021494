/*
 * Builds the card engine's parts in dependency order, each handed references to those made before
 * it. Jobs are routed to card_jobs or card_recovery by the op byte of the work order. start_job
 * lets the chosen part prepare, then clears the reply flag and step, writes the op last and wakes
 * the thread. job_step and reply_pass then advance that job on the FPGA thread. Members are
 * destroyed in reverse order, so the parts holding references to the exchange and the work order
 * go first.
 */
#include "fpga/card_engine.h"

#include "fpga/card_jobs.h"
#include "fpga/card_recovery.h"
#include "fpga/card_search.h"
#include "fpga/light_sensor.h"
#include "fpga/port_exchange.h"
#include "fpga/usb_upgrade.h"

#include <utility>

card_engine::card_engine(fpga_bus &bus, port_params &ports, rcvRecovery &files, const usb_upgrade &upgrade,
                         std::function<void()> wake)
    : upgrade_(upgrade), wake_(std::move(wake))
{
    port_exchange::Listener listener;
    // The lambdas read search_ only when called, so they reach the search object made right after
    // the exchange.
    listener.search_answers = [this](uint8_t fpga) { search_->deal_with_search_concurrent(fpga); };
    listener.search_count = [this](const uint8_t *answer, uint32_t length, uint8_t port, uint8_t fpga) {
        search_->update_eth_rcv_num(answer, length, port, fpga);
    };
    listener.wake = wake_;
    exchange_.reset(new port_exchange(bus, ports, g_send_para, std::move(listener)));
    search_.reset(new card_search(bus, ports, *exchange_, g_send_para));
    jobs_.reset(new card_jobs(ports, *exchange_, *search_, packets_, g_send_para));
    recovery_.reset(new card_recovery(bus, ports, *search_, packets_, g_send_para, *jobs_, files));
    sensor_.reset(new light_sensor(bus, *exchange_));
}

card_engine::~card_engine() = default;

bool card_engine::start_job(uint8_t op, uint32_t arg)
{
    if (g_send_para[0].load() != 0 || upgrade_.requested())
        return false;
    // Ops 2, 5 and 6 are replays prepared by card_recovery; every other op goes to card_jobs,
    // which accepts only 1, 3 and 4.
    const bool replay = op == 2 || op == 5 || op == 6;
    if (!(replay ? recovery_->prepare(op) : jobs_->prepare(op, arg)))
        return false;
    // The reply flag (slot 6) and step (slot 1) are cleared before the op (slot 0) is written, so
    // the thread never sees a new op with an old step or a stale answer.
    g_send_para[6] = 0;
    g_send_para[1] = 0;
    g_send_para[0] = op;
    wake_();
    return true;
}

bool card_engine::job_step()
{
    switch (g_send_para[0].load()) {
    case 2:
        recovery_->rcv_recovery_check_deal(RCV_SCAN_LOAD);
        return true;
    case 5:
        recovery_->rcv_recovery_check_deal(RCV_CHECK);
        return true;
    case 6:
        recovery_->rcv_recovery_check_deal(RCV_RECOVERY);
        return true;
    default:
        return jobs_->job_step();
    }
}

bool card_engine::reply_due() const
{
    return exchange_->answer_due() || jobs_->awaiting();
}

bool card_engine::reply_pass()
{
    // Steps from an answer to the next packet: the answer taken, the record
    // finished, the next record read and prepared, its first packet sent.
    constexpr int kSteps = 8;
    if (g_send_para[6].load() != 1 || !jobs_->awaiting() || g_send_para[0].load() == 0)
        return false;
    // Stops early once the job ends (op 0), or once it has sent a new packet whose answer has not
    // yet come.
    for (int i = 0; i < kSteps && g_send_para[0].load() != 0; ++i) {
        job_step();
        if (jobs_->awaiting() && g_send_para[6].load() != 1)
            break;
    }
    return true;
}

bool card_engine::idle() const
{
    return g_send_para[0].load() == 0;
}

#include "fpga/card_engine.h"

#include "core/global.h"
#include "core/ram_para_block.h"
#include "fpga/card_jobs.h"
#include "fpga/card_recovery.h"
#include "fpga/card_search.h"
#include "fpga/fpga_manage.h"
#include "fpga/fpga_mirrors.h"
#include "fpga/light_sensor.h"
#include "fpga/port_exchange.h"
#include "fpga/usb_upgrade.h"

#include <mutex>

namespace {

constexpr uint16_t kCardCount[card_engine::kPorts] = {100, 102, 108, 110, 560, 564, 568, 572,
                                                       640, 644, 648, 652, 656, 660, 664, 668};
constexpr uint16_t kCardStatus[card_engine::kPorts] = {104, 106, 112, 114, 562, 566, 570, 574,
                                                        642, 646, 650, 654, 658, 662, 666, 670};


} // namespace

card_engine::card_engine(fpga_manage &engine, fpga_mirrors &mirrors, rcvRecovery &files)
    : engine_(engine), mirrors_(mirrors)
{
    exchange_.reset(new port_exchange(engine, *this));
    search_.reset(new card_search(engine, *this));
    jobs_.reset(new card_jobs(engine, *this));
    recovery_.reset(new card_recovery(engine, *this, *jobs_, files));
    sensor_.reset(new light_sensor(engine, *this));
}

card_engine::~card_engine() = default;

uint16_t card_engine::countOffset(uint8_t port)
{
    return kCardCount[port < kPorts ? port : 0];
}

uint16_t card_engine::statusOffset(uint8_t port)
{
    return kCardStatus[port < kPorts ? port : 0];
}

uint16_t card_engine::port_cards(uint8_t fpga, uint8_t port) const
{
    auto m = mirrors_.lock();
    return RamPara::getU16(m->MCU_RAM_PARA_func[fpga & 1], countOffset(port));
}

uint16_t card_engine::fpga_cards(uint8_t fpga) const
{
    auto m = mirrors_.lock();
    uint16_t sum = 0;
    for (uint8_t port = 0; port < kPorts; ++port)
        sum = static_cast<uint16_t>(sum + RamPara::getU16(m->MCU_RAM_PARA_func[fpga & 1], kCardCount[port]));
    return sum;
}

void card_engine::clear_unlinked(uint8_t fpga, uint16_t links)
{
    fpga &= 1;
    for (uint8_t port = 0; port < kLinkedPorts; ++port) {
        if (links & (1u << port))
            continue;
        const uint16_t count = kCardCount[port], status = kCardStatus[port];
        bool changed = false;
        {
            auto m = mirrors_.lock();
            uint8_t *p = m->MCU_RAM_PARA_func[fpga];
            changed = p[count] || p[count + 1] || p[status];
            p[count] = 0;
            p[count + 1] = 0;
            p[status] = 0;
        }
        if (!changed)
            continue;
        const uint8_t zero[2] = {0, 0};
        engine_.write_fpga_ram(zero, count, 2, 1, fpga);
        engine_.write_fpga_ram(zero, status, 1, 1, fpga);
    }
}

void card_engine::set_port_record(uint8_t fpga, uint8_t port, uint16_t count, uint8_t status)
{
    if (port >= kPorts)
        return;
    fpga &= 1;
    const uint16_t from = kCardCount[port], to = kCardStatus[port];
    uint8_t bytes[8];
    {
        auto m = mirrors_.lock();
        uint8_t *p = m->MCU_RAM_PARA_func[fpga];
        p[from] = static_cast<uint8_t>(count);
        p[from + 1] = static_cast<uint8_t>(count >> 8);
        p[to] = status;
        for (uint16_t i = from; i <= to; ++i)
            bytes[i - from] = p[i];
    }
    engine_.write_fpga_ram(bytes, from, static_cast<uint32_t>(to - from + 1), 1, fpga);
}

bool card_engine::start_job(uint8_t op, uint32_t arg)
{
    if (g_send_para[0].load() != 0 || engine_.upgrade()->requested())
        return false;
    const bool replay = op == 2 || op == 5 || op == 6;
    if (!(replay ? recovery_->prepare(op) : jobs_->prepare(op, arg)))
        return false;
    g_send_para[6] = 0;
    g_send_para[1] = 0;
    g_send_para[0] = op;
    engine_.wake();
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

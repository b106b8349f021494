/*
 * Runs smart mapping (op 1), save to the cards (op 3) and the mapping switch (op 4) as step
 * machines, advanced one step per job_step call. The shared work order holds their state: byte 0
 * the op, 1 the step, 2 the current global port and 6 the reply flag. It also holds a 16-bit card
 * index at 8 and count at 10, the op-4 argument at 16 and the step's tick stamp at 20. A sending
 * step calls send, which clears the reply flag and polls. The next step waits in awaitAnswer for
 * the flag or a timeout, and step 9 ends the job once kEndTicks have passed.
 */
#include "fpga/card_jobs.h"

#include "core/global.h"
#include "core/utils.h"
#include "fpga/card_packets.h"
#include "fpga/card_progress.h"
#include "fpga/card_search.h"
#include "fpga/engine_say.h"
#include "fpga/engine_stamps.h"
#include "fpga/port_exchange.h"
#include "fpga/port_params.h"
#include "fpga/send_para.h"

#include <cstdio>

// Consumes the reply flag, so one answer advances exactly one waiting step.
bool card_jobs::replied()
{
    if (g_send_para[6].load() != 1)
        return false;
    g_send_para[6] = 0;
    awaiting_ = false;
    return true;
}

uint8_t card_jobs::step() const
{
    return g_send_para[1].load();
}

void card_jobs::setStep(uint8_t s)
{
    g_send_para[1] = s;
}

uint32_t card_jobs::sinceStep() const
{
    return Utils::getTimeSpace(g_send_para.u32(20));
}

card_jobs::card_jobs(port_params &ports, port_exchange &exchange, card_search &search, card_packets &packets,
                     send_para &order)
    : ports_(ports), exchange_(exchange), search_(search), packets_(packets), g_send_para(order),
      progress_(new card_progress)
{
}

card_jobs::~card_jobs() = default;

bool card_jobs::prepare(uint8_t op, uint32_t arg)
{
    if (op != 1 && op != 3 && op != 4)
        return false;
    // Smart mapping freezes the current layout at start; op 4's argument goes to offset 16 of the
    // work order.
    if (op == 1)
        layout_ = LineType::current();
    if (op == 4)
        g_send_para.setU32(16, arg);
    return true;
}

bool card_jobs::job_step()
{
    switch (g_send_para[0].load()) {
    case 1:
        SmartMapping_deal();
        return true;
    case 3:
        save_para_deal();
        return true;
    case 4:
        mapping_enable_deal();
        return true;
    default:
        return false;
    }
}

void card_jobs::emitProgress(int percent)
{
    emit progress_->progress(percent);
}

void card_jobs::stamp()
{
    const uint32_t now = G_timeTicks.load();
    g_send_para.setU32(20, now);
    // One tick value restarts both the step timer and the progress-tick timer.
    g_change[2] = now;
}

// While a host command is marked valid the job makes no progress, and stamping each pass keeps the
// step's timeout from running out. After kHostQuietTicks without host traffic, the mark is cleared
// and the searched ports are forgotten. This pass is still skipped.
bool card_jobs::hostPause()
{
    if (pc_cmd_valid.load() != 1)
        return false;
    if (Utils::getTimeSpace(pc_cmd_time.load()) > kHostQuietTicks) {
        pc_cmd_valid = 0;
        search_.clear_searched_ports();
    }
    stamp();
    return true;
}

void card_jobs::progressTick(card_progress *to)
{
    if (Utils::getTimeSpace(g_change[2].load()) < kProgressTicks)
        return;
    // The counter runs 1 to 99 and wraps, so 99 becomes 1.
    const uint32_t counter = g_change[46].load() >= 99 ? 1 : g_change[46].load() + 1;
    g_change[46] = counter;
    g_change[2] = G_timeTicks.load();
    emit (to ? to : progress_.get())->progress(int(counter));
}

void card_jobs::finish()
{
    // Waits kEndTicks after the last stamp, then reports 100 and clears op and step.
    if (sinceStep() < kEndTicks)
        return;
    emitProgress(100);
    end();
}

void card_jobs::end()
{
    awaiting_ = false;
    g_send_para[1] = 0;
    g_send_para[0] = 0;
}

// A waiting step: on the card's answer, or more than `timeout` ticks after
// the step's stamp, go on to step `next`; meanwhile the progress ticks.
void card_jobs::awaitAnswer(uint32_t timeout, uint8_t next, const char *answered, const char *late)
{
    if (replied()) {
        setStep(next);
        if (answered)
            engineSay(answered);
    } else if (sinceStep() > timeout) {
        setStep(next);
        if (late)
            engineSay(late);
    }
    progressTick();
}

void card_jobs::send(uint8_t globalPort, const uint8_t *packet, uint16_t length)
{
    if (globalPort > 23)
        return;
    // Global ports 0-11 belong to FPGA 0 and 12-23 to FPGA 1, so port 15 goes to FPGA 1 port 3.
    const uint8_t fpga = globalPort >= 12 ? 1 : 0;
    // A late answer of an earlier packet must not count for this one.
    g_send_para[6] = 0;
    awaiting_ = true;
    exchange_.Send_to_port(packet, length, static_cast<uint8_t>(globalPort - 12 * fpga), fpga);
    // An answer that is already there raises the reply flag now, and the
    // thread's next pass follows at once.
    const bool both[2] = {true, true};
    exchange_.poll(both);
}

void card_jobs::SmartMapping_deal()
{
    if (hostPause())
        return;
    uint8_t packet[32];
    const uint8_t port = g_send_para[2].load();
    // Taken from the port byte before step 0 resets it; the sending steps use the value set in an
    // earlier pass.
    const uint8_t inFpga = static_cast<uint8_t>(port >= 12 ? port - 12 : port);
    switch (step()) {
    case 0:
        g_send_para.setU16(8, 0);
        g_send_para[2] = layout_.port;
        setStep(1);
        engineSay("\n start send rcv card smartmapping!!! ");
        break;
    case 1: {
        const uint16_t count = ports_.get_port_card_num(port);
        g_send_para.setU16(10, count);
        if (count == 0) {
            setStep(4);
        } else if (g_send_para.u16(8) >= count) {
            g_send_para[2] = layout_.port;
            setStep(5);
        } else {
            setStep(2);
        }
        break;
    }
    case 2: {
        packets_.rcv_card_cmd_create(packet, inFpga, layout_);
        send(port, packet, 23);
        const uint16_t index = static_cast<uint16_t>(g_send_para.u16(8) + 1);
        g_send_para.setU16(8, index);
        setStep(3);
        stamp();
        // The divisor keeps one share for the final reset: with 4 cards, the first packet reports
        // 1*100/5 = 20 %.
        emitProgress(int(index * 100 / (g_send_para.u16(10) + 1)));
        g_change[46] = 0;
        break;
    }
    case 3:
        awaitAnswer(kReplyTicks, 1, "\n rcv message back!!! ");
        break;
    case 4:
        setStep(9);
        emitProgress(90);
        stamp();
        engineSay("\n send rcv card smartmapping over!!! ");
        break;
    case 5: {
        const uint16_t index = g_send_para.u16(8), count = g_send_para.u16(10);
        // Once the reset is answered the index is count + 1, so this branch leads to the end of
        // the job.
        if (index != count) {
            setStep(4);
            break;
        }
        packets_.ram_reset_cmd_create(packet, 1, 0xFFFF, inFpga);
        send(port, packet, 15);
        emitProgress(int(index * 100 / (count + 1)));
        g_send_para.setU16(8, static_cast<uint16_t>(index + 1));
        setStep(6);
        stamp();
        g_change[46] = 0;
        break;
    }
    case 6:
        awaitAnswer(kReplyTicks, 5, nullptr, nullptr);
        break;
    case 9:
        if (sinceStep() >= kEndTicks)
            engineSay("\n send rcv card smartmapping ending !!! ");
        finish();
        break;
    default:
        break;
    }
}

void card_jobs::save_para_deal()
{
    portsStep(true);
}

void card_jobs::mapping_enable_deal()
{
    portsStep(false);
}

// Save and mapping switch: every global port with cards in turn.
void card_jobs::portsStep(bool save)
{
    if (hostPause())
        return;
    const uint8_t port = g_send_para[2].load();
    switch (step()) {
    case 0:
        g_send_para[2] = 0;
        setStep(1);
        engineSay("\n start send save para!!! ");
        break;
    case 1: {
        // Ports past 23 end the sweep. A port without cards is skipped, one port per pass.
        if (port > 23) {
            setStep(4);
            break;
        }
        const uint16_t count = ports_.get_port_card_num(port);
        if (count != 0) {
            g_send_para.setU16(10, count);
            setStep(2);
        } else {
            g_send_para[2] = static_cast<uint8_t>(port + 1);
        }
        break;
    }
    case 2: {
        uint8_t packet[16];
        const uint8_t inFpga = static_cast<uint8_t>(port >= 12 ? port - 12 : port);
        uint16_t length;
        if (save) {
            packets_.save_para_cmd_create(packet, inFpga);
            length = 13;
        } else {
            packets_.mapping_enable_cmd_create(inFpga, packet);
            length = 15;
        }
        send(port, packet, length);
        // Progress follows the port number, so port 12 reports 48 %.
        emitProgress(port * 100 / 25);
        g_send_para[2] = static_cast<uint8_t>(port + 1);
        g_change[46] = 0;
        stamp();
        setStep(3);
        break;
    }
    case 3:
        // Saving gets 100 ticks per card on top of kReplyTicks, so 5 cards wait up to 500 +
        // kReplyTicks. Either way the job returns to step 1 with the next port.
        awaitAnswer(save ? 100u * g_send_para.u16(10) + kReplyTicks : kReplyTicks, 1, nullptr);
        break;
    case 4:
        setStep(9);
        emitProgress(95);
        stamp();
        engineSay(save ? "\n send save para over!!! " : "\n send mapping para over!!! ");
        break;
    case 9:
        finish();
        break;
    default:
        break;
    }
}

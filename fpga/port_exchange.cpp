/*
 * Moves packets between the host links, the controller and the FPGAs' output ports. Frames go out
 * through per-pair transmit RAM blocks and length registers, and answers come back from per-pair
 * receive blocks, to be routed to a link, a search count, the card-reply slot or the multicast
 * collector. One recursive port mutex serialises sending, receiving and the pass-through queue, so
 * code already holding it can call back into Send_to_port or reg_IRQ_Dealwith. A pass-through
 * frame owns the ports through g_passby_trans_port until its answer arrives or kPassAnswerTicks
 * pass; frames arriving meanwhile queue in waiting_.
 */
#include "fpga/port_exchange.h"

#include "core/debug_switch.h"
#include "core/global.h"
#include "core/utils.h"
#include "core/little_endian.h"
#include "drivers/fpga_pad_lines.h"
#include "fpga/engine_stamps.h"
#include "fpga/fpga_bus.h"
#include "fpga/port_params.h"
#include "fpga/send_para.h"
#include "platform/line_log.h"

#include <QMutexLocker>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>
#include <utility>

namespace {

// Per pair (0-7): transmit block, transmit length register (bits 8-9 in
// register 27 or 158 at bit 2(k & 3)).
constexpr uint8_t kTxBlock[8] = {3, 5, 7, 9, 11, 13, 15, 17};
// Indexed by port / 2, so two neighbouring ports share a block: port 9 uses block 11 and length
// register 154.
constexpr uint8_t kTxLength[8] = {26, 134, 136, 138, 154, 155, 156, 157};
// Per receiving pair (0-5): receive block, length register (bits 8-9 in
// register 25 or 153 at bit 2(k & 3)).
constexpr uint8_t kRxBlock[6] = {2, 4, 6, 8, 10, 12};
// Only the first six pairs have a receive block.
constexpr uint8_t kRxLength[6] = {24, 133, 135, 137, 149, 150};

// The send-ready wait ends at 300 ticks or after 3 seconds, whichever comes first.
constexpr uint32_t kSendReadyTicks = 300;
constexpr auto kSendReadyTime = std::chrono::seconds(3);
// A busy transmitter is asked again once a millisecond: the wait sleeps
// rather than spins.
constexpr auto kSendReadyPoll = std::chrono::milliseconds(1);


// Replaces byte `at` of a packet of `n` bytes and keeps its check byte (the
// last) in step: the old value XORed out, the new one in.
void patch(uint8_t *p, uint32_t n, uint32_t at, uint8_t value)
{
    // Example: check byte 0x5A with byte 0x03 replaced by 0x07 gives 0x5A ^ 0x03 ^ 0x07 = 0x5E.
    p[n - 1] = static_cast<uint8_t>(p[n - 1] ^ p[at] ^ value);
    p[at] = value;
}

// Bits 4-5 of byte `at` := `bits` (0-3).
void patchPortBits(uint8_t *p, uint32_t n, uint32_t at, uint8_t bits)
{
    // Example: byte 0x35 with bits 2 gives (0x35 & 0xCF) | 0x20 = 0x25.
    patch(p, n, at, static_cast<uint8_t>((p[at] & ~0x30) | ((bits & 3) << 4)));
}

uint8_t intLine(uint8_t fpga) { return fpga == 0 ? FpgaPadLines::FPGA0_IRQ : FpgaPadLines::FPGA1_IRQ; }

} // namespace

port_exchange::port_exchange(fpga_bus &bus, port_params &ports, send_para &order, Listener listener)
    : bus_(bus), ports_(ports), listener_(std::move(listener)), g_send_para(order)
{
}

Hook<void(uint8_t, const uint8_t *, uint32_t)> port_exchange::passby_answer{"port_exchange::passby_answer"};

void port_exchange::setRegister(uint8_t fpga, uint8_t reg, uint8_t mask, uint8_t value)
{
    bus_.write_to_register(reg, mask, value, fpga);
}

// --- links ---------------------------------------------------------------------

bool port_exchange::answer_due() const
{
    // An answer is due while a link owns the ports or while a given-up frame's answer is still
    // awaited.
    return g_passby_trans_port.load() != 255 || givenUp_.load();
}

void port_exchange::withdraw(uint8_t link)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    giveUp(link);
}

// The port mutex is held.
void port_exchange::giveUp(uint8_t link)
{
    // Drops every queued frame of the link. Ownership is released only when that link is the
    // current owner, and givenUp_ then keeps the ports held.
    waiting_.erase(std::remove_if(waiting_.begin(), waiting_.end(), [link](const Waiting &w) { return w.link == link; }),
                   waiting_.end());
    if (link == 255 || g_passby_trans_port.load() != link)
        return;
    // The answer still due keeps the ports until it came or the wait ended.
    g_passby_trans_port = 255;
    givenUp_ = true;
}

bool port_exchange::pass_through(uint8_t link, const uint8_t *frame, uint32_t length)
{
    // Only links 1-4 are accepted.
    if (link < 1 || link > 4 || !frame || length == 0)
        return false;
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    // A link has one frame for the cards at a time: a newer one replaces it.
    giveUp(link);
    // givenUp_ can still make an answer due after giveUp, so even the same link's new frame waits
    // for the old answer or the time-out.
    if (answer_due()) {
        // Another answer is due: this frame waits its turn.
        waiting_.push_back({link, std::vector<uint8_t>(frame, frame + length)});
        return true;
    }
    std::vector<uint8_t> copy(frame, frame + length);
    // A copy is sent because sendToPort patches the frame in place and the caller's frame is
    // const.
    const bool out = forward(link, copy.data(), length);
    // If nothing went out or no answer is due, queued frames get their turn now.
    serviceWaiting();
    return out;
}

// Sends a frame for `link` and polls at once; false (and no owner) when
// nothing went out. The port mutex is held.
bool port_exchange::forward(uint8_t link, uint8_t *frame, uint32_t length)
{
    // The owner is set before sending so that an answer met by the poll below finds it.
    g_passby_trans_port = link;
    passby_reply_ready = 0;
    sentAtForward_ = sent_.load();
    Dealwith1_PC_to_eth(length, frame);
    // sent_ counts packets Send_to_port actually wrote; if it is unchanged, every target was
    // skipped, so ownership is dropped.
    if (sent_.load() == sentAtForward_) {
        g_passby_trans_port = 255;
        return false;
    }
    ownerStamp_ = G_timeTicks.load();
    // The FPGA thread polls about every millisecond while the answer is due.
    listener_.wake();
    const bool both[2] = {true, true};
    pollReceive(both);
    return true;
}

void port_exchange::pollReceive(const bool which[2])
{
    for (uint8_t f = 0; f < 2; ++f)
        if (which[f])
            reg_IRQ_Dealwith(f, 0);
    // Every poll also checks the answer time-out.
    expireIfLate();
}

void port_exchange::poll(const bool which[2])
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    pollReceive(which);
    serviceWaiting();
}

void port_exchange::expireIfLate()
{
    if (!answer_due() || Utils::getTimeSpace(ownerStamp_) <= kPassAnswerTicks)
        return;
    // exchange reads and clears the owner in one step. A given-up frame has no owner (255), so its
    // wait ends silently, while a live owner is told no answer came.
    const uint8_t owner = g_passby_trans_port.exchange(255);
    givenUp_ = false;
    if (owner != 255)
        notifyNoAnswer(owner);
}

void port_exchange::serviceWaiting()
{
    // A queued frame that fails to go out leaves no answer due, so the next one is tried at once;
    // one that goes out ends the loop.
    while (!answer_due() && !waiting_.empty()) {
        Waiting w = std::move(waiting_.front());
        waiting_.pop_front();
        if (!forward(w.link, w.frame.data(), uint32_t(w.frame.size())))
            notifyNoAnswer(w.link);
    }
}

void port_exchange::notifyNoAnswer(uint8_t link)
{
    // A null frame with length 0 tells the link no answer came.
    if (link >= 1 && link <= 4)
        passby_answer(link, nullptr, 0);
}

// --- sending ---------------------------------------------------------------------

uint8_t port_exchange::wait_fpga_send_ready(uint8_t port, uint8_t fpga)
{
    if (port > 15)
        return 0;
    // Ports 0-7 report in register 129 and ports 8-15 in 145. The busy bit is 2 * ((port & 7) >>
    // 1) + 1, so port 5 tests bit 5 (0x20).
    const uint8_t reg = port < 8 ? 129 : 145;
    const uint8_t busy = static_cast<uint8_t>(1u << (2 * ((port & 7) >> 1) + 1));
    const uint32_t stamp = G_timeTicks.load();
    const auto until = std::chrono::steady_clock::now() + kSendReadyTime;
    for (;;) {
        // The register is read again each round so the mirror tested next reflects the chip.
        bus_.read_from_register(reg, fpga);
        if ((bus_.reg(fpga, reg) & busy) == 0)
            return 1;
        if (Utils::getTimeSpace(stamp) >= kSendReadyTicks || std::chrono::steady_clock::now() >= until)
            return 0;
        std::this_thread::sleep_for(kSendReadyPoll);
    }
}

void port_exchange::Send_to_port(const uint8_t *packet, uint16_t length, uint16_t port, uint8_t fpga)
{
    if (!packet || length == 0 || length > kMaxPacket || port > 15)
        return;
    fpga &= 1;
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    // An FPGA that is not running (still coming up after the start, or
    // restarted) has no transmitter to take the packet: its bus reads all
    // ones, busy bits included, and waiting for them would hold the caller
    // (a control link passing a host's frame through, with every other host
    // of that link behind it) for the whole wait.
    if (bus_.reg(fpga, 80) != 3)
        return;
    wait_fpga_send_ready(static_cast<uint8_t>(port), fpga);
    const int pair = port / 2;
    const bool high = port >= 8;
    // One bit of register 132 or 148 selects port & 7.
    setRegister(fpga, high ? 148 : 132, 0xFF, static_cast<uint8_t>(1u << (port & 7)));
    bus_.write_fpga_ram(packet, 0, length, kTxBlock[pair], fpga);
    // The length register holds length - 1. For length 600 on pair 5, last is 0x257: 0x57 goes to
    // register 155 and 2 goes to bits 2-3 of 158, that is mask 0x0C, value 0x08.
    const uint16_t last = static_cast<uint16_t>(length - 1);
    setRegister(fpga, kTxLength[pair], 0xFF, static_cast<uint8_t>(last & 0xFF));
    const int shift = 2 * (pair & 3);
    setRegister(fpga, high ? 158 : 27, static_cast<uint8_t>(0x03 << shift), static_cast<uint8_t>(((last >> 8) & 0x03) << shift));
    // Bit 4 + (pair & 3) under mask 0xF0 starts the send; pair 5 writes 0x20.
    setRegister(fpga, high ? 146 : 130, 0xF0, static_cast<uint8_t>(0x10 << (pair & 3)));
    // sent_ is counted only after the whole packet and its registers were written.
    ++sent_;
}

void port_exchange::sendToPort(uint8_t *frame, uint32_t length, uint8_t port, uint8_t fpga)
{
    if (port > 15)
        return;
    // Bits 4-5 of byte 1 get the port's place in its group of four, with the check byte kept.
    patchPortBits(frame, length, 1, static_cast<uint8_t>(port & 3));
    Send_to_port(frame, static_cast<uint16_t>(length), port, fpga);
}

void port_exchange::multi_port_send(uint8_t *packet, uint16_t length)
{
    { QMutexLocker brief(&multicastMutex_); }
    uint16_t links[2] = {0, 0};
    for (uint8_t f = 0; f < 2; ++f) {
        if (bus_.reg(f, 80) != 3)
            continue;
        bus_.read_from_register(128, f);
        bus_.read_from_register(144, f);
        // A bit mask of linked ports, register 128 for ports 0-7 and 144 for ports 8-15; an FPGA
        // whose register 80 is not 3 keeps 0 and sends nothing.
        links[f] = static_cast<uint16_t>(bus_.reg(f, 128) | (bus_.reg(f, 144) << 8));
    }
    for (uint8_t pair = 0; pair < kReceivePairs; ++pair) {
        for (uint8_t f = 0; f < 2; ++f) {
            for (uint8_t port = static_cast<uint8_t>(2 * pair); port < 2 * pair + 2; ++port) {
                // Card counts are numbered with FPGA 1's ports from 12.
                if (!(links[f] & (1u << port)) || ports_.get_port_card_num(static_cast<uint8_t>(port + 12 * f)) == 0)
                    continue;
                sendToPort(packet, length, port, f);
            }
        }
    }
    // Set only after every send, so the quiet-line check in reg_IRQ_Dealwith starts from here.
    multicast_wait = 1;
}

uint8_t port_exchange::Dealwith1_PC_to_eth(uint32_t length, uint8_t *frame)
{
    // Shorter than a header and its check byte, or longer than a port takes.
    if (!frame || length < 11 || length >= kMaxPacket)
        return 1;
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    multicast_flag = 0;
    for (uint8_t f = 0; f < 2; ++f) {
        // Clears the low four bits of registers 147 and 131 on both FPGAs, the same registers
        // acknowledge() clears one bit of per pair.
        setRegister(f, 147, 0x0F, 0);
        setRegister(f, 131, 0x0F, 0);
    }
    const uint8_t mode = frame[6];
    const uint8_t portByte = frame[7];
    auto byPortByte = [&]() {
        // Port byte 1-12 maps to FPGA 0 ports 0-11 and 13-44 to FPGA 1 ports 0-31; sendToPort
        // drops any port above 15.
        if (portByte >= 1 && portByte <= 12)
            sendToPort(frame, length, static_cast<uint8_t>(portByte - 1), 0);
        else if (portByte >= 13 && portByte <= 44)
            sendToPort(frame, length, static_cast<uint8_t>(portByte - 13), 1);
    };
    if (mode == 1 || mode == 3 || mode == 255) {
        if (portByte == 0) {
            // With port byte 0, bits 4-5 of byte 1 choose the port, on FPGA 0 only.
            const uint8_t port = static_cast<uint8_t>((frame[1] >> 4) & 3);
            if (debugOn())
                platform::LineLog::print("FRAME_NETPORT : %d   port_num : %d\n", portByte, port);
            Send_to_port(frame, static_cast<uint16_t>(length), port, 0);
        } else if (portByte == 255) {
            {
                QMutexLocker lock(&multicastMutex_);
                multicast_flag = 1;
                multicast_ack_mask = 0;
            }
            multicast_wait = 0;
            // The acknowledgement mask and wait word are reset before any send, so answers are
            // counted from zero.
            multicast_fe = LittleEndian::get16(frame) == 0x0FFE ? 1 : 0;
            multicast_type = frame[5];
            multi_port_send(frame, static_cast<uint16_t>(length));
        } else {
            byPortByte();
        }
    } else if (mode == 0) {
        if (portByte == 0) {
            // Mode 0 with port byte 0 sends to port 0 of both FPGAs; any other mode sends nothing.
            Send_to_port(frame, static_cast<uint16_t>(length), 0, 0);
            Send_to_port(frame, static_cast<uint16_t>(length), 0, 1);
        } else {
            byPortByte();
        }
    }
    return 1;
}

// --- receiving ---------------------------------------------------------------------

void port_exchange::reg_IRQ_Dealwith(uint8_t fpga, uint8_t force)
{
    fpga &= 1;
    const uint8_t state = bus_.reg(fpga, 80);
    // Only register 80 values 2 and 3 are served.
    if (state != 2 && state != 3)
        return;
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    const bool raised = force == 1 || FpgaPadLines::instance()->read(static_cast<FpgaPadLines::Line>(intLine(fpga)));
    // With the line low, g_change 36/37 is cleared. During a multicast wait the first quiet pass
    // stamps g_change 40/41 and sets 42/43, and once more than one tick has passed,
    // check_fpga_net_data_status may set 36/37.
    if (!raised) {
        g_change[36 + fpga] = 0;
        if (pc_cmd_valid.load() == 1 && multicast_wait.load() == 1) {
            if (g_change[42 + fpga].load() == 0) {
                g_change[40 + fpga] = G_timeTicks.load();
                g_change[42 + fpga] = 1;
            } else if (Utils::getTimeSpace(g_change[40 + fpga].load()) > 1) {
                check_fpga_net_data_status(fpga);
                g_change[42 + fpga] = 0;
            }
        }
        return;
    }
    g_change[42 + fpga] = 0;
    g_change[36 + fpga] = 0;
    // Clears bit 5 of register 22, then reads it; bit 6 set clears bits 5 and 6 and reads register
    // 31.
    setRegister(fpga, 22, 0x20, 0x00);
    bus_.read_from_register(22, fpga);
    if (bus_.reg(fpga, 22) & 0x40) {
        setRegister(fpga, 22, 0x60, 0x00);
        bus_.read_from_register(31, fpga);
        const uint8_t year = bus_.reg(fpga, 31);
        // A register 31 value outside 25-48 sets the register 80 mirror to 0 and stamps g_change
        // 38/39.
        if (year < 25 || year > 48) {
            // The FPGA has restarted: its bring-up starts again.
            bus_.mirrors().setReg(fpga, 80, 0);
            g_change[38 + fpga] = G_timeTicks.load();
        }
    }
    bus_.read_from_register(129, fpga);
    bus_.read_from_register(145, fpga);
    // 0x55 covers the even bits, one receive-pending bit per pair, as block_pending tests.
    if ((bus_.reg(fpga, 129) | bus_.reg(fpga, 145)) & 0x55)
        Rcv_data_from_eth(fpga);
    ports_.update_eth_state(fpga);
}

void port_exchange::check_fpga_net_data_status(uint8_t fpga)
{
    fpga &= 1;
    bus_.read_from_register(129, fpga);
    bus_.read_from_register(145, fpga);
    if ((bus_.reg(fpga, 129) | bus_.reg(fpga, 145)) & 0x55)
        g_change[36 + fpga] = 1;
}

bool port_exchange::block_pending(uint8_t fpga, int pair) const
{
    if (pair < 0 || pair >= kReceivePairs)
        return false;
    const uint8_t status = bus_.reg(fpga, pair < 4 ? 129 : 145);
    // Pairs 0-3 report in register 129 and pairs 4-5 in 145; pair 5 tests bit 2 of 145.
    return (status & (1u << (2 * (pair & 3)))) != 0;
}

void port_exchange::read_block(uint8_t fpga, int pair, std::vector<uint8_t> &packet)
{
    const uint8_t highReg = pair < 4 ? 25 : 153;
    bus_.read_from_register(kRxLength[pair], fpga);
    bus_.read_from_register(highReg, fpga);
    // The registers hold the last index: low byte 0x3F with high bits 1 gives 0x13F, a 320-byte
    // packet.
    const uint32_t last = bus_.reg(fpga, kRxLength[pair]) |
                          (uint32_t((bus_.reg(fpga, highReg) >> (2 * (pair & 3))) & 0x03) << 8);
    packet.resize(last + 1);
    bus_.read_fpga_ram(packet.data(), 0, last + 1, kRxBlock[pair], fpga);
}

void port_exchange::acknowledge(uint8_t fpga, int pair)
{
    // Sets bit pair & 3 in register 130 or 146 and clears the same bit in 131 or 147.
    const uint8_t bit = static_cast<uint8_t>(1u << (pair & 3));
    setRegister(fpga, pair < 4 ? 130 : 146, bit, bit);
    setRegister(fpga, pair < 4 ? 131 : 147, bit, 0);
}

void port_exchange::Rcv_data_from_eth(uint8_t fpga)
{
    fpga &= 1;
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    listener_.search_answers(fpga);
    for (uint8_t reg : {129, 25, 145, 153})
        bus_.read_from_register(reg, fpga);
    int pair = 0;
    // Only the lowest pending pair is read per call; the others wait for later calls.
    while (pair < kReceivePairs && !block_pending(fpga, pair))
        ++pair;
    if (pair == kReceivePairs)
        return;
    std::vector<uint8_t> packet;
    read_block(fpga, pair, packet);
    const uint32_t n = uint32_t(packet.size());
    const bool search = n >= 10 && LittleEndian::get16(packet.data()) == 0xF000 && packet[9] == 0x10;
    // A search packet of 11 or more bytes is left unacknowledged here.
    if (!search || n < 11)
        acknowledge(fpga, pair);
    // Too short to carry a header and its check byte: nothing to route by.
    if (n < 11)
        return;
    // A packet with a bad check byte is still routed, but `good` false keeps it out of the
    // multicast and search counts.
    const bool good = Utils::BCC(packet.data(), n - 1) == packet[n - 1];
    route(fpga, pair, packet, good);
}

void port_exchange::route(uint8_t fpga, int pair, std::vector<uint8_t> &packet, bool good)
{
    uint8_t *p = packet.data();
    const uint32_t n = uint32_t(packet.size());
    const uint16_t destination = LittleEndian::get16(p);
    const uint16_t source = LittleEndian::get16(p + 2);
    const uint8_t portByte = p[7];
    const uint8_t group = static_cast<uint8_t>(pair / 2);
    // Example: pair 3 with source bits 12-13 equal to 2 gives place 4 + 2 = 6, bit 6 + 16 * fpga
    // of the multicast mask.
    const uint8_t place = static_cast<uint8_t>(4 * group + ((source >> 12) & 3));
    if (good) {
        const bool multicastAnswer = portByte == 255 || (multicast_flag.load() && destination == 0xF010);
        if (multicastAnswer && p[9] != 0x10) {
            // An answer of another multicast type is ignored entirely.
            if (p[5] != multicast_type.load())
                return;
            multicast_ack_mask |= 1u << (place + 16 * fpga);
        } else if (p[9] == 0x10 && destination == 0xF010 && n >= 12 && p[10] == 0) {
            uint8_t index = place;
            if (portByte != 0)
                index = static_cast<uint8_t>(portByte - 1 - (fpga == 1 && portByte > 12 ? 12 : 0));
            listener_.search_count(p, n, index, fpga);
        }
    }
    if (destination == 0xF000 && p[9] == 0x10) {
        // A search answer: booked by the search, never forwarded.
        listener_.search_answers(fpga);
        return;
    }
    const bool internal = destination >= 0xF000 && destination <= 0xF00F && source < 0xF000;
    if (internal && p[5] == 'g') {
        // The card job waiting for it sends its next packet at once.
        g_send_para[6] = 1;
        listener_.wake();
        return;
    }
    if (internal && p[5] == 'f')
        return;
    // Card answers with operation 0x61 or 0xA0 are kept for take_card_reply rather than sent to a
    // link.
    if (destination == 0xF000 && (p[9] == 0x61 || p[9] == 0xA0)) {
        keepCardReply(packet);
        return;
    }
    forwardAnswer(fpga, pair, packet);
}

void port_exchange::keepCardReply(const std::vector<uint8_t> &packet)
{
    // Operation byte and the bytes from the status on, without the check byte.
    if (packet.size() < 12)
        return;
    std::lock_guard<std::mutex> lock(replyMutex_);
    reply_ = CardReply();
    reply_.cmd = packet[9];
    // Data starts at the status byte (byte 10). A 140-byte packet keeps 129 bytes, the status and
    // 128 data bytes light_sensor needs.
    reply_.length = static_cast<uint16_t>(std::min<size_t>(packet.size() - 11, sizeof reply_.data));
    std::memcpy(reply_.data, packet.data() + 10, reply_.length);
    replyFresh_ = true;
}

bool port_exchange::take_card_reply(CardReply &out)
{
    std::lock_guard<std::mutex> lock(replyMutex_);
    if (!replyFresh_)
        return false;
    out = reply_;
    // A reply is handed out once; a second call returns false until another arrives.
    replyFresh_ = false;
    return true;
}

void port_exchange::clear_card_reply()
{
    std::lock_guard<std::mutex> lock(replyMutex_);
    replyFresh_ = false;
}

uint32_t port_exchange::expectedMulticastMask()
{
    uint32_t expected = 0;
    for (uint8_t f = 0; f < 2; ++f) {
        if (bus_.reg(f, 80) != 3)
            continue;
        // Ports without cards are removed, and FPGA 1's ports sit in the high 16 bits, the layout
        // of multicast_ack_mask.
        uint32_t links = uint32_t(bus_.reg(f, 128)) | (uint32_t(bus_.reg(f, 144)) << 8);
        for (uint8_t port = 0; port < port_params::kPorts; ++port)
            if (ports_.port_cards(f, port) == 0)
                links &= ~(1u << port);
        expected |= links << (16 * f);
    }
    return expected;
}

void port_exchange::forwardAnswer(uint8_t fpga, int pair, std::vector<uint8_t> &packet)
{
    uint8_t *p = packet.data();
    const uint32_t n = uint32_t(packet.size());
    const uint8_t portByte = p[7];
    if (portByte != 255 && !multicast_flag.load()) {
        if (portByte == 0) {
            // Ports count 16 per FPGA here: FPGA 1's appear as 17-28.
            const uint8_t number = static_cast<uint8_t>(((p[3] >> 4) & 3) + 1 + 4 * (pair / 2) + 16 * fpga);
            patch(p, n, 7, number);
        }
        // Bits 4-5 of byte 3 are cleared, the check byte kept, before the answer goes to the link.
        patchPortBits(p, n, 3, 0);
        toLink(packet);
        return;
    }
    { QMutexLocker brief(&multicastMutex_); }
    // One answer is forwarded only once every expected port has acknowledged; earlier answers are
    // dropped.
    if (multicast_ack_mask.load() != expectedMulticastMask())
        return;
    const uint16_t from = multicast_fe.load() ? 0x0FFE : 0x0FFF;
    multicast_fe = 0;
    // Bytes 2-3 become 0x0FFE or 0x0FFF and the port byte 255, each patched so the check byte
    // stays right.
    patch(p, n, 2, static_cast<uint8_t>(from));
    patch(p, n, 3, static_cast<uint8_t>(from >> 8));
    patch(p, n, 7, 255);
    toLink(packet);
    if (multicast_wait.load() == 1) {
        multicast_ack_mask = 0;
        // The wait word is cleared while Utils::_system_mutex is held.
        QMutexLocker lock(&Utils::_system_mutex);
        multicast_wait = 0;
    }
}

void port_exchange::toLink(std::vector<uint8_t> &packet)
{
    // A given-up frame's answer ends its hold and goes nowhere.
    givenUp_ = false;
    // Reading and clearing the owner in one step means an answer is delivered at most once.
    const uint8_t owner = g_passby_trans_port.exchange(255);
    if (owner < 1 || owner > 4 || !passby_answer)
        return;
    passby_answer(owner, packet.data(), uint32_t(packet.size()));
    // The ready flag is raised only after the answer was passed to the link.
    passby_reply_ready = 1;
}

void port_exchange::multicast_handover(uint32_t word)
{
    QMutexLocker lock(&multicastMutex_);
    // Ends multicast routing and puts the given word in place of the acknowledgement mask.
    multicast_flag = 0;
    multicast_ack_mask = word;
}

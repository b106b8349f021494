#pragma once
// Packets between the system and the receiving cards behind the FPGAs'
// output ports: sending on one port or fanned out to every port with cards,
// taking the cards' answers from the receive blocks, booking and routing
// them: to the card operations of the FPGA thread, or back to the control
// link whose host passed a frame through.
//
// Ports come in pairs (pair k = ports 2k and 2k+1 of one FPGA) that share a
// transmit block, a receive block (pairs 0-5 only) and register bits. In a
// pass-through frame's port byte (byte 7) ports count from 1: 1-12 FPGA 0,
// 13-28 FPGA 1, 0 the port named by the address, 255 every port with cards.
//
// Pass-through: one answer is due at a time. A link hands its frame in
// (pass_through); it is forwarded at once when no other answer is due, or
// waits its turn. g_passby_trans_port names the link owning the due answer
// from the moment its frame went out until the answer reached that link
// (passby_answer) or the wait timed out (then the link hears of it with
// length 0).
// A link that stops waiting (withdraw, or a newer frame of its own) gives
// its frame up: a frame still waiting its turn is not sent; for one that is
// out, the owner becomes 255 and the answer, when it comes, is dropped. Until
// that answer came or the wait timed out, frames of other links keep
// waiting, so no answer can reach a later request.
// Every poll of the receive side and every send holds the port mutex, so
// no receive block is taken twice and no two senders mix their packets.
#include "core/hook.h"

#include <QMutex>
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <vector>

class fpga_bus;
class port_params;
class send_para;

class port_exchange {
public:

    static constexpr uint16_t kMaxPacket = 1024;
    static constexpr int kReceivePairs = 6;
    // A due answer is given up after this many ticks.
    static constexpr uint32_t kPassAnswerTicks = 100;

    // What the receive side hands on, given by the card engine that owns this
    // and the card search: the search answers waiting in an FPGA's receive
    // blocks (the search books them), a card count that came in a
    // pass-through answer (for port index 0-15 of the FPGA), and the FPGA
    // thread's wake (an answer is due, or a card answered a job's packet).
    struct Listener {
        std::function<void(uint8_t fpga)> search_answers;
        std::function<void(const uint8_t *answer, uint32_t length, uint8_t port_index, uint8_t fpga)> search_count;
        std::function<void()> wake;
    };

    // The bus, the port records (which ports have cards), the card engine's
    // work order (its reply flag, byte 6) and the listener.
    port_exchange(fpga_bus &bus, port_params &ports, send_para &order, Listener listener);
    port_exchange(const port_exchange &) = delete;
    port_exchange &operator=(const port_exchange &) = delete;

    // The answer to the pass-through frame of link `link` (1 RS-485, 2 TCP,
    // 3 UDP, 4 4G module), for that link: the cards' packet as received
    // (unescaped, check byte last), or length 0 when no answer came (bound
    // by the start-up to the links' way to the cards, which hands it to the
    // link's port).
    static Hook<void(uint8_t link, const uint8_t *answer, uint32_t length)> passby_answer;

    // --- links ---------------------------------------------------------------
    // A frame for the cards from link `link` (unescaped, check byte
    // included). True when it went out or waits its turn: the answer, or
    // its absence, reaches the link. False when nothing was sent.
    bool pass_through(uint8_t link, const uint8_t *frame, uint32_t length);
    // Link `link` no longer waits for the answer to its frame: the frame is
    // given up as said above. Once this returns, nothing more reaches the
    // link for it.
    void withdraw(uint8_t link);
    // An answer is due (a frame was passed through and not yet answered, or
    // given up while out and not yet answered).
    bool answer_due() const;
    // One poll of the FPGAs' receive side (those marked in `which`), the
    // time-out of a due answer and the frames waiting their turn.
    void poll(const bool which[2]);

    // --- sending ---------------------------------------------------------------
    // Sends one packet (1-1024 bytes) on one port (0-15) of one FPGA; nothing
    // while that FPGA is not running.
    void Send_to_port(const uint8_t *packet, uint16_t length, uint16_t port, uint8_t fpga);
    // 1 once the transmitter of the port's pair is free, 0 after 300 ticks
    // (or three seconds) or for a port above 15.
    uint8_t wait_fpga_send_ready(uint8_t port, uint8_t fpga);
    // The packet to every linked port with cards on both FPGAs, each with
    // its place in the group in bits 4-5 of byte 1.
    void multi_port_send(uint8_t *packet, uint16_t length);
    // Forwards one pass-through frame (check byte included) by its routing
    // mode (byte 6) and port byte (byte 7); frames of 1024 bytes or more are
    // ignored. Always 1. The caller holds the port mutex.
    uint8_t Dealwith1_PC_to_eth(uint32_t length, uint8_t *frame);

    // --- receiving ---------------------------------------------------------------
    // One poll of one FPGA's receive side; `force` treats its interrupt line
    // as raised. The caller holds the port mutex.
    void reg_IRQ_Dealwith(uint8_t fpga, uint8_t force);
    void check_fpga_net_data_status(uint8_t fpga);
    // Takes one received packet (search answers first) and routes it.
    void Rcv_data_from_eth(uint8_t fpga);

    // Receive block of pair `pair` (0-5): whether its interrupt bit is set in
    // the mirrored registers 129 / 145, its packet (length from its length
    // registers), and its acknowledgement.
    bool block_pending(uint8_t fpga, int pair) const;
    void read_block(uint8_t fpga, int pair, std::vector<uint8_t> &packet);
    void acknowledge(uint8_t fpga, int pair);

    // --- multicast and card answers ----------------------------------------
    // The host's hand-over of the multicast word: pending flag cleared, the
    // word becomes the mask of answered ports (under the multicast lock).
    void multicast_handover(uint32_t word);

    // An answer to 0xF000 with operation 0x61 or 0xA0, kept for the card
    // readers: operation byte and the bytes from byte 10 on (status first).
    struct CardReply {
        uint8_t cmd = 0;
        uint16_t length = 0;
        uint8_t data[129] = {};
    };
    // The kept answer, once (false when none came since the last take).
    bool take_card_reply(CardReply &out);
    void clear_card_reply();

    std::recursive_mutex &mutex() { return mutex_; }
    // Packets this object wrote to a port (tests).
    uint64_t packets_sent() const { return sent_.load(); }

    std::atomic<uint8_t> multicast_flag{0};
    std::atomic<uint32_t> multicast_ack_mask{0};
    std::atomic<uint8_t> multicast_wait{0};
    std::atomic<uint8_t> multicast_type{0};
    std::atomic<uint8_t> multicast_fe{0};
    std::atomic<uint8_t> passby_reply_ready{0};

private:
    struct Waiting {
        uint8_t link;
        std::vector<uint8_t> frame;
    };

    bool forward(uint8_t link, uint8_t *frame, uint32_t length);
    void pollReceive(const bool which[2]);
    void expireIfLate();
    void serviceWaiting();
    void notifyNoAnswer(uint8_t link);
    void giveUp(uint8_t link);
    void sendToPort(uint8_t *frame, uint32_t length, uint8_t port, uint8_t fpga);
    void route(uint8_t fpga, int pair, std::vector<uint8_t> &packet, bool good);
    void forwardAnswer(uint8_t fpga, int pair, std::vector<uint8_t> &packet);
    void toLink(std::vector<uint8_t> &packet);
    uint32_t expectedMulticastMask();
    void keepCardReply(const std::vector<uint8_t> &packet);
    void setRegister(uint8_t fpga, uint8_t reg, uint8_t mask, uint8_t value);

    fpga_bus &bus_;
    port_params &ports_;
    Listener listener_;
    // The card engine's work order.
    send_para &g_send_para;
    std::recursive_mutex mutex_;
    // Guards the multicast state's hand-overs: the fan-out and the completion
    // check take it briefly at their start.
    QMutex multicastMutex_;
    std::deque<Waiting> waiting_;
    uint32_t ownerStamp_ = 0;
    // The frame out was given up: its answer is dropped when it comes.
    std::atomic<bool> givenUp_{false};
    std::atomic<uint64_t> sent_{0};
    uint64_t sentAtForward_ = 0;

    std::mutex replyMutex_;
    bool replyFresh_ = false;
    CardReply reply_;
};

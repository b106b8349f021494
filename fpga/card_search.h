#pragma once
// The card count and status byte of every output port, learnt by search
// passes. Each pass of the sweep (every 80 ticks, on the FPGA thread) first
// checks the pass before it: a port searched there whose pair's receive
// block brought no valid answer gets count 0 and status 0. Then it sends the
// 30-byte search command on one port of every linked pair of both FPGAs
// (the even port on even passes, the odd one on odd passes, or the only
// linked one). Answers are booked as they arrive, by whichever thread polls
// the receive side.
//
// search_answer_mask: bit 8 * fpga + pair for a pair that answered in the
// current pass; bit 31 asks for the check at the next pass, bit 30 marks a
// pass over the odd ports. search_port_mask: bit port + 16 * fpga for every
// port searched in the current pass.
#include <atomic>
#include <cstdint>

class fpga_bus;
class port_params;
class port_exchange;
class send_para;

class card_search {
public:
    static constexpr uint32_t kCheckRequested = 1u << 31;
    static constexpr uint32_t kOddPass = 1u << 30;
    static constexpr uint32_t kSweepTicks = 79;

    // The bus, the port records it books into, the packets' way to the ports
    // and the card engine's work order (a self-recovery check's result word).
    card_search(fpga_bus &bus, port_params &ports, port_exchange &exchange, send_para &order);
    card_search(const card_search &) = delete;
    card_search &operator=(const card_search &) = delete;

    // Builds and sends one search command on `port` (0-15) of `fpga`, the
    // pair's hold bit cleared first.
    void check_error_rcv_search_card_cmd(uint8_t port, uint8_t fpga, uint32_t id_a, uint32_t value_b, uint8_t flag);
    // Books every search answer waiting in the receive blocks of `fpga`; 1
    // when at least one valid answer was taken. Other packets stay.
    uint8_t deal_with_search_concurrent(uint8_t fpga);
    // Books one search answer of `length` bytes taken from the receive block
    // of group `group` (pair / 2).
    void Search_concurrent_back_result(uint8_t *answer, uint32_t length, uint8_t group, uint8_t fpga);
    // Books the count of a search answer that came through a pass-through:
    // port index 0-15 (others are ignored).
    void update_eth_rcv_num(const uint8_t *answer, uint32_t length, uint8_t port_index, uint8_t fpga);
    // The check of the last pass (when it asked for one) and the total.
    void CHECK_search_cmd_status();
    // One step of the sweep (the FPGA thread's periodic checks).
    void Search_Card_Cmd();

    // Cards found on both FPGAs after the last check (16-bit sum).
    uint16_t total_card_count() const { return total_.load(); }
    // Forgets which ports the current pass searched (a host took over).
    void clear_searched_ports() { search_port_mask = 0; }
    // The card identifier a self-recovery check looks for: an answer of
    // more than 17 bytes carrying it in bytes 18-21 gives its byte 22 as
    // the work order's result word (u16 at 30).
    void set_identifier(bool active, uint32_t identifier);
    uint32_t sweeps() const { return sweeps_.load(); }

    std::atomic<uint32_t> search_answer_mask{0};
    std::atomic<uint32_t> search_port_mask{0};
    // The search runs while this is 15 (set at start-up).
    std::atomic<uint8_t> search_enable{15};

private:
    void book(uint8_t fpga, uint8_t index, const uint8_t *answer);

    fpga_bus &bus_;
    port_params &ports_;
    port_exchange &exchange_;
    // The card engine's work order.
    send_para &g_send_para;
    std::atomic<uint16_t> total_{0};
    std::atomic<uint32_t> sweeps_{0};
    uint32_t stamp_ = 0;
    bool running_ = false;
    std::atomic<bool> identifierActive_{false};
    std::atomic<uint32_t> identifier_{0};
};

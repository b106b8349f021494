/*
 * Sends card-search commands on linked output ports and books the answers into the port records.
 * Search_Card_Cmd drives the sweep: after a quiet interval it has CHECK_search_cmd_status judge
 * the previous pass, then sends one search per linked pair. It records the searched ports in
 * search_port_mask and asks for the next check in search_answer_mask. deal_with_search_concurrent
 * drains receive blocks under the exchange mutex, marks the pairs that answered, and hands counted
 * answers to Search_concurrent_back_result. That method books them and sets the work order's
 * result word when the identifier matches.
 */
#include "fpga/card_search.h"

#include "core/global.h"
#include "core/little_endian.h"
#include "core/utils.h"
#include "fpga/card_packets.h"
#include "fpga/fpga_bus.h"
#include "fpga/port_exchange.h"
#include "fpga/port_params.h"
#include "fpga/send_para.h"

#include <mutex>
#include <vector>

namespace {


// Count (bytes 11-12) and status (13) are there: 14 bytes and the check byte.
constexpr uint32_t kAnswerWithCount = 15;
// Longest walk through one receive block's queue in one drain.
constexpr int kDrainPerBlock = 8;

} // namespace

card_search::card_search(fpga_bus &bus, port_params &ports, port_exchange &exchange, send_para &order)
    : bus_(bus), ports_(ports), exchange_(exchange), g_send_para(order)
{
}

void card_search::set_identifier(bool active, uint32_t identifier)
{
    // The identifier is stored before the flag is raised, so a reader that sees the flag read-only
    // after it reads the new identifier.
    identifier_ = identifier;
    identifierActive_ = active;
}

void card_search::check_error_rcv_search_card_cmd(uint8_t port, uint8_t fpga, uint32_t id_a, uint32_t value_b,
                                                  uint8_t flag)
{
    // Ports above 15 have no register bit and are dropped without sending.
    if (port > 15)
        return;
    uint8_t packet[card_packets::kSearchLength];
    card_packets::search_cmd_create(packet, port, id_a, value_b, flag);
    std::lock_guard<std::recursive_mutex> lock(exchange_.mutex());
    // The bit is the pair's place within its group of four. Port 5 gives (5>>1)&3 = 2, so bit 0x04
    // in register 131. Port 13 gives the same bit in register 147, which serves ports 8-15.
    const uint8_t bit = static_cast<uint8_t>(1u << ((port >> 1) & 3));
    bus_.write_to_register(port < 8 ? 131 : 147, bit, 0, fpga);
    exchange_.Send_to_port(packet, card_packets::kSearchLength, port, fpga);
}

uint8_t card_search::deal_with_search_concurrent(uint8_t fpga)
{
    fpga &= 1;
    std::lock_guard<std::recursive_mutex> lock(exchange_.mutex());
    for (uint8_t reg : {129, 25, 145, 153})
        bus_.read_from_register(reg, fpga);
    uint8_t took = 0;
    std::vector<uint8_t> packet;
    for (int pair = 0; pair < port_exchange::kReceivePairs; ++pair) {
        // At most eight blocks per pair per call, so one busy pair cannot keep the loop and lock
        // for long.
        for (int k = 0; k < kDrainPerBlock && exchange_.block_pending(fpga, pair); ++k) {
            exchange_.read_block(fpga, pair, packet);
            const uint32_t n = uint32_t(packet.size());
            // A block that is not a search answer ends this pair's drain without being
            // acknowledged, so it stays for its own reader. That covers blocks shorter than 10
            // bytes, without the 0xF000 header, or whose byte 9 is not 0x10.
            if (n < 10 || LittleEndian::get16(packet.data()) != 0xF000 || packet[9] != 0x10)
                break;
            // A good check byte makes it an answer of the pair, whatever its
            // length; only one that carries the count is booked.
            const bool good = Utils::BCC(packet.data(), n - 1) == packet[n - 1];
            if (good) {
                // Bit 8 * fpga + pair, e.g. FPGA 1 pair 3 sets bit 11; the next check spares that
                // pair's record.
                search_answer_mask |= 1u << (8 * fpga + pair);
                if (n >= kAnswerWithCount && packet[10] == 0) {
                    Search_concurrent_back_result(packet.data(), n, static_cast<uint8_t>(pair / 2), fpga);
                    took = 1;
                }
            }
            // Every search answer is acknowledged, good or bad. The pair's status register (129
            // for pairs 0-3, 145 for 4-7) is read again before the next block.
            exchange_.acknowledge(fpga, pair);
            bus_.read_from_register(pair < 4 ? 129 : 145, fpga);
        }
    }
    return took;
}

void card_search::book(uint8_t fpga, uint8_t index, const uint8_t *answer)
{
    // The count comes from little-endian bytes 11-12 and the status from byte 13, stored in slot
    // `index` of that FPGA.
    ports_.set_port_record(fpga, index, LittleEndian::get16(answer + 11), answer[13]);
}

void card_search::Search_concurrent_back_result(uint8_t *answer, uint32_t length, uint8_t group, uint8_t fpga)
{
    if (!answer || length < kAnswerWithCount)
        return;
    // An answer without a port number gets one from its group and bits 4-5 of byte 3, written back
    // into the answer. Group 2 with byte 3 = 0x30 gives 4*2+3+1 = 12, booked at index 11.
    if (answer[7] == 0)
        answer[7] = static_cast<uint8_t>(4 * group + ((answer[3] >> 4) & 3) + 1);
    const uint8_t number = answer[7];
    if (number < 1 || number > 16)
        return;
    book(fpga & 1, static_cast<uint8_t>(number - 1), answer);
    // Bytes 18-21 the identifier, 22 the result, then the check byte.
    if (length > 23 && identifierActive_.load()) {
        // The identifier is read little-endian; only an exact match sets the result word, to byte
        // 22 (0-255).
        const uint32_t id = uint32_t(answer[18]) | uint32_t(answer[19]) << 8 | uint32_t(answer[20]) << 16 |
                            uint32_t(answer[21]) << 24;
        if (id == identifier_.load())
            g_send_para.setU16(30, answer[22]);
    }
}

void card_search::update_eth_rcv_num(const uint8_t *answer, uint32_t length, uint8_t port_index, uint8_t fpga)
{
    if (!answer || length < kAnswerWithCount || port_index > 15)
        return;
    book(fpga & 1, port_index, answer);
}

void card_search::CHECK_search_cmd_status()
{
    const uint32_t answered = search_answer_mask.load();
    // Nothing is judged until a sweep has raised kCheckRequested.
    if (!(answered & kCheckRequested))
        return;
    const uint32_t searched = search_port_mask.load();
    const bool odd = (answered & kOddPass) != 0;
    for (uint8_t f = 0; f < 2; ++f) {
        for (uint8_t pair = 0; pair < 8; ++pair) {
            if (answered & (1u << (8 * f + pair)))
                continue;
            // The port of the pass's parity is tried first, then its partner, and only the first
            // searched one is zeroed. On an odd pass, pair 3 tries port 7, then port 6.
            const uint8_t first = static_cast<uint8_t>(2 * pair + (odd ? 1 : 0));
            const uint8_t second = static_cast<uint8_t>(2 * pair + (odd ? 0 : 1));
            for (uint8_t port : {first, second}) {
                if (searched & (1u << (port + 16 * f))) {
                    ports_.set_port_record(f, port, 0, 0);
                    break;
                }
            }
        }
    }
    // Both masks are emptied before the caller sends the next pass, so the next check judges only
    // that pass.
    search_answer_mask = 0;
    search_port_mask = 0;
    total_ = static_cast<uint16_t>(ports_.check_netport_card(0) + ports_.check_netport_card(1));
}

void card_search::Search_Card_Cmd()
{
    const uint32_t now = G_timeTicks.load();
    // Bit 3 of register 0 on either FPGA holds the sweep off and restarts the interval, so passes
    // resume at least 80 ticks after it clears.
    if ((bus_.reg(0, 0) & 0x08) || (bus_.reg(1, 0) & 0x08)) {
        stamp_ = now;
        return;
    }
    if (!running_) {
        if (Utils::getTimeSpace(stamp_) <= kSweepTicks)
            return;
        uint16_t links[2];
        for (uint8_t f = 0; f < 2; ++f) {
            bus_.read_from_register(128, f);
            bus_.read_from_register(144, f);
            links[f] = static_cast<uint16_t>(bus_.reg(f, 128) | (bus_.reg(f, 144) << 8));
        }
        // With search disabled or no link on either FPGA, the interval restarts and no pass is
        // counted.
        if (search_enable.load() != 15 || (links[0] == 0 && links[1] == 0)) {
            running_ = false;
            stamp_ = now;
            return;
        }
        running_ = true;
    }
    // The pass number picks the parity: pass 1 searches ports 1, 3, ..., pass 2 ports 0, 2, ....
    const uint32_t sweep = ++sweeps_;
    CHECK_search_cmd_status();
    const bool odd = (sweep & 1) != 0;
    for (uint8_t pair = 0; pair < port_exchange::kReceivePairs; ++pair) {
        for (uint8_t f = 0; f < 2; ++f) {
            const uint16_t links = static_cast<uint16_t>(bus_.reg(f, 128) | (bus_.reg(f, 144) << 8));
            uint8_t port = static_cast<uint8_t>(2 * pair + (odd ? 1 : 0));
            // If the preferred port has no link, its partner is used. A pair with neither port
            // linked is skipped and never marked searched.
            if (!(links & (1u << port)))
                port = static_cast<uint8_t>(port ^ 1);
            if (!(links & (1u << port)))
                continue;
            check_error_rcv_search_card_cmd(port, f, 0, 0, 0);
            search_port_mask |= 1u << (port + 16 * f);
        }
    }
    // The odd flag tells the next check which port of each pair was preferred.
    search_answer_mask |= kCheckRequested | (odd ? kOddPass : 0);
    running_ = false;
    stamp_ = G_timeTicks.load();
}

#pragma once
// The FPGA engine lit up over the simulated board with receiving cards
// cabled behind chosen ports, the pass-through answers that reach the links
// recorded, and helpers for card packets.
#include "fpga_engine_fixture.h"

#include "fpga/card_engine.h"
#include "fpga/card_jobs.h"
#include "fpga/card_positions.h"
#include "fpga/card_progress.h"
#include "fpga/card_search.h"
#include "fpga/port_exchange.h"
#include "sim/fpga/card_chain_sim.h"
#include "sim/scenario.h"

#include <map>
#include <string>
#include <tuple>
#include <utility>

using Bytes = std::vector<uint8_t>;

inline uint8_t xorOf(const Bytes &b, size_t n)
{
    uint8_t x = 0;
    for (size_t i = 0; i < n; ++i)
        x ^= b[i];
    return x;
}

inline Bytes withCheck(Bytes b)
{
    b.push_back(xorOf(b, b.size()));
    return b;
}

inline bool checkOk(const Bytes &b) { return !b.empty() && xorOf(b, b.size() - 1) == b.back(); }

inline uint16_t le16(const Bytes &b, size_t at) { return uint16_t(b[at] | b[at + 1] << 8); }

// A host's frame for the cards: destination, source 0xF010, protocol 0x10,
// type, routing mode, port byte, 0, operation, data, check byte.
inline Bytes hostFrame(uint16_t destination, uint8_t mode, uint8_t portByte, uint8_t op, const Bytes &data = {},
                       uint8_t type = 0x55)
{
    Bytes f{uint8_t(destination), uint8_t(destination >> 8), 0x10, 0xF0, 0x10, type, mode, portByte, 0, op};
    f.insert(f.end(), data.begin(), data.end());
    return withCheck(f);
}

class CardTest : public FpgaEngineTest {
protected:
    struct Port {
        int fpga;
        int port;
        int cards;
    };

    void SetUp() override
    {
        FpgaEngineTest::SetUp();
        sunk().clear();
        g_passby_trans_port = 255;
        for (auto &w : g_change)
            w = 0;
        for (auto &b : line_type)
            b = 0;
        port_exchange::passby_answer = &sink;
    }

    void TearDown() override
    {
        g_passby_trans_port = 255;
        FpgaEngineTest::TearDown();
    }

    // Re-cables the board: only the given ports hold cards; `faults` adds knobs.
    void cable(const std::vector<Port> &ports, const std::map<std::string, int> &faults = {})
    {
        sim::Scenario::Data d = sim::Scenario::defaults();
        d.cards = {};
        for (const Port &p : ports)
            d.cards[size_t(p.fpga)][size_t(p.port)] = p.cards;
        for (const auto &kv : faults)
            d.faults[kv.first] = kv.second;
        sim::FpgaBoard::apply(d);
        for (uint8_t f = 0; f < 2; ++f)
            engine->ports().update_eth_state(f);
    }

    // Lit with the given cabling, the engine's port records filled as a
    // search would have (without running one).
    void litWith(const std::vector<Port> &ports, const std::map<std::string, int> &faults = {})
    {
        lightUp();
        cable(ports, faults);
        for (const Port &p : ports)
            engine->ports().set_port_record(uint8_t(p.fpga), uint8_t(p.port), uint16_t(p.cards), 0);
    }

    card_engine &cards() { return *engine->cards(); }
    port_exchange &ports() { return cards().exchange(); }
    card_search &search() { return cards().search(); }
    std::shared_ptr<sim::CardChainSim> chain() { return sim::FpgaBoard::cards(); }

    // One poll of both FPGAs' receive side, as the FPGA thread makes it.
    void poll()
    {
        const bool both[2] = {true, true};
        ports().poll(both);
    }
    // Polls until nothing waits in any receive block (bounded).
    void drain()
    {
        for (int i = 0; i < 64; ++i) {
            bool pending = false;
            for (int f = 0; f < 2; ++f)
                for (int pair = 0; pair < 6; ++pair)
                    pending = pending || fpga(f)->pendingAnswers(pair) > 0;
            if (!pending)
                return;
            poll();
        }
    }

    // What reached the links: (link, answer); an empty answer is the news
    // that none came.
    static std::vector<std::pair<int, Bytes>> &sunk()
    {
        static std::vector<std::pair<int, Bytes>> s;
        return s;
    }
    static void sink(uint8_t link, const uint8_t *answer, uint32_t length)
    {
        sunk().emplace_back(link, answer ? Bytes(answer, answer + length) : Bytes());
    }

    // Makes `link` the owner of a due answer: a frame goes to a card that
    // is not on the chain of (f, port), so nothing answers it.
    void oweAnswerTo(uint8_t link, int f, int port)
    {
        const Bytes frame = hostFrame(uint16_t(((port & 3) << 12) | 0x0800), 1, uint8_t(f == 0 ? port + 1 : port + 13), 0x42);
        ASSERT_TRUE(engine->pass_through(link, frame.data(), uint32_t(frame.size())));
        ASSERT_EQ(g_passby_trans_port.load(), link);
    }

    uint16_t record(int f, int port) { return engine->ports().port_cards(uint8_t(f), uint8_t(port)); }
    uint8_t status(int f, int port) { return para(f)[port_params::statusOffset(uint8_t(port))]; }
    // The count field of a port in the FPGA's own RAM.
    uint16_t chipRecord(int f, int port)
    {
        const Bytes b = fpga(f)->ram(1, port_params::countOffset(uint8_t(port)), 2);
        return uint16_t(b[0] | b[1] << 8);
    }
};

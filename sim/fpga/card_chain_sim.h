#pragma once
// The receiving cards behind the simulated FPGAs' output ports: per port a
// chain of LED cards (count from the scenario) and, where the scenario says
// so, a multi-function card with a light sensor.
//
// A card takes a packet whose check byte is right and whose destination is
// 0x0FFF (every card), or carries the port's place in its group of four
// (bits 12-13 = port & 3) with its own index in bits 0-11 or 0x0FFE (every
// card of the port). A packet for every card gets one answer for the port,
// from its first card. The multi-function card
// answers at 0x4000 | (port & 3) << 12. An answer goes to the packet's
// source, from the card's own address, with bytes 4-8 of the request and
// its operation byte, status 0 in byte 10, and the XOR check byte:
//   0x10 search        card count (u16), status byte (1 where the port holds
//                      the multi-function card, else 0); 17 bytes. A search
//                      that asks for an identifier (bit 0 of byte 16, the
//                      identifier at 17-20) gets 24 bytes: the identifier
//                      at 18-21 and in byte 22 the index of the port's card
//                      marked for recovery, 255 when none is
//   0x61 read          the card's RAM at the u32 address, u16 length
//                      (the sensor: 128 bytes, byte 49 = 255, byte 53 = light)
//   0x60 write RAM     stored (u32 address, u16 length, 2 spare, data)
//   0xA0 registers     stored (u16 register, count, values)
//   0x81 save          counted
//   anything else      status 0 only
// Every card keeps a log of the operations it took (operation byte, and for
// RAM writes the address and length), which the dump shows.
// Knobs per port: silent (no answers), bad check byte, short answers (cut
// after the status byte, check byte valid), a delay before answers appear,
// a busy time of the transmitter after each packet, and a multi-function
// card that is there (the search reports it) but does not answer.
#include "sim/fpga/fpga_sim.h"
#include "sim/state_dump.h"

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace sim {

class CardChainSim : public std::enable_shared_from_this<CardChainSim> {
public:
    static constexpr int kFpgas = 2;
    static constexpr int kPorts = 12;
    static constexpr uint16_t kPositionAddress = 0x180;
    static constexpr uint16_t kMappingRegister = 0x0F03;

    struct Knobs {
        bool silent = false;
        bool badCheck = false;
        bool shortAnswer = false;
        int delayMs = 0;
        int busyMs = 0;
        bool sensor = false;
        bool sensorSilent = false;
        uint8_t light = 0;
        // Index of the card a search with identifier reports for recovery
        // (-1: none).
        int recoverCard = -1;
    };
    struct Card {
        bool positioned = false;
        uint16_t x = 0, y = 0;
        bool mappingSet = false;
        uint8_t mapping = 0;
        int saved = 0;
        std::map<uint32_t, uint8_t> ram;
        std::map<uint16_t, uint8_t> registers;
        // "60 @address +length" for RAM writes, "A0 @register +count" for
        // register writes, else the operation byte ("81", "B4", ...).
        std::vector<std::string> operations;
    };

    CardChainSim();
    ~CardChainSim();
    CardChainSim(const CardChainSim &) = delete;
    CardChainSim &operator=(const CardChainSim &) = delete;

    // Cables the chains to an FPGA model (its triggered packets come here).
    // The object must be owned by a shared_ptr.
    void attach(int fpga, const std::shared_ptr<FpgaSim> &model);
    // Re-cables a port: cards beyond the new count go, new ones are blank.
    void setCards(int fpga, int port, int count);
    void setKnobs(int fpga, int port, const Knobs &knobs);
    // Links a port has: cards or the multi-function card.
    bool linked(int fpga, int port) const;

    // A packet the FPGA sent on a port.
    void receive(int fpga, int port, const std::vector<uint8_t> &packet);

    // What tests and the state dump look at.
    int cards(int fpga, int port) const;
    uint64_t packets(int fpga, int port) const;
    std::vector<uint8_t> lastPacket(int fpga, int port) const;
    std::vector<std::vector<uint8_t>> packetLog(int fpga, int port) const;
    Card card(int fpga, int port, int index) const;
    void dump(StateDump::Lines &lines) const;

private:
    struct Port {
        std::vector<Card> cards;
        Knobs knobs;
        uint64_t packets = 0;
        std::vector<uint8_t> last;
        std::vector<std::vector<uint8_t>> log;
    };
    struct Delayed {
        std::chrono::steady_clock::time_point due;
        int fpga;
        int port;
        std::vector<uint8_t> answer;
    };

    Port *port(int fpga, int port);
    const Port *port(int fpga, int port) const;
    std::vector<uint8_t> answerTo(Port &p, int portIndex, const std::vector<uint8_t> &packet);
    void deliver(int fpga, int port, std::vector<uint8_t> answer, int delayMs);
    void delayLoop();

    mutable std::mutex mutex_;
    std::array<std::array<Port, kPorts>, kFpgas> ports_;
    std::weak_ptr<FpgaSim> fpgas_[kFpgas];

    std::mutex delayMutex_;
    std::condition_variable delayCv_;
    std::vector<Delayed> delayed_;
    bool stop_ = false;
    std::thread delayThread_;
};

} // namespace sim

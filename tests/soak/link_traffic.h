#pragma once
// Requests a host sends over and over in the soak and load runs, each with
// the check that a reply answers exactly it, and the tally of one link.
//
// Every client owns eight bytes of user-mode slot 16 (slot bytes 0-1, its
// marker, stay untouched, so the slot never counts as stored): it writes a
// value no other request carries and reads it back, so a reply that went to
// the wrong client, or the wrong reply to the right one, shows. The echo of
// register 4 and the receiving cards' return of byte 8 mark their replies the
// same way.
#include "tests/e2e/protocol_e2e_client.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>

namespace soak {

using e2e::Bytes;

// Slot 16 (index 15) of the protocol's address map, and where client n's
// bytes lie in it.
constexpr uint32_t kSlotAddress = 0x1000 * 16;
constexpr uint32_t kClientBytes = 8;
constexpr int kMaxClients = 250;
constexpr uint32_t clientAddress(int client) { return kSlotAddress + 16 + 16 * uint32_t(client); }

inline uint16_t le16(const Bytes &b, size_t at) { return uint16_t(b[at] | b[at + 1] << 8); }

// One request and what its reply must be.
struct Exchange {
    Bytes plain;            // destination to payload, no check byte
    Bytes expected;         // controller requests: the answer bytes from byte 10 on
    bool card = false;      // a frame passed through to a receiving card
    size_t answerSize = 0;  // when not 0: the answer's size, `expected` its start
};

// The reply header a controller request gets: source and destination swapped.
inline bool controllerReply(const Bytes &reply, uint8_t command)
{
    return reply.size() >= 10 && reply[0] == 0x10 && reply[1] == 0xF0 && reply[2] == 0x00 && reply[3] == 0xF1 &&
           reply[9] == command;
}

inline bool answers(const Exchange &x, const Bytes &reply)
{
    if (!x.card) {
        const Bytes a = e2e::answer(reply);
        if (!controllerReply(reply, x.plain[9]))
            return false;
        if (x.answerSize == 0)
            return a == x.expected;
        return a.size() == x.answerSize && std::equal(x.expected.begin(), x.expected.end(), a.begin());
    }
    // The card's own reply: to the host, from the card, the port byte and
    // the tag of the frame, status 0.
    return reply.size() >= 11 && le16(reply, 0) == 0xF010 && le16(reply, 2) == le16(x.plain, 0) &&
           reply[7] == x.plain[7] && reply[8] == x.plain[8] && reply[10] == 0;
}

// A frame for the receiving cards: destination card, source 0xF010, protocol
// 0x10, type 0x55, routing mode, port byte, tag, operation.
inline Bytes cardFrame(uint16_t card, uint8_t mode, uint8_t portByte, uint8_t tag)
{
    return Bytes{uint8_t(card), uint8_t(card >> 8), 0x10, 0xF0, 0x10, 0x55, mode, portByte, tag, 0x42};
}

// The endless request sequence of one client. With `cards`, every sixth
// request goes to a receiving card that the simulated board holds (card 2
// on FPGA 1 port 1, port byte 14).
class Script {
public:
    Script(int client, bool cards) : client_(client), cards_(cards) {}

    Exchange next()
    {
        const uint32_t step = step_++;
        switch (step % 6) {
        case 0: {
            // Includes the frame's start and end bytes, which travel escaped.
            last_ = {uint8_t(client_), uint8_t(client_ >> 8), uint8_t(step), uint8_t(step >> 8),
                     uint8_t(step >> 16), uint8_t(step >> 24), 0xA5, 0x5A};
            return {e2e::ram(0x60, clientAddress(client_), kClientBytes, last_), Bytes{0}};
        }
        case 1: {
            Bytes expected{0};
            expected.insert(expected.end(), last_.begin(), last_.end());
            return {e2e::ram(0x61, clientAddress(client_), kClientBytes), expected};
        }
        case 2: {
            const uint8_t mark = uint8_t(step / 6 + client_);
            return {e2e::request(0xA1, {4, mark}), Bytes{0, mark}};
        }
        case 3:
            return {e2e::ram(0x61, 0x600000, 6), Bytes{0, 0x06, 0x03, 0x09, 0x09, 0x08, 0x08}};
        case 4:
            return {e2e::request(0xA1, {20}), Bytes{0, 0}};
        default:
            if (cards_)
                return {cardFrame(0x0002, 1, 14, uint8_t(step / 6 + 3 * client_)), Bytes{}, true};
            return {e2e::ram(0x61, 0x600002, 4), Bytes{0, 0x09, 0x09, 0x08, 0x08}};
        }
    }

private:
    int client_;
    bool cards_;
    uint32_t step_ = 0;
    Bytes last_;
};

// What one link saw. The first failure is kept for the message.
class Tally {
public:
    explicit Tally(std::string name) : name_(std::move(name)) {}
    const std::string &name() const { return name_; }

    void answered() { ++answered_; }
    void lost(const std::string &what) { ++lost_; note(what); }
    void wrong(const std::string &what) { ++wrong_; note(what); }

    uint64_t answeredCount() const { return answered_; }
    uint64_t lostCount() const { return lost_; }
    uint64_t wrongCount() const { return wrong_; }
    std::string firstFailure() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return first_;
    }
    std::string line() const
    {
        char text[160];
        std::snprintf(text, sizeof text, "%-22s answered %8llu  lost %llu  wrong %llu", name_.c_str(),
                      static_cast<unsigned long long>(answered_.load()), static_cast<unsigned long long>(lost_.load()),
                      static_cast<unsigned long long>(wrong_.load()));
        return text;
    }

private:
    void note(const std::string &what)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (first_.empty())
            first_ = what;
    }

    std::string name_;
    std::atomic<uint64_t> answered_{0}, lost_{0}, wrong_{0};
    mutable std::mutex mutex_;
    std::string first_;
};

inline std::string hex(const Bytes &b)
{
    std::string s;
    char t[4];
    for (size_t i = 0; i < b.size() && i < 48; ++i) {
        std::snprintf(t, sizeof t, i ? " %02X" : "%02X", b[i]);
        s += t;
    }
    return s;
}

// Books one reply (empty: none came) of `x` in `tally`.
inline void book(Tally &tally, const Exchange &x, const Bytes &reply)
{
    if (reply.empty())
        tally.lost("no reply to " + hex(x.plain));
    else if (!answers(x, reply))
        tally.wrong("reply " + hex(reply) + " to " + hex(x.plain));
    else
        tally.answered();
}

} // namespace soak

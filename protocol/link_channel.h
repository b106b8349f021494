#pragma once
// What every control link does with one collected wire frame: unescape and
// check it, hand receiving-card frames to the cards (where the link serves
// pass-through: the FPGA engine, through LinkOptions::cards), dispatch the
// rest and build the escaped reply.
// One object per link port; used by that port's thread only.
#include "protocol/message_deal.h"
#include "protocol/protocol_phy.h"

#include <cstdint>
#include <vector>

class CardForwarder;

struct LinkOptions {
    uint32_t link = message_deal::LinkTcp; // id passed to the dispatcher
    bool passThrough = false;              // serves receiving-card frames
    bool replyWhenEmpty = false;           // TCP: a handler without answer still gets the header reply
    bool markHostActivity = false;         // sets pc_cmd_valid / pc_cmd_time
    // Where receiving-card frames go (passThrough); while there is none they
    // get no answer, as when the FPGAs do not run.
    CardForwarder *cards = nullptr;
};

class LinkChannel {
public:
    // CardsBusy: a frame for the cards that was not handed on because the
    // caller said the cards are busy with another; cardFrame() holds it.
    enum class Outcome { Bad, Reply, NoReply, PassedThrough, NotForwarded, CardsBusy };

    explicit LinkChannel(const LinkOptions &options);

    // `wire` is one frame from 0xA5 to 0x5A. On Reply, `reply` holds the
    // escaped answer to send back on the link. A frame for the cards is
    // handed to the engine, unless `cardsFree` is false: then it is only kept
    // (CardsBusy) for the caller to hand on later with forward().
    Outcome handle(const std::vector<uint8_t> &wire, std::vector<uint8_t> &reply);
    Outcome handle(const uint8_t *wire, size_t len, std::vector<uint8_t> &reply, bool cardsFree = true);
    // The frame of the last CardsBusy outcome (unescaped, check byte last).
    std::vector<uint8_t> cardFrame() const;
    // Hands a frame for the cards (unescaped, check byte last) to the
    // options' cards: PassedThrough or NotForwarded.
    Outcome forward(const uint8_t *frame, uint32_t length);
    // The link stopped waiting for the answer to its last frame for the
    // cards (CardForwarder::withdraw).
    void withdraw();

    protocol_phy &phy() { return phy_; }
    message_deal &dispatcher() { return deal_; }
    const LinkOptions &options() const { return options_; }

private:
    LinkOptions options_;
    protocol_phy phy_;
    message_deal deal_;
    std::vector<uint8_t> frame_;
    uint32_t frameLength_ = 0;
};

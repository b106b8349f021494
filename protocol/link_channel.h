#pragma once
// What every control link does with one collected wire frame: unescape and
// check it, hand receiving-card frames to the FPGA engine (where the link
// serves pass-through), dispatch the rest and build the escaped reply.
// One object per link port; used by that port's thread only.
#include "protocol/message_deal.h"
#include "protocol/protocol_phy.h"

#include <cstdint>
#include <vector>

struct LinkOptions {
    uint32_t link = message_deal::LinkTcp; // id passed to the dispatcher
    bool passThrough = false;              // serves receiving-card frames
    bool replyWhenEmpty = false;           // TCP: a handler without answer still gets the header reply
    bool markHostActivity = false;         // sets pc_cmd_valid / pc_cmd_time
};

class LinkChannel {
public:
    // CardsBusy: a frame for the cards that was not handed on because the
    // caller said the cards are busy with another; cardFrame() holds it.
    enum class Outcome { Bad, Reply, NoReply, PassedThrough, NotForwarded, CardsBusy };

    // Hands a pass-through frame (check byte included) of link `link` to the
    // FPGA engine; true when it went out or waits its turn (the answer, or
    // the news that none came, then reaches the link's sink), false when
    // nothing was sent. Set at start-up; while none is set receiving-card
    // frames get no answer, as when the FPGAs do not run.
    static Hook<bool(uint32_t link, const uint8_t *frame, uint32_t length)> card_forwarder;
    // The link has stopped waiting for the answer to its last frame for the
    // cards (the host sent something new): the engine drops that answer
    // should it still come. Once the call returns, no answer to that frame
    // reaches the link's sink any more.
    static Hook<void(uint32_t link)> card_withdraw;

    explicit LinkChannel(const LinkOptions &options);

    // `wire` is one frame from 0xA5 to 0x5A. On Reply, `reply` holds the
    // escaped answer to send back on the link. A frame for the cards is
    // handed to the engine, unless `cardsFree` is false: then it is only kept
    // (CardsBusy) for the caller to hand on later with forward().
    Outcome handle(const std::vector<uint8_t> &wire, std::vector<uint8_t> &reply);
    Outcome handle(const uint8_t *wire, size_t len, std::vector<uint8_t> &reply, bool cardsFree = true);
    // The frame of the last CardsBusy outcome (unescaped, check byte last).
    std::vector<uint8_t> cardFrame() const;
    // Hands a frame for the cards (unescaped, check byte last) to the engine:
    // PassedThrough or NotForwarded.
    Outcome forward(const uint8_t *frame, uint32_t length);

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

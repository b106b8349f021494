/*
 * Turns one collected wire frame into an outcome for its port. handle unescapes the frame into the
 * preallocated frame_ and checks its length and trailing check byte. It then hands card frames to
 * the CardForwarder, or dispatches the rest to message_deal and escapes the answer into reply.
 * cardFrame copies the frame kept by the last pass-through handle; the next handle overwrites it.
 */
#include "protocol/link_channel.h"

#include "core/debug_switch.h"
#include "core/global.h"
#include "core/utils.h"
#include "platform/line_log.h"
#include "protocol/card_forwarder.h"

#include <cstdio>

LinkChannel::LinkChannel(const LinkOptions &options) : options_(options), frame_(message_deal::FRAME_CAPACITY) {}

LinkChannel::Outcome LinkChannel::handle(const std::vector<uint8_t> &wire, std::vector<uint8_t> &reply)
{
    return handle(wire.data(), wire.size(), reply);
}

LinkChannel::Outcome LinkChannel::handle(const uint8_t *wire, size_t len, std::vector<uint8_t> &reply, bool cardsFree)
{
    reply.clear();
    if (options_.markHostActivity) {
        pc_cmd_valid = 1;
        pc_cmd_time = G_timeTicks.load();
    }
    // The frame buffer is allocated once; unescaping never grows a frame.
    uint8_t done = 0;
    // A wire frame longer than the buffer is refused outright (n = 0) instead of being unescaped
    // into it.
    const uint32_t n = len <= frame_.size() ? phy_.data_transf_meaning(wire, frame_.data(), uint32_t(len), &done) : 0;
    // Too short to carry the header cannot be answered either.
    if (!done || n < protocol_phy::MIN_FRAME || frame_[n - 1] != Utils::BCC(frame_.data(), n - 1)) {
        if (debugOn())
            platform::LineLog::print("\n frame error!!!!!!!");
        return Outcome::Bad;
    }
    if (options_.passThrough && protocol_phy::is_pass_through(frame_.data(), n)) {
        // Remembered so that cardFrame() can copy this frame when the caller queues it after a
        // CardsBusy outcome.
        frameLength_ = n;
        return cardsFree ? forward(frame_.data(), n) : Outcome::CardsBusy;
    }
    // The dispatcher gets the frame without its check byte. build_reply then reads the answer of
    // the returned length from the same buffer.
    const uint32_t answer = deal_.message_group_deal(frame_.data(), n - 1, options_.link);
    if (answer == 0 && !options_.replyWhenEmpty)
        return Outcome::NoReply;
    // An answer that would pass the frame capacity once 11 bytes are added is dropped unsent.
    if (answer + 11 > message_deal::FRAME_CAPACITY)
        return Outcome::NoReply;
    phy_.build_reply(frame_.data(), answer, reply);
    return Outcome::Reply;
}

std::vector<uint8_t> LinkChannel::cardFrame() const
{
    return std::vector<uint8_t>(frame_.begin(), frame_.begin() + frameLength_);
}

LinkChannel::Outcome LinkChannel::forward(const uint8_t *frame, uint32_t length)
{
    // The engine records the link as the answer's owner when the frame goes out.
    CardForwarder *cards = options_.cards;
    // Without cards, or when they refuse, the outcome is NotForwarded and the port waits for no
    // answer.
    return cards && cards->forward(options_.link, frame, length) ? Outcome::PassedThrough : Outcome::NotForwarded;
}

void LinkChannel::withdraw()
{
    if (CardForwarder *cards = options_.cards)
        cards->withdraw(options_.link);
}

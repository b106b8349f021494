#include "protocol/link_channel.h"

#include "core/global.h"

#include <cstdio>

std::atomic<LinkChannel::CardForwarder> LinkChannel::card_forwarder{nullptr};

LinkChannel::LinkChannel(const LinkOptions &options) : options_(options)
{
    frame_.reserve(message_deal::FRAME_CAPACITY);
}

LinkChannel::Outcome LinkChannel::handle(const std::vector<uint8_t> &wire, std::vector<uint8_t> &reply)
{
    reply.clear();
    const bool good = phy_.unescape_frame(wire.data(), static_cast<uint32_t>(wire.size()), frame_);
    if (options_.markHostActivity) {
        pc_cmd_valid = 1;
        pc_cmd_time = G_timeTicks.load();
    }
    const uint32_t n = static_cast<uint32_t>(frame_.size());
    // Too short to carry the header cannot be answered either.
    if (!good || n < protocol_phy::MIN_FRAME) {
        if (debugOn())
            printf("\n frame error!!!!!!!");
        return Outcome::Bad;
    }
    if (options_.passThrough && protocol_phy::is_pass_through(frame_.data(), n)) {
        CardForwarder forward = card_forwarder.load();
        if (forward && forward(options_.link, frame_.data(), n))
            return Outcome::PassedThrough;
        return Outcome::NotForwarded;
    }
    frame_.resize(message_deal::FRAME_CAPACITY);
    const uint32_t answer = deal_.message_group_deal(frame_.data(), n - 1, options_.link);
    if (answer == 0 && !options_.replyWhenEmpty)
        return Outcome::NoReply;
    if (answer + 11 > message_deal::FRAME_CAPACITY)
        return Outcome::NoReply;
    reply = phy_.build_reply(frame_.data(), answer);
    return Outcome::Reply;
}

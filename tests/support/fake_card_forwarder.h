#pragma once
// A stand-in for the receiving cards behind the control links (the FPGA
// engine's place in the program): it keeps what the link ports forward and
// withdraw and the port attached for each link, and hands the cards' answers
// to the attached port as the engine does. Any thread; set `accepts` and
// `onWithdraw` before a port's thread runs.
#include "protocol/card_forwarder.h"
#include "protocol/link_port_thread.h"

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

class FakeCardForwarder : public CardForwarder {
public:
    using Bytes = std::vector<uint8_t>;

    // Whether a frame of `link` went out (by default every one does).
    std::function<bool(uint32_t link)> accepts = [](uint32_t) { return true; };
    // Runs after each withdrawal was noted (by default nothing).
    std::function<void(uint32_t link)> onWithdraw;

    void attach(uint32_t link, LinkPortThread &port) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ports_[link] = &port;
    }
    void detach(uint32_t link, LinkPortThread &port) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        const auto it = ports_.find(link);
        if (it != ports_.end() && it->second == &port)
            ports_.erase(it);
    }
    bool forward(uint32_t link, const uint8_t *frame, uint32_t length) override
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            forwarded_.emplace_back(link, Bytes(frame, frame + length));
        }
        return accepts(link);
    }
    void withdraw(uint32_t link) override
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            withdrawn_.push_back(link);
        }
        if (onWithdraw)
            onWithdraw(link);
    }

    // The cards' packet (unescaped, check byte last; empty: no answer came)
    // for link `link`, to the port attached for it: false when none is.
    bool answer(uint32_t link, const Bytes &packet)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        const auto it = ports_.find(link);
        if (it == ports_.end())
            return false;
        it->second->passby_answer(packet.data(), packet.size());
        return true;
    }

    // What the ports handed over so far: (link, frame with its check byte).
    std::vector<std::pair<uint32_t, Bytes>> forwarded() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return forwarded_;
    }
    size_t forwardedCount() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return forwarded_.size();
    }
    // The links that stopped waiting, in order.
    std::vector<uint32_t> withdrawn() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return withdrawn_;
    }
    // The port attached for `link` (null: none).
    LinkPortThread *attached(uint32_t link) const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        const auto it = ports_.find(link);
        return it == ports_.end() ? nullptr : it->second;
    }

private:
    mutable std::mutex mutex_;
    std::map<uint32_t, LinkPortThread *> ports_;
    std::vector<std::pair<uint32_t, Bytes>> forwarded_;
    std::vector<uint32_t> withdrawn_;
};

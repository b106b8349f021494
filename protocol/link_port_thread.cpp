/*
 * Runs one control port's thread and sends frames for the receiving cards one at a time. takeFrame
 * ends the same peer's wait, drops its queued frame and starts the next queued one, then handles
 * the frame. Card answers come in from any thread into passReplies_ under replyMutex_ and wake the
 * thread through the eventfd. sendPassReplies sends the owed answer, then forwards the next queued
 * frame. awaiting_, passPeer_ and cardQueue_ are used only on the port's thread.
 */
#include "protocol/link_port_thread.h"

#include "core/debug_switch.h"
#include "platform/line_log.h"
#include "protocol/card_forwarder.h"

#include <cstdio>
#include <pthread.h>
#include <sys/eventfd.h>
#include <unistd.h>

LinkPortThread::LinkPortThread(std::string name, const char *banner, const LinkOptions &options)
    : name_(std::move(name)), banner_(banner), channel_(options)
{
    // Non-blocking so run() can drain it until the read fails. If it cannot be made (-1), wake()
    // writes nothing.
    wakeFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (options.passThrough && options.cards)
        options.cards->attach(options.link, *this);
}

LinkPortThread::~LinkPortThread()
{
    stop();
    const LinkOptions &options = channel_.options();
    if (options.passThrough && options.cards)
        options.cards->detach(options.link, *this);
    if (wakeFd_ >= 0)
        ::close(wakeFd_);
}

bool LinkPortThread::start()
{
    // A start on a running port does nothing and returns true.
    if (thread_.joinable())
        return true;
    stop_ = false;
    try {
        thread_ = std::thread([this] { run(); });
    } catch (...) {
        platform::LineLog::print("create accept thread failed\n");
        return false;
    }
    return true;
}

void LinkPortThread::stop()
{
    if (!thread_.joinable())
        return;
    // Set before the wake so that the loop sees it once waitAndServe returns.
    stop_ = true;
    wake();
    thread_.join();
}

void LinkPortThread::wake()
{
    uint64_t one = 1;
    // The eventfd adds up the writes, so several wakes before the thread reads come out as one
    // read.
    if (wakeFd_ >= 0)
        (void)!::write(wakeFd_, &one, sizeof one);
}

void LinkPortThread::passby_reply(const uint8_t *wire, size_t len)
{
    {
        std::lock_guard<std::mutex> lock(replyMutex_);
        passReplies_.emplace_back(wire, wire + len);
    }
    wake();
}

void LinkPortThread::passby_answer(const uint8_t *answer, size_t len)
{
    // A missing answer is queued empty: sendPassReplies sends nothing for it but still ends the
    // wait.
    if (!answer || len == 0) {
        passby_reply(nullptr, 0);
        return;
    }
    // The link's own codec object belongs to its thread: a fresh one here.
    protocol_phy phy;
    std::vector<uint8_t> wire(2 * len + 4);
    uint8_t flag = 0;
    wire.resize(phy.data_re_transf_meaning(wire.data(), answer, uint32_t(len), &flag));
    passby_reply(wire.data(), wire.size());
}

void LinkPortThread::sendPassReplies()
{
    std::deque<std::vector<uint8_t>> replies;
    {
        std::lock_guard<std::mutex> lock(replyMutex_);
        // Swapped out under the lock so that sending happens without replyMutex_ while other
        // threads keep queueing.
        replies.swap(passReplies_);
    }
    // One answer per frame passed through; nothing is owed otherwise. The
    // next frame goes out only after this batch, so none of it is for that.
    for (const auto &r : replies) {
        // Only one reply is owed. With two queued, the first is sent and clears awaiting_, and the
        // loop stops at the second.
        if (!awaiting_)
            break;
        if (!r.empty())
            sendTo(r.data(), r.size(), passPeer_);
        awaiting_ = false;
    }
    sendNextCardFrame();
}

void LinkPortThread::handle(const uint8_t *wire, size_t len, const LinkPeer &peer)
{
    // A card frame that comes while an answer is awaited returns as CardsBusy.
    const LinkChannel::Outcome out = channel_.handle(wire, len, reply_, !awaiting_);
    // Before the counters, so that whoever watches them sees what it did.
    frameTaken(out != LinkChannel::Outcome::Bad);
    if (out == LinkChannel::Outcome::Bad)
        ++framesBad;
    else
        ++framesHandled;
    if (out == LinkChannel::Outcome::Reply) {
        sendTo(reply_.data(), reply_.size(), peer);
    } else if (out == LinkChannel::Outcome::PassedThrough) {
        passPeer_ = peer;
        awaiting_ = true;
    } else if (out == LinkChannel::Outcome::CardsBusy && cardQueue_.size() < MAX_QUEUED) {
        cardQueue_.push_back({channel_.cardFrame(), peer});
    }
}

void LinkPortThread::takeFrame(const uint8_t *wire, size_t len, const LinkPeer &peer)
{
    if (awaiting_ && passPeer_.key == peer.key)
        endWait();
    // Dropping the peer's older queued frame keeps at most one per peer. Freed cards may take the
    // next queued frame before this one.
    dropQueued(peer.key);
    sendNextCardFrame();
    handle(wire, len, peer);
}

void LinkPortThread::endWait()
{
    // After the engine let go of the frame no answer to it arrives; one that
    // arrived before is still queued here and goes with it.
    channel_.withdraw();
    clearPassReplies();
    awaiting_ = false;
}

void LinkPortThread::clearPassReplies()
{
    std::lock_guard<std::mutex> lock(replyMutex_);
    passReplies_.clear();
}

void LinkPortThread::dropQueued(uint64_t key)
{
    for (auto it = cardQueue_.begin(); it != cardQueue_.end();)
        it = it->peer.key == key ? cardQueue_.erase(it) : it + 1;
}

void LinkPortThread::sendNextCardFrame()
{
    while (!awaiting_ && !cardQueue_.empty()) {
        // Earlier replies are cleared first. A frame the cards refuse gets no answer, and the loop
        // moves on to the next.
        CardFrame next = std::move(cardQueue_.front());
        cardQueue_.pop_front();
        // Whatever is still queued belongs to frames before this one.
        clearPassReplies();
        if (channel_.forward(next.frame.data(), uint32_t(next.frame.size())) == LinkChannel::Outcome::PassedThrough) {
            passPeer_ = next.peer;
            awaiting_ = true;
        }
    }
}

void LinkPortThread::forgetSocket(int socket)
{
    for (auto it = cardQueue_.begin(); it != cardQueue_.end();)
        it = it->peer.socket == socket ? cardQueue_.erase(it) : it + 1;
    // If the leaving socket was the one awaited, the wait ends and the next queued frame goes out.
    if (awaiting_ && passPeer_.socket == socket) {
        endWait();
        sendNextCardFrame();
    }
}

void LinkPortThread::run()
{
    // Linux thread names hold 15 characters plus the terminator.
    pthread_setname_np(pthread_self(), name_.substr(0, 15).c_str());
    if (debugOn())
        platform::LineLog::print("%s: %s thread running on port %d\n", banner_, name_.c_str(), boundPort());
    while (!stop_) {
        if (waitAndServe(wakeFd_)) {
            uint64_t v;
            // Drains the eventfd. The pass runs only when woken through it, not after port traffic
            // alone.
            while (::read(wakeFd_, &v, sizeof v) > 0) {
            }
            sendPassReplies();
        }
    }
}

#include "protocol/link_port_thread.h"

#include "core/global.h"
#include "platform/line_log.h"

#include <cstdio>
#include <pthread.h>
#include <sys/eventfd.h>
#include <unistd.h>

LinkPortThread::LinkPortThread(std::string name, const char *banner, const LinkOptions &options)
    : name_(std::move(name)), banner_(banner), channel_(options)
{
    wakeFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
}

LinkPortThread::~LinkPortThread()
{
    stop();
    if (wakeFd_ >= 0)
        ::close(wakeFd_);
}

bool LinkPortThread::start()
{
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
    stop_ = true;
    wake();
    thread_.join();
}

void LinkPortThread::wake()
{
    uint64_t one = 1;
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
        replies.swap(passReplies_);
    }
    for (const auto &r : replies) {
        // One answer per frame passed through; nothing is owed otherwise.
        if (!awaiting_)
            continue;
        if (!r.empty())
            sendTo(r.data(), r.size(), passPeer_);
        awaiting_ = false;
        releaseHeld();
    }
}

void LinkPortThread::handle(const uint8_t *wire, size_t len, const LinkPeer &peer)
{
    const LinkChannel::Outcome out = channel_.handle(wire, len, reply_);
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
    }
}

void LinkPortThread::takeFrame(const uint8_t *wire, size_t len, const LinkPeer &peer)
{
    if (!awaiting_) {
        handle(wire, len, peer);
        return;
    }
    if (held_.size() < MAX_HELD)
        held_.emplace_back(std::vector<uint8_t>(wire, wire + len), peer);
}

void LinkPortThread::releaseHeld()
{
    while (!awaiting_ && !held_.empty()) {
        std::pair<std::vector<uint8_t>, LinkPeer> next = std::move(held_.front());
        held_.pop_front();
        handle(next.first.data(), next.first.size(), next.second);
    }
}

void LinkPortThread::forgetSocket(int socket)
{
    for (auto it = held_.begin(); it != held_.end();)
        it = it->second.socket == socket ? held_.erase(it) : it + 1;
    if (passPeer_.socket == socket)
        passPeer_.socket = -1;
}

void LinkPortThread::run()
{
    pthread_setname_np(pthread_self(), name_.substr(0, 15).c_str());
    if (debugOn())
        platform::LineLog::print("%s: %s thread running on port %d\n", banner_, name_.c_str(), boundPort());
    while (!stop_) {
        if (waitAndServe(wakeFd_)) {
            uint64_t v;
            while (::read(wakeFd_, &v, sizeof v) > 0) {
            }
            sendPassReplies();
        }
    }
}

#include "protocol/link_port_thread.h"

#include "core/global.h"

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
        printf("create accept thread failed\n");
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

void LinkPortThread::sendPassReplies()
{
    std::deque<std::vector<uint8_t>> replies;
    {
        std::lock_guard<std::mutex> lock(replyMutex_);
        replies.swap(passReplies_);
    }
    for (const auto &r : replies)
        sendPassReply(r);
}

LinkChannel::Outcome LinkPortThread::handleFrame(const uint8_t *wire, size_t len)
{
    const LinkChannel::Outcome out = channel_.handle(wire, len, reply_);
    if (out == LinkChannel::Outcome::Bad)
        ++framesBad;
    else
        ++framesHandled;
    return out;
}

void LinkPortThread::run()
{
    pthread_setname_np(pthread_self(), name_.substr(0, 15).c_str());
    if (debugOn())
        printf("%s: %s thread running on port %d\n", banner_, name_.c_str(), boundPort());
    while (!stop_) {
        if (waitAndServe(wakeFd_)) {
            uint64_t v;
            while (::read(wakeFd_, &v, sizeof v) > 0) {
            }
            sendPassReplies();
        }
    }
}

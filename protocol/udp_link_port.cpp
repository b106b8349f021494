#include "protocol/udp_link_port.h"

#include "core/global.h"

#include <cstdio>
#include <pthread.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

UdpLinkPort::UdpLinkPort(std::string name, const LinkOptions &options, int keepSender)
    : name_(std::move(name)), channel_(options), keepSender_(keepSender)
{
    wakeFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
}

UdpLinkPort::~UdpLinkPort()
{
    stop();
    if (wakeFd_ >= 0)
        ::close(wakeFd_);
}

int UdpLinkPort::open(int port) { return server_.initialize(port); }

bool UdpLinkPort::start()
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

void UdpLinkPort::stop()
{
    if (!thread_.joinable())
        return;
    stop_ = true;
    wake();
    thread_.join();
}

void UdpLinkPort::wake()
{
    uint64_t one = 1;
    if (wakeFd_ >= 0)
        (void)!::write(wakeFd_, &one, sizeof one);
}

void UdpLinkPort::passby_reply(const uint8_t *wire, size_t len)
{
    {
        std::lock_guard<std::mutex> lock(replyMutex_);
        passReplies_.emplace_back(wire, wire + len);
    }
    wake();
}

void UdpLinkPort::sendPassReplies()
{
    std::deque<std::vector<uint8_t>> replies;
    sockaddr_in to;
    {
        std::lock_guard<std::mutex> lock(replyMutex_);
        replies.swap(passReplies_);
        to = passPeer_;
    }
    for (const auto &r : replies)
        server_.sendData(r.data(), r.size(), to);
}

void UdpLinkPort::handleDatagram(const uint8_t *data, size_t len, const sockaddr_in &peer, const sockaddr_in &replyTo)
{
    if (len <= 9)
        return;
    const uint64_t key = uint64_t(peer.sin_addr.s_addr) << 16 | peer.sin_port;
    if (collectors_.size() >= MAX_SENDERS && !collectors_.count(key))
        collectors_.clear(); // bounded: partial frames of old senders are given up
    collectors_[key].feed(data, len, [&](const uint8_t *wire, size_t n) {
        const LinkChannel::Outcome out = channel_.handle(wire, n, reply_);
        if (out == LinkChannel::Outcome::Bad) {
            ++framesBad;
            return;
        }
        ++framesHandled;
        if (out == LinkChannel::Outcome::Reply) {
            server_.sendData(reply_.data(), reply_.size(), replyTo);
        } else if (out == LinkChannel::Outcome::PassedThrough) {
            std::lock_guard<std::mutex> lock(replyMutex_);
            passPeer_ = replyTo;
        }
    });
}

void UdpLinkPort::run()
{
    pthread_setname_np(pthread_self(), name_.substr(0, 15).c_str());
    if (debugOn())
        printf("udpnetManage: %s thread running on port %d\n", name_.c_str(), server_.boundPort());
    while (!stop_) {
        bool woken = false;
        server_.recvData(keepSender_, -1, wakeFd_, &woken,
                         [this](const uint8_t *data, size_t len, const sockaddr_in &peer, const sockaddr_in &to) {
                             handleDatagram(data, len, peer, to);
                         });
        if (woken) {
            uint64_t v;
            while (::read(wakeFd_, &v, sizeof v) > 0) {
            }
            sendPassReplies();
        }
    }
}

#include "protocol/tcp_link_port.h"

#include "core/global.h"

#include <cstdio>
#include <pthread.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

TcpLinkPort::TcpLinkPort(std::string name, const LinkOptions &options)
    : name_(std::move(name)), channel_(options)
{
    wakeFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
}

TcpLinkPort::~TcpLinkPort()
{
    stop();
    if (wakeFd_ >= 0)
        ::close(wakeFd_);
}

int TcpLinkPort::open(int port) { return server_.initialize(port); }

bool TcpLinkPort::start()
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

void TcpLinkPort::stop()
{
    if (!thread_.joinable())
        return;
    stop_ = true;
    wake();
    thread_.join();
}

void TcpLinkPort::wake()
{
    uint64_t one = 1;
    if (wakeFd_ >= 0)
        (void)!::write(wakeFd_, &one, sizeof one);
}

void TcpLinkPort::passby_reply(const uint8_t *wire, size_t len)
{
    {
        std::lock_guard<std::mutex> lock(replyMutex_);
        passReplies_.emplace_back(wire, wire + len);
    }
    wake();
}

void TcpLinkPort::sendPassReplies()
{
    std::deque<std::vector<uint8_t>> replies;
    int socket;
    {
        std::lock_guard<std::mutex> lock(replyMutex_);
        replies.swap(passReplies_);
        socket = passSocket_;
    }
    for (const auto &r : replies)
        server_.sendData(r.data(), r.size(), socket);
}

void TcpLinkPort::handleChunk(int socket, const uint8_t *data, size_t len)
{
    collectors_[socket].feed(data, len, [this, socket](const uint8_t *wire, size_t n) {
        switch (channel_.handle(wire, n, reply_)) {
        case LinkChannel::Outcome::Bad:
            ++framesBad;
            break;
        case LinkChannel::Outcome::Reply:
            ++framesHandled;
            server_.sendData(reply_.data(), reply_.size(), socket);
            break;
        case LinkChannel::Outcome::PassedThrough: {
            ++framesHandled;
            std::lock_guard<std::mutex> lock(replyMutex_);
            passSocket_ = socket;
            break;
        }
        default:
            ++framesHandled;
            break;
        }
    });
}

void TcpLinkPort::forgetClosedClients()
{
    for (int closed : server_.takeClosed())
        collectors_.erase(closed);
}

void TcpLinkPort::run()
{
    pthread_setname_np(pthread_self(), name_.substr(0, 15).c_str());
    if (debugOn())
        printf("networkManage: %s thread running on port %d\n", name_.c_str(), server_.boundPort());
    while (!stop_) {
        bool woken = true;
        if (!server_.isOpen()) {
            // Nothing to serve: wait for stop() or a pass-through answer.
            pollfd p{wakeFd_, POLLIN, 0};
            ::poll(&p, 1, -1);
        } else {
            server_.recvData(-1, wakeFd_, &woken,
                             [this](int socket, const uint8_t *data, size_t len) { handleChunk(socket, data, len); });
        }
        forgetClosedClients();
        if (woken) {
            uint64_t v;
            while (::read(wakeFd_, &v, sizeof v) > 0) {
            }
            sendPassReplies();
        }
    }
}

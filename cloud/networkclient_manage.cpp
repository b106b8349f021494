/*
 * Runs the cloud link as repeated passes on one thread: each pass waits (in the client's receive
 * poll while connected, otherwise on the eventfd), takes a reconnect request, then either ages the
 * keep-alive wait or runs the due step that connects, logs in or re-sends the login. Received
 * chunks go through the joiner to the command handler, whose answer is written over the frame in
 * `pending` and sent back. link_state, state_since and connected are atomics; retryPending_ and
 * failedAt_ are not.
 */
#include "cloud/networkclient_manage.h"

#include "core/debug_switch.h"
#include "core/global.h"
#include "core/utils.h"
#include "platform/line_log.h"
#include "protocol/cloud_hooks.h"

#include <QMutexLocker>
#include <algorithm>
#include <cstdio>
#include <mutex>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace {

// Longest sleep while not connected: the link looks again at least this often
// even when nobody wakes it.
constexpr int kIdleWaitMs = 1000;
constexpr int kClientTickMs = 10;

struct Endpoint {
    uint8_t address[4];
    uint16_t port;
};

// Reads the server from one snapshot of the cloud record; the port is little-endian, so byte 126 =
// 0x28 and byte 127 = 0x23 give 0x2328 = 9000.
Endpoint configuredEndpoint()
{
    const auto p = g_4G_property.snapshot();
    return {{p[68], p[69], p[70], p[71]}, uint16_t(p[126] | p[127] << 8)};
}

bool moduleOnline()
{
    const auto ram = g_4G_RAM.snapshot();
    return ram[0] == 0xAA && ram[56] != 0;
}

// Ticks left until `span` ticks will have passed since `stamp` (0 when they have).
uint32_t ticksLeft(uint32_t stamp, uint32_t span)
{
    const uint32_t passed = Utils::getTimeSpace(stamp);
    return passed >= span ? 0 : span - passed;
}

} // namespace

std::atomic<networkclient_Manage *> networkclient_Manage::p_networkclient_Manage{nullptr};

networkclient_Manage *networkclient_Manage::pInstance()
{
    static std::once_flag once;
    std::call_once(once, [] {
        auto *link = new networkclient_Manage;
        link->initialize();
    });
    return p_networkclient_Manage.load();
}

networkclient_Manage::networkclient_Manage()
    : client(new TcpClinet), phy(new protocol_phy_cloud_4g), handler(new message_deal_cloud_4g), partial(*phy),
      pending(message_deal_cloud_4g::FRAME_CAPACITY, 0)
{
    // Non-blocking eventfd: wake() adds to its counter and a wait reads it back to zero, so
    // several wakes before one wait end only that wait.
    wakeFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    // What a request prints goes out after its answer was sent.
    handler->holdPrinting(true);
    p_networkclient_Manage = this;
}

networkclient_Manage::~networkclient_Manage()
{
    stop();
    networkclient_Manage *self = this;
    // Clears the shared pointer only while it still names this object, so a newer object keeps its
    // registration.
    p_networkclient_Manage.compare_exchange_strong(self, nullptr);
    client->Close();
    if (wakeFd_ >= 0)
        ::close(wakeFd_);
}

int networkclient_Manage::initialize()
{
    if (debugOn())
        platform::LineLog::print("======networkclient_Manage::initialize() =====\n");
    try {
        thread = std::thread([this] { acceptThread(this); });
    } catch (...) {
        if (debugOn())
            platform::LineLog::print("create accept thread failed\n");
        return 255;
    }
    return 0;
}

void *networkclient_Manage::acceptThread(void *object)
{
    auto *link = static_cast<networkclient_Manage *>(object);
    if (!link) {
        if (debugOn())
            platform::LineLog::print("networkManage::acceptThread() pNetwork is null\n");
        return nullptr;
    }
    link->threadLoop();
    return nullptr;
}

void networkclient_Manage::threadLoop()
{
    while (!stop_.load())
        acceptPass(dueWaitMs());
}

void networkclient_Manage::stop()
{
    stop_ = true;
    wake();
    // Joining is skipped when the link thread itself calls stop, since a thread cannot join
    // itself.
    if (thread.joinable() && thread.get_id() != std::this_thread::get_id())
        thread.join();
}

void networkclient_Manage::wake()
{
    if (wakeFd_ >= 0) {
        const uint64_t one = 1;
        (void)!::write(wakeFd_, &one, sizeof one);
    }
}

// Example: connected and waiting with state_since 500 ticks back leaves 2001 - 500 = 1501 ticks,
// 15010 ms, capped to 3000; not connected with a failure 40 ticks back leaves 60 ticks, 600 ms.
// When no case applies, left stays 0 and the due step runs at once.
int networkclient_Manage::dueWaitMs() const
{
    const bool up = connected.load() != 0;
    const int cap = up ? RECEIVE_WAIT_MS : kIdleWaitMs;
    uint32_t left = 0;
    if (g_rconfig_device_zavodezav.load() == 1)
        left = 0;
    else if (link_state.load() == LINK_WAITING)
        left = ticksLeft(state_since.load(), KEEPALIVE_TICKS + 1);
    else if (configuredEndpoint().port == 0)
        return cap; // nothing to do until a server is configured (a reload wakes the link)
    else if (!up && retryPending_)
        left = ticksLeft(failedAt_, RETRY_TICKS);
    return int(std::min<uint64_t>(uint64_t(left) * kClientTickMs, uint64_t(cap)));
}

void networkclient_Manage::waitFor(int waitMs)
{
    pollfd p{wakeFd_, POLLIN, 0};
    // With no time to wait the poll is skipped and the counter is drained at once; a poll that
    // ends without a wake returns without reading.
    if (waitMs > 0 && ::poll(&p, 1, waitMs) <= 0)
        return;
    uint64_t count = 0;
    (void)!::read(wakeFd_, &count, sizeof count);
}

void networkclient_Manage::acceptPass(int waitMs)
{
    if (connected.load())
        receive(waitMs);
    else
        waitFor(waitMs);
    takeReconnectRequest();
    if (link_state.load() == LINK_WAITING) {
        // Only the keep-alive wait is aged here; the login it makes due runs on the next pass,
        // whose wait is then 0.
        if (Utils::getTimeSpace(state_since.load()) > KEEPALIVE_TICKS) {
            link_state = LINK_DUE;
            state_since = G_timeTicks.load();
        }
        return;
    }
    dueStep();
}

void networkclient_Manage::receive(int waitMs)
{
    if (client->socket() >= 0) {
        int closed = 0;
        bool woken = false;
        client->recvData(&closed, std::max(waitMs, 0), wakeFd_, &woken);
        if (woken) {
            uint64_t count = 0;
            (void)!::read(wakeFd_, &count, sizeof count);
        }
        // Every chunk is taken off the client's queue, but once the client reports the socket
        // closed the remaining ones are dropped unjoined.
        while (!client->chunks().empty()) {
            const TcpChunk chunk = std::move(client->chunks().front());
            client->chunks().pop_front();
            if (closed)
                continue;
            last_result = uint8_t(partial.push(chunk.data.data(), uint32_t(chunk.data.size()),
                                               [&](const uint8_t *frame, uint32_t length) {
                                                   handleFrame(frame, length, chunk.socket);
                                               }));
        }
    }
    // A socket the client closed (the server left, or a send failed) ends the link.
    if (client->socket() < 0) {
        connected = 0;
        link_state = LINK_DUE;
        state_since = G_timeTicks.load();
        partial.clear();
    }
}

void networkclient_Manage::handleFrame(const uint8_t *frame, uint32_t length, int socket)
{
    // The handler writes its answer over the request, so the frame is copied into `pending`, which
    // is sized for the largest frame plus its answer.
    std::copy(frame, frame + length, pending.begin());
    const uint32_t reply = handler->event_cloud_4g(pending.data(), length);
    // Answers go out only while the socket the request came on is still open.
    if (reply > 0 && client->socket() == socket)
        client->sendData(pending.data(), int(reply), socket);
    // Printing was held at construction, so what the request printed appears only after its answer
    // went out; a handled frame then restarts the keep-alive count.
    handler->flushPrinted();
    state_since = G_timeTicks.load();
}

void networkclient_Manage::takeReconnectRequest()
{
    if (!CloudHooks::take_reconnect())
        return;
    if (connected.load())
        closeLink();
    link_state = LINK_DUE;
    retryPending_ = false;
}

void networkclient_Manage::closeLink()
{
    client->Close();
    connected = 0;
    partial.clear();
}

void networkclient_Manage::markWaiting()
{
    link_state = LINK_WAITING;
    state_since = G_timeTicks.load();
}

void networkclient_Manage::sendLogin()
{
    const int n = handler->loginpack_event(pending.data());
    client->sendData(pending.data(), n, client->socket());
}

// The cases are taken in this order: no configured port does nothing; an online module closes the
// link and waits out a keep-alive before looking again; a live link gets its keep-alive login;
// otherwise a connection is tried, at most once per 100 ticks after a failure.
void networkclient_Manage::dueStep()
{
    const Endpoint server = configuredEndpoint();
    if (server.port == 0)
        return;
    if (moduleOnline()) {
        if (connected.load())
            closeLink();
        markWaiting();
        return;
    }
    if (connected.load()) {
        sendLogin(); // keep-alive
        markWaiting();
        return;
    }
    if (retryPending_ && Utils::getTimeSpace(failedAt_) < RETRY_TICKS)
        return;
    char address[17];
    snprintf(address, sizeof address, "%u.%u.%u.%u", server.address[0], server.address[1], server.address[2],
             server.address[3]);
    endpoint_ = uint64_t(1) << 48 |
                uint64_t(server.address[0]) << 40 | uint64_t(server.address[1]) << 32 |
                uint64_t(server.address[2]) << 24 | uint64_t(server.address[3]) << 16 | server.port;
    if (client->sockerConnect(QString::fromLatin1(address), server.port) != 1) {
        retryPending_ = true;
        failedAt_ = G_timeTicks.load();
        if (debugOn())
            platform::LineLog::print("cloud: connect to %s:%u failed at tick %u\n", address, unsigned(server.port),
                                     failedAt_);
        return;
    }
    retryPending_ = false;
    connected = 1;
    partial.clear();
    sendLogin();
    markWaiting();
}

std::string networkclient_Manage::endpoint() const
{
    const uint64_t e = endpoint_.load();
    if (!(e >> 48))
        return std::string();
    char text[32];
    snprintf(text, sizeof text, "%u.%u.%u.%u:%u", unsigned(e >> 40 & 0xFF), unsigned(e >> 32 & 0xFF),
             unsigned(e >> 24 & 0xFF), unsigned(e >> 16 & 0xFF), unsigned(e & 0xFFFF));
    return text;
}

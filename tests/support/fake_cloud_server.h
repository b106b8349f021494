#pragma once
// A stand-in for the cloud service for tests: a TCP listener on a loopback
// address that accepts the system's connections, records every "JXOC" frame
// it receives (read with the tests' own codec, cloud_wire.h) and sends
// whatever a test gives it, whole, in pieces or several frames at once. It
// never answers by itself (the system waits for nothing from it).
#include "cloud_wire.h"
#include "test_time.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class FakeCloudServer {
public:
    // Listens on `address` (in 127.0.0.0/8) at `port` (0: a free one).
    explicit FakeCloudServer(const std::string &address = "127.0.0.1", int port = 0);
    ~FakeCloudServer();
    FakeCloudServer(const FakeCloudServer &) = delete;
    FakeCloudServer &operator=(const FakeCloudServer &) = delete;

    bool listening() const { return listener_ >= 0; }
    int port() const { return port_; }

    // Connections accepted so far, and those the system closed again.
    int connections() const;
    int closedByPeer() const;
    bool connected() const;
    // Every frame received so far, over all connections, in order.
    std::vector<cloudwire::Frame> frames() const;
    // The frames whose body starts with {"name":"<name>" (the login: "login").
    std::vector<cloudwire::Frame> framesNamed(const std::string &name) const;
    // Frames that are not logins (the answers).
    std::vector<cloudwire::Frame> answers() const;
    // Received bytes that could not start a frame.
    size_t garbage() const;

    // Wait until the condition holds; false on time-out (the limit is scaled,
    // test_time.h).
    bool waitFor(const std::function<bool()> &done, testtime::Limit limit) const;
    bool waitConnections(int n, testtime::Limit limit) const { return waitFor([&] { return connections() >= n; }, limit); }
    bool waitClosedByPeer(int n, testtime::Limit limit) const
    {
        return waitFor([&] { return closedByPeer() >= n; }, limit);
    }
    bool waitAnswers(size_t n, testtime::Limit limit) const { return waitFor([&] { return answers().size() >= n; }, limit); }
    bool waitLogins(size_t n, testtime::Limit limit) const
    {
        return waitFor([&] { return framesNamed("login").size() >= n; }, limit);
    }

    // Sends on the newest open connection in one write; false when none is open.
    bool send(const cloudwire::Bytes &bytes);
    // The same in pieces of `piece` bytes with `gapMs` between them (Nagle off).
    bool sendPieces(const cloudwire::Bytes &bytes, size_t piece, int gapMs);
    // Closes the newest connection from the server's side.
    void closeClient();

private:
    void serve();
    int newest() const;

    int listener_ = -1;
    int port_ = 0;
    int wakeRead_ = -1, wakeWrite_ = -1;
    std::thread thread_;
    std::atomic<bool> stop_{false};

    struct Connection {
        int fd;
        cloudwire::Bytes stream;
    };
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::vector<Connection> open_;
    // Connections the test closed: shut down at once, their descriptors
    // closed only after the serving thread ended (it may still be reading).
    std::vector<int> retired_;
    std::vector<cloudwire::Frame> frames_;
    int accepted_ = 0;
    int closedByPeer_ = 0;
    size_t garbage_ = 0;
};

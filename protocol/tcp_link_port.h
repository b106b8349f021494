#pragma once
// One TCP control port and its thread: a TcpServer, a frame collector per
// client, the port's codec and dispatcher. Each frame is answered on the
// client socket that sent it, through the client's own answer queue: a client
// that does not read holds no other. While a client's answers are over the
// server's bound its further frames wait, in the order they came. The thread
// waits in the server's poll and is woken by an event descriptor for
// pass-through answers and for stop().
#include "protocol/frame_collector.h"
#include "protocol/link_port_thread.h"
#include "protocol/tcpserver.h"

#include <map>
#include <string>
#include <vector>

class TcpLinkPort : public LinkPortThread {
public:
    TcpLinkPort(std::string name, const LinkOptions &options);
    ~TcpLinkPort() override;

    // Binds the port (0: any free port); 0 or 255.
    int open(int port);
    int boundPort() const override { return server_.boundPort(); }

private:
    bool waitAndServe(int wakeFd) override;
    void sendTo(const uint8_t *data, size_t len, const LinkPeer &peer) override;
    // Collects and handles the client's frames, one at a time, while the
    // client takes frames; returns how many bytes were taken.
    size_t takeInput(int socket, const uint8_t *data, size_t len);
    void forgetClosedClients();

    TcpServer server_;
    std::map<int, FrameCollector> collectors_;
};

#pragma once
// TCP control links: the configured port g_port (pass-through to the
// receiving cards served, host activity marked) and port 10002 (every frame
// dispatched locally). One thread per port; frames are collected per client
// and answered on the client that sent them.
#include "protocol/tcp_link_port.h"

#include <memory>

class networkManage {
public:
    // Creates the links on first call; receiving-card frames of port g_port
    // go to `cards` (the first call's).
    static networkManage *pInstance(CardForwarder *cards);
    static networkManage *p_networkManage;

    // Binds both ports (g_port only while g_networkMode is set) and starts
    // both threads; 0, or 255 when a thread cannot start.
    int initialize();

    TcpLinkPort &controlPort() { return *control_; }
    TcpLinkPort &port10002() { return *fixed_; }

private:
    explicit networkManage(CardForwarder *cards);

    std::unique_ptr<TcpLinkPort> control_;
    std::unique_ptr<TcpLinkPort> fixed_;
};

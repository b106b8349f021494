#pragma once
// TCP control links: the configured port g_port (pass-through to the
// receiving cards served, host activity marked) and port 10002 (every frame
// dispatched locally). One thread per port; frames are collected per client
// and answered on the client that sent them.
#include "protocol/tcp_link_port.h"

#include <memory>

class networkManage {
public:
    static networkManage *pInstance();
    static networkManage *p_networkManage;

    // Binds both ports (g_port only while g_networkMode is set) and starts
    // both threads; 0, or 255 when a thread cannot start.
    int initialize();

    // The receiving cards' answer to the last pass-through frame of port
    // g_port, sent to the client that asked.
    // Unescaped, check byte last; `len` 0 when no answer came.
    void passby_reply(const uint8_t *answer, uint32_t len);

    TcpLinkPort &controlPort() { return *control_; }
    TcpLinkPort &port10002() { return *fixed_; }

private:
    networkManage();

    std::unique_ptr<TcpLinkPort> control_;
    std::unique_ptr<TcpLinkPort> fixed_;
};

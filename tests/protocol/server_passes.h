#pragma once
// Passes of a TcpServer driven by a test: each waits up to 10 ms, at most
// `passes` of them, until `done` holds; each received chunk goes to `sink`
// when one is given. They run on a thread of their own: a pass that never
// comes back fails the test at its limit instead of hanging the program.
#include "bounded_thread.h"
#include "protocol/tcpserver.h"

#include <functional>
#include <gtest/gtest.h>

inline bool serverPasses(TcpServer &server, const std::function<bool()> &done, int passes = 400,
                         const TcpServer::Sink &sink = {})
{
    bool held = false;
    BoundedThread pumping([&] {
        for (int i = 0; i < passes && !done(); ++i)
            server.recvData(10, -1, nullptr, sink);
        held = done();
    });
    const bool ended = pumping.endsWithin(30000);
    EXPECT_TRUE(ended) << "a pass of the server never came back";
    return ended && held;
}

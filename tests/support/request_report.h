#pragma once
// The report on a request a test sent to the running program and got no
// answer to: how it ended (connection refused, closed by the program, reset,
// or open with no answer), the bytes sent, and then, for the program of this
// test that serves the port, in this order: its sockets on the port, its open
// descriptors, the last 40 lines of its output and every thread's stack.
// Printed on the test's error output at once (before the failed expectation
// that follows), and kept for the test to add to a message.
#include "test_time.h"

#include <cstdint>
#include <string>
#include <vector>

class RequestReport {
public:
    // How a request ended.
    enum class Outcome {
        Answered,
        Refused,       // the connection was refused: nothing listens
        SendFailed,    // the request could not be written whole
        Closed,        // the program closed the connection
        Reset,         // the connection was reset
        Silent,        // open, and no answer within the limit
        Incomplete,    // part of an answer, and not the rest within the limit
    };
    static const char *describe(Outcome outcome);

    // `link`: "TCP", "UDP", "serial line ttyS1"; `port` 0 when the link has
    // none. Builds the report, prints it and returns it.
    static std::string unanswered(const std::string &link, int port, bool tcp, Outcome outcome,
                                  const std::vector<uint8_t> &sent, testtime::Limit limit,
                                  const std::string &detail = std::string());
    // The bytes as hex pairs, the first `most` of them and how many more.
    static std::string bytes(const std::vector<uint8_t> &sent, size_t most = 256);
    // The last report of this test process (empty before the first).
    static std::string last();
};

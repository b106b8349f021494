/*
 * Builds the report on a request that got no answer, prints it to the error output and keeps the
 * latest text for last(). unanswered() looks up the program of this test that serves the port,
 * returns an empty string when the test itself ended that program, and otherwise writes the
 * outcome, the caller's detail, the sent bytes in hex and the program's own inspection of the
 * port. The kept text lives in function-local statics guarded by one mutex, which unanswered() and
 * last() both take.
 */
#include "request_report.h"
#include "k48_process.h"

#include <cstdio>
#include <iostream>
#include <mutex>
#include <sstream>

namespace {

std::mutex &lastMutex()
{
    static std::mutex m;
    return m;
}

std::string &lastText()
{
    static std::string text;
    return text;
}

} // namespace

const char *RequestReport::describe(Outcome outcome)
{
    switch (outcome) {
    case Outcome::Answered:
        return "answered";
    case Outcome::Refused:
        return "connection refused (nothing listens on the port)";
    case Outcome::SendFailed:
        return "the request could not be written whole (the connection was closed or reset)";
    case Outcome::Closed:
        return "closed by the program (end of stream) before an answer";
    case Outcome::Reset:
        return "connection reset by the program before an answer";
    case Outcome::Silent:
        return "open, and no answer";
    case Outcome::Incomplete:
        return "open, part of an answer and not the rest";
    }
    return "?";
}

std::string RequestReport::bytes(const std::vector<uint8_t> &sent, size_t most)
{
    std::string s;
    // Room for " %02X" (three characters) plus the terminator; {0x01, 0xAB} gives "01 AB".
    char t[4];
    for (size_t i = 0; i < sent.size() && i < most; ++i) {
        std::snprintf(t, sizeof t, i ? " %02X" : "%02X", sent[i]);
        s += t;
    }
    // With 300 bytes and `most` 256, 256 pairs are shown and then " ... (44 more)".
    if (sent.size() > most)
        s += " ... (" + std::to_string(sent.size() - most) + " more)";
    return s;
}

std::string RequestReport::unanswered(const std::string &link, int port, bool tcp, Outcome outcome,
                                      const std::vector<uint8_t> &sent, testtime::Limit limit,
                                      const std::string &detail)
{
    // Null when no program of this test serves the port; the report then says so instead of
    // inspecting it.
    K48Process *k = K48Process::serving(port, tcp);
    // The test ended the program itself: whatever was on the way is lost.
    if (k && k->endedByTest())
        return std::string();
    std::ostringstream s;
    s << "\n=== unanswered request: " << link;
    if (port > 0)
        s << " 127.0.0.1:" << port;
    s << "\n";
    // A datagram has no connection that could say more.
    const bool datagram = link.rfind("UDP", 0) == 0 && outcome == Outcome::Silent;
    s << "what happened: " << (datagram ? "sent, and no answer" : describe(outcome));
    // Only these two outcomes end because time ran out, so only they name the limit.
    if (outcome == Outcome::Silent || outcome == Outcome::Incomplete)
        s << " within the " << limit.describe();
    s << "\n";
    if (!detail.empty())
        s << detail << "\n";
    s << "sent (" << sent.size() << " bytes): " << bytes(sent) << "\n";
    if (k)
        s << k->inspect(port, tcp);
    else
        s << "no program of this test serves the port\n";
    s << "=== end of the report\n";
    const std::string text = s.str();
    std::cerr << text << std::flush;
    // The lock guards only the kept copy; the text is printed before it is taken.
    std::lock_guard<std::mutex> lock(lastMutex());
    lastText() = text;
    return text;
}

std::string RequestReport::last()
{
    std::lock_guard<std::mutex> lock(lastMutex());
    return lastText();
}

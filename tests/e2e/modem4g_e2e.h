#pragma once
// The 4G module's side of serial port 1 for tests of the running program: a
// pseudo-terminal linked at <root>/dev/ttyS1 before the start, 0xC4 text
// requests and their answers, and the reconfiguration frame the program
// writes when new cloud settings arrive.
#include "protocol_e2e_client.h"
#include "pty_pair.h"
#include "request_report.h"

#include <algorithm>
#include <atomic>
#include <string>

namespace e2e {

// The reconfiguration frame, as it stands on the line.
inline const Bytes &reconfigurationFrame()
{
    static const Bytes f{0xA5, 0x10, 0xF0, 0x00, 0xF1, 0x10, 0xCC, 0x01, 0x00, 0x00, 0xA0, 0x01, 0x01, 0x01, 0x6D, 0x5A};
    return f;
}

inline size_t countIn(const Bytes &haystack, const Bytes &needle)
{
    size_t n = 0;
    for (auto it = haystack.begin();
         (it = std::search(it, haystack.end(), needle.begin(), needle.end())) != haystack.end(); ++it)
        ++n;
    return n;
}

// A 0xC4 request: sub-command, then the text.
inline Bytes textRequest(uint8_t sub, const std::string &text)
{
    Bytes p{sub};
    p.insert(p.end(), text.begin(), text.end());
    return request(0xC4, p);
}

// The reply text of a 0xC4 answer (status, sub-command, text, one byte).
inline std::string replyText(const Bytes &answerBytes)
{
    return answerBytes.size() >= 3 ? std::string(answerBytes.begin() + 2, answerBytes.end() - 1) : std::string();
}

// Whether `frame` from the program answers `request`. An answer keeps the
// request's command and routing bytes (4 to 8); the cards behind a
// pass-through frame (destination below 0xF000) return its byte 8.
inline bool answersRequest(const Bytes &request, const Bytes &frame)
{
    if (frame.size() <= 9 || request.size() <= 9 || frame[9] != request[9] || frame[8] != request[8])
        return false;
    if (le16(request, 0) < 0xF000)
        return true;
    return le16(frame, 0) == le16(request, 2) && std::equal(request.begin() + 4, request.begin() + 8, frame.begin() + 4);
}

// The module's end of the line.
class ModemLine {
public:
    explicit ModemLine(PtyPair &pty) : pty_(pty) {}

    // Sends the request and returns its answer; empty after the limit
    // without one (reported, request_report.h, unless the limit is a window).
    // A request to the controller whose byte 8 is 0 carries a serial number
    // there (the program returns the routing bytes as they came), so that a
    // late answer to an earlier request is never taken for this one's. What
    // the line held before the request (a late answer, the reconfiguration
    // frame) and every frame read after it go to `stray()`.
    Bytes transact(const Bytes &plain, testtime::Limit limit = 10000)
    {
        const Bytes before = pty_.readAvailable();
        stray_.insert(stray_.end(), before.begin(), before.end());
        const Bytes sent = numbered(plain);
        if (!pty_.write(wire(sent)))
            return {};
        Bytes found;
        Bytes stream = pty_.readUntil(
            [&](const Bytes &s) {
                for (const Bytes &f : frames(s))
                    if (answersRequest(sent, f)) {
                        found = f;
                        return true;
                    }
                return false;
            },
            limit);
        stray_.insert(stray_.end(), stream.begin(), stream.end());
        if (found.empty() && !limit.isWindow() && limit.ms() > 0)
            RequestReport::unanswered("serial line ttyS1 (the 4G module's end)", 0, false,
                                      RequestReport::Outcome::Silent, wire(sent), limit,
                                      "read from the line meanwhile (" + std::to_string(stream.size()) +
                                          " bytes): " + RequestReport::bytes(stream));
        return found;
    }
    std::string text(uint8_t sub, const std::string &t, testtime::Limit limit = 10000)
    {
        return replyText(answer(transact(textRequest(sub, t), limit)));
    }
    // Everything read so far (answers and what came between them).
    const Bytes &stray() const { return stray_; }
    void clearStray() { stray_.clear(); }

private:
    // One count for every line of the test program, so that a new line
    // object on the same terminal does not start again at 1; lines on
    // several threads share it.
    static Bytes numbered(Bytes request)
    {
        static std::atomic<uint32_t> serial{0};
        if (request.size() > 9 && le16(request, 0) >= 0xF000 && request[8] == 0)
            request[8] = uint8_t(serial.fetch_add(1) % 255 + 1);
        return request;
    }

    PtyPair &pty_;
    Bytes stray_;
};

} // namespace e2e

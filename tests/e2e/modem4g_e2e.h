#pragma once
// The 4G module's side of serial port 1 for tests of the running program: a
// pseudo-terminal linked at <root>/dev/ttyS1 before the start, 0xC4 text
// requests and their answers, and the reconfiguration frame the program
// writes when new cloud settings arrive.
#include "protocol_e2e_client.h"
#include "pty_pair.h"

#include <algorithm>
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

// The module's end of the line.
class ModemLine {
public:
    explicit ModemLine(PtyPair &pty) : pty_(pty) {}

    // Sends the request and returns the first answer frame with the same
    // command (the reconfiguration frame, which is a 0xA0, is skipped and
    // kept in `stray()`); empty after `ms` without one.
    Bytes transact(const Bytes &plain, int ms = 10000)
    {
        if (!pty_.write(wire(plain)))
            return {};
        Bytes found;
        Bytes stream = pty_.readUntil(
            [&](const Bytes &s) {
                for (const Bytes &f : frames(s))
                    if (f.size() > 9 && f[9] == plain[9]) {
                        found = f;
                        return true;
                    }
                return false;
            },
            ms);
        stray_.insert(stray_.end(), stream.begin(), stream.end());
        return found;
    }
    std::string text(uint8_t sub, const std::string &t, int ms = 10000)
    {
        return replyText(answer(transact(textRequest(sub, t), ms)));
    }
    // Everything read so far (answers and what came between them).
    const Bytes &stray() const { return stray_; }
    void clearStray() { stray_.clear(); }

private:
    PtyPair &pty_;
    Bytes stray_;
};

} // namespace e2e

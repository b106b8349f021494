#pragma once
// A running program driven by touch and read through the state dump: waits
// for dump values (printing the screen's lines when they do not come) and
// types on the shared keypad.
#include "k48_process.h"
#include "spin_until.h"

#include <cstdio>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>

class TouchPagesE2E : public ::testing::Test {
public:
    struct Point {
        int x, y;
    };

protected:
    // The keypad on the right of the screen ('K' is OK).
    static Point keypadKey(char key)
    {
        switch (key) {
        case '0': return {490, 360};
        case 'C': return {610, 360};
        case 'K': return {700, 440};
        default: {
            const int d = key - '1';
            return {490 + 120 * (d % 3), 120 + 80 * (d / 3)};
        }
        }
    }
    void tap(Point p) { ASSERT_TRUE(touch(p)) << p.x << "," << p.y; }
    // Touches `p` and waits until the program has taken the touch. A notice
    // is modal and takes a touch that comes while it shows, also one that
    // came down just before it: such a touch is repeated once the notice has
    // gone (at most three touches).
    bool touch(Point p)
    {
        for (int attempt = 0; attempt < 3; ++attempt) {
            TouchCounts before, after;
            // A dump may find the GUI thread busy for a moment.
            if (!spinUntil([&] { return touchCounts(before); }, 20000) || !k48.tap(p.x, p.y))
                return false;
            if (!spinUntil([&] { return touchCounts(after) && after.taken > before.taken; }, 20000))
                return false;
            if (after.tookByNotice == before.tookByNotice)
                return true;
            if (!waitState({{"gui.notice.visible", "0"}}))
                return false;
        }
        return false;
    }
    bool waitState(const std::map<std::string, std::string> &want, int ms = 20000)
    {
        return waitState(want, std::vector<std::string>(), ms);
    }
    // The same, with the dump keys in `absent` missing as well.
    bool waitState(const std::map<std::string, std::string> &want, const std::vector<std::string> &absent, int ms = 20000)
    {
        if (k48.waitForState(want, ms, absent, 100, &last))
            return true;
        for (const auto &line : last)
            if (line.first.rfind("gui.", 0) == 0 || line.first.rfind("core.", 0) == 0)
                std::fprintf(stderr, "  %s=%s\n", line.first.c_str(), line.second.c_str());
        return false;
    }
    bool waitPage(int page) { return waitState({{"core.g_page_focus", std::to_string(page)}}); }
    struct TouchCounts {
        long taken = -1, tookByNotice = -1;
    };
    // The touches the program has taken, and those a notice took.
    bool touchCounts(TouchCounts &counts)
    {
        std::map<std::string, std::string> dump;
        if (!k48.tryStateDump(dump))
            return false;
        const auto taken = dump.find("gui.touch.count"), notice = dump.find("gui.touch.notice_took");
        if (taken == dump.end() || notice == dump.end())
            return false;
        counts.taken = std::stol(taken->second);
        counts.tookByNotice = std::stol(notice->second);
        return true;
    }
    // Notices with content shown since start (from a fresh dump).
    int noticeCount()
    {
        const auto dump = k48.stateDump();
        const auto it = dump.find("gui.notice.count");
        return it == dump.end() ? -1 : std::stoi(it->second);
    }
    // Touches `p` once no notice is up until `done` holds. A page that shows
    // a done notice on every refresh may raise one just as the finger comes
    // down; the notice takes that touch, which is then repeated (at most
    // three touches). Without a notice in between, a touch that does not
    // bring `done` is a failure. `noticesBefore` gets the count of notices
    // shown before the last touch.
    bool tapUntil(Point p, const std::function<bool()> &done, int *noticesBefore = nullptr)
    {
        for (int attempt = 0; attempt < 3; ++attempt) {
            if (!waitState({{"gui.notice.visible", "0"}}))
                return false;
            const int before = noticeCount();
            if (noticesBefore)
                *noticesBefore = before;
            if (!touch(p))
                return false;
            if (done())
                return true;
            if (noticeCount() == before)
                return false;
        }
        return false;
    }
    // The same, until the dump shows `want`.
    bool tapFor(Point p, const std::map<std::string, std::string> &want, int ms = 20000)
    {
        return tapUntil(p, [&] { return waitState(want, ms); });
    }
    void keys(const std::string &sequence)
    {
        for (char k : sequence)
            tap(keypadKey(k));
    }
    // Touches a number field, and once the keypad is up clears it, types
    // `digits` and confirms; returns when the keypad is gone.
    void typeInto(Point field, const std::string &digits)
    {
        tap(field);
        ASSERT_TRUE(waitState({{"gui.keypad.visible", "1"}})) << digits;
        keys("C" + digits + "K");
        ASSERT_TRUE(waitState({{"gui.keypad.visible", "0"}})) << digits;
    }
    std::string dumpOf(const std::string &key) const
    {
        auto it = last.find(key);
        return it == last.end() ? "<absent>" : it->second;
    }

    K48Process k48;
    std::map<std::string, std::string> last;
};

// Screen centres shared by the page tests: Back, the main menu's settings
// button, the settings menu's window layout button.
constexpr TouchPagesE2E::Point kBack{36, 36}, kMenuSettings{545, 360}, kSettingsLayout{500, 170};

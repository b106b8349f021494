#pragma once
// How long the tests wait, from one place.
//
// A wait on a condition ends as soon as the condition holds, so its limit
// costs nothing on a quiet machine and only has to lie far above the normal
// time: every figure a test gives is at least ten times what the wait takes on
// an idle machine, and every limit is that figure times K48_TEST_TIME_SCALE
// (default 1). scripts/test.sh raises the factor for the sanitizer builds; a
// slow or busy machine can raise it further. A limit never decides what is
// right: a test that has waited to its limit has failed to see its condition.
//
// A window whose end is the expected outcome ("nothing arrives within 300 ms")
// is not a limit: it stays as given (`window()`), since a longer one would
// only make the test slower.
#include <chrono>
#include <climits>
#include <cstdlib>
#include <string>

namespace testtime {

// K48_TEST_TIME_SCALE, read once: a number of at least 1; 1 when unset or
// not such a number.
inline double scale()
{
    static const double factor = [] {
        const char *text = std::getenv("K48_TEST_TIME_SCALE");
        if (!text || !*text)
            return 1.0;
        char *end = nullptr;
        const double value = std::strtod(text, &end);
        return (end && *end == '\0' && value >= 1.0 && value <= 1000.0) ? value : 1.0;
    }();
    return factor;
}

// A figure for a wait's limit, times the factor.
inline int scaledMs(int ms)
{
    if (ms <= 0)
        return ms;
    const double scaled = double(ms) * scale();
    return scaled >= double(INT_MAX / 2) ? INT_MAX / 2 : int(scaled);
}

// The limit of a wait: made from a plain figure (in ms) it is scaled, so the
// helpers that take one (waitUntil, spinUntil, the K48Process waits, the
// clients' receives, ...) scale every figure their callers give; window()
// makes one that stays as given.
class Limit {
public:
    Limit(int ms) : ms_(scaledMs(ms)) {} // NOLINT: a figure converts implicitly
    static Limit window(int ms)
    {
        Limit w(0);
        w.ms_ = ms;
        w.window_ = true;
        return w;
    }
    int ms() const { return ms_; }
    // A window: its end is an expected outcome, not a failure to report.
    bool isWindow() const { return window_; }
    // What is left of this limit until `end` (0 once it passed), as given
    // (not scaled again), a window when this is one: for a wait in pieces.
    Limit rest(std::chrono::steady_clock::time_point end) const
    {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        Limit r = window(left.count() > 0 ? int(left.count()) : 0);
        r.window_ = window_;
        return r;
    }
    std::chrono::milliseconds duration() const { return std::chrono::milliseconds(ms_); }
    // The moment the limit runs out, counted from now.
    std::chrono::steady_clock::time_point deadline() const { return std::chrono::steady_clock::now() + duration(); }
    // "limit 30000 ms" (with the factor when it is not 1).
    std::string describe() const
    {
        return "limit " + std::to_string(ms_) + " ms" +
               (scale() != 1.0 ? " (K48_TEST_TIME_SCALE " + std::to_string(scale()).substr(0, 4) + ")" : "");
    }

private:
    int ms_;
    bool window_ = false;
};

// A window whose end is the expected outcome: not scaled.
inline Limit window(int ms) { return Limit::window(ms); }

// The moment a (scaled) limit runs out, counted from now.
inline std::chrono::steady_clock::time_point deadline(Limit limit) { return limit.deadline(); }

// Milliseconds left until `end` (0 once it passed), as a window: a wait
// within an outer limit takes what is left of it, not a scaled figure.
inline Limit left(std::chrono::steady_clock::time_point end)
{
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count();
    return window(ms > 0 ? int(ms) : 0);
}

} // namespace testtime

#pragma once
// A call from a lower layer up into a higher one: a plain function the
// higher layer hands down. The program's start-up sets every hook in one
// place (wireLayers in core/main.cpp); tests that need one set it themselves
// with the same assignment. Any thread may call a hook; while it is unset the
// call does nothing and answers R() (false, 0).
//
//     static Hook<void()> brightness;                  // FpgaRequests, core
//     FpgaRequests::brightness = [] { ... };           // the start-up
//     FpgaRequests::brightness();                      // the scaler thread
#include <atomic>

template <typename Signature>
class Hook;

template <typename R, typename... Args>
class Hook<R(Args...)> {
public:
    using Function = R (*)(Args...);

    constexpr Hook() = default;
    Hook(const Hook &) = delete;
    Hook &operator=(const Hook &) = delete;

    Hook &operator=(Function function)
    {
        function_.store(function);
        return *this;
    }
    explicit operator bool() const { return function_.load() != nullptr; }

    R operator()(Args... args) const
    {
        if (Function function = function_.load())
            return function(args...);
        return R();
    }

private:
    std::atomic<Function> function_{nullptr};
};

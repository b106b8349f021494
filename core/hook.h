#pragma once
// A call from a lower layer up into a higher one: a plain function the
// higher layer hands down. Every hook has a name and is listed process-wide
// from the moment it exists. The program's start-up sets every hook in one
// place (Wiring::wireLayers in app/wiring.cpp) before any engine thread runs,
// and stops, naming them, when a hook is left unset (HookBase::unset());
// tests set the hooks they need themselves with the same assignment, and
// resetProcessGlobals() puts every hook back to unset (HookBase::clearAll()).
// Any thread may call a hook; while it is unset the call does nothing and
// answers R() (false, 0).
//
//     Hook<void()> FpgaRequests::output{"FpgaRequests::output"};  // the definition
//     FpgaRequests::output = &fpgaOutput;                         // the start-up
//     FpgaRequests::output();                                     // the scaler thread
//
// An optional hook (HookBase::Optional) is one the start-up may leave unset:
// a tap that only one of the builds fills.
#include <atomic>
#include <string>
#include <vector>

class HookBase {
public:
    enum Need { Required, Optional };

    HookBase(const HookBase &) = delete;
    HookBase &operator=(const HookBase &) = delete;

    const char *name() const { return name_; }
    Need need() const { return need_; }
    bool isSet() const { return function_.load() != nullptr; }
    void clear() { function_.store(nullptr); }

    // The names of the required hooks that are not set, in name order.
    static std::vector<std::string> unset();
    // The names of every hook that exists, and of those that are set, in
    // name order.
    static std::vector<std::string> names();
    static std::vector<std::string> wired();
    // Every hook back to unset.
    static void clearAll();

protected:
    // A function pointer of no particular type: each Hook casts it back to
    // its own type before calling it.
    using Untyped = void (*)();

    HookBase(const char *name, Need need);
    ~HookBase();

    std::atomic<Untyped> function_{nullptr};

private:
    const char *name_;
    Need need_;
};

template <typename Signature>
class Hook;

template <typename R, typename... Args>
class Hook<R(Args...)> : public HookBase {
public:
    using Function = R (*)(Args...);

    explicit Hook(const char *name, Need need = Required) : HookBase(name, need) {}

    Hook &operator=(Function function)
    {
        function_.store(reinterpret_cast<Untyped>(function));
        return *this;
    }
    explicit operator bool() const { return isSet(); }

    R operator()(Args... args) const
    {
        if (Function function = reinterpret_cast<Function>(function_.load()))
            return function(args...);
        return R();
    }
};

#pragma once
// A call from a lower layer up into a higher one: the higher layer hands
// down what to call. Every hook has a name and is listed process-wide from
// the moment it exists. The program's start-up sets every hook in one place
// (app/wiring.cpp): a hook whose target is a plain function first thing, a
// hook that carries an object once main built the object, before the
// threads that call it run; it stops, naming them, when a hook is left unset
// (HookBase::unset()). Tests set the hooks they need themselves with the
// same assignments, and resetProcessGlobals() puts every hook back to unset
// (HookBase::clearAll()). Any thread may call a hook; while it is unset the
// call does nothing and answers R() (false, 0).
//
//     Hook<void()> FpgaRequests::output{"FpgaRequests::output"};         // the definition
//     FpgaRequests::output.bind(fpga, &fpga_manage::request_output);     // an object and its member
//     FpgaRequests::led_pending = [&fpga] { return fpga.led().para() == 1; }; // a callable holding it
//     SyncUpdate::page_refresh = &GuiPages::refresh;                     // a plain function
//     FpgaRequests::output();                                            // the scaler thread
//
// The object a hook carries must outlive every call through it: unset the
// hook before the object goes.
//
// Setting and calling are safe against each other from any threads, and no
// lock is held across the call. What a hook calls is an immutable target on
// the heap, swapped in whole; a call counts itself in while it runs, and a
// replaced target is freed once no call is in (by the setter, or by the last
// call to leave). A call that began before a set finishes on the target it
// found; every call that begins after the set returned finds the new one.
//
// An optional hook (HookBase::Optional) is one the start-up may leave unset:
// a tap that only one of the builds fills.
#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

class HookBase {
public:
    enum Need { Required, Optional };

    HookBase(const HookBase &) = delete;
    HookBase &operator=(const HookBase &) = delete;

    const char *name() const { return name_; }
    Need need() const { return need_; }
    bool isSet() const { return target_.load() != nullptr; }
    void clear() { replace(nullptr); }

    // The names of the required hooks that are not set, in name order.
    static std::vector<std::string> unset();
    // The names of every hook that exists, and of those that are set, in
    // name order.
    static std::vector<std::string> names();
    static std::vector<std::string> wired();
    // Every hook back to unset.
    static void clearAll();

protected:
    // What a hook calls; each Hook derives its own typed target.
    struct Target {
        virtual ~Target() = default;
    };

    // One call in progress: while it lives, the target it found stays.
    class Call {
    public:
        explicit Call(const HookBase &hook) : hook_(hook)
        {
            hook_.calls_.fetch_add(1);
            found_ = hook_.target_.load();
        }
        ~Call()
        {
            if (hook_.calls_.fetch_sub(1) == 1 && hook_.retiring_.load())
                hook_.freeRetired();
        }
        Call(const Call &) = delete;
        Call &operator=(const Call &) = delete;

        const Target *target() const { return found_; }

    private:
        const HookBase &hook_;
        const Target *found_;
    };

    HookBase(const char *name, Need need);
    ~HookBase();

    // Puts `next` (owned from now on; null: unset) in place of the target.
    void replace(const Target *next);

private:
    // Frees the replaced targets when no call is in.
    void freeRetired() const;

    const char *name_;
    Need need_;
    std::atomic<const Target *> target_{nullptr};
    // Calls in progress, and whether replaced targets wait to be freed.
    mutable std::atomic<int> calls_{0};
    mutable std::atomic<bool> retiring_{false};
    mutable std::mutex retiredMutex_;
    mutable std::vector<const Target *> retired_;
};

template <typename Signature>
class Hook;

template <typename R, typename... Args>
class Hook<R(Args...)> : public HookBase {
public:
    using Function = R (*)(Args...);

    explicit Hook(const char *name, Need need = Required) : HookBase(name, need) {}

    // A plain function (or a lambda without capture); nullptr unsets.
    Hook &operator=(Function function)
    {
        replace(function ? new Callable<Function>(function) : nullptr);
        return *this;
    }
    // A callable with state, such as a lambda holding its object (called as
    // const: calls on several threads at once share it).
    template <typename F, typename = std::enable_if_t<!std::is_convertible<F, Function>::value &&
                                                      std::is_invocable_r<R, const std::decay_t<F> &, Args...>::value>>
    Hook &operator=(F &&callable)
    {
        replace(new Callable<std::decay_t<F>>(std::forward<F>(callable)));
        return *this;
    }
    // An object and one of its member functions.
    template <typename Object, typename Method>
    void bind(Object &object, Method method)
    {
        static_assert(std::is_member_function_pointer<Method>::value, "bind takes a member function");
        *this = [&object, method](Args... args) -> R { return std::invoke(method, object, std::forward<Args>(args)...); };
    }

    explicit operator bool() const { return isSet(); }

    R operator()(Args... args) const
    {
        Call call(*this);
        if (const Target *target = call.target())
            return static_cast<const Typed *>(target)->call(std::forward<Args>(args)...);
        return R();
    }

private:
    struct Typed : Target {
        virtual R call(Args... args) const = 0;
    };
    template <typename F>
    struct Callable final : Typed {
        template <typename G>
        explicit Callable(G &&g) : f(std::forward<G>(g))
        {
        }
        R call(Args... args) const override { return f(std::forward<Args>(args)...); }
        // Calls on any threads at once share it: it is called as const.
        const F f;
    };
};

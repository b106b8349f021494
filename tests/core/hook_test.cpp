// Hooks: an unset hook answers nothing and does nothing, a set one calls its
// function, its object's member function or its callable; every hook is
// listed by name while it exists, the list names the required hooks left
// unset, and clearAll() unsets them all. A hook may be set and cleared while
// other threads call it.
#include "core/hook.h"
#include "wait_until.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

int g_calls = 0;
int add(int a, int b) { return ++g_calls, a + b; }
void count() { ++g_calls; }
std::string greet(const std::string &who) { return "hello " + who; }
bool fill(std::vector<int> &out) { return out.push_back(7), true; }

bool listed(const std::vector<std::string> &names, const std::string &name)
{
    return std::find(names.begin(), names.end(), name) != names.end();
}

class HookTest : public ::testing::Test {
protected:
    void SetUp() override { g_calls = 0; }
};

TEST_F(HookTest, AnUnsetHookAnswersNothingAndASetOneCallsItsFunction)
{
    Hook<int(int, int)> sum{"HookTest::sum"};
    Hook<void()> tick{"HookTest::tick"};
    Hook<std::string(const std::string &)> hello{"HookTest::hello"};
    Hook<bool(std::vector<int> &)> filler{"HookTest::filler"};

    EXPECT_FALSE(sum);
    EXPECT_EQ(sum(2, 3), 0);
    tick();
    EXPECT_EQ(hello("you"), "");
    std::vector<int> out;
    EXPECT_FALSE(filler(out));
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(g_calls, 0);

    sum = &add;
    tick = &count;
    hello = &greet;
    filler = &fill;
    EXPECT_TRUE(sum);
    EXPECT_EQ(sum(2, 3), 5);
    tick();
    EXPECT_EQ(hello("you"), "hello you");
    EXPECT_TRUE(filler(out));  // a reference argument reaches the function
    EXPECT_EQ(out, std::vector<int>{7});
    EXPECT_EQ(g_calls, 2);

    sum = nullptr;
    EXPECT_FALSE(sum);
    EXPECT_EQ(sum(2, 3), 0);
    EXPECT_EQ(g_calls, 2);
}

TEST_F(HookTest, EveryHookIsListedByNameWhileItExists)
{
    {
        auto hook = std::make_unique<Hook<void()>>("HookTest::short_lived");
        EXPECT_TRUE(listed(HookBase::names(), "HookTest::short_lived"));
        EXPECT_TRUE(listed(HookBase::unset(), "HookTest::short_lived"));
    }
    EXPECT_FALSE(listed(HookBase::names(), "HookTest::short_lived"));
    EXPECT_FALSE(listed(HookBase::unset(), "HookTest::short_lived"));
    const std::vector<std::string> names = HookBase::names();
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
}

TEST_F(HookTest, TheUnsetListNamesTheRequiredHooksWithoutAFunctionInNameOrder)
{
    Hook<void()> b{"HookTest::b"};
    Hook<void()> a{"HookTest::a"};
    Hook<void()> set{"HookTest::set"};
    Hook<void()> optional{"HookTest::optional", HookBase::Optional};
    set = &count;

    const std::vector<std::string> unset = HookBase::unset();
    EXPECT_TRUE(std::is_sorted(unset.begin(), unset.end()));
    EXPECT_TRUE(listed(unset, "HookTest::a"));
    EXPECT_TRUE(listed(unset, "HookTest::b"));
    EXPECT_FALSE(listed(unset, "HookTest::set"));
    EXPECT_FALSE(listed(unset, "HookTest::optional"));  // the start-up may leave it unset
    EXPECT_TRUE(listed(HookBase::names(), "HookTest::optional"));

    a = &count;
    b = &count;
    EXPECT_FALSE(listed(HookBase::unset(), "HookTest::a"));
    EXPECT_FALSE(listed(HookBase::unset(), "HookTest::b"));
}

TEST_F(HookTest, ClearAllUnsetsEveryHook)
{
    Hook<void()> first{"HookTest::first"};
    Hook<int(int, int)> second{"HookTest::second", HookBase::Optional};
    first = &count;
    second = &add;

    HookBase::clearAll();

    EXPECT_FALSE(first);
    EXPECT_FALSE(second);
    first();
    EXPECT_EQ(second(1, 1), 0);
    EXPECT_EQ(g_calls, 0);
    EXPECT_TRUE(listed(HookBase::unset(), "HookTest::first"));
}

// An object a hook carries.
class Tally {
public:
    int add(int a, int b) { return total_ += a + b, a + b; }
    int total() const { return total_; }
    bool fill(std::vector<int> &out) { return out.push_back(total_), true; }

private:
    int total_ = 0;
};

TEST_F(HookTest, AHookBoundToAnObjectCallsThatObjectsMemberFunction)
{
    Tally first, second;
    Hook<int(int, int)> sum{"HookTest::tally_sum"};
    Hook<int()> total{"HookTest::tally_total"};
    Hook<bool(std::vector<int> &)> filler{"HookTest::tally_filler"};

    sum.bind(first, &Tally::add);
    total.bind(static_cast<const Tally &>(first), &Tally::total);
    filler.bind(first, &Tally::fill);
    EXPECT_TRUE(sum);
    EXPECT_EQ(sum(2, 3), 5);
    EXPECT_EQ(sum(1, 1), 2);
    EXPECT_EQ(first.total(), 7);
    EXPECT_EQ(total(), 7);
    std::vector<int> out;
    EXPECT_TRUE(filler(out));  // a reference argument reaches the member
    EXPECT_EQ(out, std::vector<int>{7});

    // Bound again: the other object from now on.
    sum.bind(second, &Tally::add);
    EXPECT_EQ(sum(4, 4), 8);
    EXPECT_EQ(first.total(), 7);
    EXPECT_EQ(second.total(), 8);

    sum = nullptr;
    EXPECT_FALSE(sum);
    EXPECT_EQ(sum(4, 4), 0);
    EXPECT_EQ(second.total(), 8);
    EXPECT_TRUE(listed(HookBase::unset(), "HookTest::tally_sum"));
    EXPECT_FALSE(listed(HookBase::unset(), "HookTest::tally_total"));
}

TEST_F(HookTest, ACallableKeepsItsStateUntilTheHookLetsGoOfIt)
{
    auto state = std::make_shared<int>(41);
    Hook<int(int)> plus{"HookTest::plus"};
    plus = [state](int x) { return *state + x; };
    EXPECT_TRUE(plus);
    EXPECT_EQ(plus(1), 42);
    *state = 9;
    EXPECT_EQ(plus(1), 10);  // the hook holds the state, not a copy of its value
    EXPECT_EQ(state.use_count(), 2);

    // A plain function in its place: the callable and its state are freed.
    plus = [](int x) { return -x; };
    EXPECT_EQ(plus(1), -1);
    EXPECT_EQ(state.use_count(), 1);

    plus = [state](int x) { return *state * x; };
    EXPECT_EQ(plus(2), 18);
    HookBase::clearAll();
    EXPECT_FALSE(plus);
    EXPECT_EQ(plus(2), 0);
    EXPECT_EQ(state.use_count(), 1);
}

// A call that is in when the hook is cleared finishes on what it found, and
// what it found is freed only once it left.
TEST_F(HookTest, ACallInProgressFinishesOnItsTargetWhenTheHookIsCleared)
{
    auto state = std::make_shared<int>(5);
    std::mutex mutex;
    std::condition_variable changed;
    bool inside = false, release = false;
    Hook<int()> slow{"HookTest::slow"};
    slow = [state, &mutex, &changed, &inside, &release] {
        std::unique_lock<std::mutex> lock(mutex);
        inside = true;
        changed.notify_all();
        changed.wait(lock, [&release] { return release; });
        return *state;
    };

    int answer = -1;
    std::thread caller([&] { answer = slow(); });
    {
        std::unique_lock<std::mutex> lock(mutex);
        ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(30), [&inside] { return inside; }));
    }
    slow = nullptr;
    EXPECT_FALSE(slow);
    EXPECT_EQ(slow(), 0);               // a call after the clear finds nothing
    EXPECT_EQ(state.use_count(), 2);    // the one inside still holds its target
    {
        std::lock_guard<std::mutex> lock(mutex);
        release = true;
    }
    changed.notify_all();
    caller.join();
    EXPECT_EQ(answer, 5);
    EXPECT_EQ(state.use_count(), 1);    // the last call to leave freed it
}

// Threads call while another sets and clears: each call answers what one of
// the targets answers, or nothing, and every replaced target is freed, never
// one that a call found. A call counts itself in before it reads the target:
// had it read first, a target replaced and freed between its read and its
// count would be called after it was freed (the sanitizer builds report it;
// a plain build may crash or go on). Nothing outside the hook can stop a call
// between those two steps, so the test makes it likely that one stops there
// for a while: four threads call without pause (a thread the system takes off
// its processor between the steps waits there until it runs again), the hook
// is replaced 200000 times, each old target freed at once when no call is
// in, and the callers make at least as many calls as there are replacements.
TEST_F(HookTest, SettingAndClearingWhileOtherThreadsCallIsSafe)
{
    auto state = std::make_shared<int>(3);
    Hook<int(int)> hook{"HookTest::busy"};
    std::atomic<bool> stop{false};
    std::atomic<long> calls{0}, answered{0}, wrong{0};
    std::vector<std::thread> callers;
    for (int t = 0; t < 4; ++t) {
        callers.emplace_back([&] {
            while (!stop.load()) {
                const int r = hook(2);
                if (r == 6 || r == 5)
                    ++answered;
                else if (r != 0)
                    ++wrong;
                ++calls;
            }
        });
    }
    const long rounds = 200000;
    const auto until = testtime::deadline(60000);
    long round = 0;
    for (; (round < rounds || calls.load() < round) && std::chrono::steady_clock::now() < until; ++round) {
        switch (round % 4) {
        case 0: hook = [state](int x) { return *state * x; }; break;
        case 1: hook = nullptr; break;
        case 2: hook = [](int x) { return x + 3; }; break;
        default: HookBase::clearAll(); break;
        }
    }
    EXPECT_GE(round, rounds);
    EXPECT_GE(calls.load(), round);
    // Enough calls that some met each target.
    hook = [state](int x) { return *state * x; };
    EXPECT_TRUE(waitUntil([&answered] { return answered.load() >= 1000; }, 60000, 1));
    stop = true;
    for (std::thread &t : callers)
        t.join();
    EXPECT_EQ(wrong.load(), 0);
    hook = nullptr;
    EXPECT_EQ(state.use_count(), 1);
}

} // namespace

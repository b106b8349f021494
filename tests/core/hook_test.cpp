// Hooks: an unset hook answers nothing and does nothing, a set one calls its
// function; every hook is listed by name while it exists, the list names the
// required hooks left unset, and clearAll() unsets them all.
#include "core/hook.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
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

} // namespace

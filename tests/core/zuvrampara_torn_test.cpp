// Saves of the parameter file killed at random moments: another process
// (this test program, started again in a save loop) writes two different
// blocks in turn and is killed with SIGKILL; the file left behind must be one
// of the two, whole, and load as such.
#include "platform/paths.h"
#include "zuvrampara_fixture.h"
#include "wait_until.h"

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <random>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char **environ;

namespace {

const char *const kChildEnv = "K48_TORN_SAVE_ROOT";

// Persisted bytes (block 768..4095) of the two blocks the loop writes; each
// has its own brightness and fills the rest with its own pattern.
std::vector<uint8_t> persisted(int which)
{
    std::vector<uint8_t> p(RamPara::PERSIST_SIZE);
    for (size_t i = 0; i < p.size(); ++i)
        p[i] = uint8_t(which == 0 ? i * 13 : 255 - i * 7);
    const size_t b = RamPara::BRIGHTNESS - RamPara::PERSIST_START;
    p[b] = uint8_t(which == 0 ? 11 : 22);
    p[b + 1] = 0;
    return p;
}

} // namespace

// The save loop, run only inside the child started below (disabled, so a
// plain run of the tests never enters it).
TEST(TornSaveChild, DISABLED_Loop)
{
    const char *root = std::getenv(kChildEnv);
    if (!root)
        GTEST_SKIP() << "runs only as the save loop of AKilledSaveLoop...";
    platform::Paths::setRoot(root);
    const std::vector<uint8_t> blocks[2] = {persisted(0), persisted(1)};
    for (unsigned n = 0;; ++n)
        ZuvRamPara::writeParaFile(blocks[n & 1].data());
}

TEST_F(ParaModelTest, AKilledSaveLoopLeavesTheOldOrTheNewBlock)
{
    const std::vector<uint8_t> blocks[2] = {persisted(0), persisted(1)};
    ASSERT_TRUE(ZuvRamPara::writeParaFile(blocks[0].data()));
    const std::string env = std::string(kChildEnv) + "=" + root.path();
    std::vector<char *> envp;
    for (char **e = environ; *e; ++e)
        envp.push_back(*e);
    envp.push_back(const_cast<char *>(env.c_str()));
    envp.push_back(nullptr);
    char self[] = "/proc/self/exe";
    char filter[] = "--gtest_filter=TornSaveChild.DISABLED_Loop";
    char disabled[] = "--gtest_also_run_disabled_tests";
    char *argv[] = {self, filter, disabled, nullptr};

    std::mt19937 rng(4242);
    for (int round = 0; round < 12; ++round) {
        const std::vector<uint8_t> before = readFile(kRamParaFile);
        pid_t pid = -1;
        ASSERT_EQ(posix_spawn(&pid, "/proc/self/exe", nullptr, nullptr, argv, envp.data()), 0);
        // Wait until the loop has replaced the file at least once (its start-up
        // may take long on a loaded machine), let it go on saving for a random
        // moment, then kill it in the middle of whatever save it is in.
        const bool saving = waitUntil([&] { return readFile(kRamParaFile) != before; }, 30000, 2);
        std::this_thread::sleep_for(std::chrono::microseconds(std::uniform_int_distribution<int>(0, 20000)(rng)));
        ::kill(pid, SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the save loop ended by itself";
        ASSERT_TRUE(saving) << "the save loop never replaced the file, round " << round;

        const std::vector<uint8_t> f = readFile(kRamParaFile);
        ASSERT_EQ(f.size(), 4096u) << round;
        ASSERT_EQ(f[0], 0xAA);
        ASSERT_EQ(f[1], 0xAA);
        const std::vector<uint8_t> body(f.begin() + 2, f.begin() + 3330);
        ASSERT_TRUE(body == blocks[0] || body == blocks[1]) << "round " << round;
        for (size_t i = 3330; i < 4096; ++i)
            ASSERT_EQ(f[i], 0) << i;

        ZuvRamPara &m = load();
        EXPECT_EQ(m.ram_para.u16(RamPara::BRIGHTNESS), body == blocks[0] ? 11 : 22);
    }
}

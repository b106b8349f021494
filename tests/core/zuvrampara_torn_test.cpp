// Saves of the parameter file killed at random moments: another process (a
// fork of this test program, so that it runs wherever the test runs, under
// an emulator too) writes two different blocks in turn and is killed with
// SIGKILL; the file left behind must be one of the two, whole, and load as
// such.
#include "platform/paths.h"
#include "zuvrampara_fixture.h"
#include "wait_until.h"

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <random>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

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

// Starts a child process that saves the two blocks in turn until it is
// killed (or this process ends); its pid, or -1.
pid_t startSaveLoop(const std::vector<uint8_t> (&blocks)[2])
{
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid != 0)
        return pid;
    // The child: plain system calls only, nothing that another thread of
    // the parent could have held at the fork.
    if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != parent)
        ::_exit(1);
    for (unsigned n = 0;; ++n)
        ZuvRamPara::writeParaFile(blocks[n & 1].data());
}

} // namespace

TEST_F(ParaModelTest, AKilledSaveLoopLeavesTheOldOrTheNewBlock)
{
    const std::vector<uint8_t> blocks[2] = {persisted(0), persisted(1)};
    ASSERT_TRUE(ZuvRamPara::writeParaFile(blocks[0].data()));

    std::mt19937 rng(4242);
    for (int round = 0; round < 12; ++round) {
        const std::vector<uint8_t> before = readFile(kRamParaFile);
        const pid_t pid = startSaveLoop(blocks);
        ASSERT_GT(pid, 0) << std::strerror(errno);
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

// Idle CPU of the running system: start zuvK48N on a fresh root, wait until
// its event loop runs, and measure the processor time (utime + stime) it uses
// over 10 s. Beside it runs a bare process that only sleeps 10 ms at a time,
// which shows what one 10 ms tick costs on this machine; the system's own 10 ms
// tick cannot cost less. The limit is 1 % of one core above that floor.
#include "k48_process.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <time.h>
#include <unistd.h>

namespace {

long long cpuTicksOf(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::stringstream s;
    s << in.rdbuf();
    const std::string stat = s.str();
    const size_t close = stat.rfind(')');
    if (close == std::string::npos)
        return -1;
    std::istringstream fields(stat.substr(close + 2));
    std::string field;
    long long utime = -1;
    for (int index = 3; fields >> field; ++index) {
        if (index == 14)
            utime = std::stoll(field);
        if (index == 15)
            return utime + std::stoll(field);
    }
    return -1;
}

// A process that wakes every 10 ms and does nothing else.
pid_t startTickFloor()
{
    const pid_t child = fork();
    if (child == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        const timespec tenMs{0, 10 * 1000 * 1000};
        for (;;)
            nanosleep(&tenMs, nullptr);
    }
    return child;
}

} // namespace

int main()
{
    K48Process k48;
    if (!k48.startAndWaitRunning(60000)) {
        std::fprintf(stderr, "zuvK48N did not come up:\n%s\n", k48.output().c_str());
        return 2;
    }
    const pid_t floorPid = startTickFloor();
    // Let the start-up work settle before measuring.
    std::this_thread::sleep_for(std::chrono::seconds(2));

    const double ticksPerSecond = static_cast<double>(sysconf(_SC_CLK_TCK));
    const auto t0 = std::chrono::steady_clock::now();
    const long long cpu0 = k48.cpuTicks();
    const long long floor0 = cpuTicksOf(floorPid);
    std::this_thread::sleep_for(std::chrono::seconds(10));
    const long long cpu1 = k48.cpuTicks();
    const long long floor1 = cpuTicksOf(floorPid);
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    kill(floorPid, SIGKILL);
    waitpid(floorPid, nullptr, 0);
    if (cpu0 < 0 || cpu1 < 0 || !k48.running()) {
        std::fprintf(stderr, "zuvK48N ended during the measurement:\n%s\n", k48.output().c_str());
        return 2;
    }
    const double percent = 100.0 * static_cast<double>(cpu1 - cpu0) / ticksPerSecond / wall;
    const double floor = 100.0 * static_cast<double>(floor1 - floor0) / ticksPerSecond / wall;
    std::printf("idle CPU: %.2f %% of one core\n", percent);
    std::printf("a bare 10 ms sleeper on this machine: %.2f %% of one core\n", floor);
    return percent >= 1.0 + floor ? 1 : 0;
}

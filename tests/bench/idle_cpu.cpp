// Idle CPU of the running system: start zuvK48N on a fresh root, wait until
// its event loop runs, and measure the processor time (utime + stime) it uses
// over 10 s. Beside it runs a bare process that only sleeps 10 ms at a time,
// which shows what one 10 ms tick costs on this machine; the system's own 10 ms
// tick cannot cost less. The limit is 1 % of one core above that floor.
#include "k48_process.h"

#include <QDir>
#include <chrono>
#include <csignal>
#include <map>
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
    // For a thread id this reads /proc/<tid>/stat, which holds that thread alone.
    std::ifstream in("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/stat");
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

// CPU ticks of each thread of `pid`, by thread id (with the thread's name).
std::map<std::string, long long> threadTicks(pid_t pid, std::map<std::string, std::string> &names)
{
    std::map<std::string, long long> ticks;
    const QString taskDir = QStringLiteral("/proc/%1/task").arg(pid);
    for (const QString &tid : QDir(taskDir).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const long long t = cpuTicksOf(static_cast<pid_t>(tid.toInt()));
        if (t < 0)
            continue;
        ticks[tid.toStdString()] = t;
        std::ifstream comm((taskDir + "/" + tid + "/comm").toStdString());
        std::string name;
        std::getline(comm, name);
        names[tid.toStdString()] = name;
    }
    return ticks;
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
    std::map<std::string, std::string> names;
    const auto threads0 = threadTicks(k48.pid(), names);
    const long long cpu0 = k48.cpuTicks();
    const long long floor0 = cpuTicksOf(floorPid);
    std::this_thread::sleep_for(std::chrono::seconds(10));
    const long long cpu1 = k48.cpuTicks();
    const long long floor1 = cpuTicksOf(floorPid);
    const auto threads1 = threadTicks(k48.pid(), names);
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
    for (const auto &thread : threads1) {
        const auto before = threads0.find(thread.first);
        const long long used = thread.second - (before == threads0.end() ? 0 : before->second);
        if (used > 0)
            std::printf("  thread %s (%s): %.2f %%\n", thread.first.c_str(), names[thread.first].c_str(),
                        100.0 * static_cast<double>(used) / ticksPerSecond / wall);
    }
    return percent >= 1.0 + floor ? 1 : 0;
}

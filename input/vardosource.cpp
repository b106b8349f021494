#include "input/vardosource.h"

#include <chrono>
#include <mutex>

vardosource *vardosource::p_vardo_source = nullptr;

vardosource *vardosource::pInstance()
{
    static std::once_flag once;
    std::call_once(once, [] { p_vardo_source = new vardosource; });
    return p_vardo_source;
}

vardosource::vardosource() = default;

void vardosource::initialize()
{
    if (thread_.joinable())
        return;
    i2c_fd = i2c.initialize();
    thread_ = std::thread([this] { checksourceThread(); });
}

bool vardosource::checksourcePass()
{
    if (i2c_fd < 0)
        return false;
    clocks.clock_step(i2c, i2c_fd);
    return !clocks.allDone();
}

// The clock step runs until both generators are set up; a pass every 10 ms.
void vardosource::checksourceThread()
{
    while (checksourcePass())
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

#pragma once
// Start a scaler manager over the simulated chip for a benchmark and wait
// until it reaches its dispatch state.
#include "core/para_handoff.h"
#include "scaler/c331_manage.h"

#include <chrono>
#include <cstdio>
#include <thread>

inline bool startScalerForBench(c331_manage &mgr)
{
    c331_manage::p_c331_manage = &mgr;
    ParaHandoff::on_raise.bind(mgr, &c331_manage::wake); // as the start-up wires it
    if (mgr.initialize() != 0)
        return false;
    const auto up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (mgr.setupState() != 8 && std::chrono::steady_clock::now() < up)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (mgr.setupState() != 8) {
        std::fprintf(stderr, "scaler did not reach its dispatch state\n");
        return false;
    }
    return true;
}

#pragma once
// A scaler manager over the simulated chip and a parameter model holding the
// default block, with the change events recorded.
#include "core/global.h"
#include "core/ram_para_defaults.h"
#include "core/zuvrampara.h"
#include "drivers/c331_drv.h"
#include "k48_test_root.h"
#include "platform/spi.h"
#include "scaler/c331_manage.h"
#include "sim/scaler/scaler_chip.h"
#include "wait_until.h"

#include <QMutexLocker>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

class ScalerFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_debugSwitch = 0;
        g_set_led_para = 0;
        g_fpga_bri_request = 0;
        g_fpga_output_request = 0;
        g_force_bkcolor = 0;
        g_osd_update = 0;
        chip = std::make_shared<sim::ScalerChip>();
        platform::attachSpiTarget("/dev/spidev32766.0", chip);
        model = std::make_unique<ZuvRamPara>();
        ram_para_apply_defaults(model->ram_para);
        model->ram_para_shadow = model->ram_para;
        ZuvRamPara::p_zuvrampara_config = model.get();
        QObject::connect(model.get(), &ZuvRamPara::sig_update_para, [this](int code) {
            std::lock_guard<std::mutex> lock(eventsMutex);
            events.push_back(code);
        });
        mgr = std::make_unique<c331_manage>();
        c331_manage::p_c331_manage = mgr.get();
    }

    void TearDown() override
    {
        mgr->stop();
        c331_manage::p_c331_manage = nullptr;
        mgr.reset();
        ZuvRamPara::p_zuvrampara_config = nullptr;
        model.reset();
        platform::attachSpiTarget("/dev/spidev32766.0", nullptr);
    }

    // Runs the set-up states on the test's thread up to the dispatcher.
    void bringUp()
    {
        mgr->c331_fd = mgr->p_c331_drv->initialize();
        ASSERT_GE(mgr->c331_fd, 0);
        for (int i = 0; i < 20 && mgr->setup_state < 8; ++i)
            mgr->setupPass();
        ASSERT_EQ(mgr->setup_state, 8);
        model->ram_para_shadow = model->ram_para; // the block as saved after set-up
    }

    // A writer's edit of the live block (and, to stand for an earlier applied
    // state, of the shadow), then one dispatcher pass.
    void apply(const std::function<void(RAM_PARA_BLOCK &cur, RAM_PARA_BLOCK &shadow)> &edit, uint8_t change = 1)
    {
        {
            QMutexLocker lock(&mgr->para_mutex);
            edit(model->ram_para, model->ram_para_shadow);
            mgr->para_changed = change;
        }
        chip->clearLog();
        {
            std::lock_guard<std::mutex> lock(eventsMutex);
            events.clear();
        }
        mgr->c331managerdeal(nullptr);
    }

    // What the refresh dispatcher does after saving.
    void settle() { model->ram_para_shadow = model->ram_para; }

    // Window record w of the block; flags and priority only when given (>= 0).
    static void setWindow(RAM_PARA_BLOCK &b, int w, int on, int x, int y, int wd, int ht, int source = 2,
                          int prio = -1, int flags = -1)
    {
        const size_t r = RamPara::window(w);
        b.setU16(r + RamPara::WIN_ON, static_cast<uint16_t>(on));
        b.setU16(r + RamPara::WIN_X, static_cast<uint16_t>(x));
        b.setU16(r + RamPara::WIN_Y, static_cast<uint16_t>(y));
        b.setU16(r + RamPara::WIN_W, static_cast<uint16_t>(wd));
        b.setU16(r + RamPara::WIN_H, static_cast<uint16_t>(ht));
        b.setU16(r + RamPara::WIN_SOURCE, static_cast<uint16_t>(source));
        if (flags >= 0)
            b.setU16(r + RamPara::WIN_FLAGS, static_cast<uint16_t>(flags));
        if (prio >= 0)
            b.setU16(RamPara::priority(w), static_cast<uint16_t>(prio));
    }

    // The value the last pass wrote to `count` registers from `reg` on, from
    // the frame log; nullopt when one of them was not written.
    std::optional<uint32_t> written(int bank, int reg, int count) const
    {
        const auto w = chip->writes();
        return assemble(w.rbegin(), w.rend(), bank, reg, count);
    }

    // The value the last pass first wrote to `count` registers from `reg` on
    // (the panel set-up's value before the window apply overwrote it).
    std::optional<uint32_t> firstWritten(int bank, int reg, int count) const
    {
        const auto w = chip->writes();
        return assemble(w.begin(), w.end(), bank, reg, count);
    }

    // The value of `count` registers from `reg` on, each byte taken from the
    // first write to it met walking [from, to); nullopt when one was not written.
    template <typename It>
    static std::optional<uint32_t> assemble(It from, It to, int bank, int reg, int count)
    {
        uint32_t v = 0;
        for (int i = 0; i < count; ++i) {
            auto it = from;
            while (it != to && !(it->bank == bank && it->reg == reg + i))
                ++it;
            if (it == to)
                return std::nullopt;
            v |= static_cast<uint32_t>(it->value) << (8 * i);
        }
        return v;
    }

    std::vector<int> takeEvents()
    {
        std::lock_guard<std::mutex> lock(eventsMutex);
        return events;
    }

    static bool waitFor(const std::function<bool()> &pred, int ms) { return waitUntil(pred, ms, 2); }

    K48TestRoot root;
    std::shared_ptr<sim::ScalerChip> chip;
    std::unique_ptr<ZuvRamPara> model;
    std::unique_ptr<c331_manage> mgr;
    std::mutex eventsMutex;
    std::vector<int> events;
};

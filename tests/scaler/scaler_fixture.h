#pragma once
// A scaler manager over the simulated chip and a parameter model holding the
// default block, with the change events recorded.
#include "core/debug_switch.h"
#include "core/global.h"
#include "core/hook.h"
#include "core/para_handoff.h"
#include "core/ram_para_defaults.h"
#include "core/source_requests.h"
#include "core/zuvrampara.h"
#include "drivers/c331_drv.h"
#include "k48_test_root.h"
#include "platform/spi.h"
#include "scaler/c331_manage.h"
#include "sim/scaler/scaler_chip.h"
#include "wait_until.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <functional>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <thread>
#include <vector>

class ScalerFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        resetProcessGlobals();
        g_debugSwitch = 0;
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
        // The source manager's request bytes, as the scaler reaches them.
        requests.audio_req = 0;
        g_source_requests = &requests;
    }

    void TearDown() override
    {
        HookBase::clearAll(); // a test's hooks may carry the manager
        mgr->stop();
        g_source_requests = nullptr;
        c331_manage::p_c331_manage = nullptr;
        mgr.reset();
        ZuvRamPara::p_zuvrampara_config = nullptr;
        model.reset();
        platform::attachSpiTarget("/dev/spidev32766.0", nullptr);
        resetProcessGlobals();
    }

    // The chip's five good id reads (set-up states 0-4): the node is open and
    // nothing is written yet.
    void openChip()
    {
        for (int i = 0; i < 5; ++i)
            mgr->setupPass();
        ASSERT_EQ(mgr->setupState(), 5);
        ASSERT_GE(mgr->c331Fd(), 0);
    }

    // Runs the set-up states on the test's thread up to the dispatcher.
    void bringUp()
    {
        for (int i = 0; i < 20 && mgr->setupState() < 8; ++i)
            mgr->setupPass();
        ASSERT_EQ(mgr->setupState(), 8);
        model->ram_para_shadow = model->ram_para; // the block as saved after set-up
    }

    // A writer's edit of the live block (and, to stand for an earlier applied
    // state, of the shadow), then one dispatcher pass.
    void apply(const std::function<void(RAM_PARA_BLOCK &cur, RAM_PARA_BLOCK &shadow)> &edit, uint8_t change = 1)
    {
        {
            ParaHandoff hand;
            edit(model->ram_para, model->ram_para_shadow);
            ParaHandoff::changed() = change;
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

    // Crop record k: a rectangle of `input`.
    static void setCrop(RAM_PARA_BLOCK &b, int k, int input, int x, int y, int w, int h)
    {
        const size_t rec = RamPara::cropRecord(k);
        b.setU16(rec + RamPara::CROP_ID, static_cast<uint16_t>(RamPara::CROP_IN_USE | input));
        b.setU16(rec + RamPara::CROP_X, static_cast<uint16_t>(x));
        b.setU16(rec + RamPara::CROP_Y, static_cast<uint16_t>(y));
        b.setU16(rec + RamPara::CROP_W, static_cast<uint16_t>(w));
        b.setU16(rec + RamPara::CROP_H, static_cast<uint16_t>(h));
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

    // --- what the chip shows, read from its register file ----------------------
    struct Area {
        int hst, hw, vst, vw;
        bool operator==(const Area &o) const { return hst == o.hst && hw == o.hw && vst == o.vst && vw == o.vw; }
        friend std::ostream &operator<<(std::ostream &os, const Area &a)
        {
            return os << "{" << a.hst << ", " << a.hw << ", " << a.vst << ", " << a.vw << "}";
        }
    };
    // Output channel c paints a window: its active width (08:42) is not 0
    // (the output apply clears it on every channel that no window uses).
    bool channelOn(int c) const { return chip->value(0x08 + 0x10 * c, 0x42, 2) != 0; }
    // The output-channel enables that the channel allocation wrote last: bit
    // 0 of 00:08 + c, read-modify-written for c = 0 to 7 in turn (the same
    // registers serve the input channels later in an apply).
    std::optional<std::array<bool, 8>> channelEnables() const
    {
        using Kind = sim::ScalerChip::FrameKind;
        const auto f = chip->frames();
        auto next = [&](size_t j) {
            while (j < f.size() && f[j].kind == Kind::BankSelect)
                ++j;
            return j;
        };
        for (size_t i = f.size(); i-- > 0;) {
            std::array<bool, 8> on{};
            size_t j = i;
            int c = 0;
            for (; c < 8; ++c) {
                j = next(j);
                if (j >= f.size() || f[j].kind != Kind::Read || f[j].bank != 0 || f[j].reg != 0x08 + c)
                    break;
                j = next(j + 1);
                if (j >= f.size() || f[j].kind != Kind::Write || f[j].bank != 0 || f[j].reg != 0x08 + c)
                    break;
                on[static_cast<size_t>(c)] = f[j].value & 1;
                ++j;
            }
            if (c == 8)
                return on;
        }
        return std::nullopt;
    }
    // Horizontal and vertical start of the active picture of an output
    // channel, as the panel set-up wrote them (08:28, 08:2C).
    int actHst() const { return static_cast<int>(chip->value(0x08, 0x28, 2)); }
    int actVst() const { return static_cast<int>(chip->value(0x08, 0x2C, 2)); }
    // The part of output channel c that its window paints, inside the channel.
    Area shownArea(int c) const
    {
        const int b = 0x08 + 0x10 * c;
        return Area{static_cast<int>(chip->value(b, 0x40, 2)) - actHst(), static_cast<int>(chip->value(b, 0x42, 2)),
                    static_cast<int>(chip->value(b, 0x44, 2)) - actVst(), static_cast<int>(chip->value(b, 0x46, 2))};
    }
    // Only these output channels are switched on and paint a window.
    void expectChannelsOn(std::initializer_list<int> on) const
    {
        const auto enables = channelEnables();
        ASSERT_TRUE(enables.has_value()) << "the channel enables were written";
        for (int c = 0; c < 8; ++c) {
            bool listed = false;
            for (int o : on)
                listed = listed || o == c;
            EXPECT_EQ((*enables)[static_cast<size_t>(c)], listed) << "enable of channel " << c;
            EXPECT_EQ(channelOn(c), listed) << "channel " << c;
        }
    }
    // The input channel whose frame buffers output channel c reads (08:08; a
    // later piece of a window names the window's first output channel).
    int ichOf(int och) const
    {
        uint32_t v = chip->value(0x08 + 0x10 * och, 0x08, 2);
        if (v & 0x1000)
            v = chip->value(0x08 + 0x10 * ((v >> 8) & 0x7), 0x08, 2);
        return static_cast<int>((v >> 8) & 0x7);
    }
    // The chip port that input channel k captures (its source code at
    // 00:10 + k: 2p for ports 0-3, 8 for port 4, 12 for port 5), or -1.
    int portOfIch(int k) const
    {
        const int code = chip->reg(0x00, 0x10 + k);
        if (code <= 6 && code % 2 == 0)
            return code / 2;
        return code == 8 ? 4 : (code == 12 ? 5 : -1);
    }
    // The chip port shown by output channel c.
    int portOf(int och) const { return portOfIch(ichOf(och)); }
    // Capture window of input channel k (bank 0x10 + 0x10 k: 17, 19, 1B, 1D).
    Area capture(int k) const
    {
        const int b = 0x10 + 0x10 * k;
        return Area{static_cast<int>(chip->value(b, 0x17, 2)), static_cast<int>(chip->value(b, 0x19, 2)),
                    static_cast<int>(chip->value(b, 0x1B, 2)), static_cast<int>(chip->value(b, 0x1D, 2))};
    }
    // Output zoom ratios of output channel c (0A:49, 0A:4E; 0 = no zoom) and
    // the input-side shrink ratios of input channel k (11:47, 11:4C; 0 = none).
    uint32_t hzoom(int c) const { return chip->value(0x0A + 0x10 * c, 0x49, 2); }
    uint32_t vzoom(int c) const { return chip->value(0x0A + 0x10 * c, 0x4E, 2); }
    uint32_t hshrink(int k) const { return chip->value(0x11 + 0x10 * k, 0x47, 2); }
    uint32_t vshrink(int k) const { return chip->value(0x11 + 0x10 * k, 0x4C, 2); }
    // First frame-buffer read address of output channel c (16:08).
    uint32_t readStart(int c) const { return chip->value(0x16 + 0x10 * c, 0x08, 4); }
    // Overlay mixer of panel position g (0E:09, one nibble per layer from the
    // bottom: 8 + the output channel).
    uint32_t mixer(int g) const { return chip->value(0x0E + 0x10 * g, 0x09, 4); }
    // Background of output channel c shown (08:48).
    bool background(int c) const { return chip->reg(0x08 + 0x10 * c, 0x48) != 0; }

    // A zoom (shrink) ratio of the scaling rule: ((small - 1) * 65536) /
    // (large - 1) + 1.
    static uint32_t ratio(int small, int large)
    {
        return static_cast<uint32_t>((static_cast<int64_t>(small - 1) * 65536) / (large - 1) + 1);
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
    SourceRequests requests;
    std::mutex eventsMutex;
    std::vector<int> events;
};

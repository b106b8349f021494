#pragma once
// The source manager over the simulated input board, driven pass by pass on
// the test's thread. Its waits return at once and move the tick counter on
// by their length (10 ms a tick), so the tick-timed steps run as on the
// board; every wait is recorded.
#include "core/global.h"
#include "core/hdminfo.h"
#include "core/para_handoff.h"
#include "core/zuvrampara.h"
#include "drivers/drv_i2c.h"
#include "drivers/fpga_pad_lines.h"
#include "input/vardosource.h"
#include "k48_test_root.h"
#include "platform/command_runner.h"
#include "platform/host/host_soc.h"
#include "platform/input_signals.h"
#include "sim/fpga/fpga_board.h"
#include "sim/input/input_board.h"

#include <gtest/gtest.h>
#include <memory>
#include <vector>

class SourceFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        resetProcessGlobals();
        platform::CommandRunner::clearJournal();
        platform::HostSoc::instance().reset();
        FpgaPadLines::instance()->unmap();
        Drv_I2C0::closeAll();
        setInputs({});
        sim::FpgaBoard::install();
        ASSERT_EQ(FpgaPadLines::instance()->map(), 0);
        sim::InputBoard::clearLineEvents();  // the start levels the mapping drives
        setInputs({});                       // the receivers too: no source
        model = std::make_unique<ZuvRamPara>();
        ZuvRamPara::p_zuvrampara_config = model.get();
        // What the parameter model starts with: every EDID-good bit at 1.
        model->ram_reg[37] = 0x80;
        model->ram_reg[38] = 0x1F;
        model->ram_reg[39] = 0x06;
        src.reset(vardosource::createForTest());
        src->delay.set([this](uint32_t us) {
            waits.push_back(us);
            pendingUs += us;
            G_timeTicks += pendingUs / 10000;
            pendingUs %= 10000;
        });
        src->openBus();
        ASSERT_GE(src->i2c_fd, 0);
    }
    void TearDown() override
    {
        src.reset();
        SourceHdminfo::publish(nullptr);
        g_source_requests = nullptr;
        ZuvRamPara::p_zuvrampara_config = nullptr;
        sim::FpgaBoard::uninstall();
        FpgaPadLines::instance()->unmap();
        Drv_I2C0::closeAll();
        resetProcessGlobals();
    }

    // Start-up with the EEPROM check as the setting says; true once running.
    bool startUp(int maxPasses = 500)
    {
        for (int i = 0; i < maxPasses && src->init_state < 5; ++i)
            src->checksourcePass();
        return src->init_state == 5;
    }
    // Running passes without the start-up and without the check.
    void skipStartUp()
    {
        src->init_state = 5;
        for (uint8_t &r : src->reset_req)
            r = 0;
    }
    void pass(int n = 1)
    {
        for (int i = 0; i < n; ++i)
            src->checksourcePass();
    }
    // What the board reports on its inputs: {input, width, height, refresh}.
    struct Signal {
        int input, width, height, refresh;
    };
    static void setInputs(const std::vector<Signal> &wanted)
    {
        platform::InputSignal all[platform::InputSignals::kInputs];
        sim::Scenario::InputTiming receiverInputs[4];
        for (const Signal &s : wanted) {
            all[s.input] = platform::InputSignal{true, s.width, s.height, s.refresh, false};
            if (s.input < 4)
                receiverInputs[s.input] = sim::Scenario::InputTiming{true, s.width, s.height, s.refresh};
        }
        platform::InputSignals::setAll(all);
        // Inputs 0-3 reach the program through their HDMI receivers.
        for (int i = 0; i < 4; ++i) {
            if (auto rx = sim::InputBoard::hdmiReceiver(i))
                rx->setSignal(sim::HdmiReceiverSim::signalOf(receiverInputs[i]));
        }
    }
    std::vector<uint16_t> lineValues(sim::InputBoard::Line line)
    {
        std::vector<uint16_t> v;
        for (const auto &e : sim::InputBoard::lineEvents(line))
            v.push_back(e.value);
        return v;
    }
    RAM_PARA_BLOCK &block() { return model->ram_para; }
    // The source manager's record of input i, read and written as the
    // scaler thread and the receiver drivers do.
    static HDMI_INFO record(int input)
    {
        HDMI_INFO r{};
        EXPECT_TRUE(SourceHdminfo::read(input, r)) << "the source manager publishes its records";
        return r;
    }
    static void setRecord(int input, const HDMI_INFO &record)
    {
        EXPECT_TRUE(SourceHdminfo::update(input, [&record](HDMI_INFO &r) { r = record; }));
    }

    K48TestRoot root;
    std::unique_ptr<ZuvRamPara> model;
    std::unique_ptr<vardosource> src;
    std::vector<uint32_t> waits;
    uint32_t pendingUs = 0;
};

#pragma once
// The scaler fixture with inputs: receiver records the test fills (standing
// for the source manager's, as its receivers would measure the simulated
// board's timing) and the simulated chip's counters following the same
// timing, plus helpers for the block's window records.
#include "core/hdminfo.h"
#include "core/utils.h"
#include "scaler_fixture.h"
#include "sim/scaler/scaler_board.h"

class WindowFixture : public ScalerFixture {
protected:
    void SetUp() override
    {
        ScalerFixture::SetUp();
        for (HDMI_INFO &r : records) {
            r = HDMI_INFO{};
            r.nosignal = 1;
        }
        savedRecords = SourceHdminfo::publish(records);
        for (int w = 0; w < 6; ++w)
            setWindow(model->ram_para, w, 0, 0, 0, 0, 0, 0);
    }

    void TearDown() override
    {
        SourceHdminfo::publish(savedRecords);
        ScalerFixture::TearDown();
    }

    // A source on `input` (receiver record and chip counters), or none.
    void plug(int input, int width, int height, int hz, bool interlaced = false)
    {
        const int port = sim::ScalerBoard::chipPortOf(input);
        const sim::ScalerInputTiming t =
            sim::ScalerBoard::timingOf(sim::Scenario::InputTiming{true, width, height, hz, interlaced}, port);
        setRecord(input, recordOf(input, t, interlaced));
        chip->setInputTiming(port, t);
    }
    void unplug(int input)
    {
        setRecord(input, noSignal(input));
        chip->setInputTiming(sim::ScalerBoard::chipPortOf(input), sim::ScalerInputTiming());
    }

    // Receiver record of input i, replaced whole while the scaler thread may
    // be reading it.
    static void setRecord(int input, const HDMI_INFO &record)
    {
        SourceHdminfo::update(input, [&record](HDMI_INFO &r) { r = record; });
    }
    // Receiver record of input i without a source.
    static HDMI_INFO noSignal(int input)
    {
        HDMI_INFO r{};
        r.type = input >= 4 ? 1 : 0;
        r.stable = 1;
        r.nosignal = 1;
        return r;
    }
    // What input i's receiver reports of the timing `t` (the board's
    // standard blanking: sync 44 pixels after a back porch of 148, 5 lines of
    // sync and a front porch of 4 lines, 2 per field when interlaced).
    static HDMI_INFO recordOf(int input, const sim::ScalerInputTiming &t, bool interlaced)
    {
        HDMI_INFO r = noSignal(input);
        r.nosignal = 0;
        r.Hact = uint32_t(t.hactive);
        r.Htotal = uint32_t(t.htotal);
        r.Hsync = 44;
        r.Hback = 148;
        r.Hpol = 1;
        r.Vact = uint32_t(t.vactive);
        r.Vtotal = uint32_t(t.vtotal);
        r.Vsync = 5;
        r.Vback = r.Vtotal - r.Vact - r.Vsync - (interlaced ? 2 : 4);
        r.Vpol = 1;
        r.pfreq = float(double(t.htotal) * t.vtotal * t.refreshHz / 1e6);
        r.lane = input >= 4 ? uint32_t(t.lanes) : 0;
        r.ip = interlaced ? 1 : 0;
        return r;
    }

    static void setWindow(RAM_PARA_BLOCK &b, int w, int on, int x, int y, int wd, int ht, int source, int prio = -1,
                          int flags = 0)
    {
        ScalerFixture::setWindow(b, w, on, x, y, wd, ht, source, prio, flags);
    }

    void setPanel(RAM_PARA_BLOCK &b, int ledW, int ledH, int out1w, int out1h, int splice)
    {
        b.setU16(RamPara::SPLICE_MODE, static_cast<uint16_t>(splice));
        b.setU16(RamPara::LED_WIDTH, static_cast<uint16_t>(ledW));
        b.setU16(RamPara::LED_HEIGHT, static_cast<uint16_t>(ledH));
        b.setU16(RamPara::OUT1_W, static_cast<uint16_t>(out1w));
        b.setU16(RamPara::OUT1_H, static_cast<uint16_t>(out1h));
    }

    // One dispatcher pass whose second half (the input intake) is due.
    void intake()
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(c331_manage::kIntakePeriodMs + 2));
        mgr->c331managerdeal(nullptr);
    }
    // Intake passes until nothing is left to re-apply (at most `n`).
    void settleInputs(int n = 6)
    {
        for (int i = 0; i < n; ++i)
            intake();
    }

    // Register value as the chip holds it now.
    uint32_t reg(int bank, int r, int count) const { return chip->value(bank, r, count); }

    // Writes of the last pass to one register, in order.
    std::vector<uint8_t> writesTo(int bank, int r) const
    {
        std::vector<uint8_t> out;
        for (const auto &f : chip->writes())
            if (f.bank == bank && f.reg == r)
                out.push_back(f.value);
        return out;
    }
    // Position in the write log of the first (or last) write to a register; -1 none.
    long indexOf(int bank, int r, bool last = false) const
    {
        const auto w = chip->writes();
        long found = -1;
        for (size_t i = 0; i < w.size(); ++i)
            if (w[i].bank == bank && w[i].reg == r) {
                found = static_cast<long>(i);
                if (!last)
                    break;
            }
        return found;
    }

    HDMI_INFO records[6];
    HDMI_INFO *savedRecords = nullptr;
};

// One window over output channel 0 showing input 2 (chip port 1), set up;
// the test plugs and unplugs the input.
class Input2WindowFixture : public WindowFixture {
protected:
    void SetUp() override
    {
        WindowFixture::SetUp();
        setWindow(model->ram_para, 0, 1, 0, 0, 1920, 1080, 2);
        bringUp();
    }
};

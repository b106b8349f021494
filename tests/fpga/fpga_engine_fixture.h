#pragma once
// The FPGA engine over the simulated board, driven by hand: each tick() adds
// one to G_timeTicks and runs one management pass, as the thread would.
#include "core/bring_up.h"
#include "core/clock_record_run.h"
#include "core/debug_switch.h"
#include "core/global.h"
#include "core/para_handoff.h"
#include "core/ram_para_block.h"
#include "core/utils.h"
#include "core/zuvrampara.h"
#include "drivers/drv_i2c.h"
#include "drivers/fpga_drv.h"
#include "drivers/fpga_pad_lines.h"
#include "drivers/spi_nodes.h"
#include "fpga/card_engine.h"
#include "fpga/card_recovery.h"
#include "fpga/fpga_manage.h"
#include "fpga/host_mailbox.h"
#include "fpga/led_handshake.h"
#include "fpga/port_params.h"
#include "fpga/screen_control.h"
#include "fpga/usb_upgrade.h"
#include "k48_test_root.h"
#include "platform/command_runner.h"
#include "platform/host/host_soc.h"
#include "sim/fpga/fpga_board.h"

#include <QCoreApplication>
#include <QMutexLocker>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

// Stores a 16-bit value low byte first at p + off, as the parameter RAM holds it.
inline void put16(uint8_t *p, int off, uint16_t v)
{
    p[off] = static_cast<uint8_t>(v);
    p[off + 1] = static_cast<uint8_t>(v >> 8);
}

class FpgaEngineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!QCoreApplication::instance()) {
            static int argc = 1;
            static char name[] = "test_fpga";
            static char *argv[] = {name, nullptr};
            new QCoreApplication(argc, argv);
        }
        resetProcessGlobals();
        resetEngineGlobals();
        g_debugSwitch = 0;
        G_timeTicks = 1000;
        platform::HostSoc::instance().reset();
        platform::CommandRunner::clearJournal();
        FpgaPadLines::instance()->unmap();
        SpiNodes::closeAll();
        Drv_I2C0::closeAll();
        sim::FpgaBoard::install();

        model = std::make_unique<ZuvRamPara>();
        ZuvRamPara::p_zuvrampara_config = model.get();
        model->load();
        QObject::connect(model.get(), &ZuvRamPara::sig_update_para, [this](int code) { events.push_back(code); });
    }

    void TearDown() override
    {
        engine.reset();
        model.reset();
        ZuvRamPara::p_zuvrampara_config = nullptr;
        sim::FpgaBoard::uninstall();
        FpgaPadLines::instance()->unmap();
        SpiNodes::closeAll();
        Drv_I2C0::closeAll();
        resetProcessGlobals();
        resetEngineGlobals();
    }

    // The FPGA engine's own globals and hooks.
    static void resetEngineGlobals()
    {
        g_jxfile_name.clear();
        usb_upgrade::s_settle_waits = false;
    }

    // Builds the engine (after the test prepared flash contents or faults).
    void start()
    {
        engine = std::make_unique<fpga_manage>();
        ASSERT_EQ(engine->initialize(), 0);
        engine->softinit();
        engine->setTimeSource([this] { return now; });
    }

    // What the source manager's clock step leaves behind: each generator
    // that answers is programmed over the bus (all 63 registers written start
    // its clock; the FPGA needs no particular values), its FPGA is released
    // from reset and its clock state becomes 2. An absent one stays at 0.
    void clockUp(bool fpga0 = true, bool fpga1 = true)
    {
        sim::FpgaBoard::i2c()->clockGenerator(0)->setAbsent(!fpga0);
        sim::FpgaBoard::i2c()->clockGenerator(1)->setAbsent(!fpga1);
        Drv_I2C0 bus;
        const int fd = bus.initialize();
        ASSERT_GE(fd, 0);
        const uint8_t registers[63] = {};
        for (int g = 0; g < 2; ++g) {
            // Multiplexer 0xE0 takes its channel (0x80 generator 0, 0x40 generator 1) as the register byte.
            ASSERT_EQ(bus.i2c_write(fd, 0xE0, g == 0 ? 0x80 : 0x40, nullptr, 0), 1);
            if (bus.i2c_write(fd, 0xD0, 0, registers, sizeof registers) != 1)
                continue;
            FpgaPadLines::instance()->drive(g == 0 ? FpgaPadLines::FPGA0_RST : FpgaPadLines::FPGA1_RST, true);
            BringUp::g_clk_state[g] = 2;
        }
    }

    void tick(int n = 1)
    {
        for (int i = 0; i < n; ++i) {
            ++G_timeTicks;
            engine->fpga_manage_deal();
        }
    }

    // Ticks until `done` holds; the ticks taken, or -1 after `limit`.
    int runUntil(const std::function<bool()> &done, int limit = 3000)
    {
        for (int i = 0; i < limit; ++i) {
            if (done())
                return i;
            tick();
        }
        return done() ? limit : -1;
    }

    uint8_t lightonState(int f) const { return engine->bus().lightonState(uint8_t(f)); }
    bool bothLit() const { return lightonState(0) == 18 && lightonState(1) == 18; }

    // Brought up, lit, showing.
    void lightUp()
    {
        start();
        clockUp();
        BringUp::g_source_online = 2;
        ASSERT_GE(runUntil([this] { return bothLit(); }), 0);
    }

    std::shared_ptr<sim::FpgaSim> fpga(int i) { return sim::FpgaBoard::fpga(i); }

    // The card jobs' work order.
    send_para &order() { return engine->cards()->order(); }
    // The USB upgrade request; an upgrade with nothing on the stick runs out
    // in its four steps, one per thread pass.
    bool upgrading() { return engine->upgrade()->requested(); }
    void upgradeRunsOut()
    {
        for (int i = 0; i < 4 && upgrading(); ++i)
            engine->thread_pass();
        ASSERT_FALSE(upgrading());
    }

    // One FPGA's parameter image: a copy, or changed in one locked step.
    fpga_mirrors::Para para(int f) { return engine->bus().mirrors().para(uint8_t(f)); }
    void editPara(int f, const std::function<void(uint8_t *)> &change)
    {
        auto m = engine->bus().mirrors().lock();
        change(m->MCU_RAM_PARA_func[f]);
    }
    uint8_t page(fpga_mirrors::Page page, size_t offset) { return engine->bus().mirrors().pageByte(page, offset); }

    uint16_t block16(size_t off) { return model->ram_para.u16(off); }
    void setBlock16(size_t off, uint16_t v) { model->ram_para.setU16(off, v); }

    // Programs FPGA 0's (flash 2) or 1's (3) configuration flash through the driver.
    void writeFlash(uint8_t flash, uint32_t address, const std::vector<uint8_t> &bytes)
    {
        fpga_drv drv;
        drv.set_flash_fds(SpiNodes::open("/dev/spidev32766.3", 3, 8, 10000000),
                          SpiNodes::open("/dev/spidev32766.4", 3, 8, 10000000));
        const bool mapped = FpgaPadLines::instance()->mapped();
        if (!mapped)
            FpgaPadLines::instance()->map();
        std::vector<uint8_t> buffer(bytes.size() + 4);
        std::copy(bytes.begin(), bytes.end(), buffer.begin() + 4);
        ASSERT_EQ(drv.FPGA_SPI_FLASH_VBYONE_ERASE(flash, address / 4096, 0, 1), 1);
        ASSERT_EQ(drv.FPGA_SPI_FLASH_VBYONE_WRITE(flash, address, buffer.data(), static_cast<uint32_t>(bytes.size())), 1);
    }

    std::vector<uint8_t> readFlash(int index, uint32_t address, uint32_t length)
    {
        std::vector<uint8_t> out(length);
        sim::FpgaBoard::flash(index)->flash().read(address, out.data(), length);
        return out;
    }

    bool sawSignal(int code) const
    {
        for (int c : events)
            if (c == code)
                return true;
        return false;
    }

    K48TestRoot root;
    std::unique_ptr<ZuvRamPara> model;
    std::unique_ptr<fpga_manage> engine;
    std::vector<int> events;
    QDateTime now = QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9));
};

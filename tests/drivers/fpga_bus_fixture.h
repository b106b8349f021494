#pragma once
// A fresh simulated FPGA side (FPGAs, configuration flashes, I2C bus, pad
// lines) under a fresh root for each test.
#include "core/global.h"
#include "drivers/drv_i2c.h"
#include "drivers/fpga_drv.h"
#include "drivers/fpga_pad_lines.h"
#include "drivers/spi_nodes.h"
#include "k48_test_root.h"
#include "platform/host/host_soc.h"
#include "sim/fpga/fpga_board.h"

#include <gtest/gtest.h>

class FpgaBusFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        resetProcessGlobals();
        platform::HostSoc::instance().reset();
        FpgaPadLines::instance()->unmap();
        SpiNodes::closeAll();
        Drv_I2C0::closeAll();
        sim::FpgaBoard::install();
        ASSERT_EQ(FpgaPadLines::instance()->map(), 0);
        // Nothing selected between accesses.
        for (auto line : {FpgaPadLines::FPGA0_SEL, FpgaPadLines::FPGA1_SEL, FpgaPadLines::FPGA0_FLASH_SEL,
                          FpgaPadLines::FPGA1_FLASH_SEL_A, FpgaPadLines::FPGA1_FLASH_SEL_B})
            FpgaPadLines::instance()->drive(line, true);
    }
    void TearDown() override
    {
        fpga_drv::s_program_timeout_ms = 50;
        fpga_drv::s_erase_timeout_ms = 400;
        sim::FpgaBoard::uninstall();
        FpgaPadLines::instance()->unmap();
        SpiNodes::closeAll();
        Drv_I2C0::closeAll();
    }
    // A driver with both flash nodes open.
    void openFlashes(fpga_drv &drv)
    {
        const int f0 = drv.initialize_vbyne1(2);
        const int f1 = drv.initialize_vbyne1(3);
        ASSERT_GE(f0, 0);
        ASSERT_GE(f1, 0);
        drv.set_flash_fds(f0, f1);
    }

    K48TestRoot root_;
};

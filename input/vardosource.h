#pragma once
// Source manager: the six video inputs, their receivers and clock generators.
// Created once at start-up. So far its thread runs the clock-generator step
// that releases the FPGAs; the input work is not built yet.
#include "core/hdminfo.h"
#include "drivers/drv_i2c.h"
#include "input/clock_generator.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>

class vardosource {
public:
    static vardosource *pInstance();
    static vardosource *p_vardo_source;

    // Prepares the inputs' state and starts the source thread.
    void initialize();

    // The bus of the input board and its descriptor.
    Drv_I2C0 i2c;
    int i2c_fd = -1;
    // The two output clock generators (their states are g_clk_state).
    clock_generator clocks;
    // One pass of the source thread; false once it has nothing left to do.
    bool checksourcePass();

    // The six per-input signal records (Utils::_source_hdminfo_mutex). Where
    // the board reports its inputs, a stand-in fills them until the receiver
    // drivers do (hdminfo_standin).
    HDMI_INFO hdminfo[6];

    // EDID images a host sent per input (six of 256 bytes) and one flag per
    // input: 1 = the input's next EDID write takes its image from here.
    // set_edid_ram_table stores an image and raises its flag;
    // take_edid_ram_table hands an input's image out once (flag up: true,
    // the 256 bytes copied, the flag cleared).
    void set_edid_ram_table(int input, const uint8_t *edid);
    bool take_edid_ram_table(int input, uint8_t *edid);
    // A copy of the input's stored image (tests and debug output).
    void copy_edid_ram_table(int input, uint8_t *edid) const;
    std::atomic<uint8_t> edid_ram_table_from[6];

private:
    vardosource();
    void checksourceThread();
    // Publishes the stand-in's records when they changed since `seen`.
    void publishStandIn(uint64_t &seen);
    std::thread thread_;
    mutable std::mutex edidTableMutex_;
    uint8_t edid_ram_table[6 * 256] = {};
};

#pragma once
// The FPGA side of the simulated board: the two FPGAs on their SPI nodes,
// their configuration flashes (<root>/sim/fpga0-flash.bin, fpga1-flash.bin),
// the input board's I2C bus with its multiplexers and the two clock
// generators, and the reset pads that tie them together. Fault knobs come
// from the scenario:
//   fpga<i>_vbo_error      V-by-One error until the FPGA was reset this many times (-1 for ever)
//   fpga<i>_no_lock        the link never locks
//   fpga<i>_ram_mismatch   the parameter RAM reads back wrong
//   fpga<i>_bad_lanes      the lane status reports bad lanes
//   fpga<i>_flash_never_ready  the configuration flash stays busy
//   clockgen<i>_absent     the clock generator does not answer
// and per output port p of FPGA i (the receiving cards, card_chain_sim.h):
//   fpga<i>_port<p>_silent     the cards do not answer
//   fpga<i>_port<p>_bad_check  their answers carry a wrong check byte
//   fpga<i>_port<p>_short      their answers end after the status byte
//   fpga<i>_port<p>_delay      answers appear this many ms late
//   fpga<i>_port<p>_busy       the transmitter stays busy this many ms after a packet
//   fpga<i>_port<p>_sensor     a multi-function card with a light sensor on the port
//   fpga<i>_port<p>_light      the level its sensor proposes (0-255)
//   fpga<i>_port<p>_sensor_silent  that card does not answer
//   fpga<i>_port<p>_recover_card   index of the card that a search with an
//                              identifier reports for recovery (else 255)
// A port is linked while it has cards or the multi-function card.
#include "sim/fpga/card_chain_sim.h"
#include "sim/fpga/fpga_sim.h"
#include "sim/input/i2c_board_bus.h"
#include "sim/fpga/spi_nor_sim.h"
#include "sim/scenario.h"

#include <memory>

namespace sim {

class FpgaBoard {
public:
    // Builds the models for the current root and attaches them; a second call
    // replaces the first set.
    static void install();
    static void uninstall();
    // Applies cards (link masks) and fault knobs of a scenario.
    static void apply(const Scenario::Data &data);

    // The installed models (null before install()).
    static std::shared_ptr<FpgaSim> fpga(int index);
    static std::shared_ptr<SpiNorSim> flash(int index);
    static std::shared_ptr<I2cBoardBus> i2c();
    static std::shared_ptr<CardChainSim> cards();
};

} // namespace sim

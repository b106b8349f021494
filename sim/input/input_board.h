#pragma once
// The simulated input board on the I2C bus "/dev/i2c-0": the six EDID
// EEPROMs (<root>/sim/edid0.bin .. edid5.bin) behind multiplexer 0xE0, the
// I/O expander at 0x40, the SDI path's transmitter at 0x98, and the board
// lines the source manager drives (receiver resets, EDID write-protect, SDI
// enable, SDI receiver reset), recorded with their times.
//
// Knobs of board.json ("faults"):
//   eeprom<i>_absent   EEPROM i does not answer
//   eeprom<i>_stuck    EEPROM i acknowledges writes and keeps its content
//   eeprom<i>_blank    EEPROM i is erased (all 0xFF) when the knob is set
//   eeprom<i>_bad      EEPROM i gets a broken checksum when the knob is set
//   expander_absent    the I/O expander does not answer
//   sdi_tx_absent      the SDI transmitter does not answer
//   rx<i>_absent       the HDMI receiver of input i (0-3) does not answer
//   rx<i>_at_90        that receiver answers at 0x90 (else 0x94)
//   rx<i>_ecc_errors   that receiver's link shows an ECC error at every poll
//   rx<i>_link_errors  0-255: what its error counters show
//   vbo<r>_absent      V-by-One receiver r (input 4 + r) does not answer
//   vbo<r>_ecc_storm   n: ECC errors on receiver r's next n passes (when set)
//   vbo<r>_deskew      n: deskew errors on its next n passes (when set)
//   vbo<r>_scdt_drop   its link drops and comes back (when set)
// Inputs 4 and 5 are the V-by-One receivers at 0x90 behind multiplexer
// 0xEE (codes 0x20 and 0x10); the scenario's inputs 4 and 5 feed them.
// The HDMI receivers of inputs 0-3 follow the scenario's inputs 0-3.
#include "sim/input/cec_engine_sim.h"
#include "sim/input/edid_eeprom_sim.h"
#include "sim/input/hdmi_receiver_sim.h"
#include "sim/input/i2c_board_bus.h"
#include "sim/input/io_expander_sim.h"
#include "sim/input/sdi_transmitter_sim.h"
#include "sim/input/vbo_receiver_sim.h"
#include "sim/scenario.h"

#include <chrono>
#include <memory>
#include <vector>

namespace sim {

class InputBoard {
public:
    enum Line { RX_RESET_0_3, RX_RESET_4_5, EDID_WP, SDI_ENABLE, SDI_RX_RESET, LINE_COUNT };
    struct LineEvent {
        Line line;
        uint16_t value;
        std::chrono::steady_clock::time_point at;
    };
    // Multiplexer 0xE0 codes of the six EEPROMs (input order).
    static constexpr uint8_t kCodes[6] = {0x01, 0x02, 0x04, 0x08, 0x20, 0x10};

    static void install(const std::shared_ptr<I2cBoardBus> &bus);
    static void uninstall();
    static void apply(const Scenario::Data &data);

    static std::shared_ptr<EdidEepromSim> eeprom(int input);
    static std::shared_ptr<IoExpanderSim> expander();
    // The HDMI receiver of input 0..3 (null before install or out of range).
    static std::shared_ptr<HdmiReceiverSim> hdmiReceiver(int input);
    static std::shared_ptr<SdiTransmitterSim> transmitter();
    // V-by-One receiver r (input 4 + r).
    static std::shared_ptr<VboReceiverSim> receiver(int r);
    // Receiver r's knobs and CEC frames, acting when they change.
    static void applyReceiverKnobs(int r, const Scenario::Data &data);
    // The CEC engine of receiver r (0xC8 on its channel).
    static std::shared_ptr<CecEngineSim> cec(int r);

    static uint16_t level(Line line);
    static std::vector<LineEvent> lineEvents(Line line);
    static void clearLineEvents();
};

} // namespace sim

#pragma once
// The simulated scaler on the simulated board: one chip behind the scaler's
// SPI node, its input counters following the scenario's inputs, its registers
// in the state dump ("scaler.BB:RR=0xVV", non-zero registers only). Its
// serial flash is the file <root>/sim/scaler-flash.bin (32 MiB); every state
// dump also writes the caption layer it shows to <root>/sim/osd.png (when it
// changed since the last one). Scenario knobs: "scaler_osd_busy" (the drawing
// engine stays busy), "scaler_flash_busy" (the flash controller stays busy),
// "scaler_osd_columns" (output channels side by side on the wall, default 4).
#include "sim/scaler/scaler_chip.h"
#include "sim/scenario.h"

#include <memory>

namespace sim {

class ScalerBoard {
public:
    // Attaches the chip (made on the first call) and registers its dump.
    static void install();
    static void uninstall();
    // Takes the scenario's inputs into the chip's counters.
    static void apply(const Scenario::Data &data);
    // The chip (null before install()).
    static std::shared_ptr<ScalerChip> chip();
    // Counter timing of a scenario input: standard blanking around the
    // active picture (280 pixels, 45 lines), half the lines per field for an
    // interlaced input.
    static ScalerInputTiming timingOf(const Scenario::InputTiming &in, int chipPort);
    // Chip port of input i: {3, 2, 1, 0, 5, 4}.
    static int chipPortOf(int input);
    // Writes <root>/sim/osd.png when the caption layer changed since the
    // last write (or the file is missing); true when the file is current.
    static bool writeOsdPicture();
};

} // namespace sim

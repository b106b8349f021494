#pragma once
// The simulated board of the host build: it stands in for the hardware before
// anything opens it (its touch device's reports are pressed on the screen by
// the host's touch driver, which the wiring hooks up), and its state dump shows, beside the simulated chips,
// what the program holds: the core's counters and hand-offs, the links, the
// Wi-Fi manager, the screen, and once the engines exist the FPGA engine.
//
// Host build only: the board build neither compiles nor links it.
class SimulatedBoard {
public:
    // Installs the board, its 4G module and the dump's lines of the core, the
    // links and the screen. The first step of the start-up.
    static void install();
    // The dump's lines of the FPGA engine (bring-up, light-on, register
    // mirrors). Once the engines exist.
    static void dumpEngines();
};

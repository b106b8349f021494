#pragma once
// The simulated board as a whole: what the host build's main installs before
// the system starts. It reads the scenario, applies it (canned command answers,
// chip IDs, fault knobs into the command runner's answers and the SoC window), follows
// its changes, and serves the state dump on SIGUSR1. Chip models join here as
// they are written.
#include "sim/scenario.h"

namespace sim {

class Board {
public:
    // Loads <root>/sim/board.json and applies it; watches it; installs the
    // SIGUSR1 dump. Installing again re-reads the scenario of the current root.
    static void install();
    // Stops following the scenario and the dump (tests).
    static void uninstall();
    // The installed scenario (null before install()).
    static Scenario *scenario();
    // Applies a scenario's content to the platform (called on every reload).
    static void apply(const Scenario::Data &data);
};

} // namespace sim

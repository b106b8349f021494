#pragma once
// Page 2, the state of the device: the serial number, the link of each of the
// 24 output ports towards the receiving cards, whether each of the six video
// inputs carries a signal, and the versions of the application and of the two
// FPGAs. It changes nothing. A refresh re-reads the inputs; event 11 (a port's
// link changed) rebuilds the port strip.
#include "gui/page.h"

#include <QString>
#include <cstdint>

class QFrame;

class MachineState : public Page {
    Q_OBJECT
public:
    explicit MachineState(QWidget *parent = nullptr);

    void language_changed() override;
    void syncUpdate(int event) override;

    // The output-port strip from the engine's link mask.
    void initWlan();
    // The input icons from the block's input summaries.
    void source_check();
    // The version lines.
    void version_changed();

    // The version line of FPGA `n` (1 or 2) from its registers 28-31 (BCD).
    static QString fpgaVersion(int n, uint8_t version, uint8_t day, uint8_t month, uint8_t year);
    // The application's version line.
    static QString mcuVersion();
    // An input summary (width, height, rate, flags) that means a signal.
    static bool hasSignal(uint16_t width, uint16_t height, uint8_t rate, uint8_t flags);

private:
    void buildForm();

    QFrame *port_frame = nullptr;
};

// The page while it exists.
extern MachineState *g_machinestate;

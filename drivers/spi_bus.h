#pragma once
// The one SPI bus that the scaler, both FPGAs and the FPGAs' configuration
// flashes share: their select lines (FpgaPadLines) choose who listens. Every
// transfer, with the pad-line changes around it, runs under this lock, so no
// two users ever interleave on the wires. It is always the innermost lock.
#include <QMutex>

class SpiBus {
public:
    static QMutex &mutex();
};

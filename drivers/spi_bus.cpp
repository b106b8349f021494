/*
 * Hands out the single process-wide lock of the shared SPI bus.
 */
#include "drivers/spi_bus.h"

QMutex &SpiBus::mutex()
{
    static QMutex lock;
    return lock;
}

/*
 * Registers the compiled-in k48png image resources once, on the first call of k48_init_images.
 */
#include "resources/k48_images.h"

#include <QtGlobal>
#include <atomic>

static void registerImages()
{
    Q_INIT_RESOURCE(k48png);
}

void k48_init_images()
{
    static std::atomic<bool> done{false};
    if (!done.exchange(true))
        registerImages();
}

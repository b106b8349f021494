// Fuzz target of the control protocol: the input is cut into chunks, which go
// through one frame collector per simulated client and then through a link
// channel (codec, check byte, dispatcher, handlers, reply) exactly as the TCP
// and UDP links do. Every handler reached must stay inside its frame.
//
// Input layout: byte 0 selects the link kind and the chunking; the rest is the
// byte stream. Chunk lengths are taken from the stream itself.
#include "core/config_engine.h"
#include "core/debug_switch.h"
#include "core/global.h"
#include "core/zuvrampara.h"
#include "fpga/fpga_manage.h"
#include "platform/command_runner.h"
#include "platform/paths.h"
#include "protocol/frame_collector.h"
#include "protocol/link_channel.h"
#include "scaler/c331_manage.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

struct World {
    QTemporaryDir root;
    LinkChannel tcp{{message_deal::LinkTcp, true, true, true}};
    LinkChannel udp{{message_deal::LinkUdp, false, false, false}};

    World()
    {
        static int argc = 1;
        static char name[] = "protocol_fuzz";
        static char *argv[] = {name, nullptr};
        new QCoreApplication(argc, argv);
        g_debugSwitch = 0;
        platform::Paths::setRoot(root.path().toStdString());
        ZuvRamPara::pInstance();
        c331_manage::pInstance();
        ConfigEngine::pInstance();
        // The FPGA engine without its chips: frames to the FPGAs reach its mirrors.
        fpga = new fpga_manage();
        fpga->write_to_register(80, 0xFF, 3, 0);
    }
    fpga_manage *fpga = nullptr;
};

World &world()
{
    static World *w = new World;
    return *w;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    World &w = world();
    if (size < 1)
        return 0;
    const uint8_t mode = data[0];
    LinkChannel &channel = (mode & 1) ? w.udp : w.tcp;
    // Commands that would change the network settings, reboot or install are
    // still run: on the host they only touch the temporary root and the journal.
    FrameCollector a(4096), b(4096);
    std::vector<uint8_t> reply;
    size_t i = 1;
    bool toggle = false;
    while (i < size) {
        size_t chunk = (mode & 2) ? 1 + data[i] % 32 : size - i;
        if (chunk > size - i)
            chunk = size - i;
        FrameCollector &c = ((mode & 4) && toggle) ? b : a;
        toggle = !toggle;
        c.feed(data + i, chunk, [&](const uint8_t *wire, size_t n) { channel.handle(wire, n, reply); });
        i += chunk;
    }
    g_app_reset_flag = 0;
    platform::CommandRunner::clearJournal();
    return 0;
}

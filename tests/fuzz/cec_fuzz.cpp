// Fuzz target of the V-by-One receivers' CEC queue: the input is cut into
// frames that the simulated CEC engine of input 4 holds in its receive FIFO
// (header, opcode, a raw status byte with its size and error bits, any
// number of operands), together with a receive status byte. The engine's
// interrupt is then serviced as the receiver's pass does: frames are
// queued into the ring, pulled, checked and answered. The ring must stay
// consistent and every reply must be a frame of at most 16 bytes.
//
// Input layout: byte 0 the receive status; then per frame one byte n (the
// operand count, taken mod 20), header, opcode, status and n operands.
#include "core/debug_switch.h"
#include "drivers/drv_i2c.h"
#include "input/ite6805_sys.h"
#include "platform/paths.h"
#include "sim/fpga/fpga_board.h"
#include "sim/input/input_board.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

struct World {
    QTemporaryDir root;
    Drv_I2C0 i2c;
    int fd = -1;
    ite6805_sys sys;

    World()
    {
        static int argc = 1;
        static char name[] = "cec_fuzz";
        static char *argv[] = {name, nullptr};
        new QCoreApplication(argc, argv);
        g_debugSwitch = 0;
        platform::Paths::setRoot(root.path().toStdString());
        sim::FpgaBoard::install();
        fd = i2c.initialize();
        sys.attach(&i2c, fd, nullptr);
    }
};

World &world()
{
    static World *w = new World();
    return *w;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    World &w = world();
    if (size < 1 || w.fd < 0)
        return 0;
    std::shared_ptr<sim::CecEngineSim> engine = sim::InputBoard::cec(0);
    if (!engine)
        std::abort();
    if (w.i2c.i2c_write(w.fd, 0xEE, 0x20, nullptr, 0) != 1)
        std::abort();
    w.sys.cec.iTE6805_CEC_INIT(0);
    engine->clearSent();
    engine->setReceiveStatus(data[0]);
    size_t i = 1;
    while (i + 4 <= size) {
        const size_t n = data[i] % 20;
        sim::CecEngineSim::Frame f;
        f.header = data[i + 1];
        f.opcode = data[i + 2];
        f.status = data[i + 3];
        i += 4;
        for (size_t k = 0; k < n && i < size; ++k)
            f.operands.push_back(data[i++]);
        engine->receive(f);
        // Several receive events in one input.
        if (f.header == 0xEE)
            w.sys.cec.iTE6805_hdmirx_CEC_irq(0);
    }
    w.sys.cec.iTE6805_hdmirx_CEC_irq(0);
    const ite6805_cec_block &b = w.sys.cec.block[0];
    if (b.readIndex >= ite6805_cec_block::kRing || b.writeIndex >= ite6805_cec_block::kRing)
        std::abort();
    for (const auto &frame : engine->sent())
        if (frame.size() < 2 || frame.size() > 16)
            std::abort();
    engine->setReceiveStatus(0);
    return 0;
}

/*
 * Builds the simulated FPGA side and keeps it in a process-wide registry. install() wires the two
 * FPGA models, their configuration flashes, the shared I2C bus and the card chains to their SPI
 * and I2C nodes and to a listener on SoC pad writes, then publishes them under one mutex and
 * registers three state-dump sections. The accessors return shared_ptr copies taken under that
 * mutex, so a caller keeps its model alive even if uninstall() clears the registry meanwhile.
 * apply() pushes a scenario into the live models: card counts and knobs per port, the resulting
 * link mask, FPGA faults, flash readiness and clock generator presence.
 */
#include "sim/fpga/fpga_board.h"

#include "platform/host/host_soc.h"
#include "platform/i2c.h"
#include "platform/paths.h"
#include "platform/spi.h"
#include "sim/input/input_board.h"
#include "sim/state_dump.h"

#include <QDir>
#include <QFileInfo>
#include <QString>
#include <algorithm>
#include <mutex>

namespace sim {

namespace {

// Reset pad offsets in the SoC window, one per FPGA. A pad reading 0 holds that FPGA in reset,
// both when install() reads it and on each later write.
constexpr uint32_t kRst[2] = {0x207858, 0x207864};
const char *const kFpgaNodes[2] = {"/dev/spidev32766.1", "/dev/spidev32766.2"};
const char *const kFlashNodes[2] = {"/dev/spidev32766.3", "/dev/spidev32766.4"};

// Registry of the installed set. Every field is read and written under mutex; listener 0 means no
// SoC listener is registered.
struct FpgaModels {
    std::mutex mutex;
    std::shared_ptr<FpgaSim> fpga[2];
    std::shared_ptr<SpiNorSim> flash[2];
    std::shared_ptr<I2cBoardBus> bus;
    std::shared_ptr<CardChainSim> cards;
    int listener = 0;
};

// A function-local static, so it is built on the first call and every caller reaches the same
// initialized registry.
FpgaModels &fpgaModels()
{
    static FpgaModels m;
    return m;
}

// Prints nothing when the FPGA is not installed. Registers come through reg(), which returns
// stored bytes, so computed values such as register 22's status bits appear as they were last
// produced by a bus read.
void dumpFpga(int index, StateDump::Lines &lines)
{
    std::shared_ptr<FpgaSim> f = FpgaBoard::fpga(index);
    if (!f)
        return;
    lines.add("running", f->running() ? "1" : "0");
    lines.add("resets", std::to_string(f->resetCount()));
    // The output ports' link state is read in the periodic card-side checks.
    lines.add("link_reads", std::to_string(f->regReads(128)));
    // Prints registers 0-63 and 128-169, skipping 64-127, under keys such as "reg07" and "reg128".
    for (int r = 0; r < 170; ++r) {
        if (r >= 64 && r < 128)
            continue;
        char key[16];
        std::snprintf(key, sizeof key, "reg%02d", r);
        lines.addHex(key, f->reg(static_cast<uint8_t>(r)));
    }
}

// Scenario faults are keyed "fpga<i>_port<p>_<name>", so silence on FPGA 1 port 3 is
// "fpga1_port3_silent". The light level is clamped before the narrowing cast, so 300 becomes 255
// rather than wrapping to 44. recover_card is read with a second argument of -1 and clamped to
// -1..4095, and -1 means no card.
CardChainSim::Knobs portKnobs(const Scenario::Data &data, int fpga, int port)
{
    const std::string pre = "fpga" + std::to_string(fpga) + "_port" + std::to_string(port) + "_";
    CardChainSim::Knobs k;
    k.silent = data.fault(pre + "silent") != 0;
    k.badCheck = data.fault(pre + "bad_check") != 0;
    k.shortAnswer = data.fault(pre + "short") != 0;
    k.delayMs = std::clamp(data.fault(pre + "delay"), 0, 60000);
    k.busyMs = std::clamp(data.fault(pre + "busy"), 0, 60000);
    k.sensor = data.fault(pre + "sensor") != 0;
    k.sensorSilent = data.fault(pre + "sensor_silent") != 0;
    k.light = static_cast<uint8_t>(std::clamp(data.fault(pre + "light"), 0, 255));
    k.recoverCard = std::clamp(data.fault(pre + "recover_card", -1), -1, 4095);
    return k;
}

} // namespace

// Everything is built in locals and published only once it is fully wired. Calling uninstall()
// first leaves the accessors returning null while the new set is being built.
void FpgaBoard::install()
{
    uninstall();
    FpgaModels &m = fpgaModels();
    std::shared_ptr<I2cBoardBus> bus = std::make_shared<I2cBoardBus>();
    std::shared_ptr<FpgaSim> fpgas[2];
    std::shared_ptr<SpiNorSim> flashes[2];
    std::shared_ptr<CardChainSim> chains = std::make_shared<CardChainSim>();
    platform::HostSoc &soc = platform::HostSoc::instance();
    for (int i = 0; i < 2; ++i) {
        fpgas[i] = std::make_shared<FpgaSim>(i);
        std::shared_ptr<ClockGeneratorSim> clock = bus->clockGenerator(i);
        // The lambda holds the clock generator, so the FPGA counts as running only while that
        // generator reports itself programmed.
        fpgas[i]->setClockSource([clock] { return clock->programmed(); });
        // The listener only sees later writes, so the current pad level sets the initial reset
        // state.
        fpgas[i]->setReset(soc.read16(platform::HostSoc::kWindowBase + kRst[i]) == 0);
        const std::string file = platform::Paths::map(std::string("/sim/fpga") + std::to_string(i) + "-flash.bin");
        // Creates the flash file's directory before NorFlash is given the path.
        QDir().mkpath(QFileInfo(QString::fromStdString(file)).absolutePath());
        flashes[i] = std::make_shared<SpiNorSim>(i, std::make_shared<NorFlash>(file, SpiNorSim::kSize));
        chains->attach(i, fpgas[i]);
        platform::attachSpiTarget(kFpgaNodes[i], fpgas[i]);
        platform::attachSpiTarget(kFlashNodes[i], flashes[i]);
    }
    InputBoard::install(bus);
    platform::attachI2cTarget("/dev/i2c-0", bus);
    // Each write is compared with both reset pads. The model is looked up through the registry, so
    // the listener acts on whichever set is installed at the time of the write.
    const int listener = soc.addListener([](const platform::HostSoc::Write &w) {
        for (int i = 0; i < 2; ++i) {
            if (w.address == platform::HostSoc::kWindowBase + kRst[i]) {
                if (std::shared_ptr<FpgaSim> f = FpgaBoard::fpga(i))
                    f->setReset(w.value == 0);
            }
        }
    });
    {
        std::lock_guard<std::mutex> lock(m.mutex);
        m.bus = bus;
        m.cards = chains;
        for (int i = 0; i < 2; ++i) {
            m.fpga[i] = fpgas[i];
            m.flash[i] = flashes[i];
        }
        m.listener = listener;
    }
    StateDump::add("fpga0", [](StateDump::Lines &l) { dumpFpga(0, l); });
    StateDump::add("fpga1", [](StateDump::Lines &l) { dumpFpga(1, l); });
    StateDump::add("cards", [](StateDump::Lines &l) {
        if (std::shared_ptr<CardChainSim> c = FpgaBoard::cards())
            c->dump(l);
    });
    // Runs after publishing, because apply() reads the models through the accessors and stops if
    // any of them is null.
    apply(Scenario::defaults());
}

// The registry is cleared under the lock, and the listener is removed after the lock is released.
// Callers that still hold shared_ptr copies keep their models alive.
void FpgaBoard::uninstall()
{
    FpgaModels &m = fpgaModels();
    int listener = 0;
    {
        std::lock_guard<std::mutex> lock(m.mutex);
        listener = m.listener;
        m.listener = 0;
        for (int i = 0; i < 2; ++i) {
            m.fpga[i].reset();
            m.flash[i].reset();
        }
        m.bus.reset();
        m.cards.reset();
    }
    if (listener)
        platform::HostSoc::instance().removeListener(listener);
    InputBoard::uninstall();
    StateDump::remove("fpga0");
    StateDump::remove("fpga1");
    StateDump::remove("cards");
}

void FpgaBoard::apply(const Scenario::Data &data)
{
    for (int i = 0; i < 2; ++i) {
        std::shared_ptr<FpgaSim> f = fpga(i);
        std::shared_ptr<SpiNorSim> fl = flash(i);
        std::shared_ptr<I2cBoardBus> bus = i2c();
        std::shared_ptr<CardChainSim> chains = cards();
        // If any model is missing, nothing more is applied, and that includes InputBoard::apply.
        if (!f || !fl || !bus || !chains)
            return;
        // Bit p is set when port p is linked. The knobs are set before linked() because the sensor
        // knob also counts. For example, cards on ports 0 and 2 give 0x0005.
        uint16_t links = 0;
        for (int p = 0; p < Scenario::kPorts; ++p) {
            chains->setCards(i, p, data.cards[static_cast<size_t>(i)][static_cast<size_t>(p)]);
            chains->setKnobs(i, p, portKnobs(data, i, p));
            if (chains->linked(i, p))
                links = static_cast<uint16_t>(links | (1u << p));
        }
        f->setLinkMask(links);
        const std::string pre = "fpga" + std::to_string(i) + "_";
        FpgaSim::Faults faults;
        // Passed through unclamped. A negative count keeps the V-by-One error up for ever (see
        // readReg).
        faults.vboErrorResets = data.fault(pre + "vbo_error");
        faults.noLock = data.fault(pre + "no_lock") != 0;
        faults.ramMismatch = data.fault(pre + "ram_mismatch") != 0;
        faults.badLanes = data.fault(pre + "bad_lanes") != 0;
        f->setFaults(faults);
        fl->flash().setNeverReady(data.fault(pre + "flash_never_ready") != 0);
        bus->clockGenerator(i)->setAbsent(data.fault("clockgen" + std::to_string(i) + "_absent") != 0);
    }
    InputBoard::apply(data);
}

std::shared_ptr<FpgaSim> FpgaBoard::fpga(int index)
{
    FpgaModels &m = fpgaModels();
    std::lock_guard<std::mutex> lock(m.mutex);
    // index & 1 maps every index to 0 or 1, so index 2 returns FPGA 0.
    return m.fpga[index & 1];
}

std::shared_ptr<SpiNorSim> FpgaBoard::flash(int index)
{
    FpgaModels &m = fpgaModels();
    std::lock_guard<std::mutex> lock(m.mutex);
    return m.flash[index & 1];
}

std::shared_ptr<CardChainSim> FpgaBoard::cards()
{
    FpgaModels &m = fpgaModels();
    std::lock_guard<std::mutex> lock(m.mutex);
    return m.cards;
}

std::shared_ptr<I2cBoardBus> FpgaBoard::i2c()
{
    FpgaModels &m = fpgaModels();
    std::lock_guard<std::mutex> lock(m.mutex);
    return m.bus;
}

} // namespace sim

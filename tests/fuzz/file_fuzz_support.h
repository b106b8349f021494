#pragma once
// What the fuzz targets of the file readers share: the process set-up (a Qt
// application and one temporary root for the whole run, debug output off),
// writing the input as a file under that root, a failure that libFuzzer
// reports, and the FPGA engine over the simulated board, lit, with receiving
// cards cabled behind chosen ports.
#include "core/bring_up.h"
#include "core/debug_switch.h"
#include "core/global.h"
#include "core/zuvrampara.h"
#include "drivers/drv_i2c.h"
#include "drivers/fpga_pad_lines.h"
#include "fpga/card_engine.h"
#include "fpga/fpga_manage.h"
#include "fpga/port_params.h"
#include "platform/command_runner.h"
#include "platform/host/host_soc.h"
#include "platform/paths.h"
#include "sim/fpga/card_chain_sim.h"
#include "sim/fpga/fpga_board.h"
#include "sim/scenario.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace file_fuzz {

// A broken rule of the reader under test: printed, then the run stops with
// the input saved as a crash.
[[noreturn]] inline void fail(const char *what)
{
    std::fprintf(stderr, "fuzz: %s\n", what);
    std::abort();
}

// The Qt application and the temporary root (with the program's folders),
// made on the first call; the root's path (the system path "/" on the host).
inline QString startProcess(const char *name)
{
    static QTemporaryDir *root = nullptr;
    if (!root) {
        static int argc = 1;
        static std::string program(name);
        static char *argv[] = {&program[0], nullptr};
        new QCoreApplication(argc, argv);
        root = new QTemporaryDir();
        if (!root->isValid())
            fail("no temporary root");
        // The simulated flashes are files in the root: gone at the end of a run.
        std::atexit([] { root->remove(); });
        resetProcessGlobals();
        g_debugSwitch = 0;
        platform::Paths::setRoot(root->path().toStdString());
        platform::Paths::prepare();
    }
    return root->path();
}

// The target's world: the process set-up, then one World kept for the whole
// run. Targets build it from LLVMFuzzerInitialize, so that its start-up
// counts against no input's time limit.
template <typename World> World &worldOf(const char *program)
{
    startProcess(program);
    static World *w = new World();
    return *w;
}

// Writes the file standing for `systemPath` under the root; false when it
// could not be written whole.
inline bool writeFile(const QString &systemPath, const uint8_t *data, size_t size)
{
    const QString real = platform::Paths::map(systemPath);
    QDir().mkpath(QFileInfo(real).path());
    QFile f(real);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           f.write(reinterpret_cast<const char *>(data), qint64(size)) == qint64(size);
}

// Where the host's platform layer logs the commands it was asked to run.
constexpr const char *kCommandLog = "/var/log/commands.log";

// The files an input may have left, gone (the folders stay).
inline void removeFiles(std::initializer_list<const char *> systemPaths)
{
    for (const char *path : systemPaths)
        QFile::remove(platform::Paths::map(QString::fromLatin1(path)));
}

// The FPGA engine over the simulated board, as the FPGA thread drives it, with
// both FPGAs lit and the cards of `ports` cabled; made once per process.
class FpgaWorld {
public:
    struct Port {
        int fpga;
        int port;
        int cards;
    };

    FpgaWorld(const std::vector<Port> &ports, const std::map<std::string, int> &faults)
        : ports_(ports)
    {
        G_timeTicks = 1000;
        platform::HostSoc::instance().reset();
        platform::CommandRunner::clearJournal();
        sim::FpgaBoard::install();
        model_ = new ZuvRamPara();
        ZuvRamPara::p_zuvrampara_config = model_;
        model_->load();
        engine_ = new fpga_manage();
        if (engine_->initialize() != 0)
            fail("the FPGA engine did not start");
        engine_->softinit();
        engine_->setTimeSource([] { return QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9)); });
        clockUp();
        BringUp::g_source_online = 2;
        for (int i = 0; i < 3000 && !lit(); ++i)
            tick();
        if (!lit())
            fail("the FPGAs did not light up");
        cable(faults);
        freshCards();
    }

    fpga_manage &engine() { return *engine_; }

    // One pass of the FPGA thread, `step` ticks after the last one.
    void tick(uint32_t step = 1)
    {
        G_timeTicks += step;
        engine_->thread_pass();
    }

    // The cards of the cabled ports new again (their memories empty), and the
    // engine's port records as a search would have left them.
    void freshCards()
    {
        const std::shared_ptr<sim::CardChainSim> chain = sim::FpgaBoard::cards();
        for (const Port &p : ports_) {
            chain->setCards(p.fpga, p.port, 0);
            chain->setCards(p.fpga, p.port, p.cards);
            engine_->ports().set_port_record(uint8_t(p.fpga), uint8_t(p.port), uint16_t(p.cards), 0);
        }
    }

    // Both FPGAs running again after an input that reset one, their version
    // registers as at power-on.
    void releaseResets()
    {
        FpgaPadLines::instance()->drive(FpgaPadLines::FPGA0_RST, true);
        FpgaPadLines::instance()->drive(FpgaPadLines::FPGA1_RST, true);
    }

private:
    bool lit() { return engine_->bus().lightonState(0) == 18 && engine_->bus().lightonState(1) == 18; }

    // Cards only behind the given ports, with the given fault knobs.
    void cable(const std::map<std::string, int> &faults)
    {
        sim::Scenario::Data d = sim::Scenario::defaults();
        d.cards = {};
        for (const Port &p : ports_)
            d.cards[size_t(p.fpga)][size_t(p.port)] = p.cards;
        for (const auto &kv : faults)
            d.faults[kv.first] = kv.second;
        sim::FpgaBoard::apply(d);
        for (uint8_t f = 0; f < 2; ++f)
            engine_->ports().update_eth_state(f);
    }

    // The source manager's clock step: both generators programmed over the
    // bus, the FPGAs released from reset.
    void clockUp()
    {
        Drv_I2C0 bus;
        const int fd = bus.initialize();
        if (fd < 0)
            fail("no I2C bus");
        const uint8_t registers[63] = {};
        for (int g = 0; g < 2; ++g) {
            if (bus.i2c_write(fd, 0xE0, g == 0 ? 0x80 : 0x40, nullptr, 0) != 1 ||
                bus.i2c_write(fd, 0xD0, 0, registers, sizeof registers) != 1)
                fail("a clock generator did not answer");
            FpgaPadLines::instance()->drive(g == 0 ? FpgaPadLines::FPGA0_RST : FpgaPadLines::FPGA1_RST, true);
            BringUp::g_clk_state[g] = 2;
        }
    }

    std::vector<Port> ports_;
    ZuvRamPara *model_ = nullptr;
    fpga_manage *engine_ = nullptr;
};

} // namespace file_fuzz

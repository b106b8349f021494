// Fuzz target of the receiving-card data files: the input (after its first
// byte) is a scan file or the recovery file, and the FPGA engine runs the
// card job that reads it over the simulated board and card chains, pass by
// pass as its thread does: the scan-file load (job 2) replays the file's
// operations on the cards of FPGA 0 port 2; the card check (job 5) searches
// the nets of the recovery file and, when a card asks for it, the
// self-recovery (job 6) replays that card's operations. Every read goes
// through the engine's file reader with its own bounds.
//
// Input layout: byte 0 bit 0 picks the file (0 scan file, 1 recovery file);
// the rest is the file.
//
// A job may wait as long as its file asks (a sleep operation of hours): each
// pass moves the clock on by kStep ticks, and a job that has not ended after
// kPasses passes is ended, as a page would leave it. Rules checked besides
// the sanitizers: the job starts, and no job is left running.
#include "file_fuzz_support.h"

#include "fpga/card_jobs.h"
#include "fpga/card_positions.h"
#include "fpga/card_recovery.h"

namespace {

constexpr uint32_t kStep = 50;
constexpr int kPasses = 600;

const char kScanFile[] = "/data/smartmapping/fuzz.jxfile";
const char kRecoveryFile[] = "/data/rcvrecovery/JXFX";

struct World {
    // Port 2 of FPGA 0 for the scan load; ports 0 and 3 for the recovery
    // file's nets, card 2 of port 3 asking for a recovery.
    file_fuzz::FpgaWorld fpga{{{0, 0, 4}, {0, 2, 3}, {0, 3, 12}}, {{"fpga0_port3_recover_card", 2}}};
};

World &world() { return file_fuzz::worldOf<World>("card_file_fuzz"); }

bool running() { return world().fpga.engine().job() != 0; }

// Runs job `op` to its end (or ends it after kPasses passes).
void run(World &w, uint8_t op)
{
    if (!w.fpga.engine().start_job(op, 0))
        file_fuzz::fail("job refused");
    for (int i = 0; i < kPasses && running(); ++i)
        w.fpga.tick(kStep);
    if (running())
        w.fpga.engine().cards()->jobs().end();
    if (running())
        file_fuzz::fail("job left running");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    world();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    World &w = world();
    if (size < 1)
        return 0;
    file_fuzz::removeFiles({kScanFile, kRecoveryFile});
    w.fpga.freshCards();
    for (auto &b : line_type)
        b = 0;
    const bool recovery = data[0] & 1;
    if (!file_fuzz::writeFile(QString::fromLatin1(recovery ? kRecoveryFile : kScanFile), data + 1, size - 1))
        file_fuzz::fail("file not written");
    if (recovery) {
        run(w, 5);
        if (w.fpga.engine().recovery_record().copy().mark)
            run(w, 6);
    } else {
        g_jxfile_name = QString::fromLatin1(kScanFile);
        line_type[8] = 2; // FPGA 0 port 2
        run(w, 2);
    }
    return 0;
}

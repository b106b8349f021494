// Time per packet of a scan-file replay of 2000 RAM-write packets (1000 data
// bytes each, to consecutive addresses) to a port with one card, against
// pass-through round trips of the same packets to the same card (emptied
// again before the replay), in the same run, with the FPGA engine's
// own thread over the simulated board and a 10 ms tick. Prints both and the
// ratio; fails when a replayed packet takes more than three times a
// pass-through round trip: the replay goes on when a card answers, not when
// the tick comes.
#include "card_files.h"
#include "core/debug_switch.h"
#include "core/global.h"
#include "core/zuvrampara.h"
#include "fpga/card_recovery.h"
#include "fpga/fpga_manage.h"
#include "fpga/port_params.h"
#include "fpga/port_exchange.h"
#include "fpga_bench_setup.h"
#include "k48_test_root.h"
#include "sim/fpga/card_chain_sim.h"
#include "sim/fpga/fpga_board.h"
#include "sim/input/i2c_board_bus.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kPackets = 2000;
constexpr uint32_t kData = 1000;

std::mutex answerMutex;
std::condition_variable answerCv;
int answers = 0;

void sink(uint8_t, const uint8_t *, uint32_t)
{
    std::lock_guard<std::mutex> lock(answerMutex);
    ++answers;
    answerCv.notify_all();
}

template <typename Done> bool waitFor(Done done, int seconds)
{
    const auto until = Clock::now() + std::chrono::seconds(seconds);
    while (!done()) {
        if (Clock::now() > until)
            return false;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
}

// The write-RAM packet to card 0 of port 0 as a host sends it.
std::vector<uint8_t> hostWrite(uint32_t address, const uint8_t *data, uint16_t length)
{
    std::vector<uint8_t> f{0x00, 0x00, 0x10, 0xF0, 0x10, 0x55, 0x01, 0x01, 0x00, 0x60,
                           uint8_t(address), uint8_t(address >> 8), uint8_t(address >> 16), uint8_t(address >> 24),
                           uint8_t(length), uint8_t(length >> 8), 0, 0};
    f.insert(f.end(), data, data + length);
    uint8_t x = 0;
    for (uint8_t b : f)
        x ^= b;
    f.push_back(x);
    return f;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    K48TestRoot root;
    resetProcessGlobals();
    g_debugSwitch = 0;
    installOneCardBoard();
    ZuvRamPara model;
    ZuvRamPara::p_zuvrampara_config = &model;
    model.load();

    std::atomic<bool> stop{false};
    std::atomic<int> tickMs{1};
    std::thread ticker([&] {
        while (!stop.load()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(tickMs.load()));
            ++G_timeTicks;
        }
    });
    auto finish = [&](int code) {
        stop = true;
        ticker.join();
        return code;
    };

    fpga_manage engine;
    if (engine.initialize() != 0 || !clockUp())
        return finish(1);
    BringUp::g_source_online = 2;
    engine.initialize_start();
    if (!waitFor([&] { return engine.bus().lightonState(0) == 18 && engine.bus().lightonState(1) == 18; }, 60) ||
        !waitFor([&] { return engine.ports().get_port_card_num(0) == 1; }, 60)) {
        std::fprintf(stderr, "the FPGAs did not light up or the card was not found\n");
        engine.stop();
        return finish(1);
    }
    tickMs = 10;

    // The replay's record: 1999 packets of 1000 bytes and a last one of 500,
    // to consecutive card addresses.
    card_files::Operation op;
    op.address = 0x100000;
    op.timeoutMs = 1000;
    op.data = card_files::pattern(kData * (kPackets - 1) + 500, 2);
    std::shared_ptr<sim::CardChainSim> cards = sim::FpgaBoard::cards();

    // Pass-through round trips of the same packets (UDP's link), to a card
    // whose RAM is as empty as the replay will find it.
    port_exchange::passby_answer = &sink;
    std::vector<double> rtt;
    for (int i = 0; i < kPackets; ++i) {
        const uint32_t at = kData * uint32_t(i);
        const uint16_t n = uint16_t(std::min<size_t>(kData, op.data.size() - at));
        const std::vector<uint8_t> frame = hostWrite(op.address + at, op.data.data() + at, n);
        const int before = answers;
        const auto t0 = Clock::now();
        if (!engine.pass_through(3, frame.data(), uint32_t(frame.size())))
            return finish(1);
        std::unique_lock<std::mutex> lock(answerMutex);
        if (!answerCv.wait_for(lock, std::chrono::seconds(2), [&] { return answers > before; })) {
            std::fprintf(stderr, "no pass-through answer\n");
            return finish(1);
        }
        rtt.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
    }
    std::sort(rtt.begin(), rtt.end());
    double rttMean = 0;
    for (double v : rtt)
        rttMean += v;
    rttMean /= double(rtt.size());
    cards->setCards(0, 0, 0);
    cards->setCards(0, 0, 1);

    // The replay of the same packets from a scan file.
    const std::vector<uint8_t> scan = card_files::scanFile({op});
    const QString path = QString::fromStdString(root.file("/data/smartmapping/bench.jxfile"));
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(reinterpret_cast<const char *>(scan.data()), qint64(scan.size())) != qint64(scan.size()))
        return finish(1);
    f.close();
    g_jxfile_name = QStringLiteral("/data/smartmapping/bench.jxfile");
    line_type[8] = 0;
    const uint64_t base = cards->packets(0, 0);
    if (!engine.start_job(2, 0))
        return finish(1);
    if (!waitFor([&] { return cards->packets(0, 0) >= base + 1; }, 30))
        return finish(1);
    const auto first = Clock::now();
    if (!waitFor([&] { return cards->packets(0, 0) >= base + kPackets; }, 120)) {
        std::fprintf(stderr, "the replay did not send its packets\n");
        return finish(1);
    }
    const double perPacket = std::chrono::duration<double, std::micro>(Clock::now() - first).count() / (kPackets - 1);
    waitFor([&] { return engine.job() == 0; }, 30);
    engine.stop();

    std::printf("FPGA engine over the simulated board, one card on the port, 10 ms tick\n");
    std::printf("pass-through write RAM (%u bytes): %d round trips, mean %.1f us, p50 %.1f us, p99 %.1f us\n", kData,
                int(rtt.size()), rttMean, rtt[rtt.size() / 2], rtt[rtt.size() * 99 / 100]);
    std::printf("scan-file replay: %d write-RAM packets, %.1f us per packet\n", kPackets, perPacket);
    const double ratio = perPacket / rttMean;
    std::printf("ratio replay packet / pass-through round trip (mean): %.2f (limit 3.00)\n", ratio);
    return finish(ratio <= 3.0 ? 0 : 2);
}

// Unescaping received frames: a 32 KiB block of random bytes (one byte in 64
// is reserved and goes as an escape pair) through the codec, against the
// frame format's rules read one byte at a time (frame_rules.h) and a plain
// copy of the wire bytes, in the same run. Prints the three rates; fails when
// the codec is not at least twice as fast as the byte-at-a-time reading.
#include "frame_rules.h"
#include "protocol/protocol_phy.h"
#include "rtt_support.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr double kLimit = 2.0;

const std::vector<uint8_t> &wireBlock()
{
    static const std::vector<uint8_t> wire = [] {
        std::mt19937 rng(7);
        std::vector<uint8_t> block(32 * 1024);
        for (auto &b : block)
            b = uint8_t(rng());
        std::vector<uint8_t> w{0xA5};
        rtt::escapeTo(w, block.data(), block.size());
        return w;
    }();
    return wire;
}

void Codec(benchmark::State &state)
{
    const std::vector<uint8_t> &wire = wireBlock();
    std::vector<uint8_t> out(wire.size());
    protocol_phy phy;
    uint8_t done = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(phy.data_transf_meaning(wire.data(), out.data(), uint32_t(wire.size()), &done));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(wire.size()));
}

void RulesByteByByte(benchmark::State &state)
{
    const std::vector<uint8_t> &wire = wireBlock();
    std::vector<uint8_t> out(wire.size());
    uint8_t done = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(frame_rules::unescape(wire.data(), out.data(), uint32_t(wire.size()), &done));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(wire.size()));
}

void Copy(benchmark::State &state)
{
    const std::vector<uint8_t> &wire = wireBlock();
    std::vector<uint8_t> out(wire.size());
    for (auto _ : state) {
        std::memcpy(out.data(), wire.data(), wire.size());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(wire.size()));
}

BENCHMARK(Codec)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(RulesByteByByte)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(Copy)->Repetitions(5)->ReportAggregatesOnly(true);

// Keeps the median time of each benchmark while printing as usual (without
// colours: the output goes to a log).
class Medians : public benchmark::ConsoleReporter {
public:
    Medians() : ConsoleReporter(OO_Tabular) {}
    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &r : runs)
            if (r.aggregate_name == "median")
                seconds[r.run_name.function_name] = r.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> seconds;
};

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    Medians medians;
    benchmark::RunSpecifiedBenchmarks(&medians);
    const double codec = medians.seconds["Codec"], rules = medians.seconds["RulesByteByByte"],
                 copy = medians.seconds["Copy"];
    if (codec <= 0 || rules <= 0 || copy <= 0) {
        fprintf(stderr, "a benchmark did not run\n");
        return 1;
    }
    // The times are nanoseconds per block.
    const double bytes = double(wireBlock().size());
    const auto rate = [bytes](double t) { return bytes / (t * 1e-9) / 1e9; };
    printf("unescaping a 32 KiB block: codec %.2f GB/s, byte-at-a-time rules %.2f GB/s, plain copy %.2f GB/s\n",
           rate(codec), rate(rules), rate(copy));
    printf("codec faster than the byte-at-a-time rules by %.2f (limit %.2f)\n", rules / codec, kLimit);
    return rules / codec >= kLimit ? 0 : 2;
}

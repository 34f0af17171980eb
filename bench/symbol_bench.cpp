// CityHash64 throughput over short and long inputs, and the cost of one
// interning: of a text already in the table and of a new one.
#include "support/symbol/CityHash.h"
#include "support/symbol/symbol.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

void BM_CityHash64(benchmark::State& state)
{
    const auto length = static_cast<std::size_t>(state.range(0));
    std::vector<char> bytes(length);
    for (std::size_t i = 0; i < length; ++i)
        bytes[i] = static_cast<char>((i * 31 + 7) % 256);
    for (auto _ : state)
        benchmark::DoNotOptimize(CityHash64(bytes.data(), bytes.size()));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_CityHash64)->Arg(8)->Arg(64)->Arg(1024)->Arg(64 * 1024);

void BM_InternExisting(benchmark::State& state)
{
    const qx::symbol first("gp.resource.tracker", 19);
    for (auto _ : state) {
        qx::symbol again("gp.resource.tracker", 19);
        benchmark::DoNotOptimize(again.data());
    }
}
BENCHMARK(BM_InternExisting);

void BM_InternNew(benchmark::State& state)
{
    // Texts are made before the timing; every interning adds a record. The
    // run has a fixed length, so the table grows by the same 20,000 records
    // (about five per bucket) in every run.
    static std::size_t serial = 0;
    std::vector<std::string> texts;
    texts.reserve(static_cast<std::size_t>(state.max_iterations));
    for (benchmark::IterationCount i = 0; i < state.max_iterations; ++i)
        texts.push_back("bench.channel." + std::to_string(serial++));
    std::size_t next = 0;
    for (auto _ : state) {
        const std::string& text = texts[next++];
        qx::symbol made(text.data(), text.size());
        benchmark::DoNotOptimize(made.data());
    }
}
BENCHMARK(BM_InternNew)->Iterations(20000);

} // namespace

BENCHMARK_MAIN();

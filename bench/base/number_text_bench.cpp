// The battle record's number writers on the values a battle writes:
// positions with three, two and one whole digits, positions on a wall
// (whole numbers), and the counts and stores written as integers. Each
// benchmark writes the same few values over and over, so the figures are
// per number written.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "base/number_text.h"

namespace {

template <typename Number>
void WriteAll(benchmark::State& state, const std::vector<Number>& values, char* (*write)(char*, Number))
{
    char text[wyrmeld::kNumberTextRoom];
    for (auto _ : state) {
        for (Number value : values) {
            benchmark::DoNotOptimize(write(text, value));
            benchmark::ClobberMemory();
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(values.size()));
}

void BM_Positions(benchmark::State& state)
{
    WriteAll<double>(state,
                     {454.200370188431, 394.66890274993017, 24.999999780476077, 480.0014816339528, 8.011247346245426,
                      8.00006535897929, 105.88516313340921, 17.207880472903597},
                     wyrmeld::WriteShortestDouble);
}
BENCHMARK(BM_Positions);

void BM_WholePositions(benchmark::State& state)
{
    WriteAll<double>(state, {492.0, 8.0, 20.0, 480.0, 250.0, 56240.0}, wyrmeld::WriteShortestDouble);
}
BENCHMARK(BM_WholePositions);

void BM_Integers(benchmark::State& state)
{
    WriteAll<std::int64_t>(state, {58424, 197, 20, 0, 100, 90, 55742, 16}, wyrmeld::WriteInteger);
}
BENCHMARK(BM_Integers);

}  // namespace

BENCHMARK_MAIN();

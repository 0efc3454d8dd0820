// Battles a second of a 200-battle tournament of the sample robots, on one
// worker and on every core, side by side: the pool's scaling is the ratio of
// the two rates.

#include <benchmark/benchmark.h>

#include <sched.h>

#include <atomic>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "cli/battle_run.h"
#include "cli/tournament.h"

namespace {

using namespace wyrmeld::cli;

constexpr std::size_t kBattles = 200;

struct Tournament {
    std::vector<TournamentEntry> entries;
    std::string configuration;
    std::vector<TournamentJob> jobs;
};

// The five samples twice: 90 duels and sets of four, the first 200 battles.
const Tournament& Samples()
{
    static const Tournament tournament = [] {
        Tournament made;
        for (int copy = 0; copy < 2; ++copy) {
            for (const char* sample : {"chaser", "dodger", "sitter", "turret", "wallrunner"}) {
                TournamentEntry& entry = made.entries.emplace_back();
                entry.file = std::string(WYRMELD_DATA_DIR "/robots/") + sample + ".dna";
                if (PrepareSlot("bench", entry.file, ProgramLoading::InMemory, entry.program))
                    std::abort();
            }
        }
        NameEntries(made.entries);
        std::ifstream file(WYRMELD_DATA_DIR "/World.Cfg", std::ios::binary);
        made.configuration.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
        made.jobs = *ScheduleJobs(made.entries.size(), true, true, 28, 1);
        made.jobs.resize(kBattles);
        return made;
    }();
    return tournament;
}

unsigned Cores()
{
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0)
        return static_cast<unsigned>(CPU_COUNT(&set));
    return std::thread::hardware_concurrency();
}

void BM_Tournament(benchmark::State& state)
{
    const Tournament& tournament = Samples();
    const auto workers = static_cast<unsigned>(state.range(0));
    const std::atomic<bool> stop{false};
    std::vector<TournamentResult> results;
    for (auto _ : state) {
        std::atomic<std::size_t> finished{0};
        RunJobs(tournament.entries, tournament.configuration, tournament.jobs, kDefaultMaxTicks, workers, results, stop,
                finished);
        benchmark::DoNotOptimize(results.data());
    }
    state.counters["battles/s"] =
        benchmark::Counter(static_cast<double>(kBattles * state.iterations()), benchmark::Counter::kIsRate);
    state.counters["workers"] = workers;
}
BENCHMARK(BM_Tournament)->Arg(1)->Arg(static_cast<int>(Cores()))->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

// Battles a second of a 200-battle tournament of the sample robots, on one
// worker and on every core, side by side, then the pool's scaling: the ratio
// of the two rates, and how much of it the cores give. The ratio splits into
// two figures that a busy machine disturbs differently:
//
//   scaling = (busy cores on N / busy cores on 1) / (CPU per battle on N / on 1)
//
// Busy cores are the CPU time of all threads over the wall time of the runs:
// workers left idle at the end of a run lower it, and so do other programs
// that take the cores. The CPU per battle grows when the workers slow one
// another down (shared caches and memory, or a clock that drops as more
// cores work).

#include <benchmark/benchmark.h>

#include <sched.h>
#include <time.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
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

// The CPU time of every thread of the process (CLOCK_PROCESS_CPUTIME_ID) or
// the wall time (CLOCK_MONOTONIC), in seconds.
double Seconds(clockid_t clock)
{
    timespec now{};
    clock_gettime(clock, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

void BM_Tournament(benchmark::State& state)
{
    const Tournament& tournament = Samples();
    const auto workers = static_cast<unsigned>(state.range(0));
    const std::atomic<bool> stop{false};
    std::vector<TournamentResult> results;
    double cpuSeconds = 0.0;
    double wallSeconds = 0.0;
    for (auto _ : state) {
        std::atomic<std::size_t> finished{0};
        const double cpuBefore = Seconds(CLOCK_PROCESS_CPUTIME_ID);
        const double wallBefore = Seconds(CLOCK_MONOTONIC);
        RunJobs(tournament.entries, tournament.configuration, tournament.jobs, kDefaultMaxTicks, workers, results, stop,
                finished);
        wallSeconds += Seconds(CLOCK_MONOTONIC) - wallBefore;
        cpuSeconds += Seconds(CLOCK_PROCESS_CPUTIME_ID) - cpuBefore;
        benchmark::DoNotOptimize(results.data());
    }
    const double battles = static_cast<double>(kBattles) * static_cast<double>(state.iterations());
    state.counters["battles/s"] = benchmark::Counter(battles, benchmark::Counter::kIsRate);
    state.counters["cpu_ms/battle"] = cpuSeconds * 1e3 / battles;
    // CPU seconds a second of wall time: the cores the run kept busy.
    state.counters["busy_cores"] = wallSeconds > 0.0 ? cpuSeconds / wallSeconds : 0.0;
    state.counters["workers"] = workers;
}
BENCHMARK(BM_Tournament)
    ->Arg(1)
    ->Arg(static_cast<int>(Cores()))
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(2.0);

// Shows the runs as the chosen reporter does and keeps each run's counters
// by its number of workers, for the scaling printed after them.
class ScalingReporter : public benchmark::BenchmarkReporter {
public:
    explicit ScalingReporter(benchmark::BenchmarkReporter* shown) : shown_(shown) {}

    bool ReportContext(const Context& context) override { return shown_->ReportContext(context); }
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            // With repetitions the median stands for them; without, the one run.
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if ((run.run_type != Run::RT_Iteration && !median) || run.error_occurred ||
                run.counters.count("workers") == 0)
                continue;
            const auto workers = static_cast<unsigned>(run.counters.at("workers").value);
            if (median || medians_.count(workers) == 0)
                runs_[workers] = run.counters;
            if (median)
                medians_[workers] = true;
        }
        shown_->ReportRuns(runs);
    }
    void Finalize() override { shown_->Finalize(); }

    void PrintScaling() const
    {
        if (runs_.size() < 2 || runs_.count(1) == 0)
            return;
        const benchmark::UserCounters& one = runs_.at(1);
        const auto& [workers, many] = *runs_.rbegin();
        const double scaling = many.at("battles/s").value / one.at("battles/s").value;
        double load[1] = {0.0};
        const bool loadKnown = getloadavg(load, 1) == 1;
        std::printf("scaling: %.1f battles/s on 1 worker, %.1f on %u: %.2fx, %.2f of %u cores\n",
                    one.at("battles/s").value, many.at("battles/s").value, workers, scaling,
                    scaling / static_cast<double>(workers), workers);
        std::printf("  busy cores %.2f of 1 and %.2f of %u; CPU per battle %.3f ms and %.3f ms (%.2fx)\n",
                    one.at("busy_cores").value, many.at("busy_cores").value, workers, one.at("cpu_ms/battle").value,
                    many.at("cpu_ms/battle").value, many.at("cpu_ms/battle").value / one.at("cpu_ms/battle").value);
        if (loadKnown)
            std::printf("  load average over the last minute: %.2f on %u cores\n", load[0], Cores());
        std::fflush(stdout);
    }

private:
    benchmark::BenchmarkReporter* shown_;
    std::map<unsigned, benchmark::UserCounters> runs_;
    std::map<unsigned, bool> medians_;
};

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    // The library keeps the reporter it makes.
    ScalingReporter reporter(benchmark::CreateDefaultDisplayReporter());
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintScaling();
    benchmark::Shutdown();
    return 0;
}

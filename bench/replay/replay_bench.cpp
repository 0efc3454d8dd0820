// Seeking in a watched battle: a moment rebuilt from the snapshot before it,
// the events after the snapshot run again. The worst seek runs one interval
// less one event again; the figure that matters is the events re-run per
// second, and the time of the worst seek against the 100 ms a viewer has.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "compiler/compiler.h"
#include "replay/battle_timeline.h"

namespace {

using wyrmeld::BattleFile;
using wyrmeld::BattleTimeline;

std::string ReadData(const std::string& name)
{
    std::ifstream file(std::string(WYRMELD_DATA_DIR) + "/" + name, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// Robots that scan, steer and drive all the time but never fire, so the
// battle runs to its tick limit: four machines busy in every round.
constexpr const char* kCircler = "DRIVE 30\n"
                                 "*LOOP\n"
                                 "  FINDROBOTS 0\n"
                                 "  SCAN\n"
                                 "    LET AIM = TARGETBEARING\n"
                                 "  ENDSCAN\n"
                                 "  TURN AIM + 90\n"
                                 "GOTO LOOP\n";

constexpr std::int64_t kBattleEvents = 10000;

BattleTimeline& TenThousandEvents()
{
    static BattleTimeline* timeline = [] {
        BattleFile battle;
        battle.configuration = ReadData("World.Cfg");
        battle.configurationName = "World.Cfg";
        battle.maxTicks = kBattleEvents;
        const std::string dictionary = ReadData("Tavrin10.GOD");
        const std::vector<std::uint8_t> circler = wyrmeld::CompileSourceText(kCircler, dictionary).program;
        const std::vector<std::uint8_t> sitter =
            wyrmeld::CompileSourceText(ReadData("robots/sitter.dna"), dictionary).program;
        battle.seats[0] = BattleFile::Seat{"circler.dna", circler};
        battle.seats[1] = BattleFile::Seat{"circler.dna", circler};
        battle.seats[2] = BattleFile::Seat{"circler.dna", circler};
        battle.seats[3] = BattleFile::Seat{"sitter.dna", sitter};
        auto* made = new BattleTimeline(battle);
        std::string reason;
        made->Prepare(reason);
        return made;
    }();
    return *timeline;
}

// Seeks to the tick just before each snapshot in turn: the most events run
// again that a seek ever needs.
void BM_WorstSeek(benchmark::State& state)
{
    BattleTimeline& timeline = TenThousandEvents();
    const std::int64_t interval = BattleTimeline::kSnapshotInterval;
    std::int64_t tick = interval;
    std::int64_t events = 0;
    for (auto _ : state) {
        timeline.SeekTo(tick);
        events += interval;
        benchmark::DoNotOptimize(timeline.Picture());
        tick = tick + interval <= timeline.Length() ? tick + interval : interval;
    }
    state.counters["battle_events"] = static_cast<double>(timeline.Length());
    state.counters["events_rerun_per_second"] =
        benchmark::Counter(static_cast<double>(events), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_WorstSeek)->Unit(benchmark::kMillisecond);

// A step back inside an event: the snapshot, the events after it and the
// machine steps up to one before the moment.
void BM_StepBackInsideAnEvent(benchmark::State& state)
{
    BattleTimeline& timeline = TenThousandEvents();
    const std::int64_t tick = timeline.Length() / 2 + 100;
    for (auto _ : state) {
        timeline.SeekTo(tick, 60);
        timeline.StepBack();
        benchmark::DoNotOptimize(timeline.StepsIntoEvent());
    }
}
BENCHMARK(BM_StepBackInsideAnEvent)->Unit(benchmark::kMillisecond);

// The run that opens a battle: every event once, a snapshot every interval.
void BM_Prepare(benchmark::State& state)
{
    const BattleFile battle = TenThousandEvents().Battle();
    for (auto _ : state) {
        BattleTimeline timeline(battle);
        std::string reason;
        benchmark::DoNotOptimize(timeline.Prepare(reason));
        state.counters["events_per_second"] =
            benchmark::Counter(static_cast<double>(timeline.Length()), benchmark::Counter::kIsIterationInvariantRate);
    }
}
BENCHMARK(BM_Prepare)->Unit(benchmark::kMillisecond);

}  // namespace

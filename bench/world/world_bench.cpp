// The battle world's hot paths: one battle event of four fighting robots,
// and whole battles from Start to the stop after the decision.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "machine/program_builder.h"
#include "world/battle_driver.h"
#include "world/battle_record.h"

namespace {

using wyrmeld::BattleDriver;
using wyrmeld::BattleHooks;
using wyrmeld::BattleTimer;
using wyrmeld::ProgramBuilder;
using wyrmeld::RobotProgram;

const std::string kConfiguration = std::string(WYRMELD_DATA_DIR) + "/World.Cfg";

// Scans for robots, turns toward the first one found, drives and fires at
// it; scans for shells and raises the shield while one is near.
std::vector<std::uint8_t> Fighter(double drivePower)
{
    ProgramBuilder program;
    program.Load(100.0).Request(301).Load(drivePower).Request(303);
    program.Label("scan").Load(0.0).Request(53);
    program.RobotScanFirst().RobotScanItem("shells");
    program.LoadVariable(10006).Request(304);
    program.LoadVariable(10006).Request(50);
    program.Label("shells").Load(80.0).Request(52);
    program.LoadVariable(10107).JumpIfZero("lower");
    program.Load(50.0).Request(300).Jump("scan");
    program.Label("lower").Load(0.0).Request(300).Jump("scan");
    return program.Bytes();
}

std::vector<RobotProgram> FourFighters()
{
    return {{"a.kvo", Fighter(100.0)}, {"b.kvo", Fighter(60.0)}, {"c.kvo", Fighter(30.0)}, {"d.kvo", Fighter(0.0)}};
}

// One battle event with four robots on the field: programs, shells, hits,
// robot ticks and the headless picture.
void BM_BattleEvent(benchmark::State& state)
{
    BattleHooks hooks;
    BattleDriver driver(hooks);
    const std::vector<RobotProgram> fighters = FourFighters();
    auto restart = [&] {
        driver.Start(kConfiguration, fighters);
        for (int event = 0; event < BattleDriver::kStartupEvents; ++event)
            driver.RunNextEvent();
    };
    restart();
    for (auto _ : state) {
        int left = 0;
        if (driver.Running() == BattleTimer::None || driver.GetWorld().IsBattleOver(left)) {
            state.PauseTiming();
            restart();
            state.ResumeTiming();
        }
        benchmark::DoNotOptimize(driver.RunNextEvent());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BattleEvent);

// A whole battle of four fighters, from Start to the stop after the
// decision; with a record line per event when the argument is 1.
void BM_WholeBattle(benchmark::State& state)
{
    BattleHooks hooks;
    BattleDriver driver(hooks);
    const std::vector<RobotProgram> fighters = FourFighters();
    const bool record = state.range(0) == 1;
    std::string line;
    std::int64_t events = 0;
    for (auto _ : state) {
        driver.Start(kConfiguration, fighters);
        while (driver.Running() != BattleTimer::None) {
            const wyrmeld::EventReport& report = driver.RunNextEvent();
            if (!report.ran || !record)
                continue;
            line.clear();
            wyrmeld::AppendRecordLine(line, report, driver.GetWorld());
            benchmark::DoNotOptimize(line.data());
        }
        events += driver.EventsRun();
    }
    state.counters["events"] =
        benchmark::Counter(static_cast<double>(events) / static_cast<double>(state.iterations()));
    state.counters["events/s"] = benchmark::Counter(static_cast<double>(events), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_WholeBattle)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

// What the viewer's time travel and the picture tools cost: events re-run
// per second when seeking (from the start, and from a snapshot), a snapshot
// taken and restored, and pictures drawn and encoded per second.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

#include "compiler/compiler.h"
#include "render/battle_frames.h"
#include "render/image_files.h"
#include "world/battle_driver.h"

namespace {

namespace fs = std::filesystem;
using namespace wyrmeld;

// Four shipped samples with the shipped parts: a battle of about 2,000 ticks.
const std::vector<RobotProgram>& Samples()
{
    static const std::vector<RobotProgram> slots = [] {
        const fs::path data = WYRMELD_DATA_DIR;
        std::vector<RobotProgram> programs;
        for (const char* name : {"chaser", "dodger", "wallrunner", "turret"}) {
            const CompileResult result = CompileSource((data / "robots" / (std::string(name) + ".dna")).string(),
                                                       (data / "Tavrin10.GOD").string());
            programs.push_back(RobotProgram{name, result.program});
        }
        return programs;
    }();
    return slots;
}

std::string Configuration() { return (fs::path(WYRMELD_DATA_DIR) / "World.Cfg").string(); }

constexpr std::int64_t kSeekTo = 400;

// Seeking by a re-run from the start: every event up to the target.
void BM_SeekFromStart(benchmark::State& state)
{
    BattleHooks hooks;
    BattleDriver driver(hooks);
    for (auto _ : state) {
        driver.Start(Configuration(), Samples());
        while (driver.EventsRun() < kSeekTo && driver.RunNextEvent().ran) {
        }
        benchmark::DoNotOptimize(driver.EventsRun());
    }
    state.SetItemsProcessed(state.iterations() * kSeekTo);
    state.counters["events_per_second"] =
        benchmark::Counter(static_cast<double>(state.iterations() * kSeekTo), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SeekFromStart)->Unit(benchmark::kMillisecond);

// Seeking from a periodic snapshot: a restore, then up to 100 events.
void BM_SeekFromSnapshot(benchmark::State& state)
{
    BattleHooks hooks;
    BattleDriver driver(hooks);
    driver.Start(Configuration(), Samples());
    while (driver.EventsRun() < kSeekTo && driver.RunNextEvent().ran) {
    }
    const BattleSnapshot snapshot = driver.Snapshot();
    const auto events = state.range(0);
    for (auto _ : state) {
        driver.Restore(snapshot);
        for (std::int64_t event = 0; event < events; ++event)
            driver.RunNextEvent();
        benchmark::DoNotOptimize(driver.EventsRun());
    }
    state.counters["events_per_second"] =
        benchmark::Counter(static_cast<double>(state.iterations() * events), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SeekFromSnapshot)->Arg(0)->Arg(100)->Unit(benchmark::kMicrosecond);

void BM_TakeSnapshot(benchmark::State& state)
{
    BattleHooks hooks;
    BattleDriver driver(hooks);
    driver.Start(Configuration(), Samples());
    while (driver.EventsRun() < kSeekTo && driver.RunNextEvent().ran) {
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(driver.Snapshot());
}
BENCHMARK(BM_TakeSnapshot)->Unit(benchmark::kMicrosecond);

// One machine step at a time, as the debugger steps.
void BM_StepMachine(benchmark::State& state)
{
    BattleHooks hooks;
    BattleDriver driver(hooks);
    driver.Start(Configuration(), Samples());
    std::int64_t steps = 0;
    for (auto _ : state) {
        if (driver.Running() == BattleTimer::None)
            driver.Start(Configuration(), Samples());
        benchmark::DoNotOptimize(driver.StepMachine());
        ++steps;
    }
    state.SetItemsProcessed(steps);
}
BENCHMARK(BM_StepMachine);

// Battle events drawn into pictures (scale 1), with and without GIF encoding.
void Render(benchmark::State& state, bool encode)
{
    std::int64_t frames = 0;
    for (auto _ : state) {
        GifAnimation animation(500, 500);
        FrameOptions options;
        options.to = 300;
        FramePainter painter(options, [&](const RasterImage& frame, int delay, std::int64_t) {
            ++frames;
            return !encode || animation.AddFrame(frame, delay);
        });
        BattleDriver driver(painter);
        driver.Start(Configuration(), Samples());
        while (driver.EventsRun() < options.to && driver.RunNextEvent().ran) {
        }
        std::string reason;
        if (encode)
            benchmark::DoNotOptimize(animation.Finish(reason));
    }
    state.counters["frames_per_second"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
}
void BM_DrawFrames(benchmark::State& state) { Render(state, false); }
void BM_DrawAndEncodeGif(benchmark::State& state) { Render(state, true); }
BENCHMARK(BM_DrawFrames)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DrawAndEncodeGif)->Unit(benchmark::kMillisecond);

void BM_EncodePng(benchmark::State& state)
{
    RasterImage image(500, 500);
    std::string reason;
    for (auto _ : state)
        benchmark::DoNotOptimize(EncodePng(image, reason));
    state.counters["frames_per_second"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_EncodePng)->Unit(benchmark::kMillisecond);

}  // namespace

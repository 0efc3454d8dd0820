#include <benchmark/benchmark.h>

#include <cstdint>

#include "machine/control_parts.h"
#include "machine/program_builder.h"

namespace wyrmeld {
namespace {

// Arithmetic and control flow: Load, Apply, Store, JumpIfZero, Jump in a loop.
void StepArithmeticLoop(benchmark::State& state)
{
    ProgramBuilder program;
    program.Label("top").LoadVariable(0).Apply(Operator::Add, 1.0).Store(0).JumpIfZero("top").Jump("top");
    ControlParts machine;
    machine.LoadImage(program.Bytes());
    ProgramRequest request;
    for (auto _ : state) {
        machine.Step(request);
        benchmark::DoNotOptimize(request.code);
    }
    state.counters["steps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(StepArithmeticLoop);

// A call answered by the caller: Push 3 100, Pop, and SetVariable(-1, ...) for each request.
void StepRequestRoundTrip(benchmark::State& state)
{
    ProgramBuilder program;
    program.Call(RequestCode::BatteryLevel).Pop().Jump(0);
    ControlParts machine;
    machine.LoadImage(program.Bytes());
    ProgramRequest request;
    for (auto _ : state) {
        machine.Step(request);
        if (request.code != 0)
            machine.SetVariable(-1, 730.0);
        benchmark::DoNotOptimize(machine.Accumulator());
    }
    state.counters["steps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(StepRequestRoundTrip);

// A robot scan loop over four entries, the list rebuilt on every pass as the
// arena does after a scan request.
void StepScanLoop(benchmark::State& state)
{
    ProgramBuilder program;
    program.Request(RequestCode::RobotScan)
        .RobotScanFirst()
        .Label("loop")
        .RobotScanItem("end")
        .RobotScanNext("loop")
        .Label("end")
        .Jump(0);
    ControlParts machine;
    machine.LoadImage(program.Bytes());
    ProgramRequest request;
    for (auto _ : state) {
        machine.Step(request);
        if (request.code == static_cast<std::int32_t>(RequestCode::RobotScan)) {
            machine.ClearRobotEntries();
            for (std::int32_t robot = 1; robot <= 4; ++robot)
                machine.AddRobotEntry(robot);
        }
        benchmark::DoNotOptimize(request.code);
    }
    state.counters["steps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(StepScanLoop);

}  // namespace
}  // namespace wyrmeld

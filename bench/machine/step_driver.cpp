// Runs one compiled program on a bare machine for a given number of steps,
// answering no request: the machine-only workload that tools/bench measures
// under callgrind as the difference of two step counts. It steps the way a
// battle event does, by runs of at most 30 steps that end early at a request.
//   machine_steps PROGRAM.kvo STEPS
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "machine/control_parts.h"

namespace {
constexpr long long kStepsPerEvent = 30;
}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: machine_steps PROGRAM.kvo STEPS\n");
        return 2;
    }
    wyrmeld::ControlParts machine;
    if (machine.LoadTCL(argv[1]) != 1)
        return 2;
    const long long steps = std::atoll(argv[2]);
    wyrmeld::ProgramRequest request;
    std::int64_t raised = 0;
    for (long long done = 0; done < steps;) {
        const long long budget = std::min<long long>(steps - done, kStepsPerEvent);
        done += machine.Run(static_cast<int>(budget), request);
        raised += request.code != 0;
    }
    // Printing what was computed keeps the loop from being optimised away.
    std::printf("%lld steps, %lld requests, accumulator %g\n", steps, static_cast<long long>(raised),
                machine.Accumulator());
    return 0;
}

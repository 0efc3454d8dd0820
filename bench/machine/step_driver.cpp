// Runs one compiled program on a bare machine for a given number of steps,
// answering no request: the machine-only workload that tools/bench measures
// under callgrind as the difference of two step counts.
//   machine_steps PROGRAM.kvo STEPS
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "machine/control_parts.h"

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
    for (long long step = 0; step < steps; ++step) {
        machine.Step(request);
        raised += request.code != 0;
    }
    // Printing what was computed keeps the loop from being optimised away.
    std::printf("%lld steps, %lld requests, accumulator %g\n", steps, static_cast<long long>(raised),
                machine.Accumulator());
    return 0;
}

// Steps an arbitrary program image in one machine, answering its requests
// with awkward values (NaN, infinities, huge numbers) and filling its scan
// lists, and lists the image with the disassembler. A second machine steps
// the same image by the checked reference path beside it: after every run
// of steps both must hold the same counter, accumulator, stack, variables
// and request.
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "machine/control_parts.h"
#include "machine/disassembler.h"

namespace {

using wyrmeld::fuzz::Check;

constexpr int kSteps = 4000;

// Lies on both sides of the integer limits: 2147483648.0 is one above the largest 32-bit integer,
// -2147483649.0 one below the smallest, 4294967297.9 just past 2^32 and 9.3e18 just past 2^63.
constexpr double kAnswers[] = {
    0.0,
    1.0,
    -1.0,
    0.7,
    -0.2,
    90.0,
    1e300,
    -1e300,
    2147483648.0,
    -2147483649.0,
    std::numeric_limits<double>::infinity(),
    -std::numeric_limits<double>::infinity(),
    std::numeric_limits<double>::quiet_NaN(),
    4294967297.9,
    9.3e18,
    -0.0,
};

// The two machines agree in everything a step can change.
void CheckSame(const wyrmeld::ControlParts& machine, const wyrmeld::ControlParts& reference,
               const wyrmeld::ProgramRequest& request, const wyrmeld::ProgramRequest& expected)
{
    // Compares bit patterns, because == would call a NaN different from itself and 0.0 the same as
    // -0.0; both kinds are among the answers.
    const auto same = [](double left, double right) {
        return std::bit_cast<std::uint64_t>(left) == std::bit_cast<std::uint64_t>(right);
    };
    Check(machine.Counter().value == reference.Counter().value, "the counter matches the reference");
    Check(machine.Counter().step == reference.Counter().step, "the counter's step matches the reference");
    Check(same(machine.Accumulator(), reference.Accumulator()), "the accumulator matches the reference");
    Check(machine.Depth() == reference.Depth(), "the depth matches the reference");
    // The depths are known to be equal here, as Check aborts otherwise, so one bound serves both
    // stacks. Entries above the depth are not compared.
    for (int index = 0; index < machine.Depth(); ++index) {
        const auto& frame = machine.Stack()[static_cast<std::size_t>(index)];
        const auto& other = reference.Stack()[static_cast<std::size_t>(index)];
        Check(same(frame.value, other.value) && frame.kind == other.kind && frame.op == other.op,
              "the stack matches the reference");
    }
    // Only the number of variables is compared after each run; their numbers and values are
    // compared once, after the last run.
    Check(machine.Variables().Size() == reference.Variables().Size(), "the variables match the reference");
    Check(request.code == expected.code && same(request.argument, expected.argument) && request.line == expected.line &&
              request.flag == expected.flag && request.name == expected.name,
          "the request matches the reference");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::vector<std::uint8_t> image(data, data + size);
    (void)wyrmeld::Disassemble(image);

    wyrmeld::ControlParts machine;
    machine.SetVariable(10200, 484);
    machine.SetVariable(10201, 484);
    Check(machine.LoadImage(image) == 1, "an image that fits the counter loads");
    const std::int64_t upper = machine.Counter().upper;
    // An empty input gives upper -1 and a 10-byte image upper 9; the counter's bound below, upper
    // + 8, is then 7 and 17.
    Check(upper == static_cast<std::int64_t>(size) - 1, "upper is the image length - 1");

    // The reference gets the same variables in the same order before loading, since the final
    // comparison also covers the order of creation.
    wyrmeld::ControlParts reference;
    reference.SetVariable(10200, 484);
    reference.SetVariable(10201, 484);
    reference.LoadImage(image);

    wyrmeld::ProgramRequest request;
    wyrmeld::ProgramRequest expected;
    std::size_t answer = 0;
    // Only taken moves step on, so the check that a run takes at least one step also keeps this
    // loop from standing still. The last run can pass kSteps: from step 3999 the budget is 4.
    for (int step = 0; step < kSteps;) {
        // Runs of 1 to 37 steps, as a battle event's are up to 30.
        const int budget = 1 + step % 37;
        const int taken = machine.Run(budget, request);
        Check(taken >= 1 && taken <= budget, "a run takes 1 to budget steps");
        Check(request.code != 0 || taken == budget, "a run ends early only at a request");
        // Replays exactly the steps the run reported; expected then holds the outcome of the last
        // of them, which is what request is compared with.
        for (int index = 0; index < taken; ++index) {
            reference.StepReference(expected);
            Check(index + 1 == taken || expected.code == 0, "no step before a run's last raises a request");
            Check(reference.Depth() >= 0 && reference.Depth() <= wyrmeld::ControlParts::kMaxDepth,
                  "depth stays in 0 ... 32");
            const std::int64_t value = reference.Counter().value;
            Check(value >= 0 && value <= upper + 8, "the counter stays within one read past the image");
        }
        step += taken;
        CheckSame(machine, reference, request, expected);
        Check(machine.Depth() >= 0 && machine.Depth() <= wyrmeld::ControlParts::kMaxDepth, "depth stays in 0 ... 32");
        const std::int64_t value = machine.Counter().value;
        Check(value >= 0 && value <= upper + 8, "the counter stays within one read past the image");
        if (request.code == 0)
            continue;
        if (request.code == 4 || request.code == 7) {
            // The name views an entry of the machine's own lists.
            Check(request.name.size() < 64, "a scan entry's text is short");
        }
        // Moves on before the answer is used, so the first request gets 1.0, and 0.0 comes only
        // with the sixteenth.
        answer = (answer + 1) % std::size(kAnswers);
        // Both machines must get the same answer and the same lists, or they would part for a
        // reason that lies in this loop.
        for (wyrmeld::ControlParts* each : {&machine, &reference}) {
            each->SetVariable(-1, kAnswers[answer]);
            if (request.code == 52) {
                each->ClearShellEntries();
                // The variable set below holds the number of entries added: answer 6 adds two, the
                // texts of step and step + 1, and stores 2.
                for (std::size_t entry = 0; entry < answer % 4; ++entry)
                    each->AddShellEntry(std::to_string(step + static_cast<int>(entry)));
                each->SetVariable(10007, static_cast<std::int32_t>(answer % 4));
            }
            if (request.code == 53) {
                each->ClearRobotEntries();
                for (std::size_t entry = 0; entry < answer % 5; ++entry)
                    each->AddRobotEntry(static_cast<std::int32_t>(entry + 1));
                each->SetVariable(10107, static_cast<std::int32_t>(answer % 5));
            }
        }
    }
    std::vector<std::pair<std::int32_t, double>> variables;
    machine.Variables().ForEach([&](std::int32_t number, double value) { variables.emplace_back(number, value); });
    std::size_t index = 0;
    reference.Variables().ForEach([&](std::int32_t number, double value) {
        // The bound on index is tested first, so a surplus variable fails the check instead of
        // reading past the vector. A missing one was ruled out by the size comparison in
        // CheckSame.
        Check(index < variables.size() && variables[index].first == number &&
                  std::bit_cast<std::uint64_t>(variables[index].second) == std::bit_cast<std::uint64_t>(value),
              "the variables match the reference, in the order of creation");
        ++index;
    });
    return 0;
}

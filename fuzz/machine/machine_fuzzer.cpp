// Steps an arbitrary program image in one machine, answering its requests
// with awkward values (NaN, infinities, huge numbers) and filling its scan
// lists, and lists the image with the disassembler.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>

#include "fuzz/fuzz_support.h"
#include "machine/control_parts.h"
#include "machine/disassembler.h"

namespace {

using wyrmeld::fuzz::Check;

constexpr int kSteps = 4000;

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
    Check(upper == static_cast<std::int64_t>(size) - 1, "upper is the image length - 1");

    wyrmeld::ProgramRequest request;
    std::size_t answer = 0;
    for (int step = 0; step < kSteps; ++step) {
        machine.Step(request);
        Check(machine.Depth() >= 0 && machine.Depth() <= wyrmeld::ControlParts::kMaxDepth, "depth stays in 0 ... 32");
        const std::int64_t value = machine.Counter().value;
        Check(value >= 0 && value <= upper + 8, "the counter stays within one read past the image");
        if (request.code == 0)
            continue;
        if (request.code == 4 || request.code == 7) {
            // The name views an entry of the machine's own lists.
            Check(request.name.size() < 64, "a scan entry's text is short");
        }
        answer = (answer + 1) % std::size(kAnswers);
        machine.SetVariable(-1, kAnswers[answer]);
        if (request.code == 52) {
            machine.ClearShellEntries();
            for (std::size_t entry = 0; entry < answer % 4; ++entry)
                machine.AddShellEntry(std::to_string(step + static_cast<int>(entry)));
            machine.SetVariable(10007, static_cast<std::int32_t>(answer % 4));
        }
        if (request.code == 53) {
            machine.ClearRobotEntries();
            for (std::size_t entry = 0; entry < answer % 5; ++entry)
                machine.AddRobotEntry(static_cast<std::int32_t>(entry + 1));
            machine.SetVariable(10107, static_cast<std::int32_t>(answer % 5));
        }
    }
    return 0;
}

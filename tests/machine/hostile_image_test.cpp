// Images that no compiler writes: truncated instructions, random bytes,
// unbalanced stacks. The machine must step through all of them without
// reading outside the image or the stack (the sanitizer build checks the
// memory side), and its counter must stay within its bounds.
#include "machine/control_parts.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "machine/disassembler.h"
#include "machine_test_support.h"

namespace wyrmeld {
namespace {

// After any step the counter is at most one item past the upper bound.
void ExpectCounterInBounds(const ControlParts& machine)
{
    const ProgramCounter& counter = machine.Counter();
    ASSERT_GE(counter.value, 0);
    ASSERT_LE(counter.value, std::max(counter.upper, 0) + 8);
    ASSERT_LE(machine.Depth(), ControlParts::kMaxDepth);
    ASSERT_GE(machine.Depth(), 0);
}

// Steps the machine, answering requests the way an arena might: writing the
// accumulator, refreshing variables and rebuilding the scan lists.
void Exercise(ControlParts& machine, std::mt19937& random, int steps)
{
    for (int step = 0; step < steps; ++step) {
        ProgramRequest request;
        machine.Step(request);
        ExpectCounterInBounds(machine);
        if (::testing::Test::HasFatalFailure())
            return;
        if (request.code == 0)
            continue;
        // Touch the name the way a consumer would, while it is still valid.
        std::string name(request.name);
        switch (random() % 4) {
        case 0:
            machine.SetVariable(-1, static_cast<double>(random() % 200) - 100.0);
            break;
        case 1:
            machine.SetVariable(10007, static_cast<std::int32_t>(random() % 4));
            break;
        case 2:
            machine.ClearShellEntries();
            for (std::uint32_t count = random() % 4; count > 0; --count)
                machine.AddShellEntry(std::to_string(random() % 1000));
            break;
        default:
            machine.ClearRobotEntries();
            for (std::uint32_t count = random() % 4; count > 0; --count)
                machine.AddRobotEntry(static_cast<std::int32_t>(random() % 4 + 1));
            break;
        }
    }
}

TEST(HostileImages, RandomBytes)
{
    for (std::uint32_t seed = 1; seed <= 400; ++seed) {
        SCOPED_TRACE(seed);
        std::mt19937 random(seed);
        std::vector<std::uint8_t> image(random() % 96);
        for (std::uint8_t& byte : image)
            byte = static_cast<std::uint8_t>(random());
        ControlParts machine;
        ASSERT_EQ(machine.LoadImage(image), 1);
        Exercise(machine, random, 500);
        if (HasFatalFailure())
            return;
        Disassemble(image);
    }
}

TEST(HostileImages, RandomInstructionsWithRandomOperands)
{
    // Words drawn mostly from real opcodes and small values, so that the
    // random programs do reach jumps, scans, pushes and pops.
    const std::int32_t opcodes[] = {1, 2, 3, 4, 5, 6, 7, 8, 20, 25, 26, 27, 28, 400, 50, 100, 52, 53, 0, 999};
    for (std::uint32_t seed = 1; seed <= 400; ++seed) {
        SCOPED_TRACE(seed);
        std::mt19937 random(seed);
        std::vector<std::uint8_t> image;
        const std::uint32_t words = random() % 40;
        for (std::uint32_t index = 0; index < words; ++index) {
            std::int32_t word = 0;
            switch (random() % 3) {
            case 0:
                word = opcodes[random() % std::size(opcodes)];
                break;
            case 1:
                word = static_cast<std::int32_t>(random() % 64) - 8;
                break;
            default:
                word = static_cast<std::int32_t>(random());
                break;
            }
            for (int shift = 0; shift < 32; shift += 8)
                image.push_back(static_cast<std::uint8_t>(static_cast<std::uint32_t>(word) >> shift));
        }
        // Cut at any byte, so that words straddle the end.
        image.resize(image.size() - (image.empty() ? 0 : random() % 4));
        ControlParts machine;
        machine.AddShellEntry("1");
        machine.AddRobotEntry(2);
        ASSERT_EQ(machine.LoadImage(image), 1);
        Exercise(machine, random, 500);
        if (HasFatalFailure())
            return;
        Disassemble(image);
    }
}

TEST(HostileImages, EveryInstructionTruncatedAtEveryLength)
{
    const ProgramBuilder instructions[] = {
        ProgramBuilder().Jump(0), ProgramBuilder().JumpIfZero(0), ProgramBuilder().ShellScanItem(0),
        ProgramBuilder().ShellScanNext(0), ProgramBuilder().RobotScanItem(0), ProgramBuilder().RobotScanNext(0),
        ProgramBuilder().Store(1), ProgramBuilder().Apply(Operator::Add, 1.0),
        ProgramBuilder().ApplyVariable(Operator::Add, 1), ProgramBuilder().Load(2.0),
        ProgramBuilder().LoadVariable(1), ProgramBuilder().Push(kCallFrame, 100), ProgramBuilder().Trace(3),
    };
    std::mt19937 random(7);
    for (const ProgramBuilder& instruction : instructions) {
        const std::vector<std::uint8_t> bytes = instruction.Bytes();
        for (std::size_t length = 0; length <= bytes.size(); ++length) {
            SCOPED_TRACE(testing::Message() << "opcode " << int{bytes[0]} << " length " << length);
            const std::vector<std::uint8_t> image(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(length));
            ControlParts machine;
            machine.AddShellEntry("1");
            ASSERT_EQ(machine.LoadImage(image), 1);
            Exercise(machine, random, 64);
            if (HasFatalFailure())
                return;
            const std::string listing = Disassemble(image);
            const bool partial = length > 0 && length < bytes.size();
            EXPECT_EQ(listing.find("(truncated)") != std::string::npos, partial) << listing;
        }
    }
}

TEST(HostileImages, FortyPushesThenFortyPops)
{
    ControlParts machine;
    ProgramBuilder program;
    for (int push = 0; push < 40; ++push)
        program.Push(push % 2 == 0 ? kCallFrame : kOperatorFrame, 100);
    for (int pop = 0; pop < 40; ++pop)
        program.Pop();
    testing_support::Load(machine, program);
    std::mt19937 random(3);
    Exercise(machine, random, 2000);
}

}  // namespace
}  // namespace wyrmeld

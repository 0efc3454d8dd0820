// Images that no compiler writes: truncated instructions, random bytes,
// unbalanced stacks. The machine must step through all of them without
// reading outside the image or the stack (the sanitizer build checks the
// memory side), and its counter must stay within its bounds.
#include "machine/control_parts.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "machine/disassembler.h"
#include "machine_test_support.h"

namespace wyrmeld {
namespace {

// After any step the counter is at most one item past the upper bound.
void ExpectCounterInBounds(const ControlParts& machine)
{
    // These assertions leave only this helper when they fail, so callers have to ask for a fatal
    // failure themselves.
    const ProgramCounter& counter = machine.Counter();
    ASSERT_GE(counter.value, 0);
    // The largest item is an eight-byte double, hence the 8. An empty image has an upper bound of
    // -1, which the maximum lifts to 0, so its limit is 8; a 32-byte image has an upper bound of
    // 31 and a limit of 39.
    ASSERT_LE(counter.value, std::max(counter.upper, 0) + 8);
    ASSERT_LE(machine.Depth(), ControlParts::kMaxDepth);
    ASSERT_GE(machine.Depth(), 0);
}

// Steps the machine, answering requests the way an arena might: writing the
// accumulator, refreshing variables and rebuilding the scan lists.
void Exercise(ControlParts& machine, std::mt19937& random, int steps)
{
    for (int step = 0; step < steps; ++step) {
        // A new request for each step, so that the code tested below belongs to this step alone.
        ProgramRequest request;
        machine.Step(request);
        ExpectCounterInBounds(machine);
        // A failed assertion in the helper above does not end this function. Without the check the
        // loop would go on with a machine already out of bounds and repeat the failure at each
        // step.
        if (::testing::Test::HasFatalFailure())
            return;
        if (request.code == 0)
            continue;
        // Touch the name the way a consumer would, while it is still valid.
        std::string name(request.name);
        // The answers come from the caller's generator, so the same seed and image give the same
        // run. The draw also depends on how many requests the program makes.
        switch (random() % 4) {
        case 0:
            // Gives whole numbers from -100 to 99. The cast comes before the subtraction, because
            // the draw is unsigned: 40 minus 100 would wrap to a huge number instead of giving
            // -60.
            machine.SetVariable(-1, static_cast<double>(random() % 200) - 100.0);
            break;
        case 1:
            machine.SetVariable(10007, static_cast<std::int32_t>(random() % 4));
            break;
        case 2:
            // The new list has zero to three entries, so a scan in progress may find its list
            // shorter, longer or empty at its next step.
            machine.ClearShellEntries();
            for (std::uint32_t count = random() % 4; count > 0; --count)
                machine.AddShellEntry(std::to_string(random() % 1000));
            break;
        default:
            // Numbers run from 1 to 4 and may repeat within one list.
            machine.ClearRobotEntries();
            for (std::uint32_t count = random() % 4; count > 0; --count)
                machine.AddRobotEntry(static_cast<std::int32_t>(random() % 4 + 1));
            break;
        }
    }
}

TEST(HostileImages, RandomBytes)
{
    // Each seed has its own generator, so a failing seed named in the trace can be run again alone
    // with the same image and the same answers.
    for (std::uint32_t seed = 1; seed <= 400; ++seed) {
        SCOPED_TRACE(seed);
        std::mt19937 random(seed);
        // Sizes run from 0 to 95 bytes, so the empty image and sizes that are not a multiple of
        // four occur too.
        std::vector<std::uint8_t> image(random() % 96);
        for (std::uint8_t& byte : image)
            byte = static_cast<std::uint8_t>(random());
        ControlParts machine;
        // Loading accepts any bytes, even none; what they mean is only found out while stepping.
        ASSERT_EQ(machine.LoadImage(image), 1);
        Exercise(machine, random, 500);
        if (HasFatalFailure())
            return;
        // The text is dropped on purpose: random bytes have no expected listing, and the call only
        // has to get through them within the image.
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
        // Zero to 39 words. With none there is nothing to cut, and the resize below then subtracts
        // 0, since taking even one byte from a size of zero would wrap around.
        const std::uint32_t words = random() % 40;
        for (std::uint32_t index = 0; index < words; ++index) {
            std::int32_t word = 0;
            // About a third each of known opcodes, small numbers and arbitrary 32-bit values.
            switch (random() % 3) {
            case 0:
                word = opcodes[random() % std::size(opcodes)];
                break;
            case 1:
                // Gives -8 to 55, which covers negative and in-image targets as well as small
                // kinds and variable numbers. The cast to a signed type before the subtraction
                // keeps the low end negative.
                word = static_cast<std::int32_t>(random() % 64) - 8;
                break;
            default:
                word = static_cast<std::int32_t>(random());
                break;
            }
            // Stores the word low byte first, the order in which the listing reads it.
            for (int shift = 0; shift < 32; shift += 8)
                image.push_back(static_cast<std::uint8_t>(static_cast<std::uint32_t>(word) >> shift));
        }
        // Cut at any byte, so that words straddle the end.
        image.resize(image.size() - (image.empty() ? 0 : random() % 4));
        ControlParts machine;
        // One entry in each list from the start, so that scans have something to visit before any
        // request has been answered.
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
    // One instruction for each opcode and operand form listed, each with at least one operand, so
    // that a cut can fall inside the opcode, between items or inside an operand.
    const ProgramBuilder instructions[] = {
        ProgramBuilder().Jump(0),
        ProgramBuilder().JumpIfZero(0),
        ProgramBuilder().ShellScanItem(0),
        ProgramBuilder().ShellScanNext(0),
        ProgramBuilder().RobotScanItem(0),
        ProgramBuilder().RobotScanNext(0),
        ProgramBuilder().Store(1),
        ProgramBuilder().Apply(Operator::Add, 1.0),
        ProgramBuilder().ApplyVariable(Operator::Add, 1),
        ProgramBuilder().Load(2.0),
        ProgramBuilder().LoadVariable(1),
        ProgramBuilder().Push(kCallFrame, 100),
        ProgramBuilder().Trace(3),
    };
    // One generator serves all cases, so the answers in a later case depend on the cases run
    // before it.
    std::mt19937 random(7);
    for (const ProgramBuilder& instruction : instructions) {
        const std::vector<std::uint8_t> bytes = instruction.Bytes();
        // Both ends are included: length 0 is the empty image and the full length is the uncut
        // instruction. An eight-byte Jump therefore gives nine images.
        for (std::size_t length = 0; length <= bytes.size(); ++length) {
            // The braces turn the low opcode byte into an int; a plain uint8_t would be streamed
            // as a character.
            SCOPED_TRACE(testing::Message() << "opcode " << int{bytes[0]} << " length " << length);
            const std::vector<std::uint8_t> image(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(length));
            ControlParts machine;
            machine.AddShellEntry("1");
            ASSERT_EQ(machine.LoadImage(image), 1);
            Exercise(machine, random, 64);
            if (HasFatalFailure())
                return;
            const std::string listing = Disassemble(image);
            // Nothing is listed for an empty image, and a whole instruction is not marked, so only
            // the lengths in between expect the mark. For Jump these are 1 to 7, including 4,
            // where the opcode is complete but the target is missing.
            const bool partial = length > 0 && length < bytes.size();
            EXPECT_EQ(listing.find("(truncated)") != std::string::npos, partial) << listing;
        }
    }
}

// What a step leaves behind, for comparing two machines.
struct MachineState {
    // The counter's upper bound is left out, because the two images compared have different
    // lengths and so different bounds.
    double accumulator;
    std::int32_t counter;
    std::int32_t step;
    // Frames are copied out, so the record still describes this step after the machine has moved
    // on.
    std::vector<ControlParts::Frame> stack;
    std::vector<std::pair<std::int32_t, double>> variables;
    std::int32_t code;
    double argument;
    std::int32_t line;
    std::int32_t flag;
};

// Advances the machine by one step and records the result, so each call sees a later state. The
// request is new each time.
MachineState StateAfterStep(ControlParts& machine)
{
    ProgramRequest request;
    machine.Step(request);
    // The values are matched to the members by position, so this list must follow their order in
    // MachineState. The two empty braces stand for the stack and the variables, which are filled
    // in below.
    MachineState state{machine.Accumulator(), machine.Counter().value, machine.Counter().step, {},          {},
                       request.code,          request.argument,        request.line,           request.flag};
    state.stack.assign(machine.Stack().begin(), machine.Stack().end());
    machine.Variables().ForEach(
        [&](std::int32_t number, double value) { state.variables.emplace_back(number, value); });
    return state;
}

// Doubles are compared by their bits. That tells -0.0 from 0.0 and accepts two NaNs with the same
// bits, where == would do the opposite.
void ExpectSameState(const MachineState& cut, const MachineState& padded)
{
    EXPECT_EQ(std::bit_cast<std::uint64_t>(cut.accumulator), std::bit_cast<std::uint64_t>(padded.accumulator));
    EXPECT_EQ(cut.counter, padded.counter);
    EXPECT_EQ(cut.step, padded.step);
    // Equal sizes are required before the loop indexes both stacks.
    ASSERT_EQ(cut.stack.size(), padded.stack.size());
    for (std::size_t index = 0; index < cut.stack.size(); ++index) {
        EXPECT_EQ(cut.stack[index].kind, padded.stack[index].kind);
        EXPECT_EQ(cut.stack[index].op, padded.stack[index].op);
        EXPECT_EQ(std::bit_cast<std::uint64_t>(cut.stack[index].value),
                  std::bit_cast<std::uint64_t>(padded.stack[index].value));
    }
    // Compares number and value pairs in the order in which ForEach visited them, so the order
    // must agree as well.
    EXPECT_EQ(cut.variables, padded.variables);
    EXPECT_EQ(cut.code, padded.code);
    EXPECT_EQ(std::bit_cast<std::uint64_t>(cut.argument), std::bit_cast<std::uint64_t>(padded.argument));
    EXPECT_EQ(cut.line, padded.line);
    EXPECT_EQ(cut.flag, padded.flag);
}

// Bytes past the end read as zero: an instruction cut inside its last item
// (each read still starting inside the image, on the checked path) must act
// exactly as the same bytes followed by real zeros (read with plain loads).
TEST(HostileImages, InstructionCutInItsLastItemActsAsIfZerosFollowed)
{
    struct Case {
        ProgramBuilder instruction;
        // Size in bytes of the final item: 8 for a constant, 4 for a word. Cuts stay below it, so
        // at least one byte of the item is left.
        std::size_t lastItem;
    };
    // Most operands have several nonzero bytes, so that cutting changes the value: 0x01020304
    // becomes 0x00020304 with one byte gone and 4 with three gone. Smaller ones such as Jump(8)
    // keep their value, because only zeros are cut.
    const Case cases[] = {
        {ProgramBuilder().Jump(8), 4},
        {ProgramBuilder().JumpIfZero(0x01020304), 4},
        {ProgramBuilder().ShellScanItem(0x0108), 4},
        {ProgramBuilder().RobotScanNext(0x0108), 4},
        {ProgramBuilder().Store(0x01020304), 4},
        {ProgramBuilder().Apply(Operator::Multiply, -1234.5678), 8},
        {ProgramBuilder().ApplyVariable(Operator::Add, 0x01020301), 4},
        {ProgramBuilder().Load(0.1), 8},
        {ProgramBuilder().LoadVariable(0x7f000001), 4},
        {ProgramBuilder().Push(kOperatorFrame, 0x0b0b0b0b), 4},
        {ProgramBuilder().Trace(0x04030201), 4},
    };
    for (const Case& test : cases) {
        // A prefix that leaves a frame, a variable and an accumulator behind.
        ProgramBuilder prefix;
        prefix.Load(2.5).Store(0x01020301).Push(kOperatorFrame, Operator::Add).Load(3.25);
        std::vector<std::uint8_t> whole = prefix.Bytes();
        // Must equal the number of instructions in the prefix, so that the last step below runs
        // the instruction that was cut.
        const std::size_t prefixSteps = 4;
        const std::vector<std::uint8_t> bytes = test.instruction.Bytes();
        whole.insert(whole.end(), bytes.begin(), bytes.end());
        for (std::size_t cutBytes = 1; cutBytes < test.lastItem; ++cutBytes) {
            SCOPED_TRACE(testing::Message() << "opcode " << int{bytes[0]} << " cut by " << cutBytes);
            std::vector<std::uint8_t> cut(whole.begin(), whole.end() - static_cast<std::ptrdiff_t>(cutBytes));
            std::vector<std::uint8_t> padded = cut;
            // Puts back the cut bytes as zeros and adds 32 more, so the instruction ends well
            // before the end of the image. For Jump cut by one byte, 59 bytes become 92.
            padded.resize(padded.size() + cutBytes + 32, 0);
            ControlParts cutMachine;
            ControlParts paddedMachine;
            // Both machines need the same scan entries, or the scan instructions would differ for
            // a reason other than the cut.
            for (ControlParts* machine : {&cutMachine, &paddedMachine}) {
                machine->AddShellEntry("17");
                machine->AddRobotEntry(3);
                machine->AddRobotEntry(4);
            }
            ASSERT_EQ(cutMachine.LoadImage(cut), 1);
            ASSERT_EQ(paddedMachine.LoadImage(padded), 1);
            // Five steps, 0 to 4: four for the prefix, which should agree trivially, and one for
            // the cut instruction.
            for (std::size_t step = 0; step <= prefixSteps; ++step) {
                SCOPED_TRACE(step);
                ExpectSameState(StateAfterStep(cutMachine), StateAfterStep(paddedMachine));
            }
        }
    }
}

TEST(HostileImages, FortyPushesThenFortyPops)
{
    ControlParts machine;
    ProgramBuilder program;
    // The two frame kinds alternate, so the pops meet both. The program is 40 pushes of 12 bytes
    // and 40 pops of 4, 640 bytes in all.
    for (int push = 0; push < 40; ++push)
        program.Push(push % 2 == 0 ? kCallFrame : kOperatorFrame, 100);
    for (int pop = 0; pop < 40; ++pop)
        program.Pop();
    test_support::Load(machine, program);
    std::mt19937 random(3);
    // Far more steps than the 80 instructions, so running on past the last pop is covered too.
    // Exercise checks after each step that the depth stays between 0 and the maximum.
    Exercise(machine, random, 2000);
}

}  // namespace
}  // namespace wyrmeld

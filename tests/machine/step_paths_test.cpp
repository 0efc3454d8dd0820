// The machine steps by decoded instructions, by plain reads for large images
// and odd offsets, and by checked reads near the end of the image. All of
// them must do exactly what the checked reference path does: these tests
// step generated images, hostile ones included, on two machines side by
// side, one by Step or Run and one by StepReference, and compare the whole
// machine and the request after every step.
#include "machine/control_parts.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "machine/disassembler.h"
#include "machine/program_builder.h"

namespace wyrmeld {
namespace {

// Everything a step can change, in a form that compares doubles by their bits.
struct Snapshot {
    std::uint64_t accumulator;
    std::int32_t counter;
    std::int32_t step;
    std::vector<std::uint64_t> stack;
    std::vector<std::pair<std::int32_t, std::uint64_t>> variables;
    std::string shellCursor;
    std::string robotCursor;
    std::int32_t code;
    std::uint64_t argument;
    std::int32_t line;
    std::int32_t flag;
    std::string name;

    bool operator==(const Snapshot&) const = default;
};

std::uint64_t Bits(double value) { return std::bit_cast<std::uint64_t>(value); }

Snapshot Take(const ControlParts& machine, const ProgramRequest& request)
{
    Snapshot snapshot{Bits(machine.Accumulator()),
                      machine.Counter().value,
                      machine.Counter().step,
                      {},
                      {},
                      std::string(machine.ShellEntries().Name()),
                      std::string(machine.RobotEntries().Name()),
                      request.code,
                      Bits(request.argument),
                      request.line,
                      request.flag,
                      std::string(request.name)};
    for (const ControlParts::Frame& frame : machine.Stack()) {
        snapshot.stack.push_back(Bits(frame.value));
        snapshot.stack.push_back(static_cast<std::uint32_t>(frame.kind));
        snapshot.stack.push_back(static_cast<std::uint32_t>(frame.op));
    }
    machine.Variables().ForEach(
        [&](std::int32_t number, double value) { snapshot.variables.emplace_back(number, Bits(value)); });
    return snapshot;
}

std::string Describe(const Snapshot& snapshot)
{
    std::string text = "counter " + std::to_string(snapshot.counter) + " step " + std::to_string(snapshot.step) +
                       " acc " + std::to_string(std::bit_cast<double>(snapshot.accumulator)) + " depth " +
                       std::to_string(snapshot.stack.size() / 3) + " variables " +
                       std::to_string(snapshot.variables.size()) + " cursors '" + snapshot.shellCursor + "' '" +
                       snapshot.robotCursor + "' request " + std::to_string(snapshot.code) + " argument " +
                       std::to_string(std::bit_cast<double>(snapshot.argument)) + " line " +
                       std::to_string(snapshot.line) + " flag " + std::to_string(snapshot.flag) + " name '" +
                       snapshot.name + "'";
    return text;
}

constexpr double kConstants[] = {0.0,
                                 -0.0,
                                 1.0,
                                 -1.0,
                                 0.5,
                                 2.5,
                                 100000.0,
                                 1e300,
                                 -1e300,
                                 2147483648.0,
                                 std::numeric_limits<double>::infinity(),
                                 std::numeric_limits<double>::quiet_NaN()};

// Words that make programs: mostly real instructions with operands drawn
// from the awkward corners (variable numbers at both ends of the range,
// operators outside the table, call frames of code 0, the full stack),
// jump targets anywhere from before the image to past its end, odd offsets
// included, and now and then a cut at any byte.
std::vector<std::uint8_t> RandomProgram(std::mt19937& random)
{
    ProgramBuilder program;
    std::vector<std::size_t> targets;  // offsets of target words, filled in at the end
    const auto pick = [&](std::uint32_t count) { return random() % count; };
    const auto variable = [&]() -> std::int32_t {
        switch (pick(6)) {
        case 0:
            return std::numeric_limits<std::int32_t>::max();
        case 1:
            return std::numeric_limits<std::int32_t>::min();
        case 2:
            return 10000 + static_cast<std::int32_t>(pick(8));
        case 3:
            return static_cast<std::int32_t>(random());
        default:
            return static_cast<std::int32_t>(pick(6));
        }
    };
    const auto op = [&]() -> std::int32_t {
        return pick(8) == 0 ? static_cast<std::int32_t>(random()) : 10 + static_cast<std::int32_t>(pick(16));
    };
    const auto constant = [&] { return kConstants[pick(std::size(kConstants))]; };
    const auto jump = [&](Opcode opcode) {
        program.Op(opcode);
        targets.push_back(static_cast<std::size_t>(program.Address()));
        program.Word(0);
    };
    const std::uint32_t instructions = 1 + pick(48);
    for (std::uint32_t index = 0; index < instructions; ++index) {
        switch (pick(20)) {
        case 0:
            jump(Opcode::Jump);
            break;
        case 1:
            jump(Opcode::JumpIfZero);
            break;
        case 2:
            program.ShellScanFirst();
            break;
        case 3:
            program.RobotScanFirst();
            break;
        case 4:
            jump(pick(2) == 0 ? Opcode::ShellScanItem : Opcode::RobotScanItem);
            break;
        case 5:
            jump(pick(2) == 0 ? Opcode::ShellScanNext : Opcode::RobotScanNext);
            break;
        case 6:
            program.Store(variable());
            break;
        case 7:
            program.Apply(op(), constant());
            break;
        case 8:
            program.ApplyVariable(op(), variable());
            break;
        case 9:
            // A value of a kind the compiler never writes reads as a constant.
            program.Op(Opcode::Apply).Word(op()).Word(static_cast<std::int32_t>(pick(5))).Double(constant());
            break;
        case 10:
            program.Load(constant());
            break;
        case 11:
            program.LoadVariable(variable());
            break;
        case 12: {
            const std::int32_t codes[] = {0, 50, 53, 100, 132, 200, 999};
            program.Push(kCallFrame, codes[pick(std::size(codes))]);
            break;
        }
        case 13:
            program.Push(pick(3) == 0 ? static_cast<std::int32_t>(pick(4)) : kOperatorFrame, op());
            break;
        case 14:
        case 15:
            program.Pop();
            break;
        case 16:
            program.Trace(static_cast<std::int32_t>(random()));
            break;
        case 17: {
            const std::int32_t codes[] = {50, 52, 53, 100, 140, 150, 204, 300, 304, 0, 9, 21, 401, -1};
            program.Request(codes[pick(std::size(codes))]);
            break;
        }
        case 18:
            program.Word(static_cast<std::int32_t>(random()));
            break;
        default:
            program.Byte(static_cast<std::uint8_t>(random()));
            break;
        }
    }
    std::vector<std::uint8_t> bytes = program.Bytes();
    const auto size = static_cast<std::int32_t>(bytes.size());
    for (std::size_t offset : targets) {
        std::int32_t target = 0;
        switch (pick(4)) {
        case 0:
            target = static_cast<std::int32_t>(pick(static_cast<std::uint32_t>(size) + 16)) - 8;
            break;
        case 1:
            target = pick(2) == 0 ? size - 1 : std::numeric_limits<std::int32_t>::min();
            break;
        default:
            target = static_cast<std::int32_t>(pick(static_cast<std::uint32_t>(size) / 4 + 1)) * 4;
            break;
        }
        for (int shift = 0; shift < 32; shift += 8)
            bytes[offset + static_cast<std::size_t>(shift / 8)] =
                static_cast<std::uint8_t>(static_cast<std::uint32_t>(target) >> shift);
    }
    if (pick(4) == 0)
        bytes.resize(bytes.size() - std::min<std::size_t>(bytes.size(), pick(9)));
    return bytes;
}

// Programs shaped as the compiler writes them: statements of a load, an
// operation or two, an operator frame around a second operand, a store or a
// conditional jump, so that the instructions the decoded path takes as one
// pair follow each other often, with the budget of a run ending between
// them, stores that create their variable, full and empty stacks, call
// frames at the pop, and pairs split by a cut end of the image.
std::vector<std::uint8_t> StatementProgram(std::mt19937& random)
{
    ProgramBuilder program;
    const auto pick = [&](std::uint32_t count) { return random() % count; };
    const auto variable = [&]() -> std::int32_t {
        switch (pick(8)) {
        case 0:
            return 10000 + static_cast<std::int32_t>(pick(4));
        case 1:
            return std::numeric_limits<std::int32_t>::min();
        default:
            return static_cast<std::int32_t>(pick(6));
        }
    };
    const auto op = [&]() -> std::int32_t {
        // The operators with an operation, now and then a group or an unknown one.
        return pick(10) == 0 ? 15 + static_cast<std::int32_t>(pick(3) * 7) : 11 + static_cast<std::int32_t>(pick(14));
    };
    const auto constant = [&] { return kConstants[pick(std::size(kConstants))]; };
    const auto operand = [&] {
        if (pick(2) == 0)
            program.Apply(op(), constant());
        else
            program.ApplyVariable(op(), variable());
    };
    const std::uint32_t statements = 1 + pick(24);
    std::vector<std::string> labels;
    for (std::uint32_t index = 0; index < statements; ++index)
        labels.push_back("s" + std::to_string(index));
    const auto label = [&]() -> const std::string& { return labels[pick(static_cast<std::uint32_t>(labels.size()))]; };
    for (std::uint32_t index = 0; index < statements; ++index) {
        program.Label(labels[index]);
        if (pick(2) == 0)
            program.LoadVariable(variable());
        else
            program.Load(constant());
        switch (pick(10)) {
        case 0:
            program.Store(variable());
            break;
        case 1:
            operand();
            program.Store(variable());
            break;
        case 2:
            operand();
            program.JumpIfZero(label());
            break;
        case 3: {
            // A second operand inside an operator frame, or a frame of another kind.
            operand();
            const std::uint32_t kind = pick(6);
            program.Push(kind == 0   ? kCallFrame
                         : kind == 1 ? static_cast<std::int32_t>(pick(3))
                                     : kOperatorFrame,
                         kind == 0 ? (pick(2) == 0 ? 0 : 53) : op());
            if (pick(2) == 0)
                program.LoadVariable(variable());
            else
                program.Load(constant());
            if (pick(2) == 0)
                operand();
            program.Pop();
            if (pick(3) != 0)
                program.JumpIfZero(label());
            break;
        }
        case 4:
            // Pops of an empty stack before a conditional jump.
            program.Pop().JumpIfZero(label());
            break;
        case 5:
            for (std::uint32_t push = pick(40); push > 0; --push)
                program.Push(kOperatorFrame, op()).LoadVariable(variable());
            break;
        case 6:
            program.JumpIfZero(label()).LoadVariable(variable()).Store(variable());
            break;
        case 7:
            program.Request(pick(2) == 0 ? 50 : 132);
            break;
        case 8:
            // A long straight line, now and then longer than a run may take
            // without testing its budget: loads, operations, stores that
            // create their variable, and frames whose pop raises a request
            // or, for a call of code 0, raises none.
            for (std::uint32_t length = pick(4) == 0 ? 200 + pick(400) : pick(30); length > 0; --length) {
                switch (pick(6)) {
                case 0:
                    program.LoadVariable(variable());
                    break;
                case 1:
                    operand();
                    break;
                case 2:
                    program.Store(pick(4) == 0 ? 1000 + static_cast<std::int32_t>(pick(400)) : variable());
                    break;
                case 3:
                    program.Push(pick(8) == 0 ? kCallFrame : kOperatorFrame,
                                 pick(8) == 0 ? (pick(2) == 0 ? 0 : 53) : op());
                    break;
                case 4:
                    program.Pop();
                    break;
                default:
                    program.Load(constant());
                    break;
                }
            }
            break;
        default:
            program.Jump(label());
            break;
        }
    }
    program.Jump(0);
    std::vector<std::uint8_t> bytes = program.Bytes();
    if (pick(4) == 0)
        bytes.resize(bytes.size() - std::min<std::size_t>(bytes.size(), pick(24)));
    return bytes;
}

// Answers a request on both machines alike, as an arena might.
void Answer(std::mt19937& random, const ProgramRequest& request, ControlParts& first, ControlParts& second)
{
    if (request.code == 0)
        return;
    const std::uint32_t choice = random();
    const double value = kConstants[choice % std::size(kConstants)];
    for (ControlParts* machine : {&first, &second}) {
        switch (choice % 5) {
        case 0:
        case 1:
            machine->SetVariable(-1, value);
            break;
        case 2:
            machine->SetVariable(static_cast<std::int32_t>(choice >> 8) % 6, value);
            break;
        case 3:
            machine->ClearShellEntries();
            for (std::uint32_t entry = 0; entry < (choice >> 4) % 4; ++entry)
                machine->AddShellEntry(std::to_string(entry + 7));
            break;
        default:
            machine->ClearRobotEntries();
            for (std::uint32_t entry = 0; entry < (choice >> 4) % 4; ++entry)
                machine->AddRobotEntry(static_cast<std::int32_t>(entry + 1));
            break;
        }
    }
}

void Prepare(ControlParts& machine, const std::vector<std::uint8_t>& image)
{
    machine.AddShellEntry("3");
    machine.AddShellEntry("5");
    machine.AddRobotEntry(2);
    ASSERT_EQ(machine.LoadImage(image), 1);
}

// Steps machine by Step and reference by StepReference, comparing after
// every step; halfway through, machine is replaced by a copy of itself, so
// that a copy goes on exactly as the original would.
void ExpectSameSteps(const std::vector<std::uint8_t>& image, std::mt19937& random, int steps)
{
    ControlParts original;
    ControlParts reference;
    Prepare(original, image);
    Prepare(reference, image);
    ControlParts copy;
    ControlParts* machine = &original;
    for (int step = 0; step < steps; ++step) {
        if (step == steps / 2) {
            copy.CopyFrom(original);
            machine = &copy;
        }
        ProgramRequest fast;
        ProgramRequest checked;
        const std::int32_t at = reference.Counter().value;
        machine->Step(fast);
        reference.StepReference(checked);
        const Snapshot expected = Take(reference, checked);
        const Snapshot actual = Take(*machine, fast);
        ASSERT_EQ(actual, expected) << "step " << step << " at " << at << "\n  actual   " << Describe(actual)
                                    << "\n  expected " << Describe(expected) << "\n"
                                    << Disassemble(image);
        Answer(random, fast, *machine, reference);
    }
}

// Runs machine by Run with random budgets below budgets, and the reference
// by as many single steps as Run reports: the steps before the last raise
// nothing, and the last leaves the same machine and request.
void ExpectSameRuns(const std::vector<std::uint8_t>& image, std::mt19937& random, int runs, std::uint32_t budgets = 40)
{
    ControlParts machine;
    ControlParts reference;
    Prepare(machine, image);
    Prepare(reference, image);
    for (int run = 0; run < runs; ++run) {
        const int budget = static_cast<int>(random() % budgets);
        ProgramRequest fast;
        const int taken = machine.Run(budget, fast);
        ASSERT_GE(taken, 0);
        ASSERT_LE(taken, budget);
        if (fast.code == 0) {
            ASSERT_EQ(taken, std::max(budget, 0)) << "run " << run;
        }
        ProgramRequest checked;
        for (int step = 0; step < taken; ++step) {
            reference.StepReference(checked);
            if (step + 1 < taken) {
                ASSERT_EQ(checked.code, 0) << "run " << run << " step " << step;
            }
        }
        const Snapshot expected = Take(reference, taken > 0 ? checked : ProgramRequest{});
        const Snapshot actual = Take(machine, fast);
        ASSERT_EQ(actual, expected) << "run " << run << " of " << budget << "\n  actual   " << Describe(actual)
                                    << "\n  expected " << Describe(expected) << "\n"
                                    << Disassemble(image);
        Answer(random, fast, machine, reference);
    }
}

// Runs machine by Run and StepReference in turn, so that a run starts where
// a reference step or a copy left the counter, and the reference by single
// steps alone.
void ExpectSameMixedSteps(const std::vector<std::uint8_t>& image, std::mt19937& random, int turns)
{
    ControlParts original;
    ControlParts reference;
    Prepare(original, image);
    Prepare(reference, image);
    // The copy has run before, so that the copy replaces a run's own state.
    ControlParts copy;
    Prepare(copy, image);
    ProgramRequest before;
    copy.Run(static_cast<int>(random() % 12), before);
    ControlParts* machine = &original;
    for (int turn = 0; turn < turns; ++turn) {
        if (turn == turns / 2) {
            copy.CopyFrom(original);
            machine = &copy;
        }
        ProgramRequest request;
        int taken = 1;
        if (random() % 3 == 0)
            machine->StepReference(request);
        else
            taken = machine->Run(static_cast<int>(random() % 12), request);
        ProgramRequest checked;
        for (int step = 0; step < taken; ++step)
            reference.StepReference(checked);
        const Snapshot expected = Take(reference, taken > 0 ? checked : ProgramRequest{});
        const Snapshot actual = Take(*machine, request);
        ASSERT_EQ(actual, expected) << "turn " << turn << "\n  actual   " << Describe(actual) << "\n  expected "
                                    << Describe(expected) << "\n"
                                    << Disassemble(image);
        Answer(random, request, *machine, reference);
    }
}

TEST(StepPaths, StepMatchesTheReferenceOnGeneratedImages)
{
    for (std::uint32_t seed = 1; seed <= 1500; ++seed) {
        SCOPED_TRACE(seed);
        std::mt19937 random(seed);
        const std::vector<std::uint8_t> image = RandomProgram(random);
        ExpectSameSteps(image, random, 300);
        if (HasFatalFailure())
            return;
    }
}

TEST(StepPaths, RunMatchesTheReferenceOnGeneratedImages)
{
    for (std::uint32_t seed = 1; seed <= 1500; ++seed) {
        SCOPED_TRACE(seed);
        std::mt19937 random(seed + 100000);
        const std::vector<std::uint8_t> image = RandomProgram(random);
        ExpectSameRuns(image, random, 60);
        ExpectSameMixedSteps(image, random, 30);
        if (HasFatalFailure())
            return;
    }
}

TEST(StepPaths, StatementShapedImagesMatchTheReference)
{
    for (std::uint32_t seed = 1; seed <= 1500; ++seed) {
        SCOPED_TRACE(seed);
        std::mt19937 random(seed + 200000);
        const std::vector<std::uint8_t> image = StatementProgram(random);
        ExpectSameSteps(image, random, 300);
        ExpectSameRuns(image, random, 60);
        ExpectSameMixedSteps(image, random, 60);
        // Budgets that cover whole straight lines and more, ending anywhere.
        ExpectSameRuns(image, random, 40, 1000);
        if (HasFatalFailure())
            return;
    }
}

// Images that no generator above makes often: a loop at the very end of the
// image, a full stack, pops of an empty one, a call frame of code 0 raising
// nothing inside a run, a straight line decoded in two parts, and an image
// too large for the decoded table.
TEST(StepPaths, HandPickedImagesMatchTheReference)
{
    struct Case {
        const char* name;
        ProgramBuilder program;
    };
    ProgramBuilder fullStack;
    fullStack.Label("top");
    for (int push = 0; push < 40; ++push)
        fullStack.Push(push % 3 == 0 ? kCallFrame : kOperatorFrame, push % 3 == 0 ? 0 : 11).Load(1.0);
    for (int pop = 0; pop < 44; ++pop)
        fullStack.Pop();
    fullStack.Jump("top");
    ProgramBuilder callOfCodeZero;
    callOfCodeZero.Label("top")
        .Load(7.0)
        .Push(kCallFrame, 0)
        .Load(3.0)
        .Pop()
        .Request(RequestCode::BatteryLevel)
        .Jump("top");
    ProgramBuilder loopAtTheEnd;
    loopAtTheEnd.Load(2.0).Label("end").ApplyVariable(Operator::Add, 4).Store(4).Jump("end");
    ProgramBuilder jumpIntoOperands;
    jumpIntoOperands.Load(1.0).JumpIfZero(2).Apply(Operator::Subtract, 1.0).Jump(13).LoadVariable(9).Jump(6);
    ProgramBuilder scans;
    scans.ShellScanFirst()
        .Label("shell")
        .ShellScanItem("robots")
        .ShellScanNext("shell")
        .Label("robots")
        .RobotScanFirst()
        .Label("robot")
        .RobotScanItem("top")
        .RobotScanNext("robot")
        .Label("top")
        .Request(RequestCode::RobotScan)
        .Jump(0);
    // A straight line first entered past its middle, so that the line
    // decoded later from its start ends at entries already counted and is
    // too long as a whole. The entry where it stops fitting is left to the
    // checked path, and it is the second of a load and an addition, which
    // must then stay apart: the pair would add that entry's empty constant
    // too, and turn the negative zero stored below into a positive one.
    ProgramBuilder lineEnteredLate;
    lineEnteredLate.Load(-0.0).Store(1).Jump("late").Label("start");
    for (int pair = 0; pair < 3; ++pair)
        lineEnteredLate.LoadVariable(1).Apply(Operator::Add, -0.0);
    lineEnteredLate.Store(2).Load(0.0).Label("late");
    for (int load = 0; load < 252; ++load)
        lineEnteredLate.Load(load);
    lineEnteredLate.Jump("start");
    const Case cases[] = {
        {"a full stack and pops of an empty one", fullStack},
        {"a long line entered past its middle", lineEnteredLate},
        {"a call of code 0", callOfCodeZero},
        {"a loop at the very end", loopAtTheEnd},
        {"jumps into operands", jumpIntoOperands},
        {"scan loops", scans},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        std::vector<std::uint8_t> image = test.program.Bytes();
        std::mt19937 random(5);
        ExpectSameSteps(image, random, 600);
        ExpectSameRuns(image, random, 100);
        for (std::size_t cut = 1; cut < 9 && cut < image.size(); ++cut) {
            SCOPED_TRACE(cut);
            const std::vector<std::uint8_t> shorter(image.begin(), image.end() - static_cast<std::ptrdiff_t>(cut));
            ExpectSameSteps(shorter, random, 200);
            ExpectSameRuns(shorter, random, 40);
        }
        if (HasFatalFailure())
            return;
        // The same program followed by zeros up to a size past the decoded
        // table's limit steps by the plain reads throughout.
        image.resize(ControlParts::kLargestDecodedImage + 4, 0);
        ExpectSameSteps(image, random, 300);
        ExpectSameRuns(image, random, 40);
        if (HasFatalFailure())
            return;
    }
}

// Loading a new image forgets what was decoded from the old one.
TEST(StepPaths, ReloadingDecodesTheNewImage)
{
    ProgramBuilder first;
    first.Load(1.0).Store(0).Jump(0);
    ProgramBuilder second;
    second.Load(2.0).Store(1).Jump(0);
    ControlParts machine;
    ASSERT_EQ(machine.LoadImage(first.Bytes()), 1);
    ProgramRequest request;
    EXPECT_EQ(machine.Run(3, request), 3);
    ASSERT_EQ(machine.LoadImage(second.Bytes()), 1);
    EXPECT_EQ(machine.Run(3, request), 3);
    EXPECT_EQ(machine.Variable(0), 1.0);
    EXPECT_EQ(machine.Variable(1), 2.0);
}

}  // namespace
}  // namespace wyrmeld

/*
 * Runs small byte-code images on ControlParts step by step and checks what is left behind: the
 * counter, the accumulator, the numbered variables, the stack of frames and the request handed
 * out. An image is put together with ProgramBuilder, loaded and stepped; a step that needs
 * something from outside returns a request with a code other than 0. The caller answers by setting
 * variable -1, the accumulator, before the next step. Scan entries are filled in from outside and,
 * like the variables, outlast a load, so a test may set them up first. Offsets are in bytes: an
 * opcode, kind or target takes 4, a constant 8.
 */
#include "machine/control_parts.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "machine_test_support.h"

namespace wyrmeld {
namespace {

using test_support::Step;
using test_support::StepMany;

constexpr double kInfinity = std::numeric_limits<double>::infinity();

TEST(ControlParts, NewMachineState)
{
    // The upper bound is 0 here although nothing is loaded; loading an empty image makes it -1.
    ControlParts machine;
    EXPECT_EQ(machine.Counter().value, 0);
    EXPECT_EQ(machine.Counter().lower, 0);
    EXPECT_EQ(machine.Counter().upper, 0);
    EXPECT_EQ(machine.Counter().step, 1);
    EXPECT_EQ(machine.Depth(), 0);
    EXPECT_EQ(machine.Accumulator(), 0.0);
    EXPECT_TRUE(machine.ShellEntries().IsEmpty());
    EXPECT_TRUE(machine.RobotEntries().IsEmpty());
}

TEST(ControlParts, RunsTheThirtyTwoByteExample)
{
    ControlParts machine;
    ProgramBuilder program;
    // The sizes are Load 16 (opcode, kind, double), Store 8 and Jump 8, together 32, so the last
    // valid offset is 31.
    program.Load(5.0).Store(3).Jump(0);
    test_support::Load(machine, program);
    EXPECT_EQ(machine.Counter().upper, 31);
    EXPECT_TRUE(StepMany(machine, 3).empty());
    EXPECT_EQ(machine.Variable(3), 5.0);
    EXPECT_EQ(machine.Counter().value, 0);
}

TEST(ControlParts, JumpToItselfLoopsForeverWithoutRequests)
{
    ControlParts machine;
    ProgramBuilder program;
    program.Jump(0);
    test_support::Load(machine, program);
    for (int step = 0; step < 1000; ++step) {
        // ASSERT stops at the first wrong step, where EXPECT could report a thousand of them.
        ASSERT_EQ(Step(machine).code, 0);
        ASSERT_EQ(machine.Counter().value, 0);
    }
}

TEST(ControlParts, JumpsTakeValidTargetsAndStayOnInvalidOnes)
{
    // Image: JumpIfZero or Jump with a target at offset 4, then filler up to 24 bytes.
    struct Case {
        const char* name;
        Opcode opcode;
        double accumulator;
        std::int32_t target;
        std::int32_t counter;
    };
    // A target is valid from 0 to 23 in this image and needs no alignment, as 23 shows. A refused
    // jump leaves the counter at 4, on the target word, while a JumpIfZero whose condition fails
    // goes on at 8 whatever the target, as 99 shows. The condition looks at the accumulator as an
    // integer: 0.7 becomes 0 and jumps, 1.0 becomes 1 and goes on.
    const Case cases[] = {
        {"jump", Opcode::Jump, 1.0, 16, 16},
        {"jump to the last byte", Opcode::Jump, 1.0, 23, 23},
        {"jump to the length", Opcode::Jump, 1.0, 24, 4},
        {"jump to -1", Opcode::Jump, 1.0, -1, 4},
        {"jump far away", Opcode::Jump, 1.0, std::numeric_limits<std::int32_t>::max(), 4},
        {"zero", Opcode::JumpIfZero, 0.0, 16, 16},
        {"0.7 truncates to zero", Opcode::JumpIfZero, 0.7, 16, 16},
        {"-0.2 truncates to zero", Opcode::JumpIfZero, -0.2, 16, 16},
        {"infinity converts to zero", Opcode::JumpIfZero, kInfinity, 16, 16},
        {"NaN converts to zero", Opcode::JumpIfZero, std::nan(""), 16, 16},
        {"2^32 converts to zero", Opcode::JumpIfZero, 4294967296.0, 16, 16},
        {"one continues", Opcode::JumpIfZero, 1.0, 16, 8},
        {"-1 continues", Opcode::JumpIfZero, -1.0, 16, 8},
        {"continues past an invalid target", Opcode::JumpIfZero, 1.0, 99, 8},
        {"zero to an invalid target", Opcode::JumpIfZero, 0.0, 99, 4},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        ControlParts machine;
        ProgramBuilder program;
        program.Op(test.opcode).Word(test.target).Word(0).Word(0).Word(0).Word(0);
        test_support::Load(machine, program);
        // Set from outside, so that the image needs no Load and the tested opcode stays at offset
        // 0.
        machine.SetVariable(-1, test.accumulator);
        EXPECT_EQ(Step(machine).code, 0);
        EXPECT_EQ(machine.Counter().value, test.counter);
    }
}

TEST(ControlParts, InvalidTargetWordIsReadAsTheNextOpcode)
{
    // 50 is no valid target in a 16-byte image, but it is the fire request.
    ControlParts machine;
    ProgramBuilder program;
    program.Jump(50).Jump(0);
    test_support::Load(machine, program);
    machine.SetVariable(-1, 90.0);
    // The refused jump stops on its target word at 4. The next step takes that 50 as an opcode,
    // hands out the request with 90.0 and moves to 8, where the second Jump leads back to 0.
    EXPECT_EQ(Step(machine).code, 0);
    EXPECT_EQ(machine.Counter().value, 4);
    const ProgramRequest fire = Step(machine);
    EXPECT_EQ(fire.code, 50);
    EXPECT_EQ(fire.argument, 90.0);
    EXPECT_EQ(machine.Counter().value, 8);
    Step(machine);
    EXPECT_EQ(machine.Counter().value, 0);
}

TEST(ControlParts, RunningOffTheEndIdlesOnceThenRestarts)
{
    ControlParts machine;
    ProgramBuilder program;
    program.Load(1.0).Apply(Operator::Add, 1.0);
    test_support::Load(machine, program);
    Step(machine);
    Step(machine);
    EXPECT_EQ(machine.Accumulator(), 2.0);
    // Load takes 16 bytes and Apply 20 (opcode, operator, kind, double), so 36 is one past the
    // last offset. The counter may rest there; it is the next step that puts it back to 0, without
    // running anything.
    EXPECT_EQ(machine.Counter().value, 36);
    EXPECT_EQ(Step(machine).code, 0);  // idle
    EXPECT_EQ(machine.Counter().value, 0);
    EXPECT_EQ(machine.Accumulator(), 2.0);
    // The Load at 0 runs again and replaces the sum of 2.0, which had lasted through the idle
    // step.
    Step(machine);
    EXPECT_EQ(machine.Accumulator(), 1.0);
}

TEST(ControlParts, EmptyImageLoadsAndEveryStepIsIdle)
{
    ControlParts machine;
    // An empty image is accepted, which the 1 reports. Its upper bound of -1 puts the counter past
    // the end even at 0, so no step finds an opcode to run.
    ASSERT_EQ(machine.LoadImage({}), 1);
    EXPECT_EQ(machine.Counter().upper, -1);
    for (int step = 0; step < 10; ++step) {
        EXPECT_EQ(Step(machine).code, 0);
        EXPECT_EQ(machine.Counter().value, 0);
    }
    EXPECT_EQ(machine.Accumulator(), 0.0);
}

TEST(ControlParts, EmptyImageAfterAProgramIdlesBackToZero)
{
    ControlParts machine;
    ProgramBuilder program;
    program.Load(1.0).Jump(0);
    test_support::Load(machine, program);
    // Moves the counter to 16, so that the empty image is loaded into a machine in the middle of a
    // program.
    Step(machine);
    ASSERT_EQ(machine.LoadImage({}), 1);
    EXPECT_EQ(Step(machine).code, 0);
    EXPECT_EQ(machine.Counter().value, 0);
    EXPECT_EQ(Step(machine).code, 0);
    EXPECT_EQ(machine.Counter().value, 0);
}

TEST(ControlParts, LoadingRestartsTheCounterAndKeepsVariables)
{
    ControlParts machine;
    // Two variables have to survive the second load: this one, set from outside, and variable 1,
    // stored by the first program.
    machine.SetVariable(10200, 500);
    ProgramBuilder first;
    first.Load(3.0).Store(1).Jump(0);
    test_support::Load(machine, first);
    Step(machine);
    Step(machine);
    ProgramBuilder second;
    // LoadVariable takes 12 bytes (opcode, kind, number) and Jump 8, which makes 20 and an upper
    // bound of 19.
    second.LoadVariable(1).Jump(0);
    test_support::Load(machine, second);
    EXPECT_EQ(machine.Counter().value, 0);
    EXPECT_EQ(machine.Counter().upper, 19);
    Step(machine);
    EXPECT_EQ(machine.Accumulator(), 3.0);
    EXPECT_EQ(machine.Variable(10200), 500.0);
}

TEST(ControlParts, NumberedVariables)
{
    ControlParts machine;
    machine.SetVariable(10200, 500);
    ProgramBuilder program;
    program
        .LoadVariable(7)  // never stored: 0.0
        .Store(8)         // creates variable 8
        .Load(250.0)
        .Store(10200)  // overwrites the seeded value
        .Load(-3.5)
        .Store(-1)  // an ordinary variable numbered -1
        .Load(0.0)
        .LoadVariable(-1);
    test_support::Load(machine, program);
    // A value other than 0.0, to show that loading the unknown variable 7 really overwrites the
    // accumulator with 0.0.
    machine.SetVariable(-1, 9.0);
    Step(machine);
    EXPECT_EQ(machine.Accumulator(), 0.0);
    Step(machine);
    EXPECT_TRUE(machine.Variables().Contains(8));
    // Reading a variable must not create it, while storing to variable 8 does, even with the value
    // 0.0.
    EXPECT_FALSE(machine.Variables().Contains(7));
    StepMany(machine, 2);
    EXPECT_EQ(machine.Variable(10200), 250.0);
    StepMany(machine, 2);
    EXPECT_EQ(machine.Variable(-1), -3.5);
    // The Load of 0.0 wipes out the -3.5 still in the accumulator, so what the second step brings
    // back must come from variable -1. Store(-1) in a program and SetVariable(-1) from outside
    // thus write to different places.
    StepMany(machine, 2);
    EXPECT_EQ(machine.Accumulator(), -3.5);
}

TEST(ControlParts, SetVariableMinusOneWritesOnlyTheAccumulator)
{
    ControlParts machine;
    machine.SetVariable(-1, 7);
    EXPECT_EQ(machine.Accumulator(), 7.0);
    EXPECT_FALSE(machine.Variables().Contains(-1));
    machine.SetVariable(-1, 2.5);
    EXPECT_EQ(machine.Accumulator(), 2.5);
    machine.SetVariable(12, -4);
    EXPECT_EQ(machine.Variable(12), -4.0);
    machine.SetVariable(12, 0.25);
    EXPECT_EQ(machine.Variable(12), 0.25);
    // The two writes to 12 share one entry, and those to -1 made none.
    EXPECT_EQ(machine.Variables().Size(), 1u);
}

TEST(ControlParts, ValueOfAnyOtherKindIsAConstant)
{
    ControlParts machine;
    ProgramBuilder program;
    // The kind words 7 and 0 are written by hand. Both are followed by a double and not by a
    // variable number, so each of the two instructions is 16 bytes long and the second ends at 32.
    program.Op(Opcode::Load).Word(7).Double(2.5).Op(Opcode::Load).Word(0).Double(-1.0);
    test_support::Load(machine, program);
    Step(machine);
    EXPECT_EQ(machine.Accumulator(), 2.5);
    Step(machine);
    EXPECT_EQ(machine.Accumulator(), -1.0);
    EXPECT_EQ(machine.Counter().value, 32);
}

TEST(ControlParts, RequestOpcodesCarryTheAccumulatorOrNothing)
{
    // Every single word that is not an instruction with operands: requests
    // raise their own code, everything else is a no-operation of one word.
    const std::set<std::int32_t> withOperands = {1, 2, 4, 5, 7, 8, 20, 25, 26, 27, 400};
    const std::set<std::int32_t> withArgument = {50,  52,  53,  150, 200, 201, 202, 203, 204,
                                                 205, 206, 300, 301, 302, 303, 304, 305, 306};
    const std::set<std::int32_t> withoutArgument = {51,  100, 101, 110, 111, 112, 120, 121,
                                                    122, 130, 131, 132, 133, 134, 140};
    std::vector<std::int32_t> words;
    for (std::int32_t word = -20; word <= 1100; ++word)
        words.push_back(word);
    // The extremes check that a word far outside the range of the opcodes is a no-operation too.
    words.push_back(std::numeric_limits<std::int32_t>::min());
    words.push_back(std::numeric_limits<std::int32_t>::max());
    for (std::int32_t word : words) {
        // These would take the Jump behind them for their operands, so the expectation of a single
        // word does not fit them.
        if (withOperands.count(word) != 0)
            continue;
        SCOPED_TRACE(word);
        ControlParts machine;
        ProgramBuilder program;
        program.Word(word).Jump(0);
        test_support::Load(machine, program);
        machine.SetVariable(-1, 42.5);
        const ProgramRequest request = Step(machine);
        // At 4 the counter shows that the word took nothing of the Jump behind it.
        ASSERT_EQ(machine.Counter().value, 4);
        ASSERT_EQ(machine.Accumulator(), 42.5);
        // The accumulator's 42.5 has a fraction, so an argument cut to an integer would be
        // noticed.
        if (withArgument.count(word) != 0) {
            ASSERT_EQ(request.code, word);
            ASSERT_EQ(request.argument, 42.5);
            continue;
        }
        // For these the test fixes the code alone and says nothing about the argument.
        if (withoutArgument.count(word) != 0) {
            ASSERT_EQ(request.code, word);
            continue;
        }
        ASSERT_EQ(request.code, 0);
    }
}

TEST(ControlParts, TraceCarriesItsLineAndTheAccumulator)
{
    ControlParts machine;
    ProgramBuilder program;
    // The line comes from the operand of Trace and the argument from the accumulator. Load with 16
    // bytes and Trace with 8 end at 24.
    program.Load(-2.25).Trace(17);
    test_support::Load(machine, program);
    Step(machine);
    const ProgramRequest trace = Step(machine);
    EXPECT_EQ(trace.code, 400);
    EXPECT_EQ(trace.line, 17);
    EXPECT_EQ(trace.argument, -2.25);
    EXPECT_EQ(machine.Counter().value, 24);
}

TEST(ControlParts, CallFrameRaisesTheFramesCodeWithTheAccumulator)
{
    struct Case {
        std::int32_t code;
    };
    // As opcodes, 4, 7 and 400 fill in a name or a line; raised by a call frame they must not. As
    // opcodes, 999 and -5 do nothing, yet a call frame passes them on unchanged.
    const Case cases[] = {{100}, {50}, {304}, {4}, {7}, {400}, {999}, {-5}};
    for (const Case& test : cases) {
        SCOPED_TRACE(test.code);
        ControlParts machine;
        // With an entry in both lists there is a name that could slip into the calls with the
        // codes 4 and 7.
        machine.AddShellEntry("12");
        machine.AddRobotEntry(2);
        ProgramBuilder program;
        // Push puts the 8.0 away in the frame, and Pop takes the 33.0 loaded after it as the
        // argument. Popping a call frame does not bring the 8.0 back.
        program.Load(8.0).Push(kCallFrame, test.code).Load(33.0).Pop();
        test_support::Load(machine, program);
        EXPECT_TRUE(StepMany(machine, 3).empty());
        const ProgramRequest call = Step(machine);
        EXPECT_EQ(call.code, test.code);
        EXPECT_EQ(call.argument, 33.0);
        // A call carries only its argument: no flag, no name, no line.
        EXPECT_EQ(call.flag, 0);
        EXPECT_TRUE(call.name.empty());
        EXPECT_EQ(call.line, 0);
        EXPECT_EQ(machine.Depth(), 0);
        EXPECT_EQ(machine.Accumulator(), 33.0);  // unanswered: the call's own argument
    }
}

TEST(ControlParts, CallFrameOfCodeZeroRaisesNothing)
{
    ControlParts machine;
    ProgramBuilder program;
    // Code 0 stands for no request, so the frame leaves the stack and the caller sees an ordinary
    // step.
    program.Push(kCallFrame, 0).Pop();
    test_support::Load(machine, program);
    EXPECT_TRUE(StepMany(machine, 2).empty());
    EXPECT_EQ(machine.Depth(), 0);
}

TEST(ControlParts, RequestRoundTripThroughTheAccumulator)
{
    // Push 3 100, Pop, Store 5: the answer to the call lands in variable 5.
    ControlParts machine;
    ProgramBuilder program;
    program.Call(RequestCode::BatteryLevel).Pop().Store(5);
    test_support::Load(machine, program);
    EXPECT_EQ(Step(machine).code, 0);
    const ProgramRequest battery = Step(machine);
    EXPECT_EQ(battery.code, 100);
    // Push sets the accumulator to 0.0, and nothing is loaded between the Call and its Pop.
    EXPECT_EQ(battery.argument, 0.0);
    // The answer has to be written before the next step, since Store takes whatever the
    // accumulator holds by then.
    machine.SetVariable(-1, 730);
    EXPECT_EQ(Step(machine).code, 0);
    EXPECT_EQ(machine.Variable(5), 730.0);
}

TEST(ControlParts, RequestFieldsAreResetEveryStep)
{
    ControlParts machine;
    machine.AddShellEntry("31");
    ProgramBuilder program;
    program.ShellScanItem(0).Trace(9).Jump(0);
    test_support::Load(machine, program);
    ProgramRequest request;
    machine.Step(request);
    EXPECT_EQ(request.code, 4);
    machine.Step(request);
    EXPECT_EQ(request.code, 400);
    EXPECT_EQ(request.flag, 0);
    EXPECT_TRUE(request.name.empty());
    machine.Step(request);
    EXPECT_EQ(request.code, 0);
    EXPECT_EQ(request.line, 0);
    EXPECT_EQ(request.argument, 0.0);
}

// ShellScanFirst; L: ShellScanItem END; Trace 1; ShellScanNext L; END: Trace 2; Jump 0
// (and the same with the robot opcodes).
ProgramBuilder ScanLoop(bool shells)
{
    // First puts the cursor on the first entry, Item hands out the entry or jumps to END when
    // there is none, and Next jumps back to L as long as it could move on. Trace 1 marks a visited
    // entry and Trace 2 the end of a pass, after which the Jump starts over.
    ProgramBuilder program;
    if (shells)
        program.ShellScanFirst().Label("L").ShellScanItem("END").Trace(1).ShellScanNext("L");
    else
        program.RobotScanFirst().Label("L").RobotScanItem("END").Trace(1).RobotScanNext("L");
    program.Label("END").Trace(2).Jump(0);
    return program;
}

// The requests of one pass through the loop, up to the trace at its end.
std::vector<ProgramRequest> OnePass(ControlParts& machine)
{
    std::vector<ProgramRequest> requests;
    // The limit ends a loop that fails to reach its Trace 2. Three entries take 11 steps: First,
    // then three times Item, Trace and Next, and the last Trace.
    for (int step = 0; step < 100; ++step) {
        const ProgramRequest request = Step(machine);
        // First and Next raise no request and are passed over.
        if (request.code == 0)
            continue;
        requests.push_back(request);
        if (request.code == 400 && request.line == 2)
            break;
    }
    return requests;
}

TEST(ControlParts, ScanLoopOverAnEmptyListRaisesNoEntryRequest)
{
    for (bool shells : {true, false}) {
        SCOPED_TRACE(shells);
        ControlParts machine;
        test_support::Load(machine, ScanLoop(shells));
        EXPECT_EQ(Step(machine).code, 0);  // first
        EXPECT_EQ(Step(machine).code, 0);  // item: no entry, jumps to END
        const ProgramRequest end = Step(machine);
        EXPECT_EQ(end.code, 400);
        EXPECT_EQ(end.line, 2);
    }
}

TEST(ControlParts, ShellScanLoopVisitsEveryEntryInOrder)
{
    ControlParts machine;
    // The names are in neither numeric nor alphabetical order, so a list that sorts them would be
    // noticed.
    for (const char* shell : {"12", "7", "30"})
        machine.AddShellEntry(shell);
    test_support::Load(machine, ScanLoop(true));
    const std::vector<ProgramRequest> requests = OnePass(machine);
    // Three entries give two requests each, the Item at 2 * index and its Trace 1 right behind,
    // and the Trace 2 at index 6 closes the pass.
    ASSERT_EQ(requests.size(), 7u);
    const char* expected[] = {"12", "7", "30"};
    for (int index = 0; index < 3; ++index) {
        SCOPED_TRACE(index);
        const ProgramRequest& item = requests[static_cast<std::size_t>(2 * index)];
        EXPECT_EQ(item.code, 4);
        EXPECT_EQ(item.flag, 1);
        EXPECT_EQ(item.name, expected[index]);
        EXPECT_EQ(requests[static_cast<std::size_t>(2 * index + 1)].line, 1);
    }
    EXPECT_EQ(requests[6].line, 2);
}

TEST(ControlParts, RobotScanLoopVisitsEveryEntryInOrder)
{
    ControlParts machine;
    // Robots are added as numbers but handed out as decimal text, sign included. Their flag is 0,
    // where shells have 1.
    for (int robot : {3, 1, -2})
        machine.AddRobotEntry(robot);
    test_support::Load(machine, ScanLoop(false));
    const std::vector<ProgramRequest> requests = OnePass(machine);
    ASSERT_EQ(requests.size(), 7u);
    const char* expected[] = {"3", "1", "-2"};
    for (int index = 0; index < 3; ++index) {
        SCOPED_TRACE(index);
        const ProgramRequest& item = requests[static_cast<std::size_t>(2 * index)];
        EXPECT_EQ(item.code, 7);
        EXPECT_EQ(item.flag, 0);
        EXPECT_EQ(item.name, expected[index]);
    }
}

TEST(ControlParts, ScanListsAreRebuiltByClearing)
{
    ControlParts machine;
    machine.AddRobotEntry(1);
    machine.AddRobotEntry(2);
    machine.ClearRobotEntries();
    machine.AddRobotEntry(4);
    machine.AddShellEntry("5");
    machine.ClearShellEntries();
    test_support::Load(machine, ScanLoop(false));
    const std::vector<ProgramRequest> robots = OnePass(machine);
    // The entry 4 alone gives an Item, a Trace 1 and a Trace 2. A cleared entry still in the list
    // would add two more requests.
    ASSERT_EQ(robots.size(), 3u);
    EXPECT_EQ(robots[0].name, "4");
    EXPECT_TRUE(machine.ShellEntries().IsEmpty());
}

// A machine's robot scan entries as name=text, then where the cursor is.
std::vector<std::string> RobotEntryTexts(const ControlParts& machine)
{
    std::vector<std::string> texts;
    machine.RobotEntries().ForEach(
        [&](std::string_view name, const std::string& text) { texts.push_back(std::string(name) + "=" + text); });
    // With the cursor as the last text, one comparison of two lists covers the entries, their
    // order and the cursor.
    texts.push_back("cursor " + std::string(machine.RobotEntries().Name()));
    return texts;
}

// Setting the robot entries in one go makes the list that clearing it and
// adding them one by one makes, whether or not it held them already.
TEST(ControlParts, SetRobotEntriesMakesTheListOfClearingAndAdding)
{
    struct Case {
        const char* change;
        std::vector<std::int32_t> before;
        // When false, the cursor stays where adding leaves it, on the entry added last.
        bool cursorOnFirst;
        std::vector<std::int32_t> after;
    };
    // Numbers with the same first digit, such as 2 and 23, check that an entry is compared as a
    // whole and not by its beginning. Lists of the same length with one other number, or in
    // another order, check that equal sizes are not taken for equal lists.
    const Case cases[] = {
        {"the same entries", {2, 3, 4}, false, {2, 3, 4}},
        {"the same entries, the cursor on the first", {2, 3, 4}, true, {2, 3, 4}},
        {"another order", {2, 3, 4}, true, {3, 2, 4}},
        {"one more", {2, 3}, true, {2, 3, 4}},
        {"one fewer", {2, 3, 4}, true, {2, 3}},
        {"another number", {2, 3}, false, {2, 30}},
        {"a digit where a longer number was", {1, 23}, true, {1, 2}},
        {"a longer number where a digit was", {1, 2}, true, {1, 23}},
        {"another digit", {0, 9}, true, {0, 8}},
        {"zero, a negative and a long number again", {0, -3, 123456}, false, {0, -3, 123456}},
        {"none left", {2}, true, {}},
        {"none before", {}, false, {-7, 12}},
        {"none at all", {}, false, {}},
    };
    ProgramBuilder first;
    // The jump to itself keeps the program from running RobotScanFirst a second time.
    first.RobotScanFirst().Label("end").Jump("end");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.change);
        ControlParts set;
        ControlParts plain;
        for (ControlParts* machine : {&set, &plain}) {
            test_support::Load(*machine, first);
            for (const std::int32_t number : c.before)
                machine->AddRobotEntry(number);
            ProgramRequest request;
            // The step runs RobotScanFirst, which is why the entries have to be added before it.
            if (c.cursorOnFirst)
                machine->Step(request);
        }
        set.SetRobotEntries(c.after);
        plain.ClearRobotEntries();
        for (const std::int32_t number : c.after)
            plain.AddRobotEntry(number);
        EXPECT_EQ(RobotEntryTexts(set), RobotEntryTexts(plain));
    }
}

// SetRobotEntries keeps the numbers of the list it made and keeps the list
// when they come again: whatever changed the list in between (an entry
// added or cleared by hand, a copy of another machine, a scan's cursor), a
// run of sets makes the lists that clearing and adding make.
TEST(ControlParts, SetRobotEntriesAgainMakesTheListOfClearingAndAddingWhateverCameBetween)
{
    enum class Between { Nothing, Added, Cleared, Copied, Scanned };
    // Inside this test the name hides the Step function used elsewhere, so the machines are
    // stepped through their member function.
    struct Step {
        const char* change;
        Between between;
        std::vector<std::int32_t> numbers;
    };
    const std::vector<std::int32_t> nine = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    // The rows depend on their order, because both machines live through the whole table and each
    // row starts from the list the row before it left. After "Copied" the machines hold 3 and 1,
    // so setting 2 and 3, the same numbers as before the copy, must still rebuild the list. The
    // last row does the same with no numbers at all.
    const Step steps[] = {
        {"first", Between::Nothing, {2, 3, 4}},
        {"the same again", Between::Nothing, {2, 3, 4}},
        {"the same after a scan step", Between::Scanned, {2, 3, 4}},
        {"the same after an entry added", Between::Added, {2, 3, 4}},
        {"the same after clearing", Between::Cleared, {2, 3, 4}},
        {"one fewer", Between::Nothing, {2, 3}},
        {"the same after a copy of a machine with others", Between::Copied, {2, 3}},
        {"more than a battle holds", Between::Nothing, nine},
        {"those again", Between::Nothing, nine},
        {"a few after them", Between::Nothing, {4, 1}},
        {"a long number", Between::Nothing, {4, 10}},
        {"none", Between::Nothing, {}},
        {"none again after a copy", Between::Copied, {}},
    };
    ProgramBuilder first;
    first.RobotScanFirst().Label("end").Jump("end");
    ControlParts set;
    ControlParts plain;
    test_support::Load(set, first);
    test_support::Load(plain, first);
    // A machine whose own list was set to other numbers, to be copied.
    ControlParts other;
    test_support::Load(other, first);
    other.SetRobotEntries(std::vector<std::int32_t>{3, 1});
    for (const Step& step : steps) {
        SCOPED_TRACE(step.change);
        // The change is made to both machines, so a difference afterwards comes from the way the
        // list is set.
        for (ControlParts* machine : {&set, &plain}) {
            ProgramRequest request;
            switch (step.between) {
            case Between::Nothing:
                break;
            case Between::Added:
                machine->AddRobotEntry(7);
                break;
            case Between::Cleared:
                machine->ClearRobotEntries();
                break;
            case Between::Copied:
                machine->CopyFrom(other);
                break;
            case Between::Scanned:
                // Runs RobotScanFirst, which moves the cursor from the last entry to the first and
                // leaves the numbers as they are. Setting the same numbers must then put the
                // cursor back on the last.
                machine->Step(request);
                break;
            }
        }
        set.SetRobotEntries(step.numbers);
        plain.ClearRobotEntries();
        for (const std::int32_t number : step.numbers)
            plain.AddRobotEntry(number);
        EXPECT_EQ(RobotEntryTexts(set), RobotEntryTexts(plain));
    }
}

// Writing by a reserved entry is writing by number: reserving creates no
// variable, the first write creates it in its place in the order, and a
// copy of the machine takes the entry along.
TEST(ControlParts, VariablesWrittenByEntryAreVariablesWrittenByNumber)
{
    // Lists the variables in the machine's own order, so comparing two lists checks the order
    // along with the values.
    const auto variables = [](const ControlParts& machine) {
        std::vector<std::pair<std::int32_t, double>> list;
        machine.Variables().ForEach([&](std::int32_t number, double value) { list.emplace_back(number, value); });
        return list;
    };
    ControlParts byEntry;
    ControlParts byNumber;
    byEntry.SetVariable(5, 1.0);
    byNumber.SetVariable(5, 1.0);
    // The reservations come in the opposite order to the first writes below. If reserving fixed a
    // variable's place, the list of byEntry would differ from that of byNumber.
    const std::int32_t later = byEntry.ReserveVariable(10003);
    const std::int32_t sooner = byEntry.ReserveVariable(10001);
    // Reserving a variable that already exists gives the same entry each time and leaves its value
    // alone, as the comparison of the lists below confirms.
    EXPECT_EQ(byEntry.ReserveVariable(5), byEntry.ReserveVariable(5));
    EXPECT_FALSE(byEntry.Variables().Contains(10003));
    EXPECT_EQ(byEntry.Variable(10003), 0.0);
    EXPECT_EQ(variables(byEntry), variables(byNumber));

    byEntry.SetVariableAt(sooner, 2.5);
    byNumber.SetVariable(10001, 2.5);
    byEntry.SetVariable(7, -1.0);
    byNumber.SetVariable(7, -1.0);
    byEntry.SetVariableAt(later, 3.0);
    byNumber.SetVariable(10003, 3.0);
    // A second write by the same entry changes the value and adds no further variable.
    byEntry.SetVariableAt(sooner, 4.0);
    byNumber.SetVariable(10001, 4.0);
    EXPECT_EQ(variables(byEntry), variables(byNumber));

    ControlParts copy;
    copy.CopyFrom(byEntry);
    // The entry was reserved on the original and is used on the copy without reserving it again.
    // The write must not reach back to the original, which keeps its 3.0.
    copy.SetVariableAt(later, 9.0);
    EXPECT_EQ(copy.Variable(10003), 9.0);
    EXPECT_EQ(byEntry.Variable(10003), 3.0);
}

TEST(ControlParts, ScanItemReadsTheCursorWithoutMovingIt)
{
    // Without a first move the cursor is on the entry added last.
    ControlParts machine;
    machine.AddShellEntry("1");
    machine.AddShellEntry("2");
    ProgramBuilder program;
    // With an entry under the cursor the jump to 0 is not taken, so the two Items run one after
    // the other.
    program.ShellScanItem(0).ShellScanItem(0);
    test_support::Load(machine, program);
    EXPECT_EQ(Step(machine).name, "2");
    EXPECT_EQ(Step(machine).name, "2");
}

TEST(ControlParts, ShellEntryTextEndsAtItsFirstNul)
{
    ControlParts machine;
    // The size of 7 takes in the NUL and the four letters behind it; without it the view itself
    // would already end after 12.
    machine.AddShellEntry(std::string_view("12\0junk", 7));
    EXPECT_EQ(machine.ShellEntries().Name(), "12");
    ASSERT_NE(machine.ShellEntries().Data(), nullptr);
    EXPECT_EQ(*machine.ShellEntries().Data(), "12");
}

TEST(ControlParts, ScanJumpsToInvalidTargetsStayOnTheTargetWord)
{
    struct Case {
        const char* name;
        Opcode opcode;
        bool filled;
        std::int32_t counter;
    };
    // The target -8 is invalid throughout. A counter of 4 says that a jump was tried and refused,
    // 8 that there was none to make: an Item jumps when there is no entry, a Next when it has
    // moved.
    const Case cases[] = {
        {"shell item, no entry", Opcode::ShellScanItem, false, 4},
        {"shell item, entry", Opcode::ShellScanItem, true, 8},
        {"shell next, moved", Opcode::ShellScanNext, true, 4},
        {"shell next, no next entry", Opcode::ShellScanNext, false, 8},
        {"robot item, no entry", Opcode::RobotScanItem, false, 4},
        {"robot next, moved", Opcode::RobotScanNext, true, 4},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        ControlParts machine;
        if (test.filled) {
            machine.AddShellEntry("1");
            machine.AddShellEntry("2");
            machine.AddRobotEntry(1);
            machine.AddRobotEntry(2);
            // Adding leaves the cursors on the last entries, where Next could not move. This
            // program puts them on the first ones, and lists and cursors outlast the load of the
            // program under test.
            ProgramBuilder first;
            first.ShellScanFirst().RobotScanFirst();
            test_support::Load(machine, first);
            StepMany(machine, 2);
        }
        ProgramBuilder program;
        program.Op(test.opcode).Word(-8).Jump(0);
        test_support::Load(machine, program);
        Step(machine);
        EXPECT_EQ(machine.Counter().value, test.counter);
    }
}

TEST(ControlParts, ThirtyThirdPushIsIgnoredAfterItsOperands)
{
    ControlParts machine;
    ProgramBuilder program;
    // The values run from 1 to 40, so the stack shows afterwards which pushes were kept.
    for (int push = 0; push < 40; ++push)
        program.Load(push + 1.0).Push(kOperatorFrame, Operator::Add);
    test_support::Load(machine, program);
    // Each round runs a Load and its Push, which stores the accumulator in the new frame and then
    // sets it to 0.0.
    for (int push = 0; push < 32; ++push)
        StepMany(machine, 2);
    EXPECT_EQ(machine.Depth(), 32);
    EXPECT_EQ(machine.Accumulator(), 0.0);
    for (int push = 32; push < 40; ++push) {
        Step(machine);
        // Taken after the Load, so the 12 bytes are those of the ignored Push alone. Its operands
        // must be passed over although nothing is pushed, or the next step would run them as
        // opcodes.
        const std::int32_t before = machine.Counter().value;
        Step(machine);
        EXPECT_EQ(machine.Counter().value, before + 12);
        EXPECT_EQ(machine.Accumulator(), push + 1.0);  // the ignored push leaves it alone
    }
    EXPECT_EQ(machine.Depth(), 32);
    const auto stack = machine.Stack();
    ASSERT_EQ(stack.size(), 32u);
    EXPECT_EQ(stack.front().value, 1.0);
    // The last frame holds the value of the 32nd push, so the eight after it replaced nothing.
    EXPECT_EQ(stack.back().value, 32.0);
}

TEST(ControlParts, PopOnAnEmptyStackDoesNothing)
{
    ControlParts machine;
    ProgramBuilder program;
    program.Load(5.0).Pop().Pop().Push(kCallFrame, 100).Pop().Pop();
    test_support::Load(machine, program);
    Step(machine);
    EXPECT_EQ(Step(machine).code, 0);
    EXPECT_EQ(Step(machine).code, 0);
    EXPECT_EQ(machine.Accumulator(), 5.0);
    // The Load takes 16 bytes and each Pop 4: a Pop without a frame still moves past its own word.
    EXPECT_EQ(machine.Counter().value, 24);
    Step(machine);
    EXPECT_EQ(Step(machine).code, 100);
    // The first Pop took the frame along with raising its request, so the second finds the stack
    // empty and the call is not repeated.
    EXPECT_EQ(Step(machine).code, 0);
    EXPECT_EQ(machine.Depth(), 0);
}

TEST(ControlParts, TruncatedOperandsReadZerosAndTheCounterWraps)
{
    // A lone Load opcode: its kind word lies past the end (zero), the counter
    // wraps to 0, and the double is read from offset 0 with zeros beyond.
    ControlParts machine;
    ProgramBuilder program;
    program.Op(Opcode::Load);
    test_support::Load(machine, program);
    machine.SetVariable(-1, 3.0);
    Step(machine);
    // The image is the opcode word 26 and nothing else. The eight bytes from offset 0 are that
    // word and four zeros, which as a little-endian double is the bit pattern 26. Reading them
    // moves the counter from 0 to 8.
    EXPECT_EQ(machine.Accumulator(), std::bit_cast<double>(std::uint64_t{26}));
    EXPECT_EQ(machine.Counter().value, 8);

    // Load and its kind word only: the double past the end reads as 0.0.
    ControlParts second;
    ProgramBuilder partial;
    partial.Op(Opcode::Load).Word(1);
    test_support::Load(second, partial);
    // The 3.0 shows that the Load is carried out with 0.0 and not skipped. Its double would start
    // at 8, one past the last offset, so the counter goes back to 0.
    second.SetVariable(-1, 3.0);
    Step(second);
    EXPECT_EQ(second.Accumulator(), 0.0);
    EXPECT_EQ(second.Counter().value, 0);
}

}  // namespace
}  // namespace wyrmeld

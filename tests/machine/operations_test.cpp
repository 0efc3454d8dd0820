/*
 * Checks the machine's arithmetic and comparison operators in the two places they are used, which
 * answer differently for some of the same inputs: applying an operand to the accumulator, and
 * popping a frame whose saved value meets the accumulator. Each table row runs twice, once through
 * the free function and once through a small program stepped on a fresh machine, so the two routes
 * must agree. The remaining tests step short programs to follow operands read from variables,
 * nested frames and the state a push leaves.
 */
#include "machine/operations.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

#include "machine_test_support.h"

namespace wyrmeld {
namespace {

using test_support::Step;

constexpr double kInfinity = std::numeric_limits<double>::infinity();
const double kNaN = std::nan("");

// The operator is a raw integer so that rows can also hold numbers with no operation behind them,
// such as -11 and 99. Those must yield left in an Apply and right in a Pop.
struct Case {
    std::int32_t op;
    double left;
    double right;
    double expected;
};

// NaN never equals itself, so it needs its own check. The sign is compared because 0.0 == -0.0:
// for 7.0 and -0.0 under operator 14 the Apply table wants 0.0, and a result of -0.0 would pass
// the equality alone.
void ExpectSame(double actual, double expected)
{
    if (std::isnan(expected)) {
        EXPECT_TRUE(std::isnan(actual)) << actual;
        return;
    }
    EXPECT_EQ(actual, expected);
    EXPECT_EQ(std::signbit(actual), std::signbit(expected));
}

// Apply: accumulator (operator) operand.
const Case kApplyCases[] = {
    {11, 1.5, 2.25, 3.75},
    {12, 1.0, 3.0, -2.0},
    {13, 2.5, -4.0, -10.0},
    {14, 7.0, 2.0, 3.5},
    {14, 7.0, 0.0, 0.0},
    {14, 7.0, -0.0, 0.0},
    {14, -7.0, 0.0, 0.0},
    {14, 0.0, 0.0, 0.0},
    {14, 7.0, kNaN, 0.0},
    {14, kNaN, 2.0, kNaN},
    {14, kInfinity, 2.0, kInfinity},
    {17, 1.2, 1.9, 1.0},
    {17, 1.0, 2.0, 0.0},
    {17, 4294967297.0, 1.0, 1.0},  // compared after the 32-bit conversion
    {17, kNaN, 0.0, 1.0},
    {17, kInfinity, 0.0, 1.0},
    {18, 1.2, 1.9, 0.0},
    {18, -0.5, 0.5, 0.0},
    {18, 1.0, 2.0, 1.0},
    {19, 1.5, 1.0, 0.0},  // both truncate to 1
    {19, 2.0, 1.0, 1.0},
    {19, 2147483648.0, 1.0, 0.0},  // 2^31 converts to -2^31
    {20, 0.9, 1.0, 1.0},
    {20, 1.0, 1.9, 0.0},
    {20, kNaN, 1.0, 1.0},
    {21, 1.9, 1.0, 1.0},
    {21, 0.5, 1.0, 0.0},
    {21, -0.5, 0.5, 1.0},
    {22, 1.9, 1.0, 1.0},
    {22, 2.0, 1.0, 0.0},
    {22, kNaN, -1.0, 0.0},
    {23, 0.5, 1.0, 0.0},
    {23, 2.0, -3.0, 1.0},
    {23, 1.0, kInfinity, 0.0},
    {24, 0.5, 0.9, 0.0},
    {24, 0.0, -1.0, 1.0},
    {24, kNaN, kInfinity, 0.0},
    {15, 3.0, 9.0, 3.0},
    {16, 3.0, 9.0, 3.0},
    {0, 3.0, 9.0, 3.0},
    {10, 3.0, 9.0, 3.0},
    {25, 3.0, 9.0, 3.0},
    {-11, 3.0, 9.0, 3.0},
};

// Pop of an operator frame: frame value (operator) accumulator.
const Case kPopCases[] = {
    {11, 1.5, 2.25, 3.75},     {12, 1.0, 3.0, -2.0},        {13, 2.5, -4.0, -10.0},      {14, 7.0, 2.0, 3.5},
    {14, 7.0, 0.0, kInfinity}, {14, -7.0, 0.0, -kInfinity}, {14, 7.0, -0.0, -kInfinity}, {14, 0.0, 0.0, kNaN},
    {17, 1.2, 1.9, 1.0},       {17, 1.0, 2.0, 0.0},         {17, kNaN, 0.0, 1.0},        {18, 1.0, 2.0, 1.0},
    {18, 1.2, 1.9, 0.0},       {19, 1.5, 1.0, 1.0},  // doubles, not truncated integers
    {19, 1.0, 1.0, 0.0},       {19, kNaN, 1.0, 0.0},        {19, 1.0, kNaN, 0.0},        {20, 1.0, 1.5, 1.0},
    {20, 1.5, 1.0, 0.0},       {20, 1.0, 1.0, 0.0},         {20, kNaN, 1.0, 1.0},        {20, 1.0, kNaN, 1.0},
    {21, 1.0, 1.0, 1.0},       {21, 0.9, 1.0, 0.0},         {21, kNaN, 1.0, 0.0},        {21, 1.0, kNaN, 0.0},
    {22, 1.0, 1.0, 1.0},       {22, 1.1, 1.0, 0.0},         {22, kNaN, 1.0, 1.0},        {22, 1.0, kNaN, 1.0},
    {23, 0.5, 1.0, 0.0},       {23, 2.0, -3.0, 1.0},        {24, 0.5, 0.9, 0.0},         {24, 0.0, -1.0, 1.0},
    {15, 3.0, 9.0, 9.0},  // the frame's value is dropped
    {16, 3.0, 9.0, 9.0},       {0, 3.0, 9.0, 9.0},          {99, 3.0, 9.0, 9.0},
};

TEST(ApplyOperation, FollowsTheApplyTable)
{
    for (const Case& test : kApplyCases) {
        SCOPED_TRACE(testing::Message() << "op " << test.op << " left " << test.left << " right " << test.right);
        ExpectSame(ApplyOperation(test.op, test.left, test.right), test.expected);

        // The same through the machine: Load left, Apply op right.
        ControlParts machine;
        ProgramBuilder program;
        // The first step brings left into the accumulator and the second combines it with right;
        // the test stops before the Jump runs.
        program.Load(test.left).Apply(test.op, test.right).Jump(0);
        test_support::Load(machine, program);
        Step(machine);
        Step(machine);
        ExpectSame(machine.Accumulator(), test.expected);
        // Load takes 16 bytes (opcode, kind, double) and Apply with a constant 20 (opcode,
        // operator, kind, double), so 16 + 20 = 36.
        EXPECT_EQ(machine.Counter().value, 36);  // the operand is read whatever the operator
    }
}

TEST(PopOperation, FollowsThePopTable)
{
    for (const Case& test : kPopCases) {
        SCOPED_TRACE(testing::Message() << "op " << test.op << " left " << test.left << " right " << test.right);
        ExpectSame(PopOperation(test.op, test.left, test.right), test.expected);

        // The same through the machine: Load left, Push op, Load right, Pop.
        ControlParts machine;
        ProgramBuilder program;
        // Push saves left in the frame, so the second Load can bring in right without losing it.
        // For operator 12 with 1.0 and 3.0, Pop gives 1.0 - 3.0 = -2.0; swapped sides would give
        // 2.0.
        program.Load(test.left).Push(kOperatorFrame, test.op).Load(test.right).Pop();
        test_support::Load(machine, program);
        for (int step = 0; step < 4; ++step)
            EXPECT_EQ(Step(machine).code, 0);
        ExpectSame(machine.Accumulator(), test.expected);
        EXPECT_EQ(machine.Depth(), 0);
    }
}

TEST(Operations, ApplyTakesItsRightSideFromAVariable)
{
    ControlParts machine;
    machine.SetVariable(4, 2.5);
    ProgramBuilder program;
    program.Load(10.0).ApplyVariable(Operator::Multiply, 4).ApplyVariable(Operator::Add, 99);
    test_support::Load(machine, program);
    Step(machine);
    Step(machine);
    EXPECT_EQ(machine.Accumulator(), 25.0);
    Step(machine);  // variable 99 was never stored: 0.0
    EXPECT_EQ(machine.Accumulator(), 25.0);
    // Three instructions of 16 bytes each: a variable operand is a 4-byte number where a constant
    // takes an 8-byte double.
    EXPECT_EQ(machine.Counter().value, 48);
}

TEST(Operations, GroupFrameKeepsTheAccumulator)
{
    // A x (B + C) with A = 3, B = 4, C = 5.
    ControlParts machine;
    ProgramBuilder program;
    // The first Push saves 3 and clears the accumulator, and the group Push saves that 0. Load and
    // Apply make 4 + 5 = 9. The first Pop drops the group's 0 and keeps 9, and the second gives 3
    // x 9 = 27.
    program.Load(3.0)
        .Push(kOperatorFrame, Operator::Multiply)
        .Push(kOperatorFrame, Operator::OpenGroup)
        .Load(4.0)
        .Apply(Operator::Add, 5.0)
        .Pop()
        .Pop();
    test_support::Load(machine, program);
    for (int step = 0; step < 7; ++step)
        EXPECT_EQ(Step(machine).code, 0);
    EXPECT_EQ(machine.Accumulator(), 27.0);
    EXPECT_EQ(machine.Depth(), 0);
}

TEST(Operations, PushSavesTheAccumulatorAndClearsIt)
{
    ControlParts machine;
    ProgramBuilder program;
    program.Load(6.0).Push(2, Operator::Subtract);
    test_support::Load(machine, program);
    Step(machine);
    Step(machine);
    EXPECT_EQ(machine.Accumulator(), 0.0);
    // This must stop the test on failure, because the lines below index the first frame.
    ASSERT_EQ(machine.Depth(), 1);
    EXPECT_EQ(machine.Stack()[0].value, 6.0);
    EXPECT_EQ(machine.Stack()[0].kind, 2);
    EXPECT_EQ(machine.Stack()[0].op, 12);
}

}  // namespace
}  // namespace wyrmeld

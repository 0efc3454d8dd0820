/*
 * Runs short machine programs on robots in a World and checks what the numbered requests leave
 * behind: the accumulator, the robot's variables, its scan lists, the settings of its parts,
 * queued trace messages or shells in flight. A typical test builds a program, hands it to an
 * Arena, sets up the parts it needs, steps the world a counted number of times and reads the
 * state. One pass gives each robot one instruction, so the step counts follow the programs'
 * instructions and must change with them. Some tests stop just before an instruction to change the
 * world under the program.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "machine/instructions.h"
#include "tests/world/world_fixture.h"
#include "world/world.h"

namespace wyrmeld {
namespace {

using test_support::AddEmptySlot;
using test_support::AddProgram;
using test_support::IdleProgram;
using test_support::Names;
using test_support::Place;
using test_support::StepPrograms;

namespace var = arena_variable;

constexpr std::int32_t kAnswer = 900;  // where the fixtures store an answer

// Load the argument, raise the request, store the accumulator: three steps.
ProgramBuilder Ask(std::int32_t code, double argument)
{
    ProgramBuilder program;
    // The jump to its own label parks the robot, so further steps change nothing. Tests that look
    // at the request's effect and not at the accumulator stop after two steps, before the Store.
    program.Load(argument).Request(code).Store(kAnswer).Label("end").Jump("end");
    return program;
}

// Robot 1 at (100, 100) runs the program; robot 2 is an empty slot; robot 3
// stands straight above robot 1 at (100, 50) heading 30 with 42 % damage;
// robot 4 stands to its right at (200, 100).
struct Arena {
    World world;
    Tank* asker = nullptr;
    Tank* third = nullptr;
    Tank* fourth = nullptr;

    explicit Arena(const ProgramBuilder& program)
    {
        // Robots are numbered in the order they are added, and the empty slot uses up number 2.
        // Adding in another order would change the numbers that the tests name in arguments and
        // expected lists.
        asker = AddProgram(world, program);
        AddEmptySlot(world);
        third = AddProgram(world, IdleProgram());
        fourth = AddProgram(world, IdleProgram());
        Place(*asker, 100.0, 100.0);
        Place(*third, 100.0, 50.0);
        Place(*fourth, 200.0, 100.0);
        third->Dash().SetDirection(30);
        third->SetDamage(42);
    }

    // A variable that was never written reads as 0, so a 0 here does not by itself show that the
    // Store has run.
    double Answer() const { return asker->Control().Variable(kAnswer); }
    double Variable(std::int32_t number) const { return asker->Control().Variable(number); }
};

// Bearings are pinned to the last digit. Straight up gives exactly 90, but a quarter turn comes
// out as 90.0456493067138 and not 90: left is 90 plus one of them, down is 90 plus two, and right
// is 90 minus one, brought back into range by adding 360.
TEST(BearingTest, FollowsTheHeadingConventionWithItsOwnFactor)
{
    struct Case {
        double toX;
        double toY;
        double bearing;
    };
    const Case cases[] = {
        {200.0, 100.0, 359.9543506932862},  // right
        {100.0, 0.0, 90.0},                 // up
        {0.0, 100.0, 180.0456493067138},    // left
        {100.0, 200.0, 270.0912986134276},  // down
        {100.0, 100.0, 90.0},               // the same place
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.toX << "," << c.toY);
        // Exact equality is meant: a slightly different factor would shift the last digits, and
        // programs read this very figure as an answer.
        EXPECT_EQ(Bearing(100.0, 100.0, c.toX, c.toY), c.bearing);
    }
    EXPECT_EQ(Distance(100.0, 100.0, 103.0, 104.0), 5.0);
}

TEST(RequestTest, QuestionsAboutAnotherRobotAnswerForThatRobot)
{
    struct Case {
        std::int32_t code;
        double argument;
        double answer;
    };
    // The answers show what each code asks: 200 and 201 the position, 203 the heading, 204 the
    // distance from the asker, 205 the bearing and 206 the damage. Robot 3 at (100, 50) is 50 away
    // from the asker at (100, 100), straight up, hence 50 and 90; robot 4 is 100 away to the
    // right.
    const Case cases[] = {
        {200, 3.0, 100.0},
        {200, 3.9, 100.0},  // the number is truncated
        {201, 3.0, 50.0},
        {203, 3.0, 30.0},
        {204, 3.0, 50.0},
        {204, 4.0, 100.0},
        {205, 3.0, 90.0},
        {205, 4.0, 359.9543506932862},
        {206, 3.0, 42.0},  // robot 3's damage, not the asker's
        {206, 1.0, 0.0},
        // No robot 2, 5 or 0: 0, and 100 for the damage.
        {200, 2.0, 0.0},
        {201, 5.0, 0.0},
        {202, 2.0, 0.0},
        {203, 2.0, 0.0},
        {204, 2.0, 0.0},
        {205, 0.0, 0.0},
        {206, 2.0, 100.0},
        {206, std::numeric_limits<double>::quiet_NaN(), 100.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.code << " " << c.argument);
        // A new arena for each case keeps a stored answer or a changed part from reaching the next
        // one.
        Arena arena(Ask(c.code, c.argument));
        StepPrograms(arena.world, 3);
        EXPECT_EQ(arena.Answer(), c.answer);
    }
}

TEST(RequestTest, SpeedOfAnotherRobotIsItsDrivesSpeed)
{
    Arena arena(Ask(202, 4.0));
    arena.fourth->Dash().SetPower(100);
    // Setting the power does not move the drive by itself; the tick does. The assertion after it
    // makes sure that the final comparison is not 0 against 0.
    arena.fourth->Tick();
    ASSERT_GT(arena.fourth->Speed(), 0);
    StepPrograms(arena.world, 3);
    EXPECT_EQ(arena.Answer(), arena.fourth->Speed());
}

TEST(RequestTest, QuestionsAboutTheOwnPartsAnswerInTheAccumulator)
{
    struct Case {
        std::int32_t code;
        double answer;
    };
    // After one tick the pool of 100 went 40 to the drive, 20 to the cannon
    // and 20 to the shield; the battery gave those 100.
    const Case cases[] = {
        {100, 59900.0}, {101, 59900.0}, {110, 30.0}, {111, 11.0}, {112, 20.0},  {120, 60.0},
        {121, 22.0},    {122, 40.0},    {130, 70.0}, {131, 33.0}, {133, 150.0}, {134, 2.0},  // 150 / 70
        {140, 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        Arena arena(Ask(c.code, 0.0));
        Tank& robot = *arena.asker;
        // The six powers and damages all differ, so a code that read the wrong part, or damage in
        // place of power, would give a wrong figure. Codes 110 and 111 read the shield, 120 and
        // 121 the drive, 130 and 131 the cannon.
        robot.Shield().SetPower(30);
        robot.Shield().SetDamage(11);
        robot.Dash().SetPower(60);
        robot.Dash().SetDamage(22);
        robot.Cannon().SetPower(70);
        robot.Cannon().SetDamage(33);
        // This one amount serves two questions: 133 reads the 150 itself, and 134 the whole shots
        // of power 70 in it, 2 with 10 left over.
        robot.Cannon().Buffer().Store().Set(150);
        StepPrograms(arena.world, 3);
        EXPECT_EQ(arena.Answer(), c.answer);
    }
}

TEST(RequestTest, ShotsInTheCannonBufferNeverDivideByZero)
{
    struct Case {
        std::int32_t power;
        std::int32_t stored;
        double answer;
    };
    // The answer is stored energy divided by shot power, rounded down: 150 / 50 is 3, while 99 /
    // 100 is 0 because a part of a shot does not count. With power 0 there is nothing to divide by
    // and the answer is 0.
    const Case cases[] = {{0, 150, 0.0}, {70, 0, 0.0}, {50, 150, 3.0}, {100, 99, 0.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.power << " " << c.stored);
        Arena arena(Ask(134, 0.0));
        arena.asker->Cannon().SetPower(c.power);
        arena.asker->Cannon().Buffer().Store().Set(c.stored);
        StepPrograms(arena.world, 3);
        EXPECT_EQ(arena.Answer(), c.answer);
    }
}

TEST(RequestTest, RequestsWithoutEffectKeepTheAccumulator)
{
    // The program loads 7.5 before the request and stores the accumulator after it, so reading 7.5
    // back shows that the code wrote no answer. The two emptiness checks add that it neither
    // traced nor fired.
    for (const std::int32_t code : {51, 132, 150, 302, 305, 306, 999, 0}) {
        SCOPED_TRACE(code);
        Arena arena(Ask(code, 7.5));
        StepPrograms(arena.world, 3);
        EXPECT_EQ(arena.Answer(), 7.5);
        EXPECT_TRUE(arena.world.messages.IsEmpty());
        EXPECT_TRUE(arena.world.shells.inFlight.IsEmpty());
    }
}

TEST(RequestTest, ShieldIsSwitchedByTheTruncatedPower)
{
    struct Case {
        double argument;
        std::int32_t state;
        std::int32_t power;
    };
    // The argument is cut to a whole number before the choice: 0.9 becomes 0 and switches the
    // shield off, 1.0 is the least that switches it on. Negative values end at power 0 and values
    // above 100 at 100.
    const Case cases[] = {
        {0.9, ShieldParts::kOff, 0},  {-5.0, ShieldParts::kOff, 0},   {1.0, ShieldParts::kOn, 1},
        {40.7, ShieldParts::kOn, 40}, {150.0, ShieldParts::kOn, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.argument);
        Arena arena(Ask(300, c.argument));
        // The shield starts switched on, so the two off cases can pass just when the request
        // really switches it.
        arena.asker->Shield().On();
        StepPrograms(arena.world, 2);
        EXPECT_EQ(arena.asker->Shield().State(), c.state);
        EXPECT_EQ(arena.asker->Shield().Power(), c.power);
    }
}

TEST(RequestTest, CannonAndDrivePowersAreSetTruncated)
{
    Arena cannon(Ask(301, 55.9));
    StepPrograms(cannon.world, 2);
    EXPECT_EQ(cannon.asker->Cannon().Power(), 55);
    Arena drive(Ask(303, 42.2));
    StepPrograms(drive.world, 2);
    EXPECT_EQ(drive.asker->Dash().Power(), 42);
    // The cannon still has power 0 after the drive's request, so 301 and 303 do not touch the same
    // setting.
    EXPECT_EQ(drive.asker->Cannon().Power(), 0);
}

TEST(RequestTest, TurnGoesToTheHeadingModulo360TheShorterWay)
{
    struct Case {
        double argument;
        std::int32_t target;
        std::int32_t remaining;
        std::int32_t sense;
    };
    // The robot starts at heading 0. For -90 the target is 270, nearer by going down 90 (sense 0)
    // than up 270; 725.9 is cut to 725, which leaves 5, going up (sense 1). At 180 both ways are
    // equal and sense 0 is taken. -2147483648 leaves -128 after division by 360, so the target is
    // 232, and 128 is left to turn.
    const Case cases[] = {
        {-90.0, 270, 90, 0},          {725.9, 5, 5, 1}, {-720.0, 0, 0, 1}, {180.0, 180, 180, 0},
        {-2147483648.0, 232, 128, 0}, {1e300, 0, 0, 1},  // beyond the int range: 0
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.argument);
        Arena arena(Ask(304, c.argument));
        StepPrograms(arena.world, 2);
        const DashParts& dash = arena.asker->Dash();
        EXPECT_EQ(dash.TargetDirection(), c.target);
        EXPECT_EQ(dash.RemainingTurn(), c.remaining);
        EXPECT_EQ(dash.TurnSense(), c.sense);
    }
}

TEST(RequestTest, TraceQueuesTheFormattedLine)
{
    struct Case {
        double value;
        std::string text;
    };
    // The value field is at least 8 characters wide with six decimals. 1.500000 fills it exactly,
    // "inf" gets five spaces in front, and a longer number widens the line and is not cut.
    const Case cases[] = {
        {1.5, "ROBO( 1)  LINE(  12)  VALUE(1.500000)"},
        {-1234567.25, "ROBO( 1)  LINE(  12)  VALUE(-1234567.250000)"},
        {std::numeric_limits<double>::infinity(), "ROBO( 1)  LINE(  12)  VALUE(     inf)"},
        {-std::numeric_limits<double>::infinity(), "ROBO( 1)  LINE(  12)  VALUE(    -inf)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ProgramBuilder program;
        program.Load(c.value).Trace(12).Label("end").Jump("end");
        Arena arena(program);
        StepPrograms(arena.world, 2);
        ASSERT_EQ(arena.world.messages.Size(), 1u);
        // Data reads the entry under the queue's cursor, so First has to put the cursor on the
        // oldest message before the text is read.
        arena.world.messages.First();
        EXPECT_EQ(arena.world.messages.Data()->Text(), c.text);
        EXPECT_EQ(arena.world.messages.Name(), "");
    }
}

TEST(RequestTest, TraceOfZeroDividedByZeroPrintsMinusNan)
{
    ProgramBuilder program;
    // The division takes four instructions: the first 0 is pushed with an operator frame, the
    // second is loaded, and the pop combines them. The trace is the fifth, which is why five steps
    // are taken.
    program.Load(0.0).Push(kOperatorFrame, Operator::Divide).Load(0.0).Pop().Trace(7).Label("end").Jump("end");
    World world;
    // Two empty slots push the program to robot number 3, so the message must carry the robot's
    // real number and not a constant 1.
    AddEmptySlot(world);
    AddEmptySlot(world);
    AddProgram(world, program);
    StepPrograms(world, 5);
    EXPECT_EQ(Names(world.messages).size(), 1u);
    world.messages.First();
    // On x86 0.0 / 0.0 gives a NaN with its sign bit set, and printf shows that sign. The text
    // fixes this form, padded to the 8 characters of the field.
    EXPECT_EQ(world.messages.Data()->Text(), "ROBO( 3)  LINE(   7)  VALUE(    -nan)");
}

TEST(RequestTest, TraceOfAHugeValueIsKeptWhole)
{
    ProgramBuilder program;
    program.Load(-std::numeric_limits<double>::max()).Trace(-3).Label("end").Jump("end");
    Arena arena(program);
    StepPrograms(arena.world, 2);
    arena.world.messages.First();
    const std::string text = arena.world.messages.Data()->Text();
    EXPECT_EQ(text.substr(0, 29), "ROBO( 1)  LINE(  -3)  VALUE(-");
    // The parts are the 29 characters up to and including the minus sign, the 309 digits before
    // the point of the largest double, ".000000" and the closing bracket, 346 in all. Whatever
    // holds the text has to have room for that many.
    EXPECT_EQ(text.size(), 29u + 309u + 7u + 1u);
    EXPECT_EQ(text.substr(text.size() - 8), ".000000)");
}

TEST(RequestTest, RobotScanListsOtherRobotsByRange)
{
    struct Case {
        double range;
        std::vector<std::string> found;
    };
    // Range 0 means no limit, while -1 finds nobody. The limit itself still counts: robot 3 is
    // exactly 50 away, so 50.0 lists it and 49.9 does not. Neither the asker nor the empty slot 2
    // appears in a list.
    const Case cases[] = {
        {0.0, {"3", "4"}}, {50.0, {"3"}}, {49.9, {}}, {100.0, {"3", "4"}}, {-1.0, {}}, {1e9, {"3", "4"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.range);
        Arena arena(Ask(53, c.range));
        StepPrograms(arena.world, 2);
        EXPECT_EQ(Names(arena.asker->Control().RobotEntries()), c.found);
        // The count variable is written even when nobody was found, and must agree with the length
        // of the list.
        EXPECT_EQ(arena.Variable(var::kRobotCount), static_cast<double>(c.found.size()));
    }
}

TEST(RequestTest, RobotScanWithASmallRangeFindsOnlyRobotsThatClose)
{
    // The range must keep its fraction: cut to 0 it would mean no limit and list both robots.
    Arena arena(Ask(53, 0.5));
    Place(*arena.fourth, 100.5, 100.0);  // exactly 0.5 away
    // The offset of 0.5 and 0.0625 gives a distance of about 0.504, just outside the range, while
    // robot 4 sits exactly on it. These numbers have exact binary forms, so rounding does not blur
    // the limit.
    Place(*arena.third, 100.5, 100.0625);
    StepPrograms(arena.world, 2);
    EXPECT_EQ(Names(arena.asker->Control().RobotEntries()), (std::vector<std::string>{"4"}));
}

// Robot 2 scans for the robots near it (only robot 4) and asks for the
// details of the first; the other robots trace on every step, so the
// message queue shows who got a step in each pass.
TEST(RequestTest, LookupsDuringAPassLeaveEveryRobotExactlyOneStep)
{
    ProgramBuilder tracer;
    // The instruction reached in pass n traces line n, so the line number in a message tells which
    // pass it came from. Ten are enough for the four passes taken.
    for (int i = 0; i < 10; ++i)
        tracer.Trace(i);
    ProgramBuilder asker;
    asker.Load(20.0).Request(53).RobotScanFirst().RobotScanItem("end").Label("end").Jump("end");
    World world;
    Tank* robots[4] = {AddProgram(world, tracer), AddProgram(world, asker), AddProgram(world, tracer),
                       AddProgram(world, tracer)};
    // Robots 1 and 3 stand far outside the range of 20 around (300, 300), and robot 4 is 10 away,
    // so the scan has just one entry to describe.
    Place(*robots[0], 20.0, 20.0);
    Place(*robots[1], 300.0, 300.0);
    Place(*robots[2], 480.0, 20.0);
    Place(*robots[3], 310.0, 300.0);
    StepPrograms(world, 4);
    std::vector<std::string> expected;
    for (int pass = 0; pass < 4; ++pass) {
        // Robot 2 is left out because its program never traces. A robot that was skipped or
        // stepped twice in a pass would show as a missing or an extra line here.
        for (const int number : {1, 3, 4}) {
            char text[64];
            // The tracing robots load nothing, so the value they print is the accumulator's
            // starting 0.
            std::snprintf(text, sizeof text, "ROBO(%2d)  LINE(%4d)  VALUE(%8lf)", number, pass, 0.0);
            expected.emplace_back(text);
        }
    }
    std::vector<std::string> messages;
    world.messages.ForEach([&](std::string_view, const TraceEntry& entry) { messages.push_back(entry.Text()); });
    EXPECT_EQ(messages, expected);
    const ControlParts& control = robots[1]->Control();
    EXPECT_EQ(control.Variable(var::kRobotCount), 1.0);
    EXPECT_EQ(control.Variable(var::kDetailResult), 1.0);
    EXPECT_EQ(control.Variable(var::kRobotNumber), 4.0);
    EXPECT_EQ(control.Variable(var::kRobotX), 310.0);
    EXPECT_EQ(control.Variable(var::kRobotDistance), 10.0);
    EXPECT_EQ(control.Variable(var::kRobotBearing), 359.9543506932862);
}

// Scan all (robots 3 and 4), then ask for the details of the first entry.
ProgramBuilder ScanAndDescribeFirstRobot()
{
    ProgramBuilder program;
    program.Load(0.0).Request(53).RobotScanFirst().RobotScanItem("end").Label("end").Jump("end");
    return program;
}

TEST(RequestTest, RobotDetailsOfAScannedRobot)
{
    Arena arena(ScanAndDescribeFirstRobot());
    StepPrograms(arena.world, 4);
    EXPECT_EQ(arena.Variable(var::kDetailResult), 1.0);
    EXPECT_EQ(arena.Variable(var::kRobotX), 100.0);
    EXPECT_EQ(arena.Variable(var::kRobotY), 50.0);
    EXPECT_EQ(arena.Variable(var::kRobotHeading), 30.0);
    EXPECT_EQ(arena.Variable(var::kRobotSpeed), 0.0);
    EXPECT_EQ(arena.Variable(var::kRobotNumber), 3.0);
    EXPECT_EQ(arena.Variable(var::kRobotDamage), 42.0);
    EXPECT_EQ(arena.Variable(var::kRobotDistance), 50.0);
    EXPECT_EQ(arena.Variable(var::kRobotBearing), 90.0);
}

// The world keeps the bearing between two robots until one of them moves
// against the other: asked again after a move, the details follow it.
TEST(RequestTest, RobotDetailsFollowRobotsThatMoved)
{
    struct Case {
        const char* move;
        double askerX;
        double askerY;
        double thirdX;
        double thirdY;
    };
    // The order matters, since each case is compared with what was kept from the one before. "Both
    // by the same step" adds 1 to each coordinate, so the offset stays (20, -4.5) and the bearing
    // with it, while X and Y must still change. The swap turns the offset round, and the least
    // step moves a robot to the very next double, which a comparison with any tolerance would
    // miss.
    const Case cases[] = {
        {"nobody", 100.0, 100.0, 100.0, 50.0},
        {"the described robot", 100.0, 100.0, 140.0, 20.0},
        {"the described robot, down only", 100.0, 100.0, 140.0, 40.0},
        {"the asker", 60.0, 130.0, 140.0, 20.0},
        {"both", 300.0, 310.0, 320.0, 305.5},
        {"both by the same step", 301.0, 311.0, 321.0, 306.5},
        {"the asker, the other way round", 320.0, 305.5, 300.0, 310.0},
        {"back where they started", 100.0, 100.0, 100.0, 50.0},
        {"the described robot by the least step", 100.0, 100.0, std::nextafter(100.0, 101.0), 50.0},
    };
    ProgramBuilder program;
    program.Label("top").Load(0.0).Request(53).RobotScanFirst().RobotScanItem("top").Jump("top");
    Arena arena(program);
    // Four steps reach the first description. From there each five steps run the jump, the load,
    // the scan, the step to the first entry and the description, so every case reads an answer
    // made after its move.
    StepPrograms(arena.world, 4);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.move);
        Place(*arena.asker, c.askerX, c.askerY);
        Place(*arena.third, c.thirdX, c.thirdY);
        StepPrograms(arena.world, 5);
        ASSERT_EQ(arena.Variable(var::kRobotNumber), 3.0);
        EXPECT_EQ(arena.Variable(var::kRobotX), c.thirdX);
        EXPECT_EQ(arena.Variable(var::kRobotY), c.thirdY);
        EXPECT_EQ(arena.Variable(var::kRobotDistance), Distance(c.askerX, c.askerY, c.thirdX, c.thirdY));
        // The expected figures are worked out afresh from the case's coordinates, so a bearing
        // kept from an earlier place would not match.
        EXPECT_EQ(arena.Variable(var::kRobotBearing), Bearing(c.askerX, c.askerY, c.thirdX, c.thirdY));
    }
}

TEST(RequestTest, RobotDetailsOfARobotThatHasLeftAnswerMinusOne)
{
    Arena arena(ScanAndDescribeFirstRobot());
    // Three steps stop between the scan and the description: the robot's list already names robot
    // 3, but its details have not been looked up.
    StepPrograms(arena.world, 3);
    // Find answers 1 when it has the robot and leaves the cursor on it, and RemoveCurrent then
    // removes that entry. Without the assertion a failed Find could take out another robot.
    ASSERT_EQ(arena.world.roster.Find("3"), 1);
    arena.world.roster.RemoveCurrent();
    StepPrograms(arena.world, 1);
    EXPECT_EQ(arena.Variable(var::kDetailResult), -1.0);
    // When the robot is not found, the result is written but the detail variables are not, so the
    // number still reads 0.
    EXPECT_EQ(arena.Variable(var::kRobotNumber), 0.0);
}

TEST(RequestTest, RobotDetailsFromACallFrameHaveNoNameAndAreNotFound)
{
    ProgramBuilder program;
    // Popping a call frame with number 7 raises the same detail request as a scan item, but no
    // scan entry stands behind it. With an empty name no robot can be found, and the answer is -1.
    program.Push(kCallFrame, 7).Pop().Label("end").Jump("end");
    Arena arena(program);
    StepPrograms(arena.world, 2);
    EXPECT_EQ(arena.Variable(var::kDetailResult), -1.0);
}

// Fires a shell into the world's list with its bounds, as request 50 does.
void FireShell(World& world, double x, double y, std::int32_t heading, std::int32_t owner, std::int32_t power)
{
    EnergyStore shot(power);
    // In a helper this assertion leaves just FireShell, not the test that called it. It also keeps
    // the next line from setting bounds on some other current shell when the firing failed.
    ASSERT_EQ(world.shells.Fire(x, y, shot, heading, owner), 1);
    world.shells.Current()->SetBounds(Shell::kBoundLow, Shell::kBoundHigh);
}

TEST(RequestTest, ShellScanListsOtherRobotsShellsByRange)
{
    struct Case {
        double range;
        std::vector<std::string> found;
    };
    // The two shells of robot 4 are 30 and 80 away from the asker, so 30.0 includes the first
    // exactly and 29.0 misses both. Shells are named in firing order from "0", and "0" is the
    // asker's own.
    const Case cases[] = {
        {0.0, {"1", "2"}}, {30.0, {"1"}}, {29.0, {}}, {80.0, {"1", "2"}}, {-1.0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.range);
        Arena arena(Ask(52, c.range));
        FireShell(arena.world, 100.0, 100.0, 0, 1, 50);  // the asker's own, never listed
        FireShell(arena.world, 130.0, 100.0, 0, 4, 50);
        FireShell(arena.world, 100.0, 180.0, 0, 4, 50);
        StepPrograms(arena.world, 2);
        EXPECT_EQ(Names(arena.asker->Control().ShellEntries()), c.found);
        EXPECT_EQ(arena.Variable(var::kShellCount), static_cast<double>(c.found.size()));
    }
}

TEST(RequestTest, ShellScanWithoutShellsEmptiesTheList)
{
    ProgramBuilder program;
    program.Load(0.0).Request(52).Load(0.0).Request(52).Label("end").Jump("end");
    Arena arena(program);
    FireShell(arena.world, 130.0, 100.0, 0, 4, 50);
    StepPrograms(arena.world, 2);
    EXPECT_EQ(arena.Variable(var::kShellCount), 1.0);
    // The shells go between the two scans. The second scan must then overwrite the count of 1 and
    // clear the entry left by the first, not leave the old list because there was nothing to look
    // at.
    arena.world.shells.RemoveAllInFlight();
    StepPrograms(arena.world, 2);
    EXPECT_EQ(arena.Variable(var::kShellCount), 0.0);
    EXPECT_TRUE(arena.asker->Control().ShellEntries().IsEmpty());
}

// Scan every shell, then ask for the details of the first entry.
ProgramBuilder ScanAndDescribeFirstShell()
{
    ProgramBuilder program;
    // The 7 stored first is a marker: a found shell answers 0 and a missing one 1, so a 7 that is
    // still there means that no answer was written.
    program.Load(7.0).Store(var::kDetailResult).Load(0.0).Request(52).ShellScanFirst().ShellScanItem("end");
    program.Label("end").Jump("end");
    return program;
}

TEST(RequestTest, ShellDetailsOfAScannedShell)
{
    Arena arena(ScanAndDescribeFirstShell());
    FireShell(arena.world, 300.0, 100.0, 180, 4, 50);
    StepPrograms(arena.world, 6);
    // Shell details use other result values than robot details: 0 for a shell that was found and 1
    // for one that is gone, against 1 and -1 for robots.
    EXPECT_EQ(arena.Variable(var::kDetailResult), 0.0);
    EXPECT_EQ(arena.Variable(var::kShellX), 300.0);
    EXPECT_EQ(arena.Variable(var::kShellY), 100.0);
    EXPECT_EQ(arena.Variable(var::kShellHeading), 180.0);
    EXPECT_NEAR(arena.Variable(var::kShellSpeed), 10.0, 1e-12);
    EXPECT_EQ(arena.Variable(var::kShellPower), 50.0);
    EXPECT_EQ(arena.Variable(var::kShellDistance), 200.0);
    EXPECT_EQ(arena.Variable(var::kShellBearing), 359.9543506932862);
}

TEST(RequestTest, ShellDetailsOfAShellThatIsGoneAnswerOneAndLeaveTheDetails)
{
    Arena arena(ScanAndDescribeFirstShell());
    FireShell(arena.world, 300.0, 100.0, 180, 4, 50);
    // Five steps end just before the description, so the scan entry still names a shell that the
    // next line takes away.
    StepPrograms(arena.world, 5);
    arena.world.shells.RemoveAllInFlight();
    StepPrograms(arena.world, 1);
    EXPECT_EQ(arena.Variable(var::kDetailResult), 1.0);
    for (std::int32_t number = var::kShellX; number <= var::kShellPower; ++number)
        EXPECT_EQ(arena.Variable(number), 0.0) << number;
}

TEST(RequestTest, ShellDetailsFromACallFrameDoNothing)
{
    ProgramBuilder program;
    // The marker 7 has to survive: without a scan entry the shell request writes nothing at all,
    // whereas the robot request in the same position answers -1.
    program.Load(7.0).Store(var::kDetailResult).Push(kCallFrame, 4).Pop().Label("end").Jump("end");
    Arena arena(program);
    FireShell(arena.world, 300.0, 100.0, 180, 4, 50);
    StepPrograms(arena.world, 4);
    EXPECT_EQ(arena.Variable(var::kDetailResult), 7.0);
}

// The details lookup leaves the shell list's cursor on the shell found, so
// the next shell fired goes in right after it.
TEST(RequestTest, ShellDetailsMoveTheCursorWhereTheNextShellGoes)
{
    ProgramBuilder program;
    program.Load(0.0).Request(52).ShellScanFirst().ShellScanItem("end").Load(90.0).Request(50);
    program.Label("end").Jump("end");
    Arena arena(program);
    arena.asker->Cannon().SetPower(50);
    // A stored 120 is more than one shot of 50, which the cannon needs before it fires; otherwise
    // no fourth shell would appear.
    arena.asker->Cannon().Buffer().Store().Set(120);
    FireShell(arena.world, 300.0, 100.0, 180, 4, 50);
    FireShell(arena.world, 300.0, 200.0, 180, 4, 50);
    FireShell(arena.world, 300.0, 300.0, 180, 4, 50);
    StepPrograms(arena.world, 6);
    // The lookup found shell "0", so the new shell "3" lands behind it. Had the cursor stayed on
    // the last shell fired, the order would have been 0, 1, 2, 3.
    EXPECT_EQ(Names(arena.world.shells.inFlight), (std::vector<std::string>{"0", "3", "1", "2"}));
}

// The numbers of the robot's variables in the order they were created, which
// is the order a debugger lists them in; the area's size, written when the
// robot entered, left out.
std::vector<std::int32_t> CreatedVariables(const Tank& robot)
{
    std::vector<std::int32_t> numbers;
    robot.Control().Variables().ForEach([&](std::int32_t number, double) {
        // The two area variables exist before the program runs its first instruction, so they
        // would stand in each list without saying anything about the requests.
        if (number != var::kAreaWidth && number != var::kAreaHeight)
            numbers.push_back(number);
    });
    return numbers;
}

// An answer creates only the variables it writes, in the order it writes
// them, however the world finds their places in the machine.
TEST(RequestTest, AnswersCreateOnlyTheVariablesTheyWrite)
{
    ProgramBuilder shellDetails = ScanAndDescribeFirstShell();
    ProgramBuilder shellDetailsOfAFrame;
    shellDetailsOfAFrame.Push(kCallFrame, 4).Pop().Label("end").Jump("end");
    ProgramBuilder robotDetailsOfAFrame;
    robotDetailsOfAFrame.Push(kCallFrame, 7).Pop().Label("end").Jump("end");
    ProgramBuilder bothScans;
    bothScans.Load(0.0).Request(52).Load(0.0).Request(53).RobotScanFirst().RobotScanItem("end");
    bothScans.Label("end").Jump("end");
    struct Case {
        const char* what;
        ProgramBuilder program;
        bool shell;  // robot 4 has a shell in flight
        int steps;
        std::vector<std::int32_t> created;
    };
    const std::vector<std::int32_t> robotDetails = {var::kRobotX,        var::kRobotY,       var::kRobotHeading,
                                                    var::kRobotSpeed,    var::kRobotNumber,  var::kRobotDamage,
                                                    var::kRobotDistance, var::kRobotBearing, var::kDetailResult};
    // The shell scan runs first in this program, so its count is created before the robot count.
    // The shell details are never asked for, and so none of their variables may appear.
    std::vector<std::int32_t> scansAndDetails = {var::kShellCount, var::kRobotCount};
    scansAndDetails.insert(scansAndDetails.end(), robotDetails.begin(), robotDetails.end());
    std::vector<std::int32_t> describedFirst = {var::kRobotCount};
    describedFirst.insert(describedFirst.end(), robotDetails.begin(), robotDetails.end());
    // The expected lists are in order of creation. In the shell scan with details the result comes
    // first because the program itself stores the marker there; the later answer writes to that
    // entry and does not move it. For robots nothing touches the result beforehand, so it comes
    // last.
    const Case cases[] = {
        {"a robot scan that finds nobody", Ask(53, 1.0), false, 2, {var::kRobotCount}},
        {"a robot scan and details", ScanAndDescribeFirstRobot(), false, 4, describedFirst},
        {"robot details without a name", robotDetailsOfAFrame, false, 2, {var::kDetailResult}},
        {"a shell scan that finds nothing", Ask(52, 0.0), false, 2, {var::kShellCount}},
        {"shell details without the flag", shellDetailsOfAFrame, true, 2, {}},
        {"a shell scan and details",
         shellDetails,
         true,
         6,
         {var::kDetailResult, var::kShellCount, var::kShellX, var::kShellY, var::kShellHeading, var::kShellSpeed,
          var::kShellPower, var::kShellDistance, var::kShellBearing}},
        {"both scans, then robot details", bothScans, true, 6, scansAndDetails},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Arena arena(c.program);
        if (c.shell)
            FireShell(arena.world, 300.0, 100.0, 180, 4, 50);
        StepPrograms(arena.world, c.steps);
        EXPECT_EQ(CreatedVariables(*arena.asker), c.created);
    }
}

// After its first answer a detail request writes its variables by a quicker
// path; every later answer must still write each of them anew. The robot
// detail variables are written from the group's first entry when their
// entries follow one another, and entry by entry when the program used some
// of them before its first scan, which reserved their entries out of order.
TEST(RequestTest, EveryDetailAnswerWritesEveryFigureAgain)
{
    struct Case {
        double x;
        double y;
        std::int32_t heading;
        std::int32_t damage;
        std::int32_t drive;
        std::int32_t shellHeading;
        std::int32_t shellPower;
    };
    // Each figure differs from the one in the case before, so a variable that was not written
    // again would show its old value. The last case repeats the first, which brings the old
    // figures back after others were written. A shell heading of -45 is expected back as it is,
    // not as 315.
    const Case cases[] = {
        {100.0, 50.0, 30, 42, 0, 180, 50},
        {140.0, 20.0, 200, 7, 100, 90, 30},
        {300.5, 410.25, 359, 99, 40, -45, 1},
        {100.0, 50.0, 30, 42, 0, 180, 50},
    };
    struct Program {
        const char* what;
        bool inOrder;
        ProgramBuilder program;
    };
    ProgramBuilder scans;
    scans.Label("top").Load(0.0).Request(53).RobotScanFirst().RobotScanItem("shells").Label("shells");
    scans.Load(0.0).Request(52).ShellScanFirst().ShellScanItem("top").Jump("top");
    ProgramBuilder readFirst;
    // An answer creates X first and the bearing last. Reading the bearing and then X before the
    // loop reserves their entries the other way round, so the group cannot follow one another.
    readFirst.LoadVariable(var::kRobotBearing).Store(kAnswer).LoadVariable(var::kRobotX).Store(kAnswer);
    readFirst.Label("top").Load(0.0).Request(53).RobotScanFirst().RobotScanItem("shells").Label("shells");
    readFirst.Load(0.0).Request(52).ShellScanFirst().ShellScanItem("top").Jump("top");
    const Program programs[] = {
        {"entries in order", true, scans},
        {"entries out of order", false, readFirst},
    };
    for (const Program& program : programs) {
        SCOPED_TRACE(program.what);
        Arena arena(program.program);
        // With robot 4 gone, robot 3 is the only one the scan can list, so the first entry is the
        // robot that the cases change.
        arena.world.roster.Find("4");
        arena.world.roster.RemoveCurrent();
        // The reads before the loop, four steps.
        if (!program.inOrder)
            StepPrograms(arena.world, 4);
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
            arena.third->Dash().SetDirection(c.heading);
            arena.third->Dash().SetPower(c.drive);
            Place(*arena.third, c.x, c.y);
            arena.third->SetDamage(c.damage);
            arena.world.shells.RemoveAllInFlight();
            // The owner must not be robot 1, since a scan leaves out the asker's own shells. The
            // old shell was removed just before, so this one is the first and only entry.
            FireShell(arena.world, c.x + 30.0, c.y - 20.0, c.shellHeading, 3, c.shellPower);
            // The loop has nine instructions, so nine steps make one whole round with both
            // descriptions, and the program is back at its top for the next case.
            StepPrograms(arena.world, 9);
            const Tank& third = *arena.third;
            const Shell& shell = **arena.world.shells.inFlight.Data();
            const std::vector<std::pair<std::int32_t, double>> expected = {
                {var::kRobotX, third.X()},
                {var::kRobotY, third.Y()},
                {var::kRobotHeading, third.Direction()},
                {var::kRobotSpeed, third.Speed()},
                {var::kRobotNumber, 3.0},
                {var::kRobotDamage, third.Damage()},
                {var::kRobotDistance, Distance(100.0, 100.0, third.X(), third.Y())},
                {var::kRobotBearing, Bearing(100.0, 100.0, third.X(), third.Y())},
                {var::kShellX, shell.X()},
                {var::kShellY, shell.Y()},
                {var::kShellHeading, c.shellHeading},
                {var::kShellSpeed, shell.Speed()},
                {var::kShellPower, c.shellPower},
                {var::kShellDistance, Distance(100.0, 100.0, shell.X(), shell.Y())},
                {var::kShellBearing, Bearing(100.0, 100.0, shell.X(), shell.Y())},
                {var::kDetailResult, 0.0},  // the shell's answer came last
            };
            for (const auto& [number, value] : expected)
                EXPECT_EQ(arena.Variable(number), value) << number;
        }
        // This makes sure that each program took the path it was written for. Without it both
        // could use the same way of writing and the test would still pass.
        EXPECT_EQ(arena.asker->RobotDetailsInOrder(), program.inOrder);
    }
}

// The last request of a robot, as a debugger reads it after each step.
TEST(RequestTest, TheLastRequestHoldsEachAnswerWithTheScanEntryItNamed)
{
    ProgramBuilder program;
    program.Load(0.0).Request(53).RobotScanFirst().RobotScanItem("end");
    program.Load(3.0).Request(200).Load(45.0).Request(RequestCode::Turn).Load(20.0).Request(RequestCode::Fire);
    program.Label("end").Jump("end");
    struct Expected {
        int steps;  // taken before the check
        std::int32_t code;
        double argument;
        bool answered;
        double answer;
        std::string_view name;
    };
    // The step counts are running totals. Between two checks come two instructions: a load and a
    // request, or the move to the first scan entry and its description. The name "3" belongs to
    // the description alone, and the next request must clear it. A turn has no answer, so its
    // record says so and holds 0.
    const Expected expected[] = {
        {2, 53, 0.0, true, 2.0, ""},  // robots 3 and 4
        {4, 7, 0.0, true, 1.0, "3"},  // found
        {6, 200, 3.0, true, 100.0, ""}, {8, 304, 45.0, false, 0.0, ""},
        {10, 50, 20.0, true, 0.0, ""},  // the cannon holds no shot
    };
    Arena arena(program);
    int taken = 0;
    for (const Expected& step : expected) {
        SCOPED_TRACE(step.code);
        // Just the difference to the steps already taken is run: the check at 6 follows the one at
        // 4 after two more.
        StepPrograms(arena.world, step.steps - taken);
        taken = step.steps;
        const RequestRecord* record = arena.world.LastRequest(1);
        // The pointer is used right below, so a missing record has to end the test here.
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->code, step.code);
        EXPECT_EQ(record->argument, step.argument);
        EXPECT_EQ(record->answered, step.answered);
        EXPECT_EQ(record->answer, step.answer);
        EXPECT_EQ(record->Name(), step.name);
    }
}

TEST(RequestTest, FireLeavesFromTheDriveWithTheTruncatedHeading)
{
    Arena arena(Ask(50, 400.7));
    Tank& robot = *arena.asker;
    robot.Cannon().SetPower(50);
    robot.Cannon().Buffer().Store().Set(120);
    robot.Dash().SetTankX(140.0);  // the drive moved; the body has not followed yet
    StepPrograms(arena.world, 2);
    ASSERT_EQ(arena.world.shells.inFlight.Size(), 1u);
    Shell& shell = *arena.world.shells.Current();
    EXPECT_EQ(shell.X(), 140.0);
    EXPECT_EQ(shell.Y(), 100.0);
    // The fraction is cut off, but the heading is not brought below 360, unlike the target of a
    // turn.
    EXPECT_EQ(shell.Heading(), 400);
    EXPECT_EQ(shell.Power(), 50);
    EXPECT_EQ(shell.Owner(), 1);
    // The shot took its power out of the buffer: 120 - 50 leaves 70.
    EXPECT_EQ(robot.Cannon().Buffer().Amount(), 70);
    EXPECT_EQ(arena.Answer(), 0.0);  // no answer: the accumulator keeps its value
    // Bounds -10 to 510: far enough out, the shell is clamped and leaves.
    for (int move = 0; move < 60; ++move)
        shell.Move();
    EXPECT_FALSE(shell.IsInArena());
    // Heading 400 points the same way as 40. At a speed of 10, the figure for a shell of power 50,
    // it moves about 7.66 to the right each time, so the 370 from 140 to the bound take 49 moves
    // and 60 are enough.
    EXPECT_NEAR(shell.X(), 510.0, 1e-9);
}

TEST(RequestTest, FireDoesNothingUnlessTheCannonHoldsMoreThanAShot)
{
    struct Case {
        std::int32_t power;
        std::int32_t stored;
        std::size_t shells;
    };
    // The cannon must hold more than the shot: 51 fires a shot of 50, exactly 50 does not.
    const Case cases[] = {{50, 51, 1}, {50, 50, 0}, {50, 0, 0}, {0, 120, 0}};  // power 0: an empty shot
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.power << " " << c.stored);
        Arena arena(Ask(50, 90.0));
        arena.asker->Cannon().SetPower(c.power);
        arena.asker->Cannon().Buffer().Store().Set(c.stored);
        StepPrograms(arena.world, 2);
        EXPECT_EQ(arena.world.shells.inFlight.Size(), c.shells);
    }
}

// One pass: robot 1 fires in its first instruction, robot 2 scans for
// shells with range 0 in the same pass and finds the new shell.
TEST(RequestTest, AShellFiredInAPassIsSeenByTheRobotsAfterIt)
{
    ProgramBuilder shooter;
    // Neither program loads an argument, so the requests take the accumulator's starting 0: a
    // heading for the shot, and a range without limit for the scan. That range is needed, as the
    // robots stand 460 apart.
    shooter.Request(50).Label("end").Jump("end");
    ProgramBuilder scanner;
    scanner.Request(52).Label("end").Jump("end");
    World world;
    // The shooter has to be added first, because robots take their step in the order they were
    // added. The other way round the scan would run before there was a shell.
    Tank* first = AddProgram(world, shooter);
    Tank* second = AddProgram(world, scanner);
    Place(*first, 20.0, 20.0);
    Place(*second, 20.0, 480.0);
    first->Cannon().SetPower(50);
    first->Cannon().Buffer().Store().Set(120);
    StepPrograms(world, 1);
    EXPECT_EQ(Names(second->Control().ShellEntries()), (std::vector<std::string>{"0"}));
    // The shell is still where it was fired: running the programs does not move the shells.
    EXPECT_EQ(world.shells.Current()->X(), 20.0);
}

}  // namespace
}  // namespace wyrmeld

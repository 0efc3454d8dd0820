/*
 * Checks the battle timeline, which can jump, step and run to breakpoints in both directions,
 * against a battle that is simply played forwards from its start. After a seek or a step the two
 * must agree in the record line, the picture or the machines' state. The seeking tests share one
 * prepared timeline and so begin by seeking to a tick of their own. The breakpoint tests use a
 * small counting robot whose variables can be worked out by hand, and the last test covers the
 * listing and source map that such a debugger view needs.
 */
#include "replay/battle_timeline.h"

#include <gtest/gtest.h>

#include <bit>
#include <string>
#include <vector>

#include "compiler/compiler.h"
#include "replay/program_source.h"
#include "robot/tank.h"
#include "tests/replay/battles.h"
#include "world/battle_record.h"

namespace wyrmeld {
namespace {

using test_support::BattleOfSources;
using test_support::SampleSource;

// The oracle: a battle played from its start, event after event, with its
// pictures kept the same way.
class PlayedBattle final : public BattleHooks {
public:
    // Start is called here, so a new object stands before its first event and PlayTo can follow at
    // once.
    explicit PlayedBattle(const BattleFile& battle) : driver(*this)
    {
        slots = battle.Slots();
        driver.Start(ConfigurationSource{battle.configurationName, &battle.configuration, &carry}, slots);
    }
    void StartupPicture(BattleDriver& battle) override
    {
        // Clearing first leaves only the latest picture in the record, which is what the
        // timeline's picture is compared with.
        picture.Clear();
        battle.PaintEmptyArena(picture);
        battle.PaintRobots(picture);
    }
    void BattlePicture(BattleDriver& battle) override
    {
        picture.Clear();
        battle.PaintBattle(picture);
    }
    // Plays forwards only: a tick already passed does nothing, so a test makes a new object for
    // each tick. A failed ASSERT leaves this method but not the calling test, which goes on with
    // its own checks.
    void PlayTo(std::int64_t tick)
    {
        while (driver.EventsRun() < tick)
            ASSERT_TRUE(driver.RunNextEvent().ran);
    }

    RecordedPicture picture;
    ConfigurationCarry carry;
    std::vector<RobotProgram> slots;
    // Declared last, so it is built after the picture and the carry it works with, and destroyed
    // before them.
    BattleDriver driver;
};

std::string RecordLine(BattleDriver& driver)
{
    std::string line;
    AppendRecordLine(line, driver.LastEvent(), driver.GetWorld());
    return line;
}

// Every robot's machine, for moments inside an event (the record line shows
// only what events leave).
std::string MachineState(BattleDriver& driver)
{
    std::string text;
    driver.GetWorld().roster.ForEach([&](std::string_view, const std::unique_ptr<Tank>& robot) {
        const ControlParts& machine = robot->Control();
        // Doubles are written as their bits: std::to_string keeps six decimals and would hide
        // small differences, while bits also tell 0.0 from -0.0 and compare equal for the same
        // NaN.
        text += std::to_string(robot->Number()) + ":" + std::to_string(machine.Counter().value) + ":" +
                std::to_string(std::bit_cast<std::uint64_t>(machine.Accumulator())) + ":" +
                std::to_string(machine.Depth());
        machine.Variables().ForEach([&](std::int32_t number, double value) {
            text += " " + std::to_string(number) + "=" + std::to_string(std::bit_cast<std::uint64_t>(value));
        });
        text += ";";
    });
    return text;
}

// Compiled on first use and then shared, so the timeline and the played battles start from the
// same programs. Seats 1 to 4 are chaser, dodger, turret and wallrunner.
const BattleFile& SampleBattle()
{
    static const BattleFile battle = BattleOfSources(
        {SampleSource("chaser"), SampleSource("dodger"), SampleSource("turret"), SampleSource("wallrunner")});
    return battle;
}

class TimelineTest : public ::testing::Test {
protected:
    // Prepared once for the whole suite. What one test leaves behind, the next one meets, so a new
    // test must seek before it looks at anything.
    static void SetUpTestSuite()
    {
        timeline = new BattleTimeline(SampleBattle());
        std::string reason;
        ASSERT_TRUE(timeline->Prepare(reason)) << reason;
        // Long enough to cross several snapshots.
        ASSERT_GT(timeline->Length(), 3 * BattleTimeline::kSnapshotInterval);
    }
    static void TearDownTestSuite()
    {
        delete timeline;
        timeline = nullptr;
    }
    static BattleTimeline* timeline;
};

BattleTimeline* TimelineTest::timeline = nullptr;

TEST_F(TimelineTest, SeekingShowsTheBattleAsPlayedToThatTick)
{
    const std::int64_t end = timeline->Length();
    const std::int64_t interval = BattleTimeline::kSnapshotInterval;
    // Around the start-up events, on and beside snapshots, backwards and forwards, the end.
    const std::vector<std::int64_t> ticks = {
        1, 4, 5, interval - 1, interval, interval + 1, 3 * interval + 7, 2, 2 * interval, end - 1, end, interval};
    // The order matters: going from 3 * interval + 7 to 2 makes the timeline go back, which a
    // rising list would never ask of it.
    for (const std::int64_t tick : ticks) {
        SCOPED_TRACE("tick " + std::to_string(tick));
        timeline->SeekTo(tick);
        PlayedBattle played(SampleBattle());
        played.PlayTo(tick);
        EXPECT_EQ(timeline->Tick(), tick);
        EXPECT_EQ(RecordLine(timeline->Driver()), RecordLine(played.driver));
        EXPECT_TRUE(timeline->Picture().SameAs(played.picture));
    }
}

TEST_F(TimelineTest, SeekingToTheStartShowsNoPicture)
{
    // Moving away first makes sure that there is a picture which the seek to 0 has to take away.
    timeline->SeekTo(BattleTimeline::kSnapshotInterval + 3);
    timeline->SeekTo(0);
    EXPECT_EQ(timeline->Tick(), 0);
    EXPECT_TRUE(timeline->Picture().Empty());
    // A tick past the end is cut to the last one, where no further event can be stepped.
    timeline->SeekTo(timeline->Length() + 100);
    EXPECT_EQ(timeline->Tick(), timeline->Length());
    EXPECT_TRUE(timeline->AtEnd());
    EXPECT_FALSE(timeline->StepEvent());
}

TEST_F(TimelineTest, AStepBackEqualsARunToTheTickBefore)
{
    // The middle case steps back from just behind a snapshot onto the snapshot's own tick.
    for (const std::int64_t tick : {std::int64_t{6}, BattleTimeline::kSnapshotInterval + 1, std::int64_t{600}}) {
        SCOPED_TRACE("tick " + std::to_string(tick));
        timeline->SeekTo(tick);
        ASSERT_TRUE(timeline->StepBack());
        PlayedBattle played(SampleBattle());
        played.PlayTo(tick - 1);
        EXPECT_EQ(timeline->Tick(), tick - 1);
        EXPECT_EQ(RecordLine(timeline->Driver()), RecordLine(played.driver));
        EXPECT_TRUE(timeline->Picture().SameAs(played.picture));
    }
    timeline->SeekTo(0);
    EXPECT_FALSE(timeline->StepBack());
}

TEST_F(TimelineTest, AStepBackInsideAnEventEqualsOneMachineStepLess)
{
    const std::int64_t tick = 300;
    timeline->SeekTo(tick);
    // A step of robot 2 also runs the steps of the robots whose turn comes before it, so the count
    // read below is larger than seven when others are in the battle.
    for (int step = 0; step < 7; ++step)
        ASSERT_EQ(timeline->StepRobot(2), RunStop::Stepped);
    const std::int64_t steps = timeline->StepsIntoEvent();
    // With more than one step done, a step back stays inside the event; the tick must then remain
    // the same.
    ASSERT_GT(steps, 1);
    ASSERT_TRUE(timeline->StepBack());
    EXPECT_EQ(timeline->Tick(), tick);
    EXPECT_EQ(timeline->StepsIntoEvent(), steps - 1);

    PlayedBattle played(SampleBattle());
    played.PlayTo(tick);
    // The oracle reaches the same moment by single machine steps from the start of the event, one
    // fewer than the timeline had made.
    for (std::int64_t step = 0; step < steps - 1; ++step)
        played.driver.StepMachine();
    EXPECT_EQ(MachineState(timeline->Driver()), MachineState(played.driver));
    // The event finished from there is the event played whole.
    ASSERT_TRUE(timeline->StepEvent());
    played.driver.FinishEvent();
    EXPECT_EQ(RecordLine(timeline->Driver()), RecordLine(played.driver));
}

TEST_F(TimelineTest, OneRobotStepsOnceAndTheOthersInBetween)
{
    timeline->SeekTo(100);
    const Tank* robot = timeline->GetWorld().FindRobot(3);
    ASSERT_NE(robot, nullptr);
    ASSERT_EQ(timeline->StepRobot(3), RunStop::Stepped);
    // Robots 1 and 2 step before robot 3 in the first round.
    EXPECT_EQ(timeline->StepsIntoEvent(), 3);
    // After robot 3's step, number 3, comes robot 4 with step 4 and then robot 1 with step 5,
    // which is the first of round 2.
    ASSERT_EQ(timeline->StepRobot(1), RunStop::Stepped);
    EXPECT_EQ(timeline->StepsIntoEvent(), 5);
    EXPECT_EQ(timeline->Round(), 2);
}

TEST(TimelineOutcome, TellsTheWinnerTicksAndFates)
{
    BattleTimeline timeline(SampleBattle());
    std::string reason;
    ASSERT_TRUE(timeline.Prepare(reason));
    PlayedBattle played(SampleBattle());
    while (played.driver.Running() != BattleTimer::None)
        played.driver.RunNextEvent();
    const TimelineOutcome& outcome = timeline.Outcome();
    EXPECT_EQ(outcome.ticks, played.driver.EventsRun());
    EXPECT_EQ(outcome.winner, played.driver.Winner());
    EXPECT_EQ(outcome.decidedAt, played.driver.DecidedAt());
    ASSERT_EQ(outcome.robots.size(), 4u);
    const std::vector<DestroyedRobot>& destroyed = played.driver.GetWorld().destroyed;
    for (const RobotFate& fate : outcome.robots) {
        // A fate must carry a tick of destruction exactly when the played battle's world lists
        // that robot as destroyed.
        const bool gone = std::any_of(destroyed.begin(), destroyed.end(),
                                      [&](const DestroyedRobot& robot) { return robot.number == fate.number; });
        EXPECT_EQ(fate.destroyedAt.has_value(), gone) << fate.number;
        // Covers both endings. With a winner, each surviving robot must be that winner, so there
        // can be only one; without one, winner is 0 and both sides are false for all robots.
        EXPECT_EQ(fate.number == outcome.winner, !gone && outcome.winner != 0) << fate.number;
    }
}

TEST(TimelineTrace, LinesCarryTheirTickAndRobot)
{
    // The empty first source leaves seat 1 free but keeps its number, so the counter robot in seat
    // 2 is robot 2.
    BattleTimeline timeline(BattleOfSources({"", std::string(test_support::kCounterSource)}, 40));
    std::string reason;
    ASSERT_TRUE(timeline.Prepare(reason));
    ASSERT_FALSE(timeline.Lines().empty());
    std::int64_t lastTick = 0;
    for (const TimelineLine& line : timeline.Lines()) {
        EXPECT_EQ(line.robot, 2);
        // Several lines may share a tick, so the ticks need only never fall.
        EXPECT_GE(line.tick, lastTick);
        lastTick = line.tick;
    }
    // The first trace comes with the first battle event, after the start-up.
    EXPECT_EQ(timeline.Lines().front().tick, BattleDriver::kStartupEvents + 1);
    // The limit of 40 counts the start-up events too, and a robot alone does not end the battle
    // before it.
    EXPECT_EQ(timeline.Length(), 40);
    EXPECT_TRUE(timeline.Outcome().stoppedAtLimit);
}

TEST(TraceLineRobot, ReadsTheNumberOfTheTraceForm)
{
    struct Case {
        std::string_view text;
        std::int32_t robot;
    };
    // The number may be padded, longer than one digit or negative. Without a number, without the
    // closing bracket or in another form the answer is 0.
    const Case cases[] = {
        {"ROBO( 1)  LINE(   9)  VALUE(1.000000)", 1},
        {"ROBO( 4)  LINE(  12)  VALUE(-nan)", 4},
        {"ROBO(12)  LINE(   1)  VALUE(0.000000)", 12},
        {"ROBO(-3)  LINE(   1)  VALUE(0.000000)", -3},
        {"ROBO( )", 0},
        {"ROBO( 1", 0},
        {"robot 1", 0},
        {"", 0},
    };
    for (const Case& entry : cases)
        EXPECT_EQ(TraceLineRobot(entry.text), entry.robot) << entry.text;
}

// The counter robot alone in seat 1, with its source map.
struct CounterBattle {
    CounterBattle() : timeline(BattleOfSources({std::string(test_support::kCounterSource)}, 200))
    {
        // The battle file holds only the program, so the source is compiled a second time for its
        // map. Both compiles must use the same source and dictionary, or the addresses would not
        // fit.
        CompileResult result = CompileSourceText(test_support::kCounterSource, test_support::ShippedDictionary());
        map = result.map;
        std::string reason;
        EXPECT_TRUE(timeline.Prepare(reason)) << reason;
        timeline.SeekTo(0);
    }
    // Goes from the name through the map to the number the machine knows. An unknown name fails
    // the test and gives 0. Robot 1 must still be in the battle.
    double Variable(std::string_view name)
    {
        for (const VariableEntry& entry : map.variables) {
            if (entry.name == name)
                return timeline.GetWorld().FindRobot(1)->Control().Variable(entry.number);
        }
        ADD_FAILURE() << "no variable " << name;
        return 0;
    }
    // The counter is the address of the instruction that runs next, so at a breakpoint this is the
    // line about to run.
    std::int32_t Line() { return map.LineAt(timeline.GetWorld().FindRobot(1)->Control().Counter().value); }

    BattleTimeline timeline;
    SourceMap map;
};

TEST(TimelineBreakpoints, StopBeforeTheLineRuns)
{
    CounterBattle battle;
    const std::vector<std::size_t> line6 = battle.map.AddressesOfLine(6);
    ASSERT_FALSE(line6.empty());
    ASSERT_EQ(battle.timeline.RunToAddress(1, line6), RunStop::Breakpoint);
    EXPECT_EQ(battle.Line(), 6);
    EXPECT_EQ(battle.Variable("N"), 4.0);
    EXPECT_EQ(battle.Variable("M"), 0.0);
    // Run again: the loop goes round once and stops on the same line.
    ASSERT_EQ(battle.timeline.RunToAddress(1, line6), RunStop::Breakpoint);
    // The second run starts on a breakpoint address and must still move on: M becomes 10, then the
    // next loop makes N 5.
    EXPECT_EQ(battle.Line(), 6);
    EXPECT_EQ(battle.Variable("N"), 5.0);
    EXPECT_EQ(battle.Variable("M"), 10.0);
}

TEST(TimelineBreakpoints, AnUnreachedAddressRunsToTheEnd)
{
    CounterBattle battle;
    // An address far beyond the small program, which its counter never reaches.
    const std::vector<std::size_t> nowhere = {1u << 30};
    EXPECT_EQ(battle.timeline.RunToAddress(1, nowhere), RunStop::BattleOver);
    EXPECT_TRUE(battle.timeline.AtEnd());
    EXPECT_EQ(battle.timeline.StepRobot(1), RunStop::BattleOver);
    // Seat 3 is empty. That is reported even though the battle is over, which is the answer robot
    // 1 gets.
    EXPECT_EQ(battle.timeline.RunToAddress(3, nowhere), RunStop::RobotGone);
}

TEST(TimelineBreakpoints, RunUntilAVariableChangesStopsAfterItsStore)
{
    CounterBattle battle;
    // -1 stands for a name not found, and the check after the loop stops the test then.
    std::int32_t m = -1;
    for (const VariableEntry& entry : battle.map.variables) {
        if (entry.name == "M")
            m = entry.number;
    }
    ASSERT_GE(m, 0);
    ASSERT_EQ(battle.timeline.RunUntilVariableChanges(1, m), RunStop::VariableChanged);
    EXPECT_EQ(battle.Variable("M"), 10.0);
    EXPECT_EQ(battle.Variable("N"), 4.0);
    // The store was the last step: one step back and M is as it was.
    ASSERT_TRUE(battle.timeline.StepBack());
    EXPECT_EQ(battle.Variable("M"), 0.0);
}

TEST(ProgramSourceTest, AListingWithoutAMapNamesVariablesByNumber)
{
    CompileResult result = CompileSourceText(test_support::kCounterSource, test_support::ShippedDictionary());
    const ProgramSource bare = FindProgramSource("", result.program, std::nullopt, "", std::nullopt);
    EXPECT_FALSE(bare.map);
    ASSERT_FALSE(bare.listing.empty());
    EXPECT_EQ(bare.LineAt(0), 0);
    EXPECT_EQ(bare.VariableName(7), "#7");
    const ProgramSource mapped = FindProgramSource("", result.program, result.map, "", std::nullopt);
    ASSERT_TRUE(mapped.map);
    EXPECT_EQ(mapped.LineAt(mapped.listing.back().offset), 8);
    // A map made for other bytes is not used.
    std::vector<std::uint8_t> other = result.program;
    // One more byte is enough to make the program differ from the one the map was made for.
    other.push_back(0);
    EXPECT_FALSE(FindProgramSource("", other, result.map, "", std::nullopt).map);
    // Every address finds the instruction it lies in.
    for (std::size_t i = 0; i < mapped.listing.size(); ++i) {
        EXPECT_EQ(mapped.InstructionAt(mapped.listing[i].offset), i);
        // Only an instruction longer than one byte has an address inside it; for a shorter one,
        // offset + 1 is already the next instruction. The last one has no next offset to measure
        // by, so only its start is tried.
        if (i + 1 < mapped.listing.size() && mapped.listing[i + 1].offset > mapped.listing[i].offset + 1) {
            EXPECT_EQ(mapped.InstructionAt(mapped.listing[i].offset + 1), i);
        }
    }
}

}  // namespace
}  // namespace wyrmeld

// A battle taken apart for the debugger: stepping machine by machine or
// round by round gives the battle that whole events give, and a snapshot
// restored goes on exactly as the battle it was taken from.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "compiler/compiler.h"
#include "robot/tank.h"
#include "tests/world/fixture_programs.h"
#include "tests/world/world_fixture.h"
#include "world/battle_driver.h"
#include "world/battle_record.h"

namespace wyrmeld {
namespace {

namespace fs = std::filesystem;

// A battle to take apart: its slots and its configuration.
struct Battle {
    const char* name;
    std::vector<RobotProgram> slots;
    std::string configuration;
};

std::vector<std::uint8_t> CompiledSample(const std::string& name)
{
    const fs::path data = WYRMELD_DATA_DIR;
    const CompileResult result =
        CompileSource((data / "robots" / (name + ".dna")).string(), (data / "Tavrin10.GOD").string());
    EXPECT_EQ(result.status, 1) << name;
    return result.program;
}

// Four hunters of the fixture (shots, hits, explosions, robots destroyed), and
// four of the shipped samples with the shipped parts (scans, turns, traces).
std::vector<Battle> Battles()
{
    const std::vector<std::uint8_t> hunter = test_support::HunterProgram().Bytes();
    std::vector<RobotProgram> samples;
    for (const char* name : {"chaser", "dodger", "wallrunner", "turret"})
        samples.push_back(RobotProgram{std::string(name) + ".kvo", CompiledSample(name)});
    return {
        {"hunters", std::vector<RobotProgram>(4, RobotProgram{"hunter.kvo", hunter}), test_support::FixtureConfig()},
        {"samples", samples, (fs::path(WYRMELD_DATA_DIR) / "World.Cfg").string()},
    };
}

// Records every event that ran; the cap keeps a broken battle from running on.
constexpr std::int64_t kMostEvents = 20000;

std::string Line(const EventReport& report, const BattleDriver& driver)
{
    std::string line;
    if (report.ran)
        AppendRecordLine(line, report, driver.GetWorld());
    return line;
}

enum class Pace { Events, Rounds, Steps };

// The rest of the battle's record, run at the pace; an event is recorded when
// it finishes.
std::vector<std::string> RunToEnd(BattleDriver& driver, Pace pace)
{
    std::vector<std::string> record;
    while (driver.Running() != BattleTimer::None && static_cast<std::int64_t>(record.size()) < kMostEvents) {
        bool finished = false;
        switch (pace) {
        case Pace::Events:
            finished = driver.RunNextEvent().ran;
            break;
        case Pace::Rounds:
            finished = driver.StepRound();
            break;
        case Pace::Steps:
            finished = driver.StepMachine().finishedEvent;
            break;
        }
        if (finished && driver.LastEvent().ran)
            record.push_back(Line(driver.LastEvent(), driver));
    }
    return record;
}

// Empty when both records are equal, else where they part.
std::string Difference(const std::vector<std::string>& actual, const std::vector<std::string>& expected)
{
    for (std::size_t index = 0; index < std::min(actual.size(), expected.size()); ++index) {
        if (actual[index] != expected[index])
            return "line " + std::to_string(index + 1) + ":\n  " + actual[index].substr(0, 300) + "\nexpected\n  " +
                   expected[index].substr(0, 300);
    }
    if (actual.size() != expected.size())
        return std::to_string(actual.size()) + " lines, expected " + std::to_string(expected.size());
    return {};
}

std::vector<std::string> WholeRecord(const Battle& battle, Pace pace)
{
    BattleHooks hooks;
    BattleDriver driver(hooks);
    driver.Start(battle.configuration, battle.slots);
    return RunToEnd(driver, pace);
}

TEST(Stepping, RoundsAndMachineStepsGiveTheRecordOfWholeEvents)
{
    for (const Battle& battle : Battles()) {
        SCOPED_TRACE(battle.name);
        const std::vector<std::string> events = WholeRecord(battle, Pace::Events);
        ASSERT_LT(events.size(), static_cast<std::size_t>(kMostEvents)) << "the battle did not end";
        for (const Pace pace : {Pace::Rounds, Pace::Steps}) {
            SCOPED_TRACE(pace == Pace::Rounds ? "rounds" : "steps");
            EXPECT_EQ(Difference(WholeRecord(battle, pace), events), "");
        }
    }
}

TEST(Stepping, EachRoundStepsEveryRobotOnceInRosterOrder)
{
    const std::vector<std::uint8_t> hunter = test_support::HunterProgram().Bytes();
    // Robot 2's seat is empty: the roster holds 1, 3 and 4.
    const std::vector<RobotProgram> slots = {{"a", hunter}, {}, {"c", hunter}, {"d", hunter}};
    BattleHooks hooks;
    BattleDriver driver(hooks);
    driver.Start(test_support::FixtureConfig(), slots);
    // Start-up events have no program steps: each call runs one whole.
    for (int event = 1; event <= BattleDriver::kStartupEvents; ++event) {
        const MachineStep step = driver.StepMachine();
        EXPECT_FALSE(step.stepped);
        EXPECT_TRUE(step.finishedEvent);
        EXPECT_EQ(driver.EventsRun(), event);
    }
    ASSERT_EQ(driver.Running(), BattleTimer::Battle);

    for (int round = 1; round <= BattleDriver::kProgramStepsPerBattleEvent; ++round) {
        for (const std::int32_t number : {1, 3, 4}) {
            SCOPED_TRACE("round " + std::to_string(round) + ", robot " + std::to_string(number));
            // Before the first step no event is open yet.
            if (driver.InEvent()) {
                ASSERT_NE(driver.NextToStep(), nullptr);
                EXPECT_EQ(driver.NextToStep()->Number(), number);
            }
            const std::int32_t counter = driver.GetWorld().FindRobot(number)->Control().Counter().value;
            const MachineStep step = driver.StepMachine();
            ASSERT_TRUE(step.stepped);
            EXPECT_FALSE(step.finishedEvent);
            EXPECT_EQ(step.round, round);
            EXPECT_EQ(step.robot, number);
            EXPECT_EQ(step.address, counter);
            EXPECT_EQ(driver.Round(), round);
            EXPECT_EQ(driver.EventsRun(), BattleDriver::kStartupEvents + 1);
        }
    }
    EXPECT_TRUE(driver.InEvent());
    EXPECT_EQ(driver.NextToStep(), nullptr);
    // The call after the last step finishes the event.
    const MachineStep last = driver.StepMachine();
    EXPECT_FALSE(last.stepped);
    EXPECT_TRUE(last.finishedEvent);
    EXPECT_FALSE(driver.InEvent());
    EXPECT_EQ(driver.LastEvent().tick, BattleDriver::kStartupEvents + 1);
    EXPECT_EQ(driver.LastEvent().kind, BattleTimer::Battle);
}

TEST(Stepping, AStepReportsTheRequestItRaisedAndItsAnswer)
{
    // Robot 1 asks for its battery level, scans for robots, then idles.
    ProgramBuilder asker;
    asker.Request(RequestCode::BatteryLevel).Load(0.0).Request(RequestCode::RobotScan);
    asker.Label("idle").Jump("idle");
    const std::vector<RobotProgram> slots = {{"asker", asker.Bytes()}, {"idle", test_support::IdleProgram().Bytes()}};
    BattleHooks hooks;
    BattleDriver driver(hooks);
    driver.Start(test_support::FixtureConfig(), slots);
    while (driver.Running() == BattleTimer::Startup)
        driver.RunNextEvent();
    const Tank& robot = *driver.GetWorld().roster.Data()->get();
    const double battery = robot.Battery().Level();

    struct Expected {
        std::int32_t code;
        bool answered;
        double answer;
    };
    // Robot 1's first three steps, each followed by robot 2's.
    const Expected expected[] = {
        {static_cast<std::int32_t>(RequestCode::BatteryLevel), true, battery},
        {0, false, 0.0},
        {static_cast<std::int32_t>(RequestCode::RobotScan), true, 1.0},
    };
    for (const Expected& step : expected) {
        SCOPED_TRACE(step.code);
        const MachineStep first = driver.StepMachine();
        ASSERT_EQ(first.robot, 1);
        EXPECT_EQ(first.request.code, step.code);
        driver.StepMachine();
        if (step.code == 0)
            continue;
        const RequestRecord* record = driver.GetWorld().LastRequest(1);
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->code, step.code);
        EXPECT_EQ(record->answered, step.answered);
        EXPECT_EQ(record->answer, step.answer);
    }
    EXPECT_EQ(driver.GetWorld().LastRequest(2)->code, 0);
    EXPECT_EQ(driver.GetWorld().LastRequest(5), nullptr);
}

// Where a snapshot is taken: after some whole events, then some machine steps.
struct SnapshotPoint {
    std::int64_t events;
    int steps;
};

TEST(Snapshot, ARestoredBattleGoesOnExactlyAsTheOriginal)
{
    const SnapshotPoint points[] = {
        {0, 0},    // before the first event
        {2, 0},    // in the start-up
        {4, 0},    // at the hand-over to the battle timer
        {60, 0},   // mid-battle
        {60, 7},   // mid-event, mid-round
        {60, 90},  // mid-event, at a round's end (three robots alive or four)
        {180, 0},  // after the decision, while the battle lingers
        {180, 33},
    };
    for (const Battle& battle : Battles()) {
        for (const SnapshotPoint& point : points) {
            SCOPED_TRACE(std::string(battle.name) + " at " + std::to_string(point.events) + " events and " +
                         std::to_string(point.steps) + " steps");
            BattleHooks hooks;
            BattleDriver original(hooks);
            original.Start(battle.configuration, battle.slots);
            for (std::int64_t event = 0; event < point.events && original.Running() != BattleTimer::None; ++event)
                original.RunNextEvent();
            for (int step = 0; step < point.steps; ++step)
                original.StepMachine();
            const BattleSnapshot snapshot = original.Snapshot();
            ASSERT_TRUE(snapshot.IsValid());
            EXPECT_EQ(snapshot.EventsRun(), original.EventsRun());

            // The snapshot must not share anything with the battle it came
            // from: the original runs to its end, and a driver that ran
            // another battle is restored from it.
            const std::vector<std::string> expected = RunToEnd(original, Pace::Events);
            BattleDriver other(hooks);
            other.Start(battle.configuration, std::vector<RobotProgram>(1, battle.slots[0]));
            for (int event = 0; event < 10; ++event)
                other.RunNextEvent();
            other.Restore(snapshot);
            EXPECT_EQ(other.EventsRun(), snapshot.EventsRun());
            EXPECT_EQ(Difference(RunToEnd(other, Pace::Events), expected), "");
            EXPECT_EQ(other.Winner(), original.Winner());
            EXPECT_EQ(other.DecidedAt(), original.DecidedAt());
            EXPECT_EQ(other.GetWorld().tallies, original.GetWorld().tallies);

            // The original itself goes back in time and plays on alike, by
            // machine steps this time.
            original.Restore(snapshot);
            EXPECT_EQ(Difference(RunToEnd(original, Pace::Steps), expected), "");
        }
    }
}

TEST(Snapshot, RestoringKeepsTheLastEventReport)
{
    const std::vector<std::uint8_t> hunter = test_support::HunterProgram().Bytes();
    BattleHooks hooks;
    BattleDriver driver(hooks);
    driver.Start(test_support::FixtureConfig(), std::vector<RobotProgram>(4, RobotProgram{"h", hunter}));
    // Run until an event destroys a robot, so the report has a list to show.
    while (driver.Running() != BattleTimer::None && driver.RunNextEvent().destroyed.empty()) {
    }
    ASSERT_FALSE(driver.LastEvent().destroyed.empty());
    const std::string line = Line(driver.LastEvent(), driver);
    const BattleSnapshot snapshot = driver.Snapshot();
    BattleDriver other(hooks);
    other.Restore(snapshot);
    EXPECT_EQ(Line(other.LastEvent(), other), line);
    EXPECT_EQ(other.LastEvent().destroyed.data(),
              other.GetWorld().destroyed.data() +
                  (other.GetWorld().destroyed.size() - other.LastEvent().destroyed.size()));
}

}  // namespace
}  // namespace wyrmeld

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "machine/instructions.h"
#include "tests/support/directories.h"
#include "tests/world/world_fixture.h"
#include "world/trace_line.h"
#include "world/world.h"

namespace wyrmeld {
namespace {

using test_support::AddEmptySlot;
using test_support::AddProgram;
using test_support::FixtureConfig;
using test_support::IdleProgram;
using test_support::Names;
using test_support::Place;

TEST(WorldTest, NumbersRobotsInCallOrderAndEmptySlotsUseUpTheirNumber)
{
    World world;
    AddEmptySlot(world);
    EXPECT_NE(AddProgram(world, IdleProgram()), nullptr);
    world.AddRobot(FixtureConfig(), "/nonexistent/robot.kvo");
    EXPECT_NE(AddProgram(world, IdleProgram()), nullptr);
    EXPECT_EQ(world.nextNumber, 5);
    EXPECT_EQ(Names(world.roster), (std::vector<std::string>{"2", "4"}));
    EXPECT_EQ(world.FindRobot(1), nullptr);
    EXPECT_EQ(world.FindRobot(3), nullptr);
    EXPECT_EQ(world.FindRobot(2)->Number(), 2);
    EXPECT_TRUE(world.messages.IsEmpty());
    int count = -1;
    EXPECT_FALSE(world.IsBattleOver(count));
    EXPECT_EQ(count, 2);
}

TEST(WorldTest, AnEmptyWorldIsOverWithNobodyLeft)
{
    World world;
    for (int slot = 0; slot < 4; ++slot)
        AddEmptySlot(world);
    int count = -1;
    EXPECT_TRUE(world.IsBattleOver(count));
    EXPECT_EQ(count, 0);
    EXPECT_EQ(world.nextNumber, 5);
    AddProgram(world, IdleProgram());
    EXPECT_TRUE(world.IsBattleOver(count));
    EXPECT_EQ(count, 1);
}

TEST(WorldTest, LoadsProgramFilesAndImagesAlike)
{
    const test_support::TemporaryDirectory directory;
    const std::filesystem::path file = directory.Path() / "idle.kvo";
    ASSERT_EQ(IdleProgram().WriteFile(file.string()), 1);
    World world;
    world.AddRobot(FixtureConfig(), file.string());
    world.AddRobot(FixtureConfig(), IdleProgram().Bytes());
    world.AddRobot(FixtureConfig(), std::vector<std::uint8_t>());  // an empty program loads and idles
    EXPECT_EQ(Names(world.roster), (std::vector<std::string>{"1", "2", "3"}));
    EXPECT_EQ(world.FindRobot(1)->Control().Image(), IdleProgram().Bytes());
}

TEST(WorldTest, GivesEachRobotItsTravelAreaBeforeTheProgramRuns)
{
    // The program stores the seeded width in its first instruction.
    ProgramBuilder program;
    program.LoadVariable(arena_variable::kAreaWidth).Store(1).LoadVariable(arena_variable::kAreaHeight).Store(2);
    World world;
    Tank* robot = AddProgram(world, program);
    EXPECT_EQ(robot->Control().Variable(arena_variable::kAreaWidth), 484.0);
    EXPECT_EQ(robot->Control().Variable(arena_variable::kAreaHeight), 484.0);
    for (int step = 0; step < 4; ++step)
        world.StepPrograms();
    EXPECT_EQ(robot->Control().Variable(1), 484.0);
    EXPECT_EQ(robot->Control().Variable(2), 484.0);

    struct Case {
        double x;
        double y;
        double placedX;
        double placedY;
    };
    const Case cases[] = {{3.0, 600.0, 8.0, 492.0}, {-50.0, 8.0, 8.0, 8.0}, {20.0, 480.0, 20.0, 480.0}};
    for (const Case& c : cases) {
        robot->Dash().SetTankX(c.x);
        robot->Dash().SetTankY(c.y);
        EXPECT_EQ(robot->Dash().X(), c.placedX);
        EXPECT_EQ(robot->Dash().Y(), c.placedY);
    }
}

TEST(WorldTest, FindRobotLeavesTheRosterCursorWhereItWas)
{
    World world;
    for (int slot = 0; slot < 4; ++slot)
        AddProgram(world, IdleProgram());
    world.roster.First();
    world.roster.Next();
    world.roster.Next();
    for (const int number : {1, 4, 3, 9, 0, -1}) {
        SCOPED_TRACE(number);
        world.FindRobot(number);
        EXPECT_EQ(world.roster.Name(), "3");
        EXPECT_EQ(world.roster.SavedCount(), 0);
    }
}

// FindRobot keeps the robots by number beside the roster: after every way
// the roster changes it must find what a walk of the roster finds, the
// first robot of the number in roster order, and never a robot that has
// left or one of the world a copy was made from.
TEST(WorldTest, FindRobotFindsWhatAWalkOfTheRosterFindsAfterEveryChange)
{
    const auto walk = [](World& world, std::int32_t number) {
        Tank* found = nullptr;
        world.roster.ForEach([&](std::string_view, const std::unique_ptr<Tank>& robot) {
            if (found == nullptr && robot->Number() == number)
                found = robot.get();
        });
        return found;
    };
    const auto expectAsWalked = [&](World& world, const char* after) {
        SCOPED_TRACE(after);
        for (const std::int32_t number : {-1, 0, 1, 2, 3, 4, 5, 6}) {
            SCOPED_TRACE(number);
            EXPECT_EQ(world.FindRobot(number), walk(world, number));
        }
    };
    World world;
    expectAsWalked(world, "nothing yet");
    for (int slot = 0; slot < 4; ++slot)
        AddProgram(world, IdleProgram());
    expectAsWalked(world, "four robots");

    world.roster.First();
    world.roster.Next();
    world.roster.Next();
    world.roster.RemoveCurrent();  // robot 3, as a destroyed robot leaves
    expectAsWalked(world, "robot 3 removed");
    AddProgram(world, IdleProgram());
    expectAsWalked(world, "robot 5 added");

    // A second robot 2 ahead of the first: the first in roster order counts.
    world.roster.First();
    world.roster.Insert(std::make_unique<Tank>(FixtureConfig(), 2), "2");
    expectAsWalked(world, "a second robot 2");
    world.roster.First();
    world.roster.Next();
    world.roster.RemoveCurrent();
    expectAsWalked(world, "the first robot 2 removed");

    World other;
    for (int slot = 0; slot < 3; ++slot)
        AddProgram(other, IdleProgram());
    world.CopyFrom(other);
    expectAsWalked(world, "copied from a world of three");
    EXPECT_NE(world.FindRobot(1), other.FindRobot(1));
    other.Reset();
    expectAsWalked(other, "the world copied from reset");
    expectAsWalked(world, "the world copied from reset, in the copy");

    world.Reset();
    expectAsWalked(world, "reset");
    AddProgram(world, IdleProgram());
    expectAsWalked(world, "a robot after the reset");
}

TEST(WorldTest, ResetEmptiesTheWorldAndShellIdsGoOn)
{
    World world;
    AddProgram(world, IdleProgram());
    EnergyStore shot(10);
    world.shells.Fire(1.0, 1.0, shot, 0, 1);
    world.destroyed.push_back({3, 100, 5});
    world.Reset();
    EXPECT_TRUE(world.roster.IsEmpty());
    EXPECT_TRUE(world.shells.inFlight.IsEmpty());
    EXPECT_TRUE(world.destroyed.empty());
    EXPECT_EQ(world.nextNumber, 1);
    EnergyStore next(10);
    world.shells.Fire(1.0, 1.0, next, 0, 1);
    EXPECT_EQ(Names(world.shells.inFlight), (std::vector<std::string>{"1"}));
    EXPECT_EQ(AddProgram(world, IdleProgram())->Number(), 1);
}

std::vector<std::string> Texts(const CursorList<TraceEntry>& list)
{
    std::vector<std::string> texts;
    list.ForEach([&](std::string_view, const TraceEntry& entry) { texts.push_back(entry.Text()); });
    return texts;
}

// A whole event's rounds run each program ahead to its next request; the
// requests must still be answered round by round, in roster order, exactly
// as single rounds answer them, and the roster's cursor must end where single
// rounds leave it, whether the answers are noted or not. A roster of more
// than a battle's four robots steps by single rounds, and a call of more
// rounds than go at once by stretches of them, with the same result.
TEST(WorldTest, ProgramRoundsAnswerRequestsInTheOrderOfSingleRounds)
{
    // Robot n idles `delays[n]` steps between its traces, so the robots raise
    // their requests in rounds that interleave.
    const int delays[] = {0, 4, 0, 1, 2, 6, 3, 0};
    const auto program = [&](int robot) {
        ProgramBuilder builder;
        builder.Label("top");
        for (int idle = 0; idle < delays[robot]; ++idle)
            builder.Op(static_cast<Opcode>(9));
        builder.Load(robot).Trace(robot * 10 + 1).Request(RequestCode::BatteryLevel).Store(robot).Jump("top");
        return builder;
    };
    struct Case {
        const char* name;
        std::vector<std::int32_t> robots;  // each its own number; 0: an empty seat
    };
    const Case cases[] = {
        {"four robots, the second seat empty", {1, 0, 3, 4, 5}},
        {"four robots", {1, 2, 3, 4}},
        {"two robots", {1, 2}},
        {"one robot", {1}},
        {"six robots", {1, 2, 3, 4, 5, 6}},
    };
    // Rounds per call: a battle's event, fewer, and around and past the
    // stretch of rounds that go at once.
    const int counts[] = {30, 7, 31, 32, 1, 75, 62, 30};
    for (const Case& test : cases) {
        for (const bool noted : {true, false}) {
            SCOPED_TRACE(test.name);
            SCOPED_TRACE(noted ? "noted" : "not noted");
            World rounds;
            World single;
            for (World* world : {&rounds, &single}) {
                world->KeepRequestNotes(noted);
                for (const std::int32_t robot : test.robots) {
                    if (robot == 0)
                        AddEmptySlot(*world);
                    else
                        AddProgram(*world, program(robot));
                }
            }
            for (const int count : counts) {
                SCOPED_TRACE(count);
                rounds.StepProgramRounds(count);
                test_support::StepPrograms(single, count);
                EXPECT_EQ(Texts(rounds.messages), Texts(single.messages));
                ASSERT_NE(rounds.roster.Data(), nullptr);
                EXPECT_EQ((*rounds.roster.Data())->Number(), (*single.roster.Data())->Number());
                for (const std::int32_t number : test.robots) {
                    if (number == 0)
                        continue;
                    SCOPED_TRACE(number);
                    const ControlParts& machine = rounds.FindRobot(number)->Control();
                    const ControlParts& expected = single.FindRobot(number)->Control();
                    EXPECT_EQ(machine.Counter().value, expected.Counter().value);
                    EXPECT_EQ(machine.Accumulator(), expected.Accumulator());
                    EXPECT_EQ(machine.Variable(number), expected.Variable(number));
                    EXPECT_EQ(rounds.LastRequest(number) == nullptr, single.LastRequest(number) == nullptr);
                    if (rounds.LastRequest(number) != nullptr) {
                        EXPECT_EQ(rounds.LastRequest(number)->code, single.LastRequest(number)->code);
                        EXPECT_EQ(rounds.LastRequest(number)->line, single.LastRequest(number)->line);
                    }
                }
            }
            EXPECT_GT(Texts(rounds.messages).size(), 20u);
        }
    }
}

// The rounds keep what they know of the roster's robots from one event to
// the next; every change of the roster between events (a robot that leaves
// as a destroyed robot does, one that enters, a copy of another world or of
// an earlier state, as a snapshot's restore makes) must reach them, so that
// the rounds still answer as single rounds do and never run a robot that has
// left or one of the world copied from.
TEST(WorldTest, ProgramRoundsFollowTheRosterWhenItChangesBetweenEvents)
{
    const auto program = [](int robot) {
        ProgramBuilder builder;
        builder.Label("top");
        for (int idle = 0; idle < robot % 3; ++idle)
            builder.Op(static_cast<Opcode>(9));
        builder.Load(robot).Trace(robot * 10 + 1).Request(RequestCode::BatteryLevel).Store(robot).Jump("top");
        return builder;
    };
    const auto removeAt = [](World& world, int place) {
        world.roster.First();
        for (int step = 0; step < place; ++step)
            world.roster.Next();
        world.roster.RemoveCurrent();
    };
    World rounds;
    World single;
    World earlierRounds;
    World earlierSingle;
    struct Change {
        const char* name;
        std::function<void(World& world, World& earlier)> apply;
    };
    const Change changes[] = {
        {"four robots", [&](World&, World&) {}},
        {"the third robot leaves", [&](World& world, World&) { removeAt(world, 2); }},
        {"a robot enters", [&](World& world, World&) { AddProgram(world, program(5)); }},
        {"an earlier state kept", [&](World& world, World& earlier) { earlier.CopyFrom(world); }},
        {"the first robot leaves", [&](World& world, World&) { removeAt(world, 0); }},
        {"the last robot leaves", [&](World& world, World&) { removeAt(world, 2); }},
        {"the earlier state restored", [&](World& world, World& earlier) { world.CopyFrom(earlier); }},
        {"the earlier state reset after the restore", [&](World&, World& earlier) { earlier.Reset(); }},
        {"copied from a world of two",
         [&](World& world, World&) {
             World two;
             AddProgram(two, program(6));
             AddProgram(two, program(7));
             world.CopyFrom(two);
         }},
        {"every robot leaves",
         [&](World& world, World&) {
             while (!world.roster.IsEmpty())
                 removeAt(world, 0);
         }},
        {"a robot enters an empty roster", [&](World& world, World&) { AddProgram(world, program(8)); }},
    };
    for (World* world : {&rounds, &single}) {
        for (int robot = 1; robot <= 4; ++robot)
            AddProgram(*world, program(robot));
    }
    for (const Change& change : changes) {
        SCOPED_TRACE(change.name);
        change.apply(rounds, earlierRounds);
        change.apply(single, earlierSingle);
        // Two events after each change: the first makes the rounds' view of
        // the roster again, the second uses it as made.
        for (int event = 0; event < 2; ++event) {
            SCOPED_TRACE(event);
            rounds.StepProgramRounds(30);
            test_support::StepPrograms(single, 30);
            ASSERT_EQ(Names(rounds.roster), Names(single.roster));
            EXPECT_EQ(Texts(rounds.messages), Texts(single.messages));
            if (single.roster.IsEmpty())
                continue;
            ASSERT_NE(rounds.roster.Data(), nullptr);
            EXPECT_EQ((*rounds.roster.Data())->Number(), (*single.roster.Data())->Number());
            single.roster.ForEach([&](std::string_view, const std::unique_ptr<Tank>& robot) {
                SCOPED_TRACE(robot->Number());
                const ControlParts& machine = rounds.FindRobot(robot->Number())->Control();
                EXPECT_EQ(machine.Counter().value, robot->Control().Counter().value);
                EXPECT_EQ(machine.Variable(robot->Number()), robot->Control().Variable(robot->Number()));
            });
        }
    }
}

// A world told that nobody reads its request notes and trace lines answers
// every request as one that keeps them, leaves the notes as they were and
// queues no lines.
TEST(WorldTest, RequestNotesAndTraceLinesLeftOutChangeNoAnswer)
{
    // Scans, details of robots and shells, values of another robot, traces, turns and shots.
    const auto program = [](int robot) {
        ProgramBuilder builder;
        builder.Load(robot * 10.0).Request(RequestCode::SetCannonPower).Label("top");
        builder.Load(0.0).Request(RequestCode::RobotScan).RobotScanFirst().Label("robots");
        builder.RobotScanItem("shells").LoadVariable(arena_variable::kRobotBearing).Store(robot);
        builder.RobotScanNext("robots").Label("shells");
        builder.Load(0.0).Request(RequestCode::ShellScan).ShellScanFirst().ShellScanItem("value");
        builder.LoadVariable(arena_variable::kShellBearing).Store(robot + 10).Label("value");
        builder.Load(robot % 4 + 1).Request(RequestCode::RobotBearing).Store(robot + 20).Trace(robot);
        builder.Load(robot * 37.0).Request(RequestCode::Turn).LoadVariable(robot).Request(RequestCode::Fire);
        builder.Jump("top");
        return builder;
    };
    World kept;
    World left;
    left.KeepRequestNotes(false);
    left.KeepTraceLines(false);
    std::size_t lines = 0;
    for (World* world : {&kept, &left}) {
        for (int robot = 1; robot <= 4; ++robot)
            Place(*AddProgram(*world, program(robot)), 60.0 * robot, 400.0 - 70.0 * robot);
    }
    for (int event = 0; event < 40; ++event) {
        SCOPED_TRACE(event);
        for (World* world : {&kept, &left}) {
            world->StepProgramRounds(30);
            world->roster.ForEach([](std::string_view, const std::unique_ptr<Tank>& robot) { robot->Tick(); });
            DisplayList effects;
            world->UpdateShells(effects);
        }
        lines += kept.messages.Size();
        kept.messages.Clear();
        EXPECT_TRUE(left.messages.IsEmpty());
        ASSERT_EQ(Names(kept.roster), Names(left.roster));
        EXPECT_EQ(Names(kept.shells.inFlight), Names(left.shells.inFlight));
        for (const std::string& name : Names(kept.roster)) {
            SCOPED_TRACE(name);
            const Tank& expected = *kept.FindRobot(std::stoi(name));
            const Tank& robot = *left.FindRobot(std::stoi(name));
            EXPECT_EQ(robot.Control().Counter().value, expected.Control().Counter().value);
            EXPECT_EQ(robot.Control().Accumulator(), expected.Control().Accumulator());
            std::vector<std::pair<std::int32_t, double>> variables;
            std::vector<std::pair<std::int32_t, double>> expectedVariables;
            robot.Control().Variables().ForEach([&](std::int32_t n, double v) { variables.emplace_back(n, v); });
            expected.Control().Variables().ForEach(
                [&](std::int32_t n, double v) { expectedVariables.emplace_back(n, v); });
            EXPECT_EQ(variables, expectedVariables);
            EXPECT_EQ(left.LastRequest(robot.Number())->code, 0);
        }
    }
    EXPECT_FALSE(kept.shells.inFlight.IsEmpty());
    EXPECT_NE(kept.LastRequest(1)->code, 0);
    EXPECT_GT(lines, 40u);
}

}  // namespace
}  // namespace wyrmeld

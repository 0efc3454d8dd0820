#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "robot/tank.h"
#include "tests/world/world_fixture.h"
#include "world/shell.h"

namespace wyrmeld {
namespace {

using test_support::Names;

// A 15 by 15 robot body centred at (x, y).
BoundingBox Body(double x, double y)
{
    BoundingBox body;
    body.Centre().SetX(x);
    body.Centre().SetY(y);
    body.SetWidth(15.0);
    body.SetHeight(15.0);
    return body;
}

void FireOne(ShellList& shells, double x, double y, std::int32_t heading, std::int32_t owner, std::int32_t power = 50)
{
    EnergyStore shot(power);
    ASSERT_EQ(shells.Fire(x, y, shot, heading, owner), 1);
    shells.Current()->SetBounds(Shell::kBoundLow, Shell::kBoundHigh);
}

TEST(ShellTest, TakesTheWholeShotAndKeepsItsHeadingAsFired)
{
    EnergyStore shot(37);
    Shell shell(10.0, 20.0, shot, 400, 3);
    EXPECT_EQ(shot.Amount(), EnergyStore::kExhausted);
    EXPECT_EQ(shell.Power(), 37);
    EXPECT_EQ(shell.Heading(), 400);
    EXPECT_EQ(shell.Owner(), 3);
    EXPECT_EQ(shell.X(), 10.0);
    EXPECT_EQ(shell.Y(), 20.0);
    EXPECT_EQ(shell.Box().Width(), 10.0);
    EXPECT_EQ(shell.PreviousBox().Width(), 1.0);
}

TEST(ShellTest, MovesTenUnitsAlongItsHeading)
{
    struct Case {
        std::int32_t heading;
        double dx;
        double dy;
    };
    const Case cases[] = {
        {0, 10.0, 0.0},
        {90, 0.0, -10.0},
        {180, -10.0, 0.0},
        {270, 0.0, 10.0},
        {400, 7.66, -6.43},  // flies like 40
        {-320, 7.66, -6.43},
        {2147483647, std::sin((2147483647.0 + 90.0) * Shell::kDegreesToRadians) * 10.0,
         std::cos((2147483647.0 + 90.0) * Shell::kDegreesToRadians) * 10.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.heading);
        EnergyStore shot(10);
        Shell shell(250.0, 250.0, shot, c.heading, 1);
        shell.SetBounds(Shell::kBoundLow, Shell::kBoundHigh);
        shell.Move();
        EXPECT_NEAR(shell.X() - 250.0, c.dx, 0.01);
        EXPECT_NEAR(shell.Y() - 250.0, c.dy, 0.01);
        EXPECT_NEAR(shell.Speed(), 10.0, 1e-12);
        EXPECT_EQ(shell.PreviousBox().Centre().X(), 250.0);
        EXPECT_EQ(shell.X(), 250.0 + shell.StepX());
    }
}

TEST(ShellTest, LeavesTheArenaWhenClampedToItsBounds)
{
    EnergyStore shot(10);
    Shell shell(492.0, 100.0, shot, 0, 1);
    shell.SetBounds(Shell::kBoundLow, Shell::kBoundHigh);
    shell.Move();
    EXPECT_NEAR(shell.X(), 502.0, 1e-9);
    EXPECT_TRUE(shell.IsInArena());
    shell.Move();
    EXPECT_EQ(shell.X(), 510.0);
    EXPECT_FALSE(shell.IsInArena());
}

TEST(ShellTest, SweptBoxLiesBehindThePath)
{
    // Heading 0 from (100, 100) to (110, 100): the box reaches from the old
    // box's low corner away from the new box's high corner.
    EnergyStore shot(10);
    Shell shell(100.0, 100.0, shot, 0, 1);
    shell.SetBounds(Shell::kBoundLow, Shell::kBoundHigh);
    shell.Move();
    const BoundingBox swept = shell.SweptBox();
    // The shells' degree factor is not quite pi / 180: heading 0 drifts a
    // few millionths off the axis.
    EXPECT_NEAR(swept.LowCorner().X(), 84.0, 1e-4);
    EXPECT_NEAR(swept.HighCorner().X(), 99.5, 1e-4);
    EXPECT_NEAR(swept.LowCorner().Y(), 94.0, 1e-4);
    EXPECT_NEAR(swept.HighCorner().Y(), 99.5, 1e-4);

    struct Case {
        double robotX;
        bool hit;
    };
    const Case cases[] = {{92.0, true}, {120.0, false}, {110.0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.robotX);
        ShellList shells;
        FireOne(shells, 100.0, 100.0, 0, 1);
        shells.Current()->Move();
        EXPECT_EQ(shells.CollectHits(2, Body(c.robotX, 100.0)), c.hit);
        EXPECT_EQ(shells.inFlight.Size(), c.hit ? 0u : 1u);
        EXPECT_EQ(shells.hits.Size(), c.hit ? 1u : 0u);
    }
}

// The hit test reads corners kept by the shell; they must be the swept box's
// own at every point of a flight, clamped at the bounds included, to the bit.
TEST(ShellTest, KeptSweptCornersFollowEveryMove)
{
    struct Case {
        double x;
        double y;
        std::int32_t heading;
    };
    // Along an axis, at an angle, off the arena's edge (clamped), a hostile
    // heading near the 32-bit limit, and shells at NaN and near the largest
    // doubles, whose widths round or are not numbers. The NaNs are positive:
    // which sign a sum of two NaNs keeps depends on the order the compiler
    // puts them in, and corners are only ever compared.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Case cases[] = {{100.0, 100.0, 0},        {250.0, 250.0, 137},   {495.0, 5.0, 45},
                          {3.0, 3.0, 2147483647},   {nan, 100.0, 30},      {100.0, nan, 200},
                          {1.7e308, -1.7e308, 300}, {1e-310, -1e-310, 90}, {3.0, 1e16, 2000000}};
    const auto same = [](const BoundingBox::Corners& kept, const BoundingBox::Corners& fresh) {
        EXPECT_EQ(std::bit_cast<std::uint64_t>(kept.lowX), std::bit_cast<std::uint64_t>(fresh.lowX));
        EXPECT_EQ(std::bit_cast<std::uint64_t>(kept.highX), std::bit_cast<std::uint64_t>(fresh.highX));
        EXPECT_EQ(std::bit_cast<std::uint64_t>(kept.lowY), std::bit_cast<std::uint64_t>(fresh.lowY));
        EXPECT_EQ(std::bit_cast<std::uint64_t>(kept.highY), std::bit_cast<std::uint64_t>(fresh.highY));
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.heading);
        EnergyStore shot(40);
        Shell shell(c.x, c.y, shot, c.heading, 1);
        same(shell.SweptCorners(), shell.SweptBox().CornerValues());
        shell.SetBounds(Shell::kBoundLow, Shell::kBoundHigh);
        same(shell.SweptCorners(), shell.SweptBox().CornerValues());
        for (int move = 0; move < 60; ++move) {
            shell.Move();
            same(shell.SweptCorners(), shell.SweptBox().CornerValues());
            // The two forms of the overlap test agree on a body at the shell.
            const BoundingBox body = Body(shell.X() + 4.0, shell.Y() - 3.0);
            EXPECT_EQ(BoundingBox::Overlaps(shell.SweptCorners(), body.CornerValues()),
                      shell.SweptBox().Overlaps(body));
        }
        // A copy (battle snapshots) keeps the corners with the boxes.
        const Shell copy(shell);
        same(copy.SweptCorners(), shell.SweptBox().CornerValues());
    }
}

TEST(ShellListTest, NumbersShellsAndInsertsAfterTheCursor)
{
    ShellList shells;
    FireOne(shells, 0, 0, 0, 1);
    FireOne(shells, 0, 0, 0, 1);
    FireOne(shells, 0, 0, 0, 1);
    EXPECT_EQ(Names(shells.inFlight), (std::vector<std::string>{"0", "1", "2"}));
    ASSERT_EQ(shells.inFlight.Find("0"), 1);
    FireOne(shells, 0, 0, 0, 1);
    EXPECT_EQ(Names(shells.inFlight), (std::vector<std::string>{"0", "3", "1", "2"}));
    EXPECT_EQ(shells.inFlight.Name(), "3");
    // Each shell carries the key of its figure in the effect list.
    shells.inFlight.ForEach([](std::string_view name, const std::unique_ptr<Shell>& shell) {
        EXPECT_EQ(shell->FigureKey().View(), "SH" + std::string(name));
    });
    shells.RemoveAllInFlight();
    FireOne(shells, 0, 0, 0, 1);
    EXPECT_EQ(Names(shells.inFlight), (std::vector<std::string>{"4"}));
    EXPECT_EQ(shells.NextShellId(), 5);
    EXPECT_EQ(shells.DeleteCurrent(), 1);
    EXPECT_EQ(shells.DeleteCurrent(), -1);
    EXPECT_EQ(shells.Current(), nullptr);
}

// Fire remembers the steps of the headings it fired lately; every shell must
// get the step a shell built on its own works out, whether the heading was
// fired before, shares its low bits with another, or lies at the int32 ends.
TEST(ShellListTest, FiredShellsStepAsShellsBuiltAlone)
{
    const std::int32_t headings[] = {
        0,
        90,
        0,
        16,
        0,
        -16,
        16,
        400,
        40,
        400,
        45,
        45,
        -1,
        15,
        -1,
        31,
        181,
        181,
        182,
        198,
        182,
        std::numeric_limits<std::int32_t>::min(),
        std::numeric_limits<std::int32_t>::max(),
        std::numeric_limits<std::int32_t>::min(),
        0,
    };
    ShellList shells;
    for (const std::int32_t heading : headings) {
        SCOPED_TRACE(heading);
        EnergyStore fired(50);
        ASSERT_EQ(shells.Fire(1.0, 2.0, fired, heading, 1), 1);
        EnergyStore alone(50);
        const Shell expected(1.0, 2.0, alone, heading, 1);
        EXPECT_EQ(std::bit_cast<std::uint64_t>(shells.Current()->StepX()),
                  std::bit_cast<std::uint64_t>(expected.StepX()));
        EXPECT_EQ(std::bit_cast<std::uint64_t>(shells.Current()->StepY()),
                  std::bit_cast<std::uint64_t>(expected.StepY()));
        EXPECT_EQ(shells.Current()->Heading(), heading);
    }
}

TEST(ShellListTest, NeverHitsItsOwnerEvenFromInsideItsBody)
{
    ShellList shells;
    FireOne(shells, 100.0, 100.0, 0, 1);
    shells.Current()->Move();
    const BoundingBox body = Body(104.0, 100.0);
    EXPECT_FALSE(shells.CollectHits(1, body));
    EXPECT_EQ(shells.inFlight.Size(), 1u);
    EXPECT_TRUE(shells.CollectHits(2, body));
}

TEST(ShellListTest, CollectsEveryHitInFlightOrderAndFreesThemAtTheNextCheck)
{
    ShellList shells;
    FireOne(shells, 100.0, 100.0, 0, 1);  // 0: hits the robot at (92, 100)
    FireOne(shells, 300.0, 300.0, 0, 1);  // 1: far away
    FireOne(shells, 101.0, 100.0, 0, 1);  // 2: hits it too
    FireOne(shells, 101.0, 101.0, 0, 1);  // 3: hits it too, and is the last
    shells.inFlight.ForEach([](std::string_view, const std::unique_ptr<Shell>& shell) { shell->Move(); });
    EXPECT_TRUE(shells.CollectHits(2, Body(92.0, 100.0)));
    EXPECT_EQ(Names(shells.hits), (std::vector<std::string>{"0", "2", "3"}));
    EXPECT_EQ(Names(shells.inFlight), (std::vector<std::string>{"1"}));
    // The cursor ends where the walk left it: on the shell before the last
    // one removed.
    EXPECT_EQ(shells.inFlight.Name(), "1");
    // The next check frees the hits; a shell that hit cannot hit again.
    EXPECT_FALSE(shells.CollectHits(3, Body(92.0, 100.0)));
    EXPECT_TRUE(shells.hits.IsEmpty());
    EXPECT_FALSE(ShellList().CollectHits(1, Body(0, 0)));
}

// A robot's check first searches for a hit without moving the cursor; it
// must leave both lists, their cursors and its answer as the walk over the
// body's own corners does, wherever the cursor stood before.
TEST(ShellListTest, CheckOfARobotAgreesWithTheWalkOverItsBody)
{
    struct Shot {
        double x, y;
        std::int32_t owner;
    };
    struct Case {
        const char* name;
        std::vector<Shot> shots;
    };
    // The robot is number 2 at (92, 100); a shell fired at (100, 100) ends
    // its move over the body.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    const Case cases[] = {
        {"no shell", {}},
        {"only its own shells", {{100, 100, 2}, {300, 300, 2}}},
        {"every shell misses", {{300, 300, 1}, {50, 400, 3}, {400, 50, 1}}},
        {"the first hits", {{100, 100, 1}, {300, 300, 1}, {50, 400, 3}}},
        {"the last hits", {{300, 300, 1}, {50, 400, 3}, {101, 100, 3}}},
        {"its own shell over it and another's", {{100, 100, 2}, {101, 101, 1}, {300, 300, 1}}},
        {"all hit", {{100, 100, 1}, {101, 100, 3}, {100, 101, 4}}},
        {"a shell at NaN and one that hits", {{nan, 100, 1}, {100, 100, 3}}},
        {"a shell at NaN alone", {{100, nan, 1}}},
        // Boxes apart along one axis with no number on the other.
        {"shells beside the robot at NaN", {{300, nan, 1}, {nan, 300, 3}, {-300, nan, 4}, {nan, -300, 1}}},
        {"shells out at infinity", {{infinity, 100, 1}, {-infinity, 100, 3}, {100, infinity, 4}, {100, -infinity, 1}}},
        {"shells at infinity and NaN", {{infinity, nan, 1}, {nan, -infinity, 3}, {-infinity, -infinity, 4}}},
    };
    // A robot at NaN has a body whose corners make no promise of order.
    for (const double robotX : {92.0, nan, infinity}) {
        Tank robot(test_support::FixtureConfig(), 2);
        test_support::Place(robot, robotX, 100.0);
        for (const Case& c : cases) {
            for (std::size_t cursor = 0; cursor <= c.shots.size(); ++cursor) {
                SCOPED_TRACE(testing::Message() << c.name << ", cursor on " << cursor << ", robot at " << robotX);
                ShellList fast;
                for (const Shot& shot : c.shots)
                    FireOne(fast, shot.x, shot.y, 0, shot.owner);
                fast.inFlight.ForEach([](std::string_view, const std::unique_ptr<Shell>& shell) { shell->Move(); });
                // Shells left over from an earlier check, which both free.
                FireOne(fast, 92.0, 100.0, 0, 1);
                fast.CollectHits(2, Body(92.0, 100.0));
                if (cursor < c.shots.size())
                    fast.inFlight.Find(std::to_string(cursor));
                ShellList plain;
                plain.CopyFrom(fast);

                const bool fastHit = fast.CollectHits(robot);
                EXPECT_EQ(fastHit, plain.CollectHits(robot.Number(), robot.Body()));
                EXPECT_EQ(Names(fast.inFlight), Names(plain.inFlight));
                EXPECT_EQ(Names(fast.hits), Names(plain.hits));
                EXPECT_EQ(fast.inFlight.Name(), plain.inFlight.Name());
                EXPECT_EQ(fast.hits.Name(), plain.hits.Name());
            }
        }
    }
}

}  // namespace
}  // namespace wyrmeld

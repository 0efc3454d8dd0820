/*
 * Checks the parts working together as a robot. A tick has the battery top up the pool, lets
 * drive, cannon and shield charge from it in that order, and then brings the body to the drive's
 * position; once the battery fails, the tick does none of this but empties the pool. A hit goes
 * through the shield first, and what remains becomes damage. Most tests build on TestTank, whose
 * parts do not charge until a test gives them a buffer, so that the energy sums stay small enough
 * to follow.
 */
#include "robot/tank.h"

#include <bit>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "robot/configuration.h"
#include "tests/support/directories.h"
#include "tests/support/files.h"

namespace wyrmeld {
namespace {

// No file is expected at this path, so the constructor leaves the parts at their defaults.
const std::string kMissingConfiguration = "/nonexistent/World.Cfg";

// A robot with default parts and a battery, powered parts set by each test.
struct TestTank : Tank {
    // The buffers get size 0 so that they take no charge. The cannon would otherwise draw its
    // default input of 5 from the pool each tick and upset the sums of tests about other parts.
    explicit TestTank(std::int32_t reserve = 1000, std::int32_t outputLevel = 10) : Tank(kMissingConfiguration, 1)
    {
        Battery().SetTotalPower(reserve);
        Battery().SetOutPutLevel(outputLevel);
        Dash().Buffer().SetBufferSize(0);
        Cannon().Buffer().SetBufferSize(0);
        Shield().Buffer().SetBufferSize(0);
    }
};

// Lets a part of a TestTank charge again, up to the size and by at most the input per tick.
void SetBuffer(EnergyBuffer& buffer, std::int32_t size, std::int32_t input)
{
    buffer.SetBufferSize(size);
    buffer.SetInputPower(input);
}

TEST(TankTest, ConstructorConfiguresThePartsButNotThePosition)
{
    const test_support::TemporaryDirectory directory;
    const std::filesystem::path path = directory.Path() / "World.Cfg";
    test_support::WriteText(path, "Battery:TotalPower 60000\nBattery:OutPutLevel 30\n"
                                  "Dash:TankX 250.5\nDash:TankY 100\nShield:MaxPower 50\n");
    Tank tank(path.string(), 3);
    // The file is gone before the first check, so the values below must have been read during
    // construction.
    std::filesystem::remove(path);

    EXPECT_EQ(tank.Number(), 3);
    EXPECT_EQ(tank.Battery().Level(), 60000);
    EXPECT_EQ(tank.Shield().MaxPower(), 50);
    EXPECT_EQ(tank.Body().Width(), 15.0);
    EXPECT_EQ(tank.Body().Height(), 15.0);
    EXPECT_EQ(tank.Damage(), 0);
    // The battery is full but the pool is still empty, as feeding is part of Tick.
    EXPECT_EQ(tank.Pool().Amount(), 0);
    // The body shows the drive's position only from the first tick on.
    EXPECT_EQ(tank.Dash().X(), 250.5);
    EXPECT_EQ(tank.X(), 0.0);
    EXPECT_EQ(tank.Y(), 0.0);
    tank.Tick();
    EXPECT_EQ(tank.X(), 250.5);
    EXPECT_EQ(tank.Y(), 100.0);
}

TEST(TankTest, MissingConfigurationGivesDefaultPartsAndNoEnergy)
{
    Tank tank(kMissingConfiguration, 2);
    EXPECT_EQ(tank.Battery().Level(), 0);
    EXPECT_EQ(tank.Cannon().Buffer().BufferSize(), 200);
    EXPECT_EQ(tank.Cannon().Buffer().InputPower(), 5);
    // A battery at 0 counts as destroyed, so a robot without a configuration is out from the
    // start, with no damage taken.
    EXPECT_EQ(tank.IsDestroyed(), 1);
    EXPECT_EQ(tank.Speed(), 0);
}

TEST(TankTest, BodyFollowsTheDriveAtEachTick)
{
    TestTank tank;
    tank.Dash().SetArea(8, 8, 492, 492);
    tank.Dash().SetTankX(20);
    tank.Dash().SetTankY(480);
    // A push of 30 steps by 10 in the first tick, which takes X from 20 to 30.
    tank.Dash().AddPush(30, 0);
    tank.Tick();
    EXPECT_EQ(tank.X(), 30.0);
    EXPECT_EQ(tank.Y(), 480.0);
    EXPECT_EQ(tank.Body().Centre().X(), tank.Dash().X());
    // Moving the drive between ticks does not move the body.
    tank.Dash().SetTankX(100);
    EXPECT_EQ(tank.X(), 30.0);
}

TEST(TankTest, DriveChargesFirstThenCannonThenShield)
{
    // The parts ask for 18 units a tick and the pool gets 10, so the order of charging decides who
    // goes short. The shield comes last and gets nothing.
    TestTank tank(1000, 10);
    SetBuffer(tank.Dash().Buffer(), 100, 6);
    SetBuffer(tank.Cannon().Buffer(), 100, 6);
    SetBuffer(tank.Shield().Buffer(), 100, 6);

    struct Step {
        std::int32_t dash, cannon, shield, pool, reserve;
    };
    // The pool of 10 covers the drive and part of the cannon; the cannon's
    // overdraw marks the pool, so the next feed tops up 11.
    const Step steps[] = {{6, 4, 0, -1, 990}, {12, 8, 0, -1, 979}, {18, 12, 0, -1, 968}};
    // The rows are successive ticks of one robot. No power is set, so nothing is spent and the
    // buffers just add up.
    for (const Step& step : steps) {
        tank.Tick();
        EXPECT_EQ(tank.Dash().Buffer().Amount(), step.dash);
        EXPECT_EQ(tank.Cannon().Buffer().Amount(), step.cannon);
        EXPECT_EQ(tank.Shield().Buffer().Amount(), step.shield);
        EXPECT_EQ(tank.Pool().Amount(), step.pool);
        EXPECT_EQ(tank.Battery().Level(), step.reserve);
    }
}

// The upkeep is 10 * 50 / 100 = 5. The first tick leaves 8 - 5 = 3, too little for another upkeep,
// so the shield is not active. The second leaves 3 + 8 - 5 = 6, which is enough.
TEST(TankTest, ShieldUpkeepComesAfterItsCharge)
{
    TestTank tank(1000, 30);
    SetBuffer(tank.Shield().Buffer(), 200, 8);
    tank.Shield().SetMaxPower(50);
    tank.Shield().SetMaxConsumption(10);
    tank.Shield().SetPower(50);
    tank.Shield().On();
    tank.Tick();
    EXPECT_EQ(tank.Shield().Buffer().Amount(), 3);
    EXPECT_EQ(tank.Shield().IsActive(), 0);
    tank.Tick();
    EXPECT_EQ(tank.Shield().Buffer().Amount(), 6);
    EXPECT_EQ(tank.Shield().IsActive(), 1);
}

TEST(TankTest, ExhaustedBatteryStopsTheRobot)
{
    // The drive takes the whole output of 10 each tick, so the reserve of 15 lasts for one full
    // feed and a half one.
    TestTank tank(15, 10);
    SetBuffer(tank.Dash().Buffer(), 100, 10);

    tank.Tick();
    EXPECT_EQ(tank.Battery().Level(), 5);
    EXPECT_EQ(tank.IsDestroyed(), 0);

    // The reserve cannot cover the need: what it had still reaches the parts.
    tank.Tick();
    EXPECT_EQ(tank.Battery().Level(), -1);
    EXPECT_EQ(tank.Dash().Buffer().Amount(), 15);
    EXPECT_EQ(tank.IsDestroyed(), 1);

    // From now on nothing moves and nothing charges.
    tank.Dash().AddPush(30, 30);
    const double x = tank.X();
    // Put in by hand to show that the failed feed clears the pool and that the drive, which has
    // room for more, gets none of it.
    tank.Pool().Set(50);
    tank.Tick();
    EXPECT_EQ(tank.Pool().Amount(), 0);
    EXPECT_EQ(tank.Dash().Buffer().Amount(), 15);
    // The drive was not ticked at all: even the push, which needs no energy, is left whole.
    EXPECT_EQ(tank.Dash().PushX(), 30.0);
    EXPECT_EQ(tank.X(), x);
}

// What the shield lets through is divided by 10, rounded down, and added to the damage, which
// stops at 100.
TEST(TankTest, HitsGoThroughTheShield)
{
    struct Case {
        const char* name;
        std::int32_t shieldPower;
        bool shieldOn;
        std::int32_t shieldHeld;
        std::int32_t damage;
        std::int32_t hit;
        std::int32_t damageAfter;
        std::int32_t shieldAfter;
        int destroyed;
    };
    // Half absorbed means 95 - 47 = 48, so 4 damage. The short shield gives its 7, and 88 make 8.
    // From 98 the hit of 50 would lead to 103 and is held at 100. An overdrawn hit reads -1 and
    // adds nothing.
    const Case cases[] = {
        {"no shield power", 0, true, 100, 0, 95, 9, 100, 0},
        {"half absorbed", 50, true, 100, 0, 95, 4, 53, 0},
        {"a shield that is off absorbs too", 50, false, 100, 0, 95, 4, 53, 0},
        {"short shield", 50, true, 7, 0, 95, 8, -1, 0},
        {"to 100 and destroyed", 0, false, 0, 98, 50, 100, 0, 1},
        {"below ten units does nothing", 0, false, 0, 20, 9, 20, 0, 0},
        {"no hit", 50, true, 100, 20, 0, 20, 100, 0},
        {"shield overdraws the hit", 200, true, 1000, 10, 95, 10, 810, 0},
        {"biggest hit", 0, false, 0, 0, 2147483647, 100, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The default reserve of 1000 keeps the battery out of it, so destruction here depends on
        // the damage alone.
        TestTank tank;
        tank.Shield().SetMaxPower(1000);
        tank.Shield().SetPower(c.shieldPower);
        tank.Shield().Buffer().Store().Set(c.shieldHeld);
        if (c.shieldOn)
            tank.Shield().On();
        tank.SetDamage(c.damage);
        EnergyStore hit(c.hit);
        tank.TakeHit(hit);
        EXPECT_EQ(tank.Damage(), c.damageAfter);
        EXPECT_EQ(tank.Shield().Buffer().Amount(), c.shieldAfter);
        EXPECT_EQ(tank.IsDestroyed(), c.destroyed);
    }
}

// The arena skips the hit of 0 for a robot without a hit where the robot
// says it would change nothing; everywhere else the hit must be taken.
TEST(TankTest, IgnoresAnEmptyHitExactlyWhereTakingItChangesNothing)
{
    // Values on both sides of -1, the lowest amount a store reaches by being overdrawn, as well as
    // both ends of the range.
    const std::int32_t shieldHeld[] = {std::numeric_limits<std::int32_t>::min(), -50, -2, -1, 0, 7,
                                       std::numeric_limits<std::int32_t>::max()};
    for (const std::int32_t held : shieldHeld) {
        for (const std::int32_t power : {0, 50}) {
            for (const std::int32_t damage : {0, 37, 100}) {
                SCOPED_TRACE(testing::Message() << "held " << held << ", power " << power << ", damage " << damage);
                TestTank tank;
                tank.Shield().SetMaxPower(100);
                tank.Shield().SetPower(power);
                tank.Shield().On();
                tank.Shield().Buffer().Store().Set(held);
                tank.SetDamage(damage);
                // Has to be asked before the hit is taken, since TakeHit may change the very state
                // the answer depends on.
                const bool ignores = tank.IgnoresEmptyHit();
                EnergyStore hit(0);
                tank.TakeHit(hit);
                const bool unchanged =
                    hit.Amount() == 0 && tank.Damage() == damage && tank.Shield().Buffer().Amount() == held;
                EXPECT_EQ(ignores, unchanged);
                // Fixes where the line runs: neither power nor damage has a say, only whether the
                // shield holds at least -1.
                EXPECT_EQ(ignores, held >= -1);
            }
        }
    }
}

// The corners the shells are tested against are kept from the last move of
// the body; they must be the ones the body gives at every moment.
TEST(TankTest, KeptBodyCornersAreTheBodysCorners)
{
    // Sets the kept corners against ones worked out afresh from the body. The coordinates are
    // compared by their bits, so that NaN corners can match and zeros of different sign cannot.
    auto expectSame = [](Tank& tank) {
        const BoundingBox::Corners expected = tank.Body().CornerValues();
        const BoundingBox::Corners& kept = tank.BodyCorners();
        EXPECT_EQ(std::bit_cast<std::uint64_t>(kept.lowX), std::bit_cast<std::uint64_t>(expected.lowX));
        EXPECT_EQ(std::bit_cast<std::uint64_t>(kept.highX), std::bit_cast<std::uint64_t>(expected.highX));
        EXPECT_EQ(std::bit_cast<std::uint64_t>(kept.lowY), std::bit_cast<std::uint64_t>(expected.lowY));
        EXPECT_EQ(std::bit_cast<std::uint64_t>(kept.highY), std::bit_cast<std::uint64_t>(expected.highY));
        EXPECT_EQ(kept.ordered, expected.ordered);
    };
    TestTank tank(100, 10);
    expectSame(tank);  // never ticked: the body at the origin
    tank.Dash().SetArea(8, 8, 492, 492);
    tank.Dash().SetTankX(20);
    tank.Dash().SetTankY(480);
    tank.Dash().AddPush(30, -3);
    for (int tick = 0; tick < 4; ++tick) {
        SCOPED_TRACE(tick);
        tank.Tick();
        expectSame(tank);
        expectSame(tank);  // asked again without a move
    }
    // A copy keeps going as the robot would, kept corners included.
    std::unique_ptr<Tank> copy = tank.Clone();
    // Moves the copy after cloning, so its corners must follow its own body and not stay as they
    // were copied.
    copy->Dash().AddPush(5, 5);
    copy->Tick();
    expectSame(*copy);
    // A robot whose battery ran out does not move its body.
    const double x = tank.X();
    // The next feed fails, so the tick ends before the body is brought to the 300 set on the
    // drive.
    tank.Battery().SetTotalPower(EnergyStore::kExhausted);
    tank.Dash().SetTankX(300);
    tank.Tick();
    EXPECT_EQ(tank.X(), x);
    expectSame(tank);
    // Bodies at NaN and at the ends of the doubles, whose corners make no
    // promise of order or round to the centre.
    const double places[][2] = {{std::numeric_limits<double>::quiet_NaN(), 250.0},
                                {250.0, std::numeric_limits<double>::quiet_NaN()},
                                {1e300, -1e300},
                                {std::numeric_limits<double>::infinity(), 5e-324}};
    for (const auto& place : places) {
        SCOPED_TRACE(testing::Message() << place[0] << ", " << place[1]);
        TestTank placed(100, 10);
        placed.Dash().SetTankX(place[0]);
        placed.Dash().SetTankY(place[1]);
        // The position reaches the body in a tick; without it the corners would still be those at
        // the origin.
        placed.Tick();
        expectSame(placed);
    }
}

TEST(TankTest, DestroyedByDamageOrAnEmptyBattery)
{
    struct Case {
        std::int32_t damage;
        std::int32_t level;
        int destroyed;
    };
    // Damage counts from 100 on, and a battery level from 0 downward. Either is enough by itself.
    const Case cases[] = {{0, 1, 0}, {99, 60000, 0}, {100, 60000, 1}, {0, 0, 1}, {0, -1, 1}, {50, -5, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "damage " << c.damage << " battery " << c.level);
        TestTank tank(c.level);
        tank.SetDamage(c.damage);
        EXPECT_EQ(tank.IsDestroyed(), c.destroyed);
    }
}

TEST(TankTest, ShippedConfigurationPowersEveryPart)
{
    ResetPreviousConfigurationValue();
    Tank tank(std::string(WYRMELD_DATA_DIR) + "/World.Cfg", 1);
    EXPECT_EQ(tank.Battery().Level(), 60000);
    const std::int32_t output = tank.Battery().OutPutLevel();
    EXPECT_GT(output, 0);

    // Holds references into the tank, once as plain Parts for the power and once as the buffer, so
    // that one loop can serve three different types.
    struct Part {
        const char* name;
        Parts& part;
        EnergyBuffer& buffer;
    };
    const Part parts[] = {
        {"dash", tank.Dash(), tank.Dash().Buffer()},
        {"shield", tank.Shield(), tank.Shield().Buffer()},
        {"cannon", tank.Cannon(), tank.Cannon().Buffer()},
    };
    std::int32_t inputs = 0;
    for (const Part& p : parts) {
        SCOPED_TRACE(p.name);
        // Full power gives the highest consumption, the hardest case for the checks below.
        p.part.SetPower(p.part.MaxPower());
        EXPECT_GT(p.part.MaxPower(), 0);
        EXPECT_GT(p.part.Consumption(), 0);
        // Strictly greater, because a cannon is ready only with more than one shot's consumption;
        // a buffer of just that size could never get there.
        EXPECT_GT(p.buffer.BufferSize(), p.part.Consumption());
        EXPECT_GT(p.buffer.InputPower(), 0);
        inputs += p.buffer.InputPower();
    }
    // Every part charges in full each tick, so no part starves another.
    EXPECT_GE(output, inputs);
}

}  // namespace
}  // namespace wyrmeld

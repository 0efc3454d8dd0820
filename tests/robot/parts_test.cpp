/*
 * Checks the robot's parts one by one, without a robot around them: how power and consumption are
 * worked out, how a battery fills a pool, how the drive turns and moves, and how shield and cannon
 * spend their charge. An EnergyStore stands between the parts: a battery's Feed fills it, and a
 * part's Tick draws from it into the part's own buffer, from which drive, shield and cannon then
 * pay. A store asked for more than it holds gives what it has and then reads -1, a mark that many
 * of the expected figures rest on. Settings come in a fixed order, since SetPower uses the maximum
 * and the damage as they stand at the call.
 */
#include "robot/parts.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

namespace wyrmeld {
namespace {

// Used as a limit, a power and a heading, to push products and sums past 32 bits.
constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();

// The asked power is first held to 0..maximum, and then loses the damage as a percentage of what
// is left, in whole numbers.
TEST(PartsTest, SetPowerClampsAndTakesOffDamage)
{
    struct Case {
        std::int32_t maxPower;
        std::int32_t damage;
        std::int32_t asked;
        std::int32_t power;
    };
    // The row with damage 30 fixes the order of the steps: 150 is cut to 100 and then loses 30,
    // giving 70, while taking 30 percent off 150 first would leave 105 and end at 100. The row
    // asking 7 fixes the rounding: the deduction of 3.5 is cut to 3, so the result is 4 and not 3.
    const Case cases[] = {
        {100, 0, 150, 100},
        {100, 30, 150, 70},
        {100, 0, -1, 0},
        {100, 80, -1, 0},
        {100, 50, 7, 4},  // 7 - 7 * 50 / 100 = 7 - 3
        {100, 0, 50, 50},
        {100, 99, 100, 1},
        {100, 100, 100, 0},
        {0, 0, 10, 0},
        {kMax, 99, kMax, 21474837},  // the product needs more than 32 bits
        {kMax, 1, 5, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "max " << c.maxPower << " damage " << c.damage << " ask " << c.asked);
        Parts part;
        part.SetMaxPower(c.maxPower);
        // Damage has to be in place before SetPower, which takes it off at the moment of the call.
        part.SetDamage(c.damage);
        part.SetPower(c.asked);
        EXPECT_EQ(part.Power(), c.power);
    }
}

// The stored power is already net of damage and is not worked out again when the damage changes.
// Only a new SetPower brings the damage in: 60 - 60 * 50 / 100 = 30.
TEST(PartsTest, LaterDamageLeavesASetPowerAlone)
{
    Parts part;
    part.SetMaxPower(100);
    part.SetPower(60);
    part.SetDamage(50);
    EXPECT_EQ(part.Power(), 60);
    part.SetPower(60);
    EXPECT_EQ(part.Power(), 30);
}

// Damage is a percentage, and holding it to 0..100 is what keeps the deduction in SetPower from
// exceeding the power itself.
TEST(PartsTest, SetDamageHoldsZeroToHundred)
{
    struct Case {
        std::int32_t asked;
        std::int32_t damage;
    };
    const Case cases[] = {
        {-5, 0}, {0, 0}, {42, 42}, {100, 100}, {101, 100}, {kMax, 100}, {std::numeric_limits<std::int32_t>::min(), 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.asked);
        Parts part;
        part.SetDamage(c.asked);
        EXPECT_EQ(part.Damage(), c.damage);
    }
}

// Consumption is maximum * power * 0.01 in doubles, cut toward zero. The order of the factors
// shows in the result, so regrouping them is a change of behaviour and not a tidy-up.
TEST(PartsTest, ConsumptionIsTheDoubleProductLeftToRight)
{
    struct Case {
        std::int32_t maxConsumption;
        std::int32_t power;
        std::int32_t consumption;
    };
    const Case cases[] = {
        {40, 50, 20},   {40, 0, 0},
        {kMax, 0, 0},   {7, 33, 2},               // 2.31 truncated
        {100, 29, 29},                            // (100 * 29) * 0.01; 100 * (29 * 0.01) would give 28
        {-40, 50, -20}, {kMax, kMax, 987842480},  // 4.6e16 keeps its low 32 bits
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.maxConsumption << " at " << c.power);
        Parts part;
        part.SetMaxConsumption(c.maxConsumption);
        // With the limit at kMax, SetPower passes the power of a row through uncut.
        part.SetMaxPower(kMax);
        part.SetPower(c.power);
        EXPECT_EQ(part.Consumption(), c.consumption);
        // The other order of the settings, over a part set before, and a copy.
        Parts other;
        other.SetMaxPower(kMax);
        other.SetMaxConsumption(3);
        // Leaves a consumption of 2 behind (3 * 70 * 0.01 = 2.1). If a figure from earlier
        // settings were kept too long, it would show up in the check below.
        other.SetPower(70);
        other.SetPower(c.power);
        other.SetMaxConsumption(c.maxConsumption);
        EXPECT_EQ(other.Consumption(), c.consumption);
        // The copy gets no settings of its own, so its consumption has to come over from the
        // original.
        const Parts copy(other);
        EXPECT_EQ(copy.Consumption(), c.consumption);
    }
    // A negative ask sets no power and draws nothing.
    Parts part;
    part.SetMaxPower(kMax);
    part.SetMaxConsumption(40);
    part.SetPower(50);
    // The ask is held to 0, so the consumption has to drop from the 20 that power 50 stood for.
    part.SetPower(-5);
    EXPECT_EQ(part.Consumption(), 0);
}

// Feed draws level minus pool from the reserve, so a pool at -1 costs one unit more than an empty
// one: 10 - (-1) = 11, and 100 becomes 89. It returns the pool's new amount, or -1 when the
// reserve was already exhausted before the call.
TEST(BatteryPartsTest, FeedTopsThePoolUpToTheOutputLevel)
{
    struct Case {
        const char* name;
        std::int32_t reserve;
        std::int32_t level;
        std::int32_t pool;
        std::int32_t result;
        std::int32_t reserveAfter;
        std::int32_t poolAfter;
    };
    // A reserve of 0 and one of -1 behave differently. At 0 a need still counts as an ordinary
    // feed that yields nothing and marks the reserve -1, and without a need the reserve stays 0.
    // At -1 the feed fails and also throws away the 7 units in the pool.
    const Case cases[] = {
        {"empty pool", 100, 10, 0, 10, 90, 10},
        {"part-full pool", 100, 10, 4, 10, 94, 10},
        {"pool above level", 100, 10, 15, 15, 100, 15},
        {"overdrawn pool", 100, 10, -1, 10, 89, 10},
        {"reserve runs out", 5, 10, 0, 5, -1, 5},
        {"empty reserve runs out", 0, 10, 0, 0, -1, 0},
        {"exhausted reserve empties the pool", -1, 10, 7, -1, -1, 0},
        {"no need from an empty reserve", 0, 10, 10, 10, 0, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BatteryParts battery;
        battery.SetTotalPower(c.reserve);
        battery.SetOutPutLevel(c.level);
        EnergyStore pool(c.pool);
        EXPECT_EQ(battery.Feed(pool), c.result);
        EXPECT_EQ(battery.Level(), c.reserveAfter);
        EXPECT_EQ(pool.Amount(), c.poolAfter);
    }
}

// The feed that drains the reserve still reports what it delivered; the failure shows one feed
// later.
TEST(BatteryPartsTest, ReportsExhaustionOnTheFeedAfterRunningOut)
{
    BatteryParts battery;
    battery.SetTotalPower(15);
    battery.SetOutPutLevel(10);
    EnergyStore pool;
    EXPECT_EQ(battery.Feed(pool), 10);
    // Empties the pool so that the next feed has a need of 10. Left at its level, the pool would
    // draw nothing and the reserve would stay at 5.
    pool.Withdraw(10);
    EXPECT_EQ(battery.Feed(pool), 5);
    EXPECT_EQ(battery.Level(), -1);
    // The pool still holds the 5 units of the feed before, and this failing feed clears them.
    EXPECT_EQ(battery.Feed(pool), -1);
    EXPECT_EQ(pool.Amount(), 0);
}

// Mode 1 turns toward larger angles, mode 0 toward smaller ones, and mode 2 takes the shorter way.
// The sense that comes out is 1 for larger and 0 for smaller angles.
TEST(DashPartsTest, TurnToPicksDistanceAndSense)
{
    struct Case {
        std::int32_t direction;
        std::int32_t angle;
        int mode;
        std::int32_t remaining;
        std::int32_t sense;
    };
    // From 10 to 350 it is 340 upward and 20 downward, so mode 2 picks 20 with sense 0. Equal
    // headings are not symmetric: the way up counts as 0 and the way down as 360. That is why mode
    // 0 makes a full circle at 90 to 90, while modes 1 and 2 have nothing left to turn.
    const Case cases[] = {
        {10, 350, 2, 20, 0},  {350, 10, 2, 20, 1}, {10, 350, 1, 340, 1},
        {350, 10, 0, 340, 0}, {0, 180, 2, 180, 0},  // a tie turns toward smaller angles
        {270, 90, 2, 180, 0}, {90, 90, 2, 0, 1},    // already there
        {90, 90, 1, 0, 1},    {90, 90, 0, 360, 0},  // a full circle
        {0, 90, 2, 90, 1},    {100, 0, 2, 100, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.direction << " to " << c.angle << " mode " << c.mode);
        DashParts dash;
        dash.SetDirection(c.direction);
        dash.TurnTo(c.angle, c.mode);
        EXPECT_EQ(dash.TargetDirection(), c.angle);
        EXPECT_EQ(dash.RemainingTurn(), c.remaining);
        EXPECT_EQ(dash.TurnSense(), c.sense);
        // TurnTo plans the turn and leaves the heading alone; the heading changes in Tick.
        EXPECT_EQ(dash.Direction(), c.direction);
    }
}

// Returns the heading after each of the given number of ticks, so element 0 is the heading after
// the first tick, not the starting one.
std::vector<std::int32_t> DirectionsWhileTurning(std::int32_t from, std::int32_t to, int mode, int ticks)
{
    DashParts dash;
    // The heading has to be set before TurnTo, because SetDirection cancels a turn under way.
    dash.SetDirection(from);
    dash.TurnTo(to, mode);
    // Nothing feeds this pool, and the drive turns all the same: a turn needs no energy.
    EnergyStore pool;
    std::vector<std::int32_t> directions;
    for (int tick = 0; tick < ticks; ++tick) {
        dash.Tick(pool, 1);
        directions.push_back(dash.Direction());
    }
    return directions;
}

// A tick turns by 10 degrees or by what remains, whichever is less. From 350 to 15 there are 25
// degrees to go, done as 10, 10 and 5, and the first step lands on 0 rather than 360.
TEST(DashPartsTest, TurnsTenDegreesATickAndEndsOnTheTarget)
{
    EXPECT_EQ(DirectionsWhileTurning(10, 350, 2, 3), (std::vector<std::int32_t>{0, 350, 350}));
    EXPECT_EQ(DirectionsWhileTurning(350, 15, 2, 4), (std::vector<std::int32_t>{0, 10, 15, 15}));
    EXPECT_EQ(DirectionsWhileTurning(0, 5, 1, 2), (std::vector<std::int32_t>{5, 5}));

    // The same turn of 20 degrees again, this time watching the remainder count down to 0.
    DashParts dash;
    dash.SetDirection(10);
    dash.TurnTo(350, 2);
    EnergyStore pool;
    dash.Tick(pool, 1);
    EXPECT_EQ(dash.RemainingTurn(), 10);
    dash.Tick(pool, 1);
    EXPECT_EQ(dash.RemainingTurn(), 0);
}

// 360 degrees at 10 a tick take 36 ticks. The 37th is there to show that the drive then stays put.
TEST(DashPartsTest, FullCircleTakesThirtySixTicks)
{
    const std::vector<std::int32_t> directions = DirectionsWhileTurning(90, 90, 0, 37);
    for (int tick = 0; tick < 35; ++tick) {
        SCOPED_TRACE(tick);
        // The 3600 keeps the left side of % positive, since a negative one would give a negative
        // remainder. At tick 9 it works out as (90 - 100 + 3600) % 360 = 350.
        EXPECT_EQ(directions[tick], (90 - 10 * (tick + 1) + 3600) % 360);
    }
    // Index 35 is the 36th tick, the one that closes the circle.
    EXPECT_EQ(directions[35], 90);
    EXPECT_EQ(directions[36], 90);
}

// Setting a heading moves the target along with it and drops what was left of the turn, so the
// tick that follows has nothing to work off.
TEST(DashPartsTest, SetDirectionStopsATurn)
{
    DashParts dash;
    dash.TurnTo(180, 2);
    dash.SetDirection(45);
    EXPECT_EQ(dash.RemainingTurn(), 0);
    EXPECT_EQ(dash.TargetDirection(), 45);
    EnergyStore pool;
    dash.Tick(pool, 1);
    EXPECT_EQ(dash.Direction(), 45);
}

// Headings are not reduced to 0..359 when they are set, so the drive's sums have to cope with the
// full range of 32 bits.
TEST(DashPartsTest, ExtremeHeadingsTurnWithoutOverflow)
{
    DashParts dash;
    dash.SetDirection(kMax);
    dash.TurnTo(0, 0);
    EXPECT_EQ(dash.RemainingTurn(), kMax);
    EnergyStore pool;
    // Here kMax - 10 + 360 is already beyond 32 bits, so the sum has to be made in a wider type
    // before the remainder is taken.
    dash.Tick(pool, 1);
    // (2147483647 - 10 + 360) mod 360
    EXPECT_EQ(dash.Direction(), 117);
    // The remaining turn counts down plainly and is not reduced modulo 360 as the heading is.
    EXPECT_EQ(dash.RemainingTurn(), kMax - 10);

    // Far apart headings: the distances no longer fit 32 bits and wrap (here
    // to 361), but nothing overflows and the turn still ends on its target.
    dash.SetDirection(kMax);
    dash.TurnTo(std::numeric_limits<std::int32_t>::min(), 2);
    EXPECT_EQ(dash.RemainingTurn(), 361);
    // 36 ticks of 10 and a last one of 1 make up the 361.
    for (int tick = 0; tick < 37; ++tick)
        dash.Tick(pool, 1);
    EXPECT_EQ(dash.RemainingTurn(), 0);
    // The last step takes over the target as it was given. A heading computed modulo 360 could not
    // be this value.
    EXPECT_EQ(dash.Direction(), std::numeric_limits<std::int32_t>::min());
}

// Returns how far X moves in each tick under one push along X. The drive is given no power and no
// area, so the differences are the push's steps and nothing else.
std::vector<double> PushSteps(double push, int ticks)
{
    DashParts dash;
    dash.AddPush(push, 0.0);
    EnergyStore pool;
    std::vector<double> steps;
    double last = dash.X();
    for (int tick = 0; tick < ticks; ++tick) {
        dash.Tick(pool, 1);
        steps.push_back(dash.X() - last);
        last = dash.X();
    }
    return steps;
}

// A push above 1.0 gives up half of itself per tick, but at most 10. Anything else goes out whole,
// which ends the halving and also lets a negative push of any size go in one tick.
TEST(DashPartsTest, PushesAreWorkedOffInHalvesOfAtMostTen)
{
    struct Case {
        double push;
        std::vector<double> steps;
    };
    // Push 30 leaves 20, 10, 5, 2.5, 1.25 and 0.625; that last rest is no longer above 1.0 and
    // goes in one step. The closing 0 in a row shows that the push is used up.
    const Case cases[] = {
        {30.0, {10, 10, 5, 2.5, 1.25, 0.625, 0.625, 0}},
        {-30.0, {-30, 0}},
        {1.0, {1.0, 0}},
        {1.5, {0.75, 0.75, 0}},
        {0.5, {0.5, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.push);
        // Comparing doubles exactly works here because these steps and their sums have exact
        // binary forms.
        EXPECT_EQ(PushSteps(c.push, static_cast<int>(c.steps.size())), c.steps);
    }
}

// The first step of a push above 1.0 is the smaller of its half and 10, as
// std::fmin picks it, to the bit: around 20, where the two meet, and at the
// ends of the range.
TEST(DashPartsTest, PushStepIsTheSmallerOfHalfAndTenAsFminPicksIt)
{
    const double infinity = std::numeric_limits<double>::infinity();
    // The neighbours of 20 have halves just below and just above 10, so the choice flips between
    // them. The first value is the smallest double above 1.0, where halving begins. For infinity
    // the step is 10 and the rest stays infinite.
    const double pushes[] = {
        std::nextafter(1.0, 2.0),           1.5,     19.999999999999996, 20.0, 20.000000000000004, 21.0, 1e300,
        std::numeric_limits<double>::max(), infinity};
    for (const double push : pushes) {
        SCOPED_TRACE(push);
        DashParts dash;
        dash.AddPush(push, push);
        EnergyStore pool;
        dash.Tick(pool, 1);
        const double step = std::fmin(push * 0.5, 10.0);
        // Comparing the bits also tells +0.0 from -0.0, which == treats as equal.
        EXPECT_EQ(std::bit_cast<std::uint64_t>(dash.X()), std::bit_cast<std::uint64_t>(0.0 + step));
        EXPECT_EQ(std::bit_cast<std::uint64_t>(dash.Y()), std::bit_cast<std::uint64_t>(0.0 + step));
        EXPECT_EQ(std::bit_cast<std::uint64_t>(dash.PushX()), std::bit_cast<std::uint64_t>(push - step));
        EXPECT_EQ(std::bit_cast<std::uint64_t>(dash.PushY()), std::bit_cast<std::uint64_t>(push - step));
    }
}

// On X the push steps by 10, from 490 to 500, and the area cuts that to 492. On Y the -30 is not
// above 1.0 and goes out whole, from 250 to 220.
TEST(DashPartsTest, PushBothAxesAndAgainstTheWall)
{
    DashParts dash;
    dash.SetArea(8, 8, 492, 492);
    dash.SetTankX(490);
    dash.SetTankY(250);
    dash.AddPush(30, -30);
    EnergyStore pool;
    dash.Tick(pool, 1);
    EXPECT_EQ(dash.X(), 492.0);
    EXPECT_EQ(dash.Y(), 220.0);
    // The wall stops the robot, not the push.
    EXPECT_EQ(dash.PushX(), 20.0);
    EXPECT_EQ(dash.PushY(), 0.0);
}

TEST(DashPartsTest, SpeedIsZeroBeforeTheFirstTick)
{
    DashParts dash;
    // The speed is taken from the last thrust, and a fresh drive has not drawn one yet.
    EXPECT_EQ(dash.Speed(), 0);
}

// A tick charges first and pays afterwards: 12 units go from the pool to the buffer (50 to 38),
// the consumption of 10 comes out of them and leaves 2, and the robot moves by half of that 10.
TEST(DashPartsTest, MovesByHalfTheEnergyDrawn)
{
    DashParts dash;
    dash.SetMaxPower(100);
    dash.SetMaxConsumption(10);
    dash.SetPower(100);
    dash.Buffer().SetBufferSize(100);
    dash.Buffer().SetInputPower(12);
    dash.SetTankX(100);
    dash.SetTankY(100);
    EnergyStore pool(50);
    dash.Tick(pool, 1);
    EXPECT_EQ(pool.Amount(), 38);
    EXPECT_EQ(dash.Buffer().Amount(), 2);
    EXPECT_EQ(dash.LastThrust().amount, 10);
    // Written with the same factors in the same order as the drive's own sum, because the
    // comparison is exact. The factor 0.01745 is a rounded degree in radians, so the cosine on the
    // next line is close to 0 but not 0.
    EXPECT_EQ(dash.X(), 100.0 + std::sin(90.0 * 0.01745) * 10.0 / 2.0);
    EXPECT_EQ(dash.Y(), 100.0 + std::cos(90.0 * 0.01745) * 10.0 / 2.0);
    EXPECT_EQ(dash.Speed(), 5);
}

// The buffer holds 4 when 10 are asked. The thrust gets those 4, the buffer is marked -1, and the
// robot moves by 4 / 2 = 2, at this heading toward lower X.
TEST(DashPartsTest, ShortBufferMovesByWhatItHad)
{
    DashParts dash;
    dash.SetMaxPower(100);
    dash.SetMaxConsumption(10);
    dash.SetPower(100);
    dash.Buffer().SetBufferSize(100);
    dash.Buffer().SetInputPower(4);
    dash.SetDirection(180);
    EnergyStore pool(50);
    dash.Tick(pool, 1);
    EXPECT_EQ(dash.LastThrust().amount, 4);
    EXPECT_EQ(dash.Buffer().Amount(), -1);
    // The rounding of sin and cos leaves the length a hair below 2.
    EXPECT_EQ(dash.Speed(), 1);
    EXPECT_LT(dash.X(), -1.99);
}

// The drive keeps the sine and cosine of its heading between ticks; every
// tick must still move it by exactly the thrust it drew, whatever turns,
// heading changes and short buffers come between.
TEST(DashPartsTest, EveryTickMovesByTheThrustItDrew)
{
    struct Case {
        const char* change;
        std::int32_t turnTo;     // -1: no turn
        std::int32_t direction;  // -1: no new heading
        std::int32_t inputPower;
        int ticks;
    };
    const Case cases[] = {
        {"straight on", -1, -1, 12, 3},
        {"turning the shorter way", 75, -1, 12, 6},
        {"a new heading at once", -1, 300, 12, 2},
        {"back to an earlier heading", -1, 75, 12, 2},
        {"a short buffer", -1, -1, 3, 3},
        {"a turn through zero", 20, -1, 12, 6},
    };
    // One drive runs through the rows, so each row starts from the heading, position and charge
    // the row before it left behind. That is how a sine or cosine kept from an earlier heading
    // would come to light.
    DashParts dash;
    dash.SetMaxPower(100);
    dash.SetMaxConsumption(10);
    dash.SetPower(100);
    dash.Buffer().SetBufferSize(100);
    dash.SetTankX(250);
    dash.SetTankY(250);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.change);
        if (c.turnTo >= 0)
            dash.TurnTo(c.turnTo, DashParts::kTurnShorter);
        if (c.direction >= 0)
            dash.SetDirection(c.direction);
        dash.Buffer().SetInputPower(c.inputPower);
        for (int tick = 0; tick < c.ticks; ++tick) {
            SCOPED_TRACE(tick);
            // Taken anew before each tick, so that the checks cover a single addition and rounding
            // cannot build up.
            const double x = dash.X();
            const double y = dash.Y();
            // A fresh pool per tick covers the input of any row, so the pool never limits the
            // charge.
            EnergyStore pool(50);
            dash.Tick(pool, 1);
            const Thrust& thrust = dash.LastThrust();
            EXPECT_EQ(dash.X(), x + thrust.X());
            EXPECT_EQ(dash.Y(), y + thrust.Y());
            EXPECT_EQ(dash.Speed(),
                      static_cast<std::int32_t>(std::sqrt(thrust.X() * thrust.X() + thrust.Y() * thrust.Y())));
        }
    }
}

// A tick's move in full, as the drive has always made it: the thrust's step
// held to the area, then the push's step held to it, then the push less its
// step. The drive leaves out the push's step where it changes nothing; every
// area, position and push must still come out to the bit as here.
struct MoveByHand {
    // Carried from tick to tick next to the drive, so a deviation in one tick also shows in the
    // ones after it.
    double x;
    double y;
    double pushX;
    double pushY;
};

// Equal bounds stand for no area and let the value through. A NaN value or bound does the same,
// since comparisons with NaN are false. The lower bound is tested first, which matters when the
// bounds are the wrong way round.
double HeldByHand(double value, double low, double high)
{
    if (value < low)
        return low != high ? low : value;
    if (value > high)
        return low != high ? high : value;
    return value;
}

// For example 30 gives 10, 1.5 gives 0.75 and -3 gives -3.
double PushStepByHand(double push) { return push > 1.0 ? std::fmin(push * 0.5, 10.0) : push; }

TEST(DashPartsTest, AMoveWithoutAPushIsTheFullMoveToTheBit)
{
    struct Case {
        const char* name;
        double low;  // the area on both axes
        double high;
        double x;
        double y;
        double pushX;
        double pushY;
        std::int32_t direction;
        std::int32_t power;  // 0: the thrust is a signed zero
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // These rows show where a push of 0 still counts. With the area 300 to 200 the first hold
    // lifts the position to 300 and the second, after adding 0, drops it to 200. With -0.0 the
    // thrust keeps the sign, and adding the push's +0.0 then turns it into +0.0.
    const Case cases[] = {
        {"no push inside the arena", 8, 492, 250, 250, 0.0, 0.0, 30, 100},
        {"no push against the wall", 8, 492, 491, 9, 0.0, 0.0, 280, 100},
        {"no push, standing still", 8, 492, 100, 400, 0.0, 0.0, 0, 0},
        {"a push on one axis", 8, 492, 250, 250, 0.0, 30.0, 30, 100},
        {"a push on the other axis", 8, 492, 250, 250, -3.0, 0.0, 30, 100},
        {"no area: -0.0 plus +0.0 is +0.0", 0, 0, -0.0, -0.0, 0.0, 0.0, 180, 0},
        {"equal bounds hold nothing back", 5, 5, -0.0, -0.0, 0.0, 0.0, 180, 0},
        {"an area around zero", -5, 5, -0.0, -0.0, 0.0, 0.0, 180, 0},
        {"an area the wrong way round", 300, 200, 250, 250, 0.0, 0.0, 30, 100},
        {"a NaN area", nan, 492, 250, 250, 0.0, 0.0, 30, 100},
        {"a NaN position", 8, 492, nan, 250, 0.0, 0.0, 30, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DashParts dash;
        dash.SetMaxPower(100);
        dash.SetMaxConsumption(10);
        dash.SetPower(c.power);
        dash.Buffer().SetBufferSize(100);
        dash.Buffer().SetInputPower(12);
        dash.SetDirection(c.direction);
        dash.SetArea(c.low, c.low, c.high, c.high);
        dash.SetTankX(c.x);
        dash.SetTankY(c.y);
        dash.AddPush(c.pushX, c.pushY);
        // Starts from what the drive reports after its setters, so the comparison covers the ticks
        // alone.
        MoveByHand hand{dash.X(), dash.Y(), dash.PushX(), dash.PushY()};
        for (int tick = 0; tick < 3; ++tick) {
            SCOPED_TRACE(tick);
            EnergyStore pool(50);
            dash.Tick(pool, 1);
            const Thrust& thrust = dash.LastThrust();
            hand.x = HeldByHand(hand.x + thrust.X(), c.low, c.high);
            hand.y = HeldByHand(hand.y + thrust.Y(), c.low, c.high);
            const double stepX = PushStepByHand(hand.pushX);
            const double stepY = PushStepByHand(hand.pushY);
            hand.x = HeldByHand(hand.x + stepX, c.low, c.high);
            hand.y = HeldByHand(hand.y + stepY, c.low, c.high);
            // The push loses its full step even where the area cut the move short.
            hand.pushX -= stepX;
            hand.pushY -= stepY;
            // NaN is not equal to itself under ==, so the NaN rows can be compared only by their
            // bits.
            EXPECT_EQ(std::bit_cast<std::uint64_t>(dash.X()), std::bit_cast<std::uint64_t>(hand.x));
            EXPECT_EQ(std::bit_cast<std::uint64_t>(dash.Y()), std::bit_cast<std::uint64_t>(hand.y));
            EXPECT_EQ(std::bit_cast<std::uint64_t>(dash.PushX()), std::bit_cast<std::uint64_t>(hand.pushX));
            EXPECT_EQ(std::bit_cast<std::uint64_t>(dash.PushY()), std::bit_cast<std::uint64_t>(hand.pushY));
        }
    }
}

// Charging happens whether the shield is on or off. Upkeep is paid only when the buffer covers it
// in full; a short buffer keeps its 9 units and is not drained to -1 as the drive's would be.
TEST(ShieldPartsTest, PaysUpkeepOnlyWhenOnAndCovered)
{
    struct Case {
        const char* name;
        bool on;
        std::int32_t held;
        std::int32_t bufferAfter;
        int active;
    };
    // Power 50 of 20 costs 10 a tick; each tick charges 8 first.
    const Case cases[] = {
        {"off keeps charging", false, 0, 8, 0},
        {"on and covered", true, 12, 10, 1},
        {"on, exactly covered after charging", true, 2, 0, 0},
        {"on and short draws nothing", true, 1, 9, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ShieldParts shield;
        shield.SetMaxPower(100);
        shield.SetMaxConsumption(20);
        shield.SetPower(50);
        shield.Buffer().SetBufferSize(200);
        shield.Buffer().SetInputPower(8);
        shield.Buffer().Store().Set(c.held);
        if (c.on)
            shield.On();
        EnergyStore pool(100);
        shield.Tick(pool);
        EXPECT_EQ(pool.Amount(), 92);
        EXPECT_EQ(shield.Buffer().Amount(), c.bufferAfter);
        // Judged on what is left after the upkeep: 10 left cover another 10, so the shield is
        // active, while 0 left do not.
        EXPECT_EQ(shield.IsActive(), c.active);
    }
}

TEST(ShieldPartsTest, StartsOffAndSwitches)
{
    ShieldParts shield;
    EXPECT_EQ(shield.State(), ShieldParts::kOff);
    EXPECT_EQ(shield.IsActive(), 0);
    shield.On();
    EXPECT_EQ(shield.State(), ShieldParts::kOn);
    // Power 0 costs nothing, so an on shield with an empty buffer is active.
    EXPECT_EQ(shield.IsActive(), 1);
    shield.Off();
    EXPECT_EQ(shield.IsActive(), 0);
}

// The shield asks its buffer for power percent of the hit, rounded down (95 * 50 / 100 = 47), and
// takes what it gets off the hit. At 200 percent the buffer pays 190, but the hit has only 95 to
// give, so 95 is returned and the hit reads -1.
TEST(ShieldPartsTest, AbsorbsPowerPercentLimitedByItsBuffer)
{
    struct Case {
        const char* name;
        std::int32_t power;
        bool on;
        std::int32_t held;
        std::int32_t hit;
        std::int32_t absorbed;
        std::int32_t hitAfter;
        std::int32_t heldAfter;
    };
    const Case cases[] = {
        {"half", 50, true, 100, 95, 47, 48, 53},
        {"off still absorbs", 40, false, 100, 95, 38, 57, 62},
        {"power 0", 0, true, 100, 95, 0, 95, 100},
        {"no hit", 50, true, 100, 0, 0, 0, 100},
        {"short buffer gives what it has", 50, true, 10, 95, 10, 85, -1},
        {"exhausted buffer gives nothing", 50, true, -1, 95, 0, 95, -1},
        {"more than the hit overdraws it", 200, true, 1000, 95, 95, -1, 810},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ShieldParts shield;
        // High enough for the row with power 200 to pass SetPower's clamp.
        shield.SetMaxPower(1000);
        shield.SetPower(c.power);
        shield.Buffer().Store().Set(c.held);
        if (c.on)
            shield.On();
        EnergyStore hit(c.hit);
        EXPECT_EQ(shield.Absorb(hit), c.absorbed);
        EXPECT_EQ(hit.Amount(), c.hitAfter);
        EXPECT_EQ(shield.Buffer().Amount(), c.heldAfter);
    }
}

// Ready means holding strictly more than one shot's consumption: at 40 the cannon is not ready
// with 40 units, but is with 41.
TEST(CannonPartsTest, DefaultsAndReadiness)
{
    CannonParts cannon;
    EXPECT_EQ(cannon.Buffer().BufferSize(), 200);
    EXPECT_EQ(cannon.Buffer().InputPower(), 5);
    cannon.SetMaxPower(100);
    cannon.SetMaxConsumption(40);
    cannon.SetPower(100);

    struct Case {
        std::int32_t held;
        int ready;
    };
    const Case cases[] = {{41, 1}, {40, 0}, {0, 0}, {-1, 0}, {200, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.held);
        cannon.Buffer().Store().Set(c.held);
        EXPECT_EQ(cannon.IsReady(), c.ready);
    }
}

// Fire moves one consumption from the buffer into a store that the cannons share, and returns a
// reference to it. It does not ask for readiness: the second cannon holds 30 of the 40 it wants
// and fires those 30.
TEST(CannonPartsTest, FireFillsTheSharedShot)
{
    CannonParts first;
    first.SetMaxPower(100);
    first.SetMaxConsumption(40);
    first.SetPower(50);
    first.Buffer().Store().Set(100);
    CannonParts second;
    second.SetMaxPower(100);
    second.SetMaxConsumption(40);
    second.SetPower(100);
    second.Buffer().Store().Set(30);

    EnergyStore& shot = first.Fire();
    // This has to be read before the second cannon fires, because the shared store then holds the
    // other shot.
    EXPECT_EQ(shot.Amount(), 20);
    EXPECT_EQ(first.Buffer().Amount(), 80);
    EnergyStore& other = second.Fire();
    EXPECT_EQ(&other, &shot);
    EXPECT_EQ(other.Amount(), 30);
    EXPECT_EQ(second.Buffer().Amount(), -1);
}

// At the default input of 5 the three ticks draw 5, 5 and the last 2. Asking for more than those 2
// marks the pool -1.
TEST(CannonPartsTest, TickChargesFromThePool)
{
    CannonParts cannon;
    EnergyStore pool(12);
    cannon.Tick(pool);
    cannon.Tick(pool);
    cannon.Tick(pool);
    EXPECT_EQ(cannon.Buffer().Amount(), 12);
    EXPECT_EQ(pool.Amount(), -1);
}

}  // namespace
}  // namespace wyrmeld

/*
 * Pins down the exact results of a robot's energy accounting, thrust components and collision
 * geometry, including int32 wraparound and the bits of doubles. Energy is a signed count in which
 * -1 marks an exhausted store, and charging moves units from a pool into a buffer, so the marker
 * and the wrap rules reach the buffer cases too. Boxes derive their corners from a centre and a
 * size, and the overlap test works on those corners. For the clamp and the overlap test, a plain
 * reference version is compared with the real one over values that include NaN and the infinities.
 * Tests build their own objects and share no state.
 */
#include "robot/energy.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

#include <gtest/gtest.h>

namespace wyrmeld {
namespace {

constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();

// Withdraw hands out at most what the store holds, so a caller must use the returned amount, not
// the one it asked for. Asking 5 of 3 returns 3 and leaves -1, while asking 10 of 10 leaves 0:
// zero means just empty, -1 means more was asked than was there.
TEST(EnergyStoreTest, WithdrawReturnsWhatItGotAndMarksOverdraw)
{
    struct Case {
        std::int32_t amount;
        std::int32_t asked;
        std::int32_t obtained;
        std::int32_t left;
    };
    // In the last case kMax minus -1 is one past the range and comes out as kMin. Signed overflow
    // is undefined in C++, so the wrap cannot rest on a plain int32 subtraction.
    const Case cases[] = {
        {3, 5, 3, -1},                 // overdrawn: all it had, then exhausted
        {-1, 1, 0, -1},                // exhausted gives nothing
        {-1, 0, 0, -1}, {0, 0, 0, 0},  // nothing asked of nothing is not an overdraw
        {0, 1, 0, -1},  {10, 4, 4, 6}, {10, 10, 10, 0}, {kMax, -1, -1, kMin},  // a negative ask adds, and wraps
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.amount << " withdraw " << c.asked);
        EnergyStore store(c.amount);
        EXPECT_EQ(store.Withdraw(c.asked), c.obtained);
        EXPECT_EQ(store.Amount(), c.left);
    }
}

// The marker takes part in the sum: Add(4) on an overdrawn store gives -1 + 4 = 3, so a refill
// after an overdraw loses one unit. Clearing the marker first would give 4 and change the balance.
TEST(EnergyStoreTest, OverdrawnStoreCountsItsMarkerWhenRefilled)
{
    EnergyStore store(3);
    EXPECT_EQ(store.Withdraw(5), 3);
    EXPECT_EQ(store.Withdraw(1), 0);
    store.Add(4);
    EXPECT_EQ(store.Amount(), 3);
}

// Reset returns to 0, the empty state, and not to the exhausted marker -1.
TEST(EnergyStoreTest, AddWrapsAtTheInt32Range)
{
    EnergyStore store(kMax);
    store.Add(1);
    EXPECT_EQ(store.Amount(), kMin);
    store.Reset();
    EXPECT_EQ(store.Amount(), 0);
}

// TakeAll leaves -1 even when the store held 0 or exactly what was taken, unlike Withdraw, which
// leaves 0 after an exact withdrawal. From -1 it returns 0, so the marker is never paid out as
// energy.
TEST(EnergyStoreTest, TakeAllEmptiesIntoExhausted)
{
    struct Case {
        std::int32_t amount;
        std::int32_t taken;
    };
    const Case cases[] = {{7, 7}, {0, 0}, {-1, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.amount);
        EnergyStore store(c.amount);
        EXPECT_EQ(store.TakeAll(), c.taken);
        EXPECT_EQ(store.Amount(), -1);
    }
}

// Charge compares the room, size minus amount, with the input power and withdraws the smaller from
// the pool. If that is zero or less it returns -1 and changes neither side. A result of 1 does not
// promise that energy arrived: an exhausted pool still gives 1 with nothing moved.
TEST(EnergyBufferTest, ChargeTakesTheSmallerOfRoomAndInput)
{
    struct Case {
        const char* name;
        std::int32_t size;
        std::int32_t input;
        std::int32_t amount;
        std::int32_t pool;
        int result;
        std::int32_t amountAfter;
        std::int32_t poolAfter;
    };
    // An amount of -1 in a buffer of 10 leaves room for 10 - (-1) = 11, so the pool drops from 50
    // to 39 and the buffer ends at 10. In the last row kMin - 1 wraps to kMax, the input of 5 is
    // the smaller, and the amount goes from 1 to 6.
    const Case cases[] = {
        {"full buffer", 200, 5, 200, 50, -1, 200, 50},
        {"room of 3", 200, 5, 197, 50, 1, 200, 47},
        {"input limits", 200, 5, 0, 50, 1, 5, 45},
        {"no input", 200, 0, 0, 50, -1, 0, 50},
        {"negative input", 200, -3, 0, 50, -1, 0, 50},
        {"short pool overdrawn", 200, 5, 0, 2, 1, 2, -1},
        {"exhausted pool", 200, 5, 0, -1, 1, 0, -1},
        {"overdrawn buffer has one more room", 10, 20, -1, 50, 1, 10, 39},
        {"capacity beyond room wraps, no overflow", kMin, 5, 1, 50, 1, 6, 45},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EnergyBuffer buffer;
        // Both setters report 1 for every row, including a size of kMin and an input of -3; odd
        // settings only take effect later, in Charge.
        EXPECT_EQ(buffer.SetBufferSize(c.size), 1);
        EXPECT_EQ(buffer.SetInputPower(c.input), 1);
        buffer.Store().Set(c.amount);
        EnergyStore pool(c.pool);
        EXPECT_EQ(buffer.Charge(pool), c.result);
        EXPECT_EQ(buffer.Amount(), c.amountAfter);
        EXPECT_EQ(pool.Amount(), c.poolAfter);
    }
}

TEST(ThrustTest, NeverSetThrustHasNaNComponents)
{
    // NaN compares unequal even to itself, so only isnan can check this. Components read before a
    // thrust is set spread NaN into whatever is computed from them.
    const Thrust thrust;
    EXPECT_TRUE(std::isnan(thrust.X()));
    EXPECT_TRUE(std::isnan(thrust.Y()));
}

TEST(ThrustTest, ComponentsUseTheDriveDegreeFactor)
{
    struct Case {
        std::int32_t direction;
        double x;
        double y;
    };
    // With the factor 0.01745 heading 90 is not exactly up: a little x stays.
    const Case cases[] = {
        {0, std::sin(90.0 * 0.01745) * 10.0 / 2.0, std::cos(90.0 * 0.01745) * 10.0 / 2.0},
        {90, std::sin(180.0 * 0.01745) * 10.0 / 2.0, std::cos(180.0 * 0.01745) * 10.0 / 2.0},
        {kMax, std::sin((2147483647.0 + 90.0) * 0.01745) * 10.0 / 2.0,
         std::cos((2147483647.0 + 90.0) * 0.01745) * 10.0 / 2.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.direction);
        // The comparison is exact, so the order of operations counts: add 90, scale by the factor,
        // take the sine or cosine, multiply by 10, then divide by 2. For kMax the 90 must be added
        // in double, since an int32 sum would overflow.
        const Thrust thrust{10, c.direction, 2};
        EXPECT_EQ(thrust.X(), c.x);
        EXPECT_EQ(thrust.Y(), c.y);
    }
    // The angle is 180 * 0.01745 = 3.141, slightly short of pi, so x is about 0.00296 instead of
    // 0. A more precise factor would fail here.
    const Thrust up{10, 90, 2};
    EXPECT_GT(up.X(), 0.0029);
    EXPECT_LT(up.Y(), -4.99);
}

TEST(BoundedPointTest, SetClampsOnlyBoundedAxes)
{
    struct Case {
        double xmin, xmax;
        double value;
        double result;
    };
    const Case cases[] = {
        {8, 492, 3, 8},   {8, 492, 600, 492}, {8, 492, 250.5, 250.5}, {8, 492, 8, 8},
        {0, 0, -77, -77}, {0, 0, 1e9, 1e9},   {5, 5, 600, 600},  // equal bounds: not clamped at all
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.xmin << ".." << c.xmax << " set " << c.value);
        BoundedPoint point;
        // The two lower bounds come first, then the two upper ones; both axes get the same pair,
        // so one expected result serves for X and Y.
        point.SetBounds(c.xmin, c.xmin, c.xmax, c.xmax);
        point.SetX(c.value);
        point.SetY(c.value);
        EXPECT_EQ(point.X(), c.result);
        EXPECT_EQ(point.Y(), c.result);
    }
}

// The clamp tests the bounds only for a value outside them; over bounds and
// values that include inverted bounds, NaN and both zeros, every answer must
// be, to the bit, the one of testing the bounds first.
TEST(BoundedPointTest, ClampAgreesBitForBitWithTestingTheBoundsFirst)
{
    // The low test must come first because bounds may be inverted: with low 492 and high 8, a
    // value of 250.5 gives 492, where testing high first would give 8. NaN fails both order tests,
    // so a NaN value passes through and a NaN bound never clamps. The bounds 0.0 and -0.0 compare
    // equal and so switch clamping off.
    const auto plain = [](double value, double low, double high) {
        if (low != high && value < low)
            return low;
        if (low != high && value > high)
            return high;
        return value;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    const double values[] = {-10.0, 0.0, -0.0, 8.0, 250.5, 492.0, 510.0, 1e300, -infinity, infinity, nan};
    for (const double low : values) {
        for (const double high : values) {
            for (const double value : values) {
                SCOPED_TRACE(testing::Message() << low << ".." << high << " set " << value);
                BoundedPoint point;
                point.SetBounds(low, low, high, high);
                point.SetX(value);
                point.SetY(value);
                // Compared as bits because NaN never equals itself and 0.0 equals -0.0, so a
                // comparison of doubles would fail on the first and miss a lost sign on the
                // second.
                const std::uint64_t expected = std::bit_cast<std::uint64_t>(plain(value, low, high));
                EXPECT_EQ(std::bit_cast<std::uint64_t>(point.X()), expected);
                EXPECT_EQ(std::bit_cast<std::uint64_t>(point.Y()), expected);
            }
        }
    }
}

// Bounds act only when a coordinate is set, so a point may lie outside them until the next SetX or
// SetY.
TEST(BoundedPointTest, SetBoundsDoesNotMoveThePoint)
{
    BoundedPoint point(600.0, -4.0);
    point.SetBounds(8, 8, 492, 492);
    EXPECT_EQ(point.X(), 600.0);
    EXPECT_EQ(point.Y(), -4.0);
}

TEST(BoundingBoxTest, NewBoxIsAUnitBoxAtTheOrigin)
{
    const BoundingBox box;
    EXPECT_EQ(box.LowCorner().X(), -0.5);
    EXPECT_EQ(box.LowCorner().Y(), -0.5);
    EXPECT_EQ(box.HighCorner().X(), 0.5);
    EXPECT_EQ(box.HighCorner().Y(), 0.5);
}

// The size is the distance between the points, laid off from the first point away from the second:
// 115 - 99.5 = 15.5, so x runs from 99.5 - 15.5 = 84 to 99.5. Swapping the arguments would give a
// different box.
TEST(BoundingBoxTest, SpanReachesFromAAwayFromB)
{
    BoundingBox box;
    box.SetSpan(BoundedPoint(99.5, 99.5), BoundedPoint(115.0, 105.0));
    EXPECT_EQ(box.LowCorner().X(), 84.0);
    EXPECT_EQ(box.HighCorner().X(), 99.5);
    EXPECT_EQ(box.LowCorner().Y(), 94.0);
    EXPECT_EQ(box.HighCorner().Y(), 99.5);
    EXPECT_EQ(box.Width(), 15.5);
    EXPECT_EQ(box.Height(), 5.5);
}

// The size is set before the centre is moved, and the corners still come out as centre plus or
// minus half the size: 92 - 7.5 = 84.5 and 92 + 7.5 = 99.5.
TEST(BoundingBoxTest, CornersFollowTheCentre)
{
    BoundingBox box;
    box.SetWidth(15.0);
    box.SetHeight(15.0);
    box.Centre().SetX(92.0);
    box.Centre().SetY(100.0);
    EXPECT_EQ(box.LowCorner().X(), 84.5);
    EXPECT_EQ(box.LowCorner().Y(), 92.5);
    EXPECT_EQ(box.HighCorner().X(), 99.5);
    EXPECT_EQ(box.HighCorner().Y(), 107.5);
}

BoundingBox Box(double x, double y, double width, double height)
{
    BoundingBox box;
    box.Centre().SetX(x);
    box.Centre().SetY(y);
    box.SetWidth(width);
    box.SetHeight(height);
    return box;
}

// The corners the overlap test reads are the corner points' values to the
// bit, for the values a hostile battle can bring: NaN, infinities, signed
// zeros, negative sizes.
TEST(BoundingBoxTest, CornerValuesAreTheCornerPointsBitForBit)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    struct Case {
        double x;
        double y;
        double width;
        double height;
    };
    // The rows cover results where a different order of arithmetic could show: a negative width
    // puts the low corner above the high one (7 + 7.5 = 14.5 against -0.5), and half of 4.9e-324,
    // the smallest positive double, rounds to zero.
    const Case cases[] = {
        {92.0, 100.0, 15.0, 15.0},      {0.0, -0.0, 0.0, -0.0},      {-0.0, 0.0, 1.0, 1.0},
        {nan, 5.0, 15.0, 15.0},         {5.0, 5.0, nan, -nan},       {infinity, -infinity, 15.0, 15.0},
        {3.0, 4.0, infinity, 1.0},      {1e308, -1e308, 1e308, 2.0}, {7.0, 8.0, -15.0, -2.5},
        {4.9e-324, 0.0, 4.9e-324, 1.0},
    };
    const auto bits = [](double value) { return std::bit_cast<std::uint64_t>(value); };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << ", " << c.y << " size " << c.width << " by " << c.height);
        const BoundingBox box = Box(c.x, c.y, c.width, c.height);
        const BoundingBox::Corners corners = box.CornerValues();
        EXPECT_EQ(bits(corners.lowX), bits(box.LowCorner().X()));
        EXPECT_EQ(bits(corners.lowY), bits(box.LowCorner().Y()));
        EXPECT_EQ(bits(corners.highX), bits(box.HighCorner().X()));
        EXPECT_EQ(bits(corners.highY), bits(box.HighCorner().Y()));
    }
}

// Boxes overlap when either holds a corner of the other, edges included. Two boxes that cross with
// no corner inside give 0, so a general rectangle intersection test is no replacement.
TEST(BoundingBoxTest, OverlapsWhenACornerLiesInTheOther)
{
    struct Case {
        const char* name;
        BoundingBox other;
        int overlaps;
    };
    const BoundingBox body = Box(100, 100, 10, 10);  // x and y 95 .. 105
    // The band spans x 80 to 120 and y 94 to 96. None of its corners lies in the body, but the
    // body's corners at y 95 lie in the band, so both directions have to be tested.
    const Case cases[] = {
        {"same box", Box(100, 100, 10, 10), 1},
        {"far apart", Box(200, 200, 10, 10), 0},
        {"corner inside", Box(108, 108, 10, 10), 1},
        {"shared edge", Box(110, 100, 10, 10), 1},
        {"shared corner point", Box(110, 110, 10, 10), 1},
        {"just past the edge", Box(110.001, 100, 10, 10), 0},
        {"inside the other", Box(100, 100, 2, 2), 1},
        {"around the other", Box(100, 100, 40, 40), 1},
        {"cross, no corner inside", Box(100, 100, 40, 2), 0},
        {"own corner inside a band", Box(100, 95, 40, 2), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(body.Overlaps(c.other), c.overlaps);
        EXPECT_EQ(c.other.Overlaps(body), c.overlaps);
    }
    // The tall narrow one against the wide flat one.
    EXPECT_EQ(Box(100, 100, 2, 40).Overlaps(Box(100, 100, 40, 2)), 0);
}

TEST(BoundingBoxTest, SweptBoxHitsWhatLiesBehindThePath)
{
    // A shell moving from (100, 100) to (110, 100): its swept box reaches
    // back from the old low corner, away from the new high corner.
    BoundingBox swept;
    swept.SetSpan(BoundedPoint(99.5, 99.5), BoundedPoint(115.0, 105.0));
    // The swept box covers x 84 to 99.5 and y 94 to 99.5, the target x 84.5 to 99.5. Only the
    // swept corners at x 99.5 lie in the target, right on its edge, so the hit depends on the
    // inclusive comparison.
    EXPECT_EQ(swept.Overlaps(Box(92, 100, 15, 15)), 1);
    EXPECT_EQ(swept.Overlaps(Box(120, 100, 15, 15)), 0);
}

// The corner test written out in full, as the overlap test was before its
// quick answer for boxes that lie apart.
int PlainOverlaps(const BoundingBox::Corners& box, const BoundingBox::Corners& other)
{
    // A NaN on either side makes a comparison false, so a corner with a NaN coordinate is inside
    // nothing.
    const auto inside = [](double x, double y, const BoundingBox::Corners& in) {
        return x >= in.lowX && x <= in.highX && y >= in.lowY && y <= in.highY;
    };
    const bool otherCorner = inside(other.lowX, other.lowY, box) || inside(other.highX, other.lowY, box) ||
                             inside(other.highX, other.highY, box) || inside(other.lowX, other.highY, box);
    const bool ownCorner = inside(box.lowX, box.lowY, other) || inside(box.highX, box.lowY, other) ||
                           inside(box.highX, box.highY, other) || inside(box.lowX, box.highY, other);
    return otherCorner || ownCorner ? 1 : 0;
}

// Corners drawn from a few values, so that edges coincide, boxes turn inside
// out (low above high) and NaN and the infinities take part.
TEST(BoundingBoxTest, CornerOverlapAgreesWithThePlainCornerTestOnAnyValues)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const double values[] = {-inf, -5.0, 0.0, 1.0, 2.5, 3.0, 7.0, inf, nan};
    constexpr std::size_t kCount = sizeof values / sizeof values[0];
    // A fixed seed makes each run draw the same corners, so a failure repeats. It must not be
    // zero, because the shifts and xors below would then yield zero for ever.
    std::uint64_t state = 88172645463325252ull;
    const auto pick = [&] {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return values[state % kCount];
    };
    int overlapping = 0;
    for (int round = 0; round < 200000; ++round) {
        // Braces evaluate the four calls from left to right; as plain function arguments their
        // order would be unspecified and the drawn corners could differ between compilers.
        BoundingBox::Corners box{pick(), pick(), pick(), pick()};
        BoundingBox::Corners other{pick(), pick(), pick(), pick()};
        // The promise of order where it holds, now and then withheld.
        if (round % 3 != 0)
            box = BoundingBox::Corners::Of(box.lowX, box.highX, box.lowY, box.highY);
        // As 3 and 5 share no factor, the rounds cover all four mixes of raw corners and corners
        // built by Of; both stay raw in every fifteenth round.
        if (round % 5 != 0)
            other = BoundingBox::Corners::Of(other.lowX, other.highX, other.lowY, other.highY);
        const int expected = PlainOverlaps(box, other);
        overlapping += expected;
        // ASSERT stops at the first mismatch and prints its corners, instead of reporting up to
        // 200000 of them.
        ASSERT_EQ(BoundingBox::Overlaps(box, other), expected)
            << box.lowX << " " << box.highX << " " << box.lowY << " " << box.highY << " / " << other.lowX << " "
            << other.highX << " " << other.lowY << " " << other.highY;
    }
    // Both answers came up often enough to mean something.
    EXPECT_GT(overlapping, 10000);
    // With 200000 rounds, this limit guarantees more than 10000 answers of 0, as the line before
    // does for 1.
    EXPECT_LT(overlapping, 190000);
}

}  // namespace
}  // namespace wyrmeld

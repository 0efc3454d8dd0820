#include "math/transcendental.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "math/reference.h"

namespace wyrmeld::math {
namespace {

using reference::ArgumentSet;
using reference::SameDouble;

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kPi = 0x1.921fb54442d18p+1;

std::string Hex(double value)
{
    char text[40];
    std::snprintf(text, sizeof text, "%a", value);
    return text;
}

struct OneArgumentCase {
    double x;
    double sin;
    double cos;
};

TEST(TranscendentalTest, SinAndCosOfSpecialArguments)
{
    const OneArgumentCase cases[] = {
        {0.0, 0.0, 1.0},
        {-0.0, -0.0, 1.0},
        {kInf, kNaN, kNaN},
        {-kInf, kNaN, kNaN},
        {kNaN, kNaN, kNaN},
        {0x1p-1074, 0x1p-1074, 1.0},    // the least subnormal
        {-0x1p-1022, -0x1p-1022, 1.0},  // the least normal
    };
    for (const OneArgumentCase& c : cases) {
        SCOPED_TRACE(Hex(c.x));
        EXPECT_TRUE(SameDouble(Sin(c.x), c.sin)) << Hex(Sin(c.x));
        EXPECT_TRUE(SameDouble(Cos(c.x), c.cos)) << Hex(Cos(c.x));
    }
}

struct TwoArgumentCase {
    double y;
    double x;
    double atan2;
};

TEST(TranscendentalTest, Atan2OfSpecialArguments)
{
    const double halfPi = 0x1.921fb54442d18p+0;
    const double quarterPi = 0x1.921fb54442d18p-1;
    const double threeQuarterPi = 0x1.2d97c7f3321d2p+1;
    const TwoArgumentCase cases[] = {
        {0.0, 0.0, 0.0},
        {-0.0, 0.0, -0.0},
        {0.0, -0.0, kPi},
        {-0.0, -0.0, -kPi},
        {0.0, 3.0, 0.0},
        {-0.0, 3.0, -0.0},
        {0.0, -3.0, kPi},
        {-0.0, -3.0, -kPi},
        {2.0, 0.0, halfPi},
        {2.0, -0.0, halfPi},
        {-2.0, 0.0, -halfPi},
        {kInf, 5.0, halfPi},
        {-kInf, -5.0, -halfPi},
        {kInf, kInf, quarterPi},
        {-kInf, kInf, -quarterPi},
        {kInf, -kInf, threeQuarterPi},
        {-kInf, -kInf, -threeQuarterPi},
        {7.0, kInf, 0.0},
        {-7.0, kInf, -0.0},
        {7.0, -kInf, kPi},
        {-7.0, -kInf, -kPi},
        {kNaN, 1.0, kNaN},
        {1.0, kNaN, kNaN},
        {kNaN, kInf, kNaN},
        {1.0, 1.0, quarterPi},
        {-1.0, -1.0, -threeQuarterPi},
        {0x1p-1074, 1.0, 0x1p-1074},  // a subnormal result
        {0x1p-1074, 0x1p1023, 0.0},   // an underflow to zero
        {0x1p1023, 0x1p-1074, halfPi},
    };
    for (const TwoArgumentCase& c : cases) {
        SCOPED_TRACE(Hex(c.y) + ", " + Hex(c.x));
        EXPECT_TRUE(SameDouble(Atan2(c.y, c.x), c.atan2)) << Hex(Atan2(c.y, c.x));
    }
}

// Around the short cuts for small arguments, the edges of the table and of
// the fast reduction, and the largest argument a program's heading makes.
TEST(TranscendentalTest, SinAndCosAtTheEdgesOfEachPath)
{
    const double arguments[] = {
        0x1.fffffffffffffp-28,
        0x1p-27,
        0x1.fffffffffffffp-27,
        0x1p-26,
        0x1.0000000000001p-26,
        0x1p-9,
        0x1.0000000000001p-9,
        0x1.8p-8,
        0x1.921fb54442d18p-1,
        0x1.921fb54442d19p-1,
        0x1.921fb54442d18p+0,
        0x1.921fb54442d18p+1,
        0x1.fffffffffffffp+27,
        0x1p28,
        (2147483647.0 + 90.0) * 0.01745328888888889,
        (-2147483648.0 + 90.0) * 0.01745,
    };
    for (const double magnitude : arguments) {
        for (const double x : {magnitude, -magnitude}) {
            SCOPED_TRACE(Hex(x));
            EXPECT_TRUE(SameDouble(Sin(x), reference::Sin(x))) << Hex(Sin(x));
            EXPECT_TRUE(SameDouble(Cos(x), reference::Cos(x))) << Hex(Cos(x));
        }
    }
}

TEST(TranscendentalTest, ArgumentsBeyondTheFastReductionTakeTheExactPath)
{
    const std::uint64_t before = ExactPathCalls();
    const double sine = Sin(1e22);
    const double cosine = Cos(0x1p29);
    EXPECT_EQ(ExactPathCalls(), before + 2);
    EXPECT_EQ(sine, -0.8522008497671888);
    EXPECT_TRUE(SameDouble(cosine, reference::Cos(0x1p29))) << Hex(cosine);
}

// Battles run on several threads at once; each keeps its own MPFR numbers
// and remembered results, so no thread sees another's.
TEST(TranscendentalTest, ThreadsTakingTheExactPathAtOnceGetTheirOwnResults)
{
    constexpr int kThreads = 4;
    std::vector<int> mismatches(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t, &mismatches] {
            for (int i = 0; i < 2000; ++i) {
                const double x = 0x1p40 * (1.0 + t) + i;  // beyond the fast reduction
                const double y = 1e-320 * (i + 1);        // a subnormal quotient
                if (!SameDouble(Sin(x), reference::Sin(x)) || !SameDouble(Cos(x), reference::Cos(x)) ||
                    !SameDouble(Atan2(y, 3.0 + t), reference::Atan2(y, 3.0 + t)))
                    ++mismatches[static_cast<std::size_t>(t)];
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    for (int t = 0; t < kThreads; ++t)
        EXPECT_EQ(mismatches[static_cast<std::size_t>(t)], 0) << "thread " << t;
}

// A smaller draw of what the checking tool in bench/math runs by the
// million: every result equal to MPFR's, bit for bit.
constexpr int kArgumentsPerSet = 33334;
constexpr ArgumentSet kSets[] = {ArgumentSet::GameRange, ArgumentSet::AllDoubles, ArgumentSet::HardCases};

TEST(TranscendentalTest, SinAndCosAgreeWithMpfrOnSampledArguments)
{
    for (const ArgumentSet set : kSets) {
        SCOPED_TRACE(std::string(reference::NameOf(set)));
        reference::Arguments arguments(20261220 + static_cast<int>(set));
        int mismatches = 0;
        for (int i = 0; i < kArgumentsPerSet && mismatches < 5; ++i) {
            const double x = arguments.Angle(set);
            if (!SameDouble(Sin(x), reference::Sin(x))) {
                ++mismatches;
                ADD_FAILURE() << "sin(" << Hex(x) << ") = " << Hex(Sin(x)) << ", not " << Hex(reference::Sin(x));
            }
            if (!SameDouble(Cos(x), reference::Cos(x))) {
                ++mismatches;
                ADD_FAILURE() << "cos(" << Hex(x) << ") = " << Hex(Cos(x)) << ", not " << Hex(reference::Cos(x));
            }
        }
    }
}

TEST(TranscendentalTest, Atan2AgreesWithMpfrOnSampledArguments)
{
    for (const ArgumentSet set : kSets) {
        SCOPED_TRACE(std::string(reference::NameOf(set)));
        reference::Arguments arguments(19980528 + static_cast<int>(set));
        int mismatches = 0;
        for (int i = 0; i < kArgumentsPerSet && mismatches < 5; ++i) {
            const auto [y, x] = arguments.Point(set);
            if (!SameDouble(Atan2(y, x), reference::Atan2(y, x))) {
                ++mismatches;
                ADD_FAILURE() << "atan2(" << Hex(y) << ", " << Hex(x) << ") = " << Hex(Atan2(y, x)) << ", not "
                              << Hex(reference::Atan2(y, x));
            }
        }
    }
}

}  // namespace
}  // namespace wyrmeld::math

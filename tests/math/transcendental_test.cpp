#include "math/transcendental.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <thread>
#include <utility>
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

// Around the table's steps (q = n/d halfway between two multiples of
// 1/256, and next to them), the first step and the diagonal, and the limits
// beyond which the fast path hands over: n below 2^-900, d above 2^900, q
// below 2^-300. Each in all four quadrants and with y and x swapped.
TEST(TranscendentalTest, Atan2AtTheEdgesOfEachPath)
{
    const TwoArgumentCase magnitudes[] = {
        {0.5, 256.0, 0.0},
        {std::nextafter(0.5, 0.0), 256.0, 0.0},
        {std::nextafter(0.5, 1.0), 256.0, 0.0},
        {1.0, 256.0, 0.0},
        {1.5, 256.0, 0.0},
        {std::nextafter(1.5, 0.0), 256.0, 0.0},
        {127.5, 256.0, 0.0},
        {std::nextafter(255.5, 256.0), 256.0, 0.0},
        {std::nextafter(1.0, 0.0), 1.0, 0.0},
        {1.0, std::nextafter(1.0, 2.0), 0.0},
        {3.0, 3.0, 0.0},
        {0x1p-900, 1.0, 0.0},
        {std::nextafter(0x1p-900, 0.0), 1.0, 0.0},
        {0x1p-901, 0x1p-900, 0.0},
        {1.0, 0x1p900, 0.0},
        {1.0, std::nextafter(0x1p900, INFINITY), 0.0},
        {0x1p-300, 1.0, 0.0},
        {std::nextafter(0x1p-300, 0.0), 1.0, 0.0},
        {0x1.fffffffffffffp-301, 1.0, 0.0},
        {5e-324, 0x1p-1022, 0.0},
        {0x1p1000, 0x1.8p1023, 0.0},
        {std::numeric_limits<double>::max(), std::numeric_limits<double>::max(), 0.0},
        {0.1, 0.3, 0.0},
    };
    for (const TwoArgumentCase& magnitude : magnitudes) {
        for (const auto& [ySign, xSign] : {std::pair{1.0, 1.0}, {1.0, -1.0}, {-1.0, 1.0}, {-1.0, -1.0}}) {
            for (const auto& [y, x] : {std::pair{ySign * magnitude.y, xSign * magnitude.x},
                                       std::pair{ySign * magnitude.x, xSign * magnitude.y}}) {
                SCOPED_TRACE(Hex(y) + ", " + Hex(x));
                EXPECT_TRUE(SameDouble(Atan2(y, x), reference::Atan2(y, x))) << Hex(Atan2(y, x));
            }
        }
    }
}

// What a battle asks for: sines and cosines of whole-degree headings as the
// robots' drives and the shells make them, and bearings between positions
// on whole, half and slightly-off-whole coordinates across the arena. The
// headings are asked twice, the second time backwards and the cosine first,
// as a battle comes back to them: what was remembered of them is the
// answer, never the result of another heading kept in its place.
TEST(TranscendentalTest, TheGamesHeadingsAndBearingsAgreeWithMpfr)
{
    int mismatches = 0;
    for (const double factor : {0.01745, 0.01745328888888889}) {
        for (int degrees = -1080; degrees <= 1080 && mismatches < 5; ++degrees) {
            const double x = (static_cast<double>(degrees) + 90.0) * factor;
            if (!SameDouble(Sin(x), reference::Sin(x)) || !SameDouble(Cos(x), reference::Cos(x))) {
                ++mismatches;
                ADD_FAILURE() << "sin or cos of " << Hex(x) << " (" << degrees << " degrees)";
            }
        }
    }
    for (const double factor : {0.01745328888888889, 0.01745}) {
        for (int degrees = 540; degrees >= -540 && mismatches < 5; --degrees) {
            const double x = (static_cast<double>(degrees) + 90.0) * factor;
            if (!SameDouble(Cos(x), reference::Cos(x)) || !SameDouble(Sin(x), reference::Sin(x))) {
                ++mismatches;
                ADD_FAILURE() << "sin or cos of " << Hex(x) << " (" << degrees << " degrees), asked again";
            }
        }
    }
    for (const double offset : {0.0, 0.5, 1e-9, -0.25}) {
        for (int dy = -500; dy <= 500 && mismatches < 5; dy += 7) {
            for (int dx = -500; dx <= 500 && mismatches < 5; dx += 11) {
                const double y = dy + offset;
                const double x = dx - offset;
                if (!SameDouble(Atan2(y, x), reference::Atan2(y, x))) {
                    ++mismatches;
                    ADD_FAILURE() << "atan2(" << Hex(y) << ", " << Hex(x) << ") = " << Hex(Atan2(y, x)) << ", not "
                                  << Hex(reference::Atan2(y, x));
                }
            }
        }
    }
}

// Arguments whose results lie within 2^-58 (relative) of the midpoint
// between two doubles, drawn from the game's ranges and the hard cases: a
// fast path decides most of them, and an error bound that is a little too
// optimistic shows here first, as a wrong last bit.
TEST(TranscendentalTest, ResultsNearAMidpointAgreeWithMpfr)
{
    constexpr int kCasesPerSet = 1000;
    constexpr double kNear = 0x1p-58;
    for (const ArgumentSet set : {ArgumentSet::GameRange, ArgumentSet::HardCases}) {
        SCOPED_TRACE(std::string(reference::NameOf(set)));
        reference::Arguments arguments(4242 + static_cast<int>(set));
        int sines = 0;
        int cosines = 0;
        int angles = 0;
        int mismatches = 0;
        while ((sines < kCasesPerSet || cosines < kCasesPerSet || angles < kCasesPerSet) && mismatches < 5) {
            const double x = arguments.Angle(set);
            if (sines < kCasesPerSet && reference::SinMargin(x) < kNear) {
                ++sines;
                if (!SameDouble(Sin(x), reference::Sin(x))) {
                    ++mismatches;
                    ADD_FAILURE() << "sin(" << Hex(x) << ") = " << Hex(Sin(x)) << ", not " << Hex(reference::Sin(x));
                }
            }
            if (cosines < kCasesPerSet && reference::CosMargin(x) < kNear) {
                ++cosines;
                if (!SameDouble(Cos(x), reference::Cos(x))) {
                    ++mismatches;
                    ADD_FAILURE() << "cos(" << Hex(x) << ") = " << Hex(Cos(x)) << ", not " << Hex(reference::Cos(x));
                }
            }
            const auto [y, x2] = arguments.Point(set);
            if (angles < kCasesPerSet && reference::Atan2Margin(y, x2) < kNear) {
                ++angles;
                if (!SameDouble(Atan2(y, x2), reference::Atan2(y, x2))) {
                    ++mismatches;
                    ADD_FAILURE() << "atan2(" << Hex(y) << ", " << Hex(x2) << ") = " << Hex(Atan2(y, x2)) << ", not "
                                  << Hex(reference::Atan2(y, x2));
                }
            }
        }
    }
}

// Arguments of the game's ranges whose results lie within 2^-71 (relative)
// of the midpoint between two doubles, found by search: a fast path proven
// to 2^-68 cannot tell which way they round, so each must go to the exact
// path and be counted there, and still come out as MPFR's; an ordinary
// argument after them is answered fast and not counted. On a thread of its
// own, whose remembered results and count start empty.
void ExpectResultsNextToAMidpointTakeTheExactPath()
{
    const TwoArgumentCase points[] = {
        {-0x1.9f94ddfb3a916p+8, -0x1.1c49c85692a4bp+8, 0.0},  // 2^-79.7 from the midpoint
        {0x1.33ab7879972p+3, -0x1.a7ccb5788f014p+7, 0.0},     // 2^-78.2
        {-0x1.3a92338a13f94p+8, 0x1.dc8d1ab31cc6p+8, 0.0},    // 2^-76.7
        {-0x1.b846c1b8c3d5p+4, -0x1.529ed56488d28p+5, 0.0},   // 2^-76.5
        {347.0, 465.0, 0.0},                                  // 2^-71.9, whole coordinates
        {-347.0, 465.0, 0.0},
    };
    for (const TwoArgumentCase& point : points) {
        SCOPED_TRACE(Hex(point.y) + ", " + Hex(point.x));
        const std::uint64_t before = ExactPathCalls();
        EXPECT_TRUE(SameDouble(Atan2(point.y, point.x), reference::Atan2(point.y, point.x)));
        EXPECT_EQ(ExactPathCalls(), before + 1);
    }
    const double sines[] = {-0x1.20b1c230ebeep+24, -0x1.0ea6be3e8cbd3p+24, 0x1.da4d60bb577ecp+23};
    const double cosines[] = {0x1.9a17f56ba5cap+18, -0x1.9ce4cb750702ep+3, 0x1.4b251f7b63f1cp+3};
    for (const double x : sines) {
        SCOPED_TRACE("sin " + Hex(x));
        const std::uint64_t before = ExactPathCalls();
        EXPECT_TRUE(SameDouble(Sin(x), reference::Sin(x)));
        EXPECT_EQ(ExactPathCalls(), before + 1);
    }
    for (const double x : cosines) {
        SCOPED_TRACE("cos " + Hex(x));
        const std::uint64_t before = ExactPathCalls();
        EXPECT_TRUE(SameDouble(Cos(x), reference::Cos(x)));
        EXPECT_EQ(ExactPathCalls(), before + 1);
    }
    const std::uint64_t before = ExactPathCalls();
    EXPECT_TRUE(SameDouble(Atan2(3.0, 4.0), reference::Atan2(3.0, 4.0)));
    EXPECT_TRUE(SameDouble(Sin(2.5), reference::Sin(2.5)));
    EXPECT_TRUE(SameDouble(Cos(2.5), reference::Cos(2.5)));
    EXPECT_EQ(ExactPathCalls(), before);
}

TEST(TranscendentalTest, ResultsNextToAMidpointTakeTheExactPath)
{
    std::thread thread(ExpectResultsNextToAMidpointTakeTheExactPath);
    thread.join();
}

// Sin works out the cosine of its argument too and keeps it for the Cos
// call that follows, and Cos the sine: in every quadrant and in either
// order the answers are MPFR's, also where only one of the two could be
// decided fast (a sine next to a midpoint asked for after its cosine). On
// a thread of its own, whose remembered results start empty.
void ExpectSineAndCosineInEitherOrder()
{
    // Its cosine is decided fast, its sine (within 2^-77 of a midpoint) is
    // not, so Cos keeps no sine and Sin takes the exact path.
    const double hardSine = -0x1.20b1c230ebeep+24;
    const std::uint64_t before = ExactPathCalls();
    EXPECT_TRUE(SameDouble(Cos(hardSine), reference::Cos(hardSine)));
    EXPECT_EQ(ExactPathCalls(), before);
    EXPECT_TRUE(SameDouble(Sin(hardSine), reference::Sin(hardSine)));
    EXPECT_EQ(ExactPathCalls(), before + 1);

    const double arguments[] = {0.3, 1.2, 2.0, 3.3, 4.0, 5.5, -0.3, -1.9, -4.4, 123.456, -0x1.9ce4cb750702ep+3};
    for (const double x : arguments) {
        SCOPED_TRACE(Hex(x));
        EXPECT_TRUE(SameDouble(Sin(x), reference::Sin(x)));
        EXPECT_TRUE(SameDouble(Cos(x), reference::Cos(x)));
        const double y = -2.0 * x;
        EXPECT_TRUE(SameDouble(Cos(y), reference::Cos(y)));
        EXPECT_TRUE(SameDouble(Sin(y), reference::Sin(y)));
    }
}

TEST(TranscendentalTest, SineAndCosineOfOneArgumentInEitherOrder)
{
    std::thread thread(ExpectSineAndCosineInEitherOrder);
    thread.join();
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

// Atan2 tries a quick path with a wider error bound before the fast path.
// Wherever the quick path answers, the fast path must answer too, with the
// same double (else the quick path would change which calls reach the exact
// path), and MPFR must agree. Drawn from every argument set and, where a
// bound a little too optimistic would show first, from results near a
// midpoint. Most of a battle's bearings must be answered quickly, or the
// path is dead weight.
TEST(TranscendentalTest, Atan2QuickPathAnswersOnlyWhereTheFastPathAnswersTheSame)
{
    int faults = 0;
    const auto check = [&](double y, double x) {
        double quick = 0.0;
        if (!detail::QuickPathAtan2(y, x, quick))
            return false;
        double fast = 0.0;
        const bool fastAnswered = detail::FastPathAtan2(y, x, fast);
        if ((!fastAnswered || !SameDouble(quick, fast) || !SameDouble(quick, reference::Atan2(y, x))) &&
            ++faults <= 5) {
            ADD_FAILURE() << "atan2(" << Hex(y) << ", " << Hex(x) << "): quick " << Hex(quick) << ", fast "
                          << (fastAnswered ? Hex(fast) : "none") << ", MPFR " << Hex(reference::Atan2(y, x));
        }
        return true;
    };
    constexpr int kPointsPerSet = 20000;
    for (const ArgumentSet set : kSets) {
        SCOPED_TRACE(std::string(reference::NameOf(set)));
        reference::Arguments arguments(777 + static_cast<int>(set));
        int answered = 0;
        for (int i = 0; i < kPointsPerSet; ++i) {
            const auto [y, x] = arguments.Point(set);
            answered += check(y, x) ? 1 : 0;
        }
        if (set == ArgumentSet::GameRange) {
            EXPECT_GT(answered, kPointsPerSet * 95 / 100);
        }
    }
    constexpr int kNearPerSet = 2000;
    for (const ArgumentSet set : {ArgumentSet::GameRange, ArgumentSet::HardCases}) {
        SCOPED_TRACE("near a midpoint, " + std::string(reference::NameOf(set)));
        reference::Arguments arguments(31337 + static_cast<int>(set));
        for (int near = 0; near < kNearPerSet;) {
            const auto [y, x] = arguments.Point(set);
            if (reference::Atan2Margin(y, x) >= 0x1p-56)
                continue;
            ++near;
            check(y, x);
        }
    }
}

// The same for sin and cos, which the quick path answers together or not
// at all: wherever it answers, the fast path answers both with the same
// doubles, and MPFR agrees. Most whole-degree headings a drive or a shell
// turns to must be answered quickly (those within a few degrees of an axis,
// where one of the two is small, go on to the fast path).
TEST(TranscendentalTest, SinAndCosQuickPathAnswersOnlyWhereTheFastPathAnswersTheSame)
{
    int faults = 0;
    const auto check = [&](double x) {
        double quickSine = 0.0;
        double quickCosine = 0.0;
        if (!detail::QuickPathSinAndCos(x, quickSine, quickCosine))
            return false;
        double sine = 0.0;
        double cosine = 0.0;
        const unsigned answered = detail::FastPathSinAndCos(x, sine, cosine);
        const bool same = answered == 3 && SameDouble(quickSine, sine) && SameDouble(quickCosine, cosine) &&
                          SameDouble(quickSine, reference::Sin(x)) && SameDouble(quickCosine, reference::Cos(x));
        if (!same && ++faults <= 5) {
            ADD_FAILURE() << "sin and cos of " << Hex(x) << ": quick " << Hex(quickSine) << " " << Hex(quickCosine)
                          << ", fast (answered " << answered << ") " << Hex(sine) << " " << Hex(cosine) << ", MPFR "
                          << Hex(reference::Sin(x)) << " " << Hex(reference::Cos(x));
        }
        return true;
    };
    int headings = 0;
    int answered = 0;
    for (const double factor : {0.01745, 0.01745328888888889}) {
        for (int degrees = -1080; degrees <= 1080; ++degrees) {
            ++headings;
            answered += check((static_cast<double>(degrees) + 90.0) * factor) ? 1 : 0;
        }
    }
    EXPECT_GT(answered, headings * 85 / 100);
    constexpr int kAnglesPerSet = 20000;
    for (const ArgumentSet set : kSets) {
        SCOPED_TRACE(std::string(reference::NameOf(set)));
        reference::Arguments arguments(4711 + static_cast<int>(set));
        for (int i = 0; i < kAnglesPerSet; ++i)
            check(arguments.Angle(set));
    }
    constexpr int kNearPerSet = 2000;
    for (const ArgumentSet set : {ArgumentSet::GameRange, ArgumentSet::HardCases}) {
        SCOPED_TRACE("near a midpoint, " + std::string(reference::NameOf(set)));
        reference::Arguments arguments(8128 + static_cast<int>(set));
        for (int near = 0; near < kNearPerSet;) {
            const double x = arguments.Angle(set);
            if (reference::SinMargin(x) >= 0x1p-56 && reference::CosMargin(x) >= 0x1p-56)
                continue;
            ++near;
            check(x);
        }
    }
}

}  // namespace
}  // namespace wyrmeld::math

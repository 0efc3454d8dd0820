#include "math/square_root.h"

#include <gtest/gtest.h>
#include <mpfr.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>

namespace wyrmeld::math {
namespace {

std::uint64_t Bits(double value) { return std::bit_cast<std::uint64_t>(value); }

// The library's square root through a pointer, so that the compiler cannot
// put its own instruction in place of the call.
double (*volatile librarySqrt)(double) = [](double x) { return std::sqrt(x); };

double MpfrSqrt(double x)
{
    mpfr_t value;
    mpfr_init2(value, 53);
    mpfr_set_d(value, x, MPFR_RNDN);
    mpfr_sqrt(value, value, MPFR_RNDN);
    const double root = mpfr_get_d(value, MPFR_RNDN);
    mpfr_clear(value);
    return root;
}

void ExpectSameAsTheLibrary(double x)
{
    EXPECT_EQ(Bits(SquareRoot(x)), Bits(librarySqrt(x))) << "x = " << x << " (bits " << std::hex << Bits(x) << ")";
}

TEST(SquareRootTest, SpecialValuesGiveTheLibrarysBits)
{
    constexpr double inf = std::numeric_limits<double>::infinity();
    const double cases[] = {0.0, -0.0, std::numeric_limits<double>::denorm_min(), std::numeric_limits<double>::min(),
                            0.25, 1.0, 2.0, 3.0, std::numeric_limits<double>::max(), inf,
                            std::numeric_limits<double>::quiet_NaN(), -std::numeric_limits<double>::quiet_NaN(),
                            std::bit_cast<double>(std::uint64_t{0x7ff8000000000123}),
                            // Negative arguments: the instruction's NaN, as the library answers.
                            -1.0, -std::numeric_limits<double>::denorm_min(), -inf};
    for (const double x : cases)
        ExpectSameAsTheLibrary(x);
}

TEST(SquareRootTest, EveryBinadeIsCorrectlyRounded)
{
    std::mt19937_64 random(20261220);
    for (std::uint64_t exponent = 0; exponent < 0x7ff; ++exponent) {
        for (int i = 0; i < 40; ++i) {
            const std::uint64_t mantissa = random() & ((std::uint64_t{1} << 52) - 1);
            const double x = std::bit_cast<double>((exponent << 52) | mantissa);
            ASSERT_EQ(Bits(SquareRoot(x)), Bits(MpfrSqrt(x))) << "x = " << x;
            ExpectSameAsTheLibrary(x);
        }
    }
}

// The game's arguments: sums of two squares of coordinate differences and
// of thrusts, whose roots are rounded to whole numbers or written out.
TEST(SquareRootTest, SumsOfSquaresOfTheArenasRanges)
{
    std::mt19937_64 random(7);
    std::uniform_real_distribution<double> difference(-600.0, 600.0);
    for (int i = 0; i < 100000; ++i) {
        const double dx = difference(random);
        const double dy = difference(random);
        ExpectSameAsTheLibrary(dx * dx + dy * dy);
    }
}

}  // namespace
}  // namespace wyrmeld::math

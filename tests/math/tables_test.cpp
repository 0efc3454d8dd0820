#include "math/transcendental_tables.h"

#include <gtest/gtest.h>
#include <mpfr.h>

#include <string>

namespace wyrmeld::math::detail {
namespace {

// Each entry is hi = the nearest double to the value and lo = the nearest
// double to value - hi, as the error bounds of the functions assume. The
// value is HALF_PIS * pi/2 + SIGN * function(j/256).
void ExpectEntry(int (*function)(mpfr_ptr, mpfr_srcptr, mpfr_rnd_t), int j, DoubleDouble entry, int halfPis = 0,
                 int sign = 1)
{
    mpfr_t argument;
    mpfr_t value;
    mpfr_t multiple;
    mpfr_inits2(256, argument, value, multiple, static_cast<mpfr_ptr>(nullptr));
    mpfr_set_ui(argument, static_cast<unsigned long>(j), MPFR_RNDN);
    mpfr_div_2ui(argument, argument, 8, MPFR_RNDN);
    function(value, argument, MPFR_RNDN);
    mpfr_mul_si(value, value, sign, MPFR_RNDN);
    mpfr_const_pi(multiple, MPFR_RNDN);
    mpfr_mul_si(multiple, multiple, halfPis, MPFR_RNDN);
    mpfr_div_2ui(multiple, multiple, 1, MPFR_RNDN);
    mpfr_add(value, value, multiple, MPFR_RNDN);
    const double hi = mpfr_get_d(value, MPFR_RNDN);
    mpfr_sub_d(value, value, hi, MPFR_RNDN);
    EXPECT_EQ(entry.hi, hi) << "j = " << j;
    EXPECT_EQ(entry.lo, mpfr_get_d(value, MPFR_RNDN)) << "j = " << j;
    mpfr_clears(argument, value, multiple, static_cast<mpfr_ptr>(nullptr));
}

TEST(TablesTest, EveryEntryIsTheValueOfMpfr)
{
    for (int j = 0; j < kSinCosEntries; ++j) {
        ExpectEntry(mpfr_sin, j, kSinCosTable[j].sin);
        ExpectEntry(mpfr_cos, j, kSinCosTable[j].cos);
    }
    // atan(c), pi - atan(c), pi/2 - atan(c), pi/2 + atan(c).
    const struct {
        int halfPis;
        int sign;
    } octants[kAtanOctants] = {{0, 1}, {2, -1}, {1, -1}, {1, 1}};
    for (int octant = 0; octant < kAtanOctants; ++octant) {
        SCOPED_TRACE("octant " + std::to_string(octant));
        EXPECT_EQ(kAtanOctantSign[octant], octants[octant].sign);
        for (int j = 0; j < kAtanEntries; ++j)
            ExpectEntry(mpfr_atan, j, kAtanTable[octant][j], octants[octant].halfPis, octants[octant].sign);
    }
}

}  // namespace
}  // namespace wyrmeld::math::detail

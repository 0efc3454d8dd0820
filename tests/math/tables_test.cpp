#include "math/transcendental_tables.h"

#include <gtest/gtest.h>
#include <mpfr.h>

namespace wyrmeld::math::detail {
namespace {

// Each entry is hi = the nearest double to the value and lo = the nearest
// double to value - hi, as the error bounds of the functions assume.
void ExpectEntry(int (*function)(mpfr_ptr, mpfr_srcptr, mpfr_rnd_t), int j, DoubleDouble entry)
{
    mpfr_t argument;
    mpfr_t value;
    mpfr_inits2(256, argument, value, static_cast<mpfr_ptr>(nullptr));
    mpfr_set_ui(argument, static_cast<unsigned long>(j), MPFR_RNDN);
    mpfr_div_2ui(argument, argument, 8, MPFR_RNDN);
    function(value, argument, MPFR_RNDN);
    const double hi = mpfr_get_d(value, MPFR_RNDN);
    mpfr_sub_d(value, value, hi, MPFR_RNDN);
    EXPECT_EQ(entry.hi, hi) << "j = " << j;
    EXPECT_EQ(entry.lo, mpfr_get_d(value, MPFR_RNDN)) << "j = " << j;
    mpfr_clears(argument, value, static_cast<mpfr_ptr>(nullptr));
}

TEST(TablesTest, EveryEntryIsTheValueOfMpfr)
{
    for (int j = 0; j < kSinCosEntries; ++j) {
        ExpectEntry(mpfr_sin, j, kSinCosTable[j].sin);
        ExpectEntry(mpfr_cos, j, kSinCosTable[j].cos);
    }
    for (int j = 0; j < kAtanEntries; ++j)
        ExpectEntry(mpfr_atan, j, kAtanTable[j]);
}

}  // namespace
}  // namespace wyrmeld::math::detail

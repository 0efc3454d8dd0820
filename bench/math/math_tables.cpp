// Writes math/transcendental_tables.h: sin and cos of j/256, and atan2's
// angles K + s atan(j/256) for its four octants, as double-doubles, from
// MPFR at 256 bits. Run it only to change the tables:
//
//   math_tables > math/transcendental_tables.h
//
// tests/math checks every entry against MPFR again.

#include <mpfr.h>

#include <cstdio>

namespace {

void PrintDoubleDouble(mpfr_t value)
{
    const double hi = mpfr_get_d(value, MPFR_RNDN);
    mpfr_sub_d(value, value, hi, MPFR_RNDN);  // exact at 256 bits
    std::printf("{%a, %a}", hi, mpfr_get_d(value, MPFR_RNDN));
}

}  // namespace

int main()
{
    constexpr int kSinCosEntries = 208;
    constexpr int kAtanEntries = 257;
    mpfr_t argument;
    mpfr_t value;
    mpfr_inits2(256, argument, value, static_cast<mpfr_ptr>(nullptr));
    std::printf("#pragma once\n\n"
                "// Written by bench/math/math_tables.cpp; do not edit. sin and cos of j/256,\n"
                "// and K + s atan(j/256) for atan2's octants, each as hi + lo with hi the\n"
                "// nearest double to the value and lo the nearest double to the rest: within\n"
                "// 2^-106 of the value, relative.\n\n"
                "#include \"math/double_double.h\"\n\n"
                "namespace wyrmeld::math::detail {\n\n"
                "struct SinCosEntry {\n    DoubleDouble sin;\n    DoubleDouble cos;\n};\n\n"
                "inline constexpr int kSinCosEntries = %d;\n"
                "inline constexpr int kAtanEntries = %d;\n\n"
                "inline constexpr SinCosEntry kSinCosTable[kSinCosEntries] = {\n",
                kSinCosEntries, kAtanEntries);
    for (int j = 0; j < kSinCosEntries; ++j) {
        mpfr_set_ui(argument, static_cast<unsigned long>(j), MPFR_RNDN);
        mpfr_div_2ui(argument, argument, 8, MPFR_RNDN);
        std::printf("    {");
        mpfr_sin(value, argument, MPFR_RNDN);
        PrintDoubleDouble(value);
        std::printf(", ");
        mpfr_cos(value, argument, MPFR_RNDN);
        PrintDoubleDouble(value);
        std::printf("},\n");
    }
    std::printf("};\n\n"
                "// Octant o of atan2 (x >= 0 or not, |y| above |x| or not) at c = j/256:\n"
                "// atan(c), pi - atan(c), pi/2 - atan(c) and pi/2 + atan(c) for o = 0 to 3.\n"
                "inline constexpr int kAtanOctants = 4;\n"
                "inline constexpr double kAtanOctantSign[kAtanOctants] = {1.0, -1.0, -1.0, 1.0};\n"
                "// clang-format off\n"
                "inline constexpr DoubleDouble kAtanTable[kAtanOctants][kAtanEntries] = {\n");
    constexpr int kHalfPis[4] = {0, 2, 1, 1};
    constexpr int kSigns[4] = {1, -1, -1, 1};
    mpfr_t multiple;
    mpfr_init2(multiple, 256);
    for (int octant = 0; octant < 4; ++octant) {
        std::printf("    {\n");
        for (int j = 0; j < kAtanEntries; ++j) {
            mpfr_set_ui(argument, static_cast<unsigned long>(j), MPFR_RNDN);
            mpfr_div_2ui(argument, argument, 8, MPFR_RNDN);
            mpfr_atan(value, argument, MPFR_RNDN);
            if (kSigns[octant] < 0)
                mpfr_neg(value, value, MPFR_RNDN);
            mpfr_const_pi(multiple, MPFR_RNDN);
            mpfr_mul_ui(multiple, multiple, static_cast<unsigned long>(kHalfPis[octant]), MPFR_RNDN);
            mpfr_div_2ui(multiple, multiple, 1, MPFR_RNDN);
            mpfr_add(value, value, multiple, MPFR_RNDN);
            std::printf("        ");
            PrintDoubleDouble(value);
            std::printf(",\n");
        }
        std::printf("    },\n");
    }
    mpfr_clear(multiple);
    std::printf("};\n// clang-format on\n");
    std::printf("\n}  // namespace wyrmeld::math::detail\n");
    mpfr_clears(argument, value, static_cast<mpfr_ptr>(nullptr));
    return 0;
}

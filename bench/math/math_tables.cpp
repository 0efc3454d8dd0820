// Writes math/transcendental_tables.h: sin, cos and atan of j/256 as
// double-doubles, from MPFR at 256 bits. Run it only to change the tables:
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
                "// Written by bench/math/math_tables.cpp; do not edit. sin, cos and atan of\n"
                "// j/256, each as hi + lo with hi the nearest double to the value and lo the\n"
                "// nearest double to the rest: within 2^-106 of the value, relative.\n\n"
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
    std::printf("};\n\ninline constexpr DoubleDouble kAtanTable[kAtanEntries] = {\n");
    for (int j = 0; j < kAtanEntries; ++j) {
        mpfr_set_ui(argument, static_cast<unsigned long>(j), MPFR_RNDN);
        mpfr_div_2ui(argument, argument, 8, MPFR_RNDN);
        mpfr_atan(value, argument, MPFR_RNDN);
        std::printf("    ");
        PrintDoubleDouble(value);
        std::printf(",\n");
    }
    std::printf("};\n\n}  // namespace wyrmeld::math::detail\n");
    mpfr_clears(argument, value, static_cast<mpfr_ptr>(nullptr));
    return 0;
}

#pragma once

// Error-free transformations of doubles, after Dekker and Knuth. Each uses
// only IEEE additions and multiplications rounded to nearest, and needs
// -ffp-contract=off: a fused multiply-add would change what they compute.
// They are exact while nothing overflows and products do not underflow.
// Each is always inlined: a call costs more than the few operations inside,
// and inlining changes no operation or its order.

#include <cfloat>

static_assert(FLT_EVAL_METHOD == 0, "double arithmetic must round every operation to double");

namespace wyrmeld::math::detail {

struct DoubleDouble {
    double hi = 0.0;
    double lo = 0.0;
};

// a + b = hi + lo exactly, for any a and b.
[[gnu::always_inline]] inline DoubleDouble TwoSum(double a, double b)
{
    const double sum = a + b;
    const double bVirtual = sum - a;
    const double aVirtual = sum - bVirtual;
    return {sum, (a - aVirtual) + (b - bVirtual)};
}

// a + b = hi + lo exactly, when the exponent of a is at least that of b
// (in particular when |a| >= |b|) or a is zero.
[[gnu::always_inline]] inline DoubleDouble FastTwoSum(double a, double b)
{
    const double sum = a + b;
    return {sum, b - (sum - a)};
}

// a = hi + lo with each half of at most 26 significant bits; |a| < 2^996.
[[gnu::always_inline]] inline DoubleDouble Split(double a)
{
    constexpr double kSplitter = 134217729.0;  // 2^27 + 1
    const double scaled = kSplitter * a;
    const double hi = scaled - (scaled - a);
    return {hi, a - hi};
}

// a * b = hi + lo exactly, when |a|, |b| < 2^996 and the product is zero or
// at least 2^-969 in magnitude (so that its low half does not underflow).
[[gnu::always_inline]] inline DoubleDouble TwoProduct(double a, double b)
{
    const double product = a * b;
    const DoubleDouble x = Split(a);
    const DoubleDouble y = Split(b);
    const double error = ((x.hi * y.hi - product) + x.hi * y.lo + x.lo * y.hi) + x.lo * y.lo;
    return {product, error};
}

// c * b = hi + lo exactly, when c has at most 26 significant bits (a
// table step such as j/256), |b| < 2^996 and the partial products do not
// underflow: Dekker's product with c as its own high half and a zero low
// half, whose two partial products with that zero drop out.
[[gnu::always_inline]] inline DoubleDouble TwoProductShort(double c, double b)
{
    const double product = c * b;
    const DoubleDouble y = Split(b);
    return {product, (c * y.hi - product) + c * y.lo};
}

}  // namespace wyrmeld::math::detail

#pragma once

// The slow exact path of the transcendental functions: MPFR at 53 bits,
// rounded to nearest, with the exponent range of doubles so that subnormal
// results round once and correctly.

namespace wyrmeld::math::detail {

double ExactSin(double x);
double ExactCos(double x);
double ExactAtan2(double y, double x);

}  // namespace wyrmeld::math::detail

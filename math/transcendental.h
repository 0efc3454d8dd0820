#pragma once

// The game's transcendental functions, correctly rounded.
//
// Every angle, shell step and bearing in a battle goes through these, never
// through the C library: libm's sin, cos and atan2 are not correctly rounded,
// and glibc even picks a different variant by processor at load time, so two
// machines could record different battles. Each function here returns the
// double nearest to the exact mathematical value (ties cannot occur), which
// is one answer on every processor and compiler.
//
// Each is evaluated in double-double arithmetic (only IEEE + - * / on
// doubles, no fused multiply-add) with an error bound proven beside the code;
// when the result might round either way under that bound, or the argument
// is outside the fast path's range, MPFR computes it exactly at 53 bits. The
// exact path is rare: about one call in ten thousand for arguments of the
// game's ranges. Each thread keeps its last few results of sin and cos, as
// a battle asks for the sine of one heading tick after tick.
//
// Special cases follow IEEE 754 and C's Annex F: sin(±0) = ±0, cos(±0) = 1,
// sin and cos of ±inf are NaN; atan2 of signed zeros and infinities gives
// the signed multiples of pi/4. A NaN argument gives a NaN.

#include <cstdint>

namespace wyrmeld::math {

double Sin(double x);
double Cos(double x);
double Atan2(double y, double x);

// How many calls on this thread took the exact path; for the checking tools.
std::uint64_t ExactPathCalls();

namespace detail {

// Atan2's first two paths one at a time, for the tests: each sets result
// and returns true where it answers, and returns false where it hands the
// arguments on (the quick path to the fast one, the fast path to the exact
// one). The quick path answers only where the fast path answers the same.
bool QuickPathAtan2(double y, double x, double& result);
bool FastPathAtan2(double y, double x, double& result);
// The same for sin and cos together, which share one reduction: the quick
// path answers both or neither; the fast path's answer has bit 1 set when it
// answers the sine and bit 2 when it answers the cosine.
bool QuickPathSinAndCos(double x, double& sine, double& cosine);
unsigned FastPathSinAndCos(double x, double& sine, double& cosine);

}  // namespace detail

}  // namespace wyrmeld::math

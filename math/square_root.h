#pragma once

#include <cmath>

namespace wyrmeld::math {

// The square root, the double nearest to the exact one: IEEE 754 requires
// it correctly rounded, so every processor gives the same bits, NaN
// arguments, zeros and infinities included. On x86-64 it is the processor's
// instruction alone, written out, since the intrinsic makes the compiler
// clear and shuffle the register's upper half first. std::sqrt adds a test
// and a call of the library for negative arguments, only to set errno, and
// the library then answers the instruction's NaN; the game's arguments are
// sums of squares, which are never negative.
inline double SquareRoot(double x)
{
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
    double root;
    asm("sqrtsd %1, %0" : "=x"(root) : "x"(x));
    return root;
#else
    return std::sqrt(x);
#endif
}

}  // namespace wyrmeld::math

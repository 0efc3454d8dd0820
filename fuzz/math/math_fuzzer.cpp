// Checks the game's sin, cos and atan2 against MPFR: every sixteen bytes of
// the input are the bits of two doubles y and x. Each is also tried with its
// exponent moved into the range the fast paths answer (magnitudes from 2^-30
// to 2^33 for an angle, 2^-20 to 2^11 for a coordinate), where random bits
// seldom fall, and the sine and cosine are asked for in both orders, as each
// call keeps the other's result for the next.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "fuzz/fuzz_support.h"
#include "math/reference.h"
#include "math/transcendental.h"

namespace {

namespace math = wyrmeld::math;
using wyrmeld::fuzz::Check;
using wyrmeld::math::reference::SameDouble;

double WithExponentIn(double value, int lowest, int span)
{
    const std::uint64_t bits = std::bit_cast<std::uint64_t>(value);
    const std::uint64_t exponent = static_cast<std::uint64_t>(1023 + lowest) + (bits >> 52 & 0x7FF) % span;
    return std::bit_cast<double>((bits & 0x800FFFFFFFFFFFFF) | exponent << 52);
}

void CheckAngle(double x, bool cosineFirst)
{
    if (cosineFirst)
        Check(SameDouble(math::Cos(x), math::reference::Cos(x)), "cos is MPFR's");
    Check(SameDouble(math::Sin(x), math::reference::Sin(x)), "sin is MPFR's");
    Check(SameDouble(math::Cos(x), math::reference::Cos(x)), "cos is MPFR's");
}

void CheckPoint(double y, double x)
{
    Check(SameDouble(math::Atan2(y, x), math::reference::Atan2(y, x)), "atan2 is MPFR's");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    for (std::size_t at = 0; at + 16 <= size; at += 16) {
        double y = 0.0;
        double x = 0.0;
        std::memcpy(&y, data + at, 8);
        std::memcpy(&x, data + at + 8, 8);
        const bool cosineFirst = (data[at] & 1) != 0;
        CheckAngle(x, cosineFirst);
        CheckAngle(WithExponentIn(x, -30, 64), cosineFirst);
        CheckPoint(y, x);
        CheckPoint(WithExponentIn(y, -20, 32), WithExponentIn(x, -20, 32));
    }
    return 0;
}

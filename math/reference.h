#pragma once

// Checking aids for the transcendental functions: an MPFR reference written
// apart from the functions' own exact path, and reproducible argument sets.
// The tests and the checking tool use them; the game never does.

#include <cstdint>
#include <string_view>
#include <utility>

namespace wyrmeld::math::reference {

// The correctly rounded results: MPFR at 53 bits, round to nearest, in the
// exponent range of doubles.
double Sin(double x);
double Cos(double x);
double Atan2(double y, double x);

// How far the exact value lies from the nearest midpoint between two
// neighbouring doubles, relative to the value (MPFR at 256 bits; for
// finite nonzero results). A small margin marks an argument whose rounding
// a fast path must get exactly right or hand over: the hard cases.
double SinMargin(double x);
double CosMargin(double x);
double Atan2Margin(double y, double x);

// True when A and B are the same double: bit for bit, or both NaN.
bool SameDouble(double a, double b);

enum class ArgumentSet {
    GameRange,   // what a battle computes: angles of headings, differences of arena coordinates
    AllDoubles,  // uniform over the bit patterns of doubles
    HardCases,   // near multiples of pi/2; for atan2, near the axes and the diagonals
};

std::string_view NameOf(ArgumentSet set);

// Arguments drawn from one of the sets by a fixed generator, the same
// sequence on every machine.
class Arguments {
public:
    explicit Arguments(std::uint64_t seed) : state_(seed) {}

    double Angle(ArgumentSet set);                     // for sin and cos
    std::pair<double, double> Point(ArgumentSet set);  // (y, x) for atan2

private:
    std::uint64_t Next();
    double Uniform(double low, double high);  // in [low, high)
    std::int64_t Below(std::int64_t bound);   // in [0, bound)

    std::uint64_t state_;
};

}  // namespace wyrmeld::math::reference

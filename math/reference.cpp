/*
 * Computes sine, cosine and atan2 through MPFR, measures how near each exact result lies to a
 * rounding tie, and generates arguments to try them on. The public functions are thin wrappers:
 * Evaluate gives the correctly rounded double and Margin the distance from a tie. Angle and Point
 * turn draws from Next, directly or through Uniform and Below, into arguments of the requested
 * set. Each draw advances the shared state_, so adding or removing one changes all that follow.
 */
#include "math/reference.h"

#include <mpfr.h>

#include <bit>
#include <cmath>

namespace wyrmeld::math::reference {
namespace {

// Selects the MPFR call inside Evaluate and Margin. Sin and Cos ignore the second operand, for
// which the wrappers pass 0.0.
enum class Operation { Sin, Cos, Atan2 };

double Evaluate(Operation operation, double first, double second)
{
    // The exponent range is MPFR's own state, not that of a number, so it must be put back before
    // returning or later MPFR work would inherit the narrow one.
    const mpfr_exp_t savedMin = mpfr_get_emin();
    const mpfr_exp_t savedMax = mpfr_get_emax();
    mpfr_t a;
    mpfr_t b;
    mpfr_t result;
    mpfr_inits2(53, a, b, result, static_cast<mpfr_ptr>(nullptr));
    mpfr_set_d(a, first, MPFR_RNDN);
    mpfr_set_d(b, second, MPFR_RNDN);
    // MPFR significands lie in [0.5, 1), so -1073 admits 0.5 * 2^-1073 = 2^-1074, the smallest
    // subnormal, and 1024 admits the largest double, just below 2^1024.
    mpfr_set_emin(-1073);
    mpfr_set_emax(1024);
    int ternary = 0;
    switch (operation) {
    case Operation::Sin:
        ternary = mpfr_sin(result, a, MPFR_RNDN);
        break;
    case Operation::Cos:
        ternary = mpfr_cos(result, a, MPFR_RNDN);
        break;
    case Operation::Atan2:
        ternary = mpfr_atan2(result, a, b, MPFR_RNDN);
        break;
    }
    ternary = mpfr_check_range(result, ternary, MPFR_RNDN);
    // A subnormal has fewer than 53 bits and must be rounded again. The ternary value says which
    // way the first rounding went, so the two together equal a single rounding.
    mpfr_subnormalize(result, ternary, MPFR_RNDN);
    const double value = mpfr_get_d(result, MPFR_RNDN);
    mpfr_set_emin(savedMin);
    mpfr_set_emax(savedMax);
    mpfr_clears(a, b, result, static_cast<mpfr_ptr>(nullptr));
    return value;
}

// Returns |exact - midpoint| / |exact|, where the midpoint is the nearest tie between two doubles;
// a small margin marks an argument that is hard to round. For an exact value of 1 + 2^-54 the tie
// is 1 + 2^-53 and the margin about 2^-54. An exact zero gives infinity.
double Margin(Operation operation, double first, double second)
{
    mpfr_t a;
    mpfr_t b;
    mpfr_t exact;
    mpfr_t midpoint;
    mpfr_inits2(256, a, b, exact, midpoint, static_cast<mpfr_ptr>(nullptr));
    mpfr_set_d(a, first, MPFR_RNDN);
    mpfr_set_d(b, second, MPFR_RNDN);
    switch (operation) {
    case Operation::Sin:
        mpfr_sin(exact, a, MPFR_RNDN);
        break;
    case Operation::Cos:
        mpfr_cos(exact, a, MPFR_RNDN);
        break;
    case Operation::Atan2:
        mpfr_atan2(exact, a, b, MPFR_RNDN);
        break;
    }
    // The midpoint on the exact value's side of its nearest double, exact
    // at 256 bits.
    const double nearest = mpfr_get_d(exact, MPFR_RNDN);
    // When the exact value is itself a double, the comparison is zero and the lower neighbour is
    // taken: cos(0) = 1 gives 1 - 2^-53, and so a margin of 2^-54.
    const double neighbour = std::nextafter(nearest, mpfr_cmp_d(exact, nearest) > 0 ? INFINITY : -INFINITY);
    mpfr_set_d(midpoint, nearest, MPFR_RNDN);
    mpfr_add_d(midpoint, midpoint, neighbour, MPFR_RNDN);
    mpfr_div_2ui(midpoint, midpoint, 1, MPFR_RNDN);
    // From here midpoint is reused, first for the difference and then for the ratio.
    mpfr_sub(midpoint, exact, midpoint, MPFR_RNDN);
    mpfr_div(midpoint, midpoint, exact, MPFR_RNDN);
    const double margin = std::fabs(mpfr_get_d(midpoint, MPFR_RNDN));
    mpfr_clears(a, b, exact, midpoint, static_cast<mpfr_ptr>(nullptr));
    return margin;
}

// The degree factors of the shell's flight and of a robot's thrust.
constexpr double kShellRadiansPerDegree = 0.01745328888888889;
constexpr double kThrustRadiansPerDegree = 0.01745;
// The double nearest pi/2 and the double nearest to what it leaves out.
constexpr double kPiOver2Hi = 0x1.921fb54442d18p+0;
constexpr double kPiOver2Mid = 0x1.1a62633145c07p-54;

}  // namespace

double Sin(double x) { return Evaluate(Operation::Sin, x, 0.0); }
double Cos(double x) { return Evaluate(Operation::Cos, x, 0.0); }
double Atan2(double y, double x) { return Evaluate(Operation::Atan2, y, x); }
double SinMargin(double x) { return Margin(Operation::Sin, x, 0.0); }
double CosMargin(double x) { return Margin(Operation::Cos, x, 0.0); }
double Atan2Margin(double y, double x) { return Margin(Operation::Atan2, y, x); }

// Stricter than == on zeros, since 0.0 and -0.0 differ in their bits, and looser on NaNs, which
// match whatever their payload.
bool SameDouble(double a, double b)
{
    return (std::isnan(a) && std::isnan(b)) || std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

std::string_view NameOf(ArgumentSet set)
{
    switch (set) {
    case ArgumentSet::GameRange:
        return "game range";
    case ArgumentSet::AllDoubles:
        return "all doubles";
    case ArgumentSet::HardCases:
        return "hard cases";
    }
    return "?";
}

// SplitMix64: small, and the same numbers everywhere.
std::uint64_t Arguments::Next()
{
    state_ += 0x9e3779b97f4a7c15ull;
    std::uint64_t z = state_;
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return z ^ (z >> 31);
}

// The top 53 bits make a fraction from 0 to 1 - 2^-53 that a double holds exactly. Rounding in the
// final sum can still give high itself: Uniform(1.0, 2.0) does so for the largest fraction.
double Arguments::Uniform(double low, double high)
{
    return low + (high - low) * (static_cast<double>(Next() >> 11) * 0x1p-53);
}

// Gives 0 to bound - 1. The bound must be positive, as zero would divide by zero.
std::int64_t Arguments::Below(std::int64_t bound)
{
    return static_cast<std::int64_t>(Next() % static_cast<std::uint64_t>(bound));
}

double Arguments::Angle(ArgumentSet set)
{
    switch (set) {
    case ArgumentSet::GameRange: {
        const double factor = Below(2) == 0 ? kShellRadiansPerDegree : kThrustRadiansPerDegree;
        switch (Below(4)) {
        case 0:  // a heading a program turns to
            // Whole degrees from -1000 to 1000, turned by 90 before scaling: heading 0 becomes
            // about 1.57 radians.
            return (static_cast<double>(Below(2001) - 1000) + 90.0) * factor;
        case 1:  // any heading a hostile program can set
            return (static_cast<double>(static_cast<std::int32_t>(Next())) + 90.0) * factor;
        case 2:
            return Uniform(-16.0, 16.0);
        default:
            return Uniform(-4e7, 4e7);
        }
    }
    case ArgumentSet::AllDoubles:
        // Any bit pattern can come up, so infinities, NaNs and subnormals are included.
        return std::bit_cast<double>(Next());
    case ArgumentSet::HardCases: {
        // A few units in the last place from k pi/2, for k of every size up
        // to the fast reduction's limit.
        const std::int64_t k = 1 + Below(std::int64_t{1} << Below(29));
        const double sign = Below(2) == 0 ? 1.0 : -1.0;
        double x = static_cast<double>(k) * kPiOver2Hi + static_cast<double>(k) * kPiOver2Mid;
        if (Below(2) == 0) {
            // Or a little further, 2^-8 to 2^-40 away, where the reduced
            // argument is small but the fast path still answers.
            return sign * (x + std::ldexp(Uniform(-1.0, 1.0), -static_cast<int>(8 + Below(33))));
        }
        // Moves x by up to 20 doubles either way, step counting back to zero. As x is still
        // positive here, a positive step leads away from zero; the sign is applied on return.
        for (std::int64_t step = Below(41) - 20; step != 0; step += step > 0 ? -1 : 1)
            x = std::nextafter(x, step > 0 ? INFINITY : 0.0);
        return sign * x;
    }
    }
    return 0.0;
}

std::pair<double, double> Arguments::Point(ArgumentSet set)
{
    switch (set) {
    case ArgumentSet::GameRange:
        switch (Below(3)) {
        case 0:  // between two robots anywhere in the arena
            // The difference of two uniform positions favours short distances, unlike the even
            // spread of the default case.
            return {Uniform(0.0, 500.0) - Uniform(0.0, 500.0), Uniform(0.0, 500.0) - Uniform(0.0, 500.0)};
        case 1:  // between whole-numbered positions
            return {static_cast<double>(Below(1001) - 500), static_cast<double>(Below(1001) - 500)};
        default:
            return {Uniform(-500.0, 500.0), Uniform(-500.0, 500.0)};
        }
    case ArgumentSet::AllDoubles:
        return {std::bit_cast<double>(Next()), std::bit_cast<double>(Next())};
    case ArgumentSet::HardCases: {
        // Scales x from 2^-20 to about 2^21, so that the ratio of the coordinates is tried at many
        // magnitudes.
        const double x = std::ldexp(Uniform(1.0, 2.0), static_cast<int>(Below(41)) - 20);
        double y = 0.0;
        if (Below(2) == 0) {
            // Near an axis: y is x scaled down by up to 2^-60.
            y = std::ldexp(x * Uniform(0.5, 1.0), -static_cast<int>(Below(61)));
        } else if (Below(2) == 0) {
            // Near a diagonal: y within 50 units in the last place of x.
            y = x;
            for (std::int64_t step = Below(101) - 50; step != 0; step += step > 0 ? -1 : 1)
                y = std::nextafter(y, step > 0 ? INFINITY : 0.0);
        } else {
            // Near a diagonal, relatively: y = x (1 + d) with |d| down to 2^-60.
            y = x + x * std::ldexp(Uniform(-1.0, 1.0), -static_cast<int>(10 + Below(51)));
        }
        // The cases above build positive coordinates. Random signs and the swap below carry them
        // to all four quadrants and put the small coordinate in either place, so both axes are
        // approached.
        const double ySign = Below(2) == 0 ? 1.0 : -1.0;
        const double xSign = Below(2) == 0 ? 1.0 : -1.0;
        if (Below(2) == 0)
            return {xSign * x, ySign * y};
        return {ySign * y, xSign * x};
    }
    }
    return {0.0, 0.0};
}

}  // namespace wyrmeld::math::reference

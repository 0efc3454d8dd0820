#include "math/transcendental.h"

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

#include "math/double_double.h"
#include "math/exact.h"
#include "math/transcendental_tables.h"

namespace wyrmeld::math {
namespace {

using detail::DoubleDouble;
using detail::FastTwoSum;
using detail::TwoProduct;
using detail::TwoProductShort;
using detail::TwoSum;

// pi/2 as three doubles: |P0 + P1 + P2 - pi/2| <= 2^-163. pi, pi/2, pi/4 and
// 3pi/4 rounded to nearest are the exact special results of atan2.
constexpr double kPiOver2Hi = 0x1.921fb54442d18p+0;
constexpr double kPiOver2Mid = 0x1.1a62633145c07p-54;
constexpr double kPiOver2Lo = -0x1.f1976b7ed8fbcp-110;
// pi/2 as two parts of 33 significant bits and a rounded rest, for the
// short reduction: |C0 + C1 + C2 - pi/2| < 2^-122.8.
constexpr double kShortPiOver2First = 0x1.921fb544p+0;
constexpr double kShortPiOver2Second = 0x1.0b4611a6p-34;
constexpr double kShortPiOver2Third = 0x1.3198a2e037073p-69;
constexpr double kPi = 0x1.921fb54442d18p+1;
constexpr double kPiOver4 = 0x1.921fb54442d18p-1;
constexpr double kThreePiOver4 = 0x1.2d97c7f3321d2p+1;
constexpr double kTwoOverPi = 0x1.45f306dc9c883p-1;

// Every fast path below proves a relative error of at most 2^-68 for its
// double-double result; the rounding test allows twice that.
constexpr double kErrorBound = 0x1p-67;

// The quick paths prove an absolute error of at most 2^-60 (their results
// are at most pi). They answer only where the fast paths would answer the
// same: see RoundsWellInside, whose test adds a margin of 2^-66 |hi| <=
// 2^-64 (|hi| < 4) to the bound.
constexpr double kQuickErrorBound = 0x1p-60;
constexpr double kQuickBoundAndMargin = kQuickErrorBound + 0x1p-64;

// Beyond this the fast reduction's k*pi/2 no longer fits its error bound
// (and the game never turns that far); such arguments take the exact path.
constexpr double kReductionLimit = 0x1p28;

// The tables (math/transcendental_tables.h) hold sin and cos of j/256 for
// 0 <= j < kSinCosEntries (|r| <= pi/4 + 2^-20 needs j <= 201), and the
// angles K + s atan(j/256) of atan2's four octants for 0 <= j <= 256, each
// within 2^-106 of the value (relative).
constexpr int kTableScale = 256;
using detail::kAtanOctantSign;
using detail::kAtanTable;
using detail::kSinCosTable;
using detail::SinCosEntry;
static_assert(detail::kSinCosEntries > 0.79 * kTableScale + 1 && detail::kAtanEntries == kTableScale + 1);

// The last results of sin and of cos on this thread, by argument: a battle
// asks for the sine and cosine of the same heading tick after tick (atan2
// keeps none: the world remembers its bearings, and a robot that moves
// never asks for the same quotient twice). Zero-initialised, so an empty
// slot holds the argument +0, which never gets here. A battle's arguments
// are the headings of the drives and of the shells fired, a few hundred in
// all: two thousand slots keep nearly all of them, where a few dozen had a
// robot that turns to many headings work most of them out again.
struct MemoEntry {
    std::uint64_t argument;
    double value;
};

class Memo {
public:
    bool Find(double argument, double& value) const
    {
        const MemoEntry& entry = entries_[Slot(argument)];
        if (entry.argument != std::bit_cast<std::uint64_t>(argument))
            return false;
        value = entry.value;
        return true;
    }
    double Keep(double argument, double value)
    {
        entries_[Slot(argument)] = {std::bit_cast<std::uint64_t>(argument), value};
        return value;
    }

private:
    static constexpr int kSlotBits = 11;
    static std::size_t Slot(double argument)
    {
        const std::uint64_t mixed = std::bit_cast<std::uint64_t>(argument) * 0xbf58476d1ce4e5b9ull;
        return static_cast<std::size_t>(mixed >> (64 - kSlotBits));
    }

    MemoEntry entries_[1 << kSlotBits];
};

thread_local Memo sinMemo;
thread_local Memo cosMemo;

// v rounded to the nearest integer (ties to even) for |v| <= 2^51: adding
// 1.5 * 2^52 leaves no bits below the units. Cheaper than nearbyint, which
// must also keep the floating-point flags.
double RoundToInteger(double v)
{
    constexpr double kShifter = 0x1.8p52;
    return (v + kShifter) - kShifter;
}

DoubleDouble Negated(DoubleDouble value) { return {-value.hi, -value.lo}; }

// The rounding test. VALUE.hi is VALUE.hi + VALUE.lo rounded to nearest,
// and the exact result y lies within kErrorBound * |VALUE.hi| of that sum.
// If |lo| + that bound is below half the smaller gap from hi to its
// neighbours, every number in the interval, y among them, rounds to hi.
// (|lo| + bound is computed with one rounding to nearest, which is monotone,
// and the half gap is a power of two, so the comparison is never wrong in
// the unsafe direction.) Callers guarantee 2^-968 <= |hi| < infinity.
//
// The half gap is 2^(e-53) for 2^e < |hi| < 2^(e+1), and 2^(e-54) at |hi| =
// 2^e, where the gap below is half the gap above: taking one from the bits
// of |hi| leaves its exponent e, except at a power of two, where it gives
// e - 1; keeping only the exponent and scaling by 2^-53 (exact: the result
// is at least 2^-1022) gives the half gap in both cases.
bool RoundsSafely(DoubleDouble value)
{
    const std::uint64_t bits = std::bit_cast<std::uint64_t>(value.hi) & 0x7fffffffffffffffull;
    // 2^-969 and below, never asked for, is refused: its half gap is not a
    // normal double.
    if (bits <= 0x0360000000000000ull)
        return false;
    const double halfGap = std::bit_cast<double>((bits - 1) & 0x7ff0000000000000ull) * 0x1p-53;
    return std::fabs(value.lo) + std::fabs(value.hi) * kErrorBound < halfGap;
}

// The rounding test of the quick paths, with an absolute error bound: the
// exact result y lies within kQuickErrorBound of VALUE.hi + VALUE.lo, and
// |hi| < 4. It passes only when the whole interval also keeps 2^-66 |hi|
// away from the rounding boundaries, so that the fast path, whose result
// lies within 2^-68 |y| of y, rounds to the same hi and passes its own test
// too (its |lo| is then below halfGap - (2^-66 - 2^-68) |hi|, and |lo| +
// 2^-67 |hi| stays below halfGap by more than its one rounding). That keeps
// the calls that reach the exact path, and so its count, as they were.
//
// The sum rounds once, to nearest, which is monotone, and halfGap is a power
// of two: passing proves |lo| + 2^-60 + 2^-64 < halfGap, more than the
// argument above needs (the proven bound is 2^-60.14).
bool RoundsWellInside(DoubleDouble value)
{
    const std::uint64_t bits = std::bit_cast<std::uint64_t>(value.hi) & 0x7fffffffffffffffull;
    // Below 2^-8 the bound is wider than any half gap.
    if (bits < 0x3f70000000000000ull)
        return false;
    const double halfGap = std::bit_cast<double>((bits - 1) & 0x7ff0000000000000ull) * 0x1p-53;
    return std::fabs(value.lo) + kQuickBoundAndMargin < halfGap;
}

// Argument reduction: x = k*pi/2 + r with integer k, |r| <= pi/4 + 2^-20,
// for 2^-26 <= |x| < 2^28. Returns false (take the exact path) when |r|
// might be below 2^-30.
//
// Error bound. k = round(x * 2/pi) has |k| < 2^28, and |x - k*pi/2| <=
// (pi/2)(1/2 + 2^-24) because x * RN(2/pi) is off by at most 2^-25 units.
// If k = 0, r = x exactly. Otherwise: TwoProduct gives k*P0 = h0 + l0 and
// k*P1 = h1 + l1 exactly (|k| < 2^28, products far from underflow), and
// TwoSum makes x - h0 = s + e and s - l0 = a + a' exactly. The rest is
// summed in plain doubles: |s|, |a| < 0.8 so |e|, |a'| <= 2^-54, and
// |l0|, |h1| <= 2^-25, |l1| <= 2^-78, |m2 = RN(k*P2)| <= 2^-81. Each of the
// four additions of low parts acts on numbers below 2^-51, so rounds by at
// most 2^-105: together below 2^-102.9. Add |k|*2^-163 for pi/2's
// representation and 2^-134 for m2's rounding: the computed r.hi + r.lo is
// within E = 2^-102.8 of x - k*pi/2 (computed exactly by the last
// FastTwoSum, valid because |b| >= 2^-31 > |b'| whenever the check passes).
// With |r| >= 2^-30 the relative error of r is below 2^-72.7; sin'(r) <= 1
// and sin(r) >= 0.8967 |r| on |r| <= 0.8, so it moves sin(r) by at most
// 2^-72.5 relative, and cos(r) (>= 0.69) by at most 2^-102 relative.
//
// The short reduction first, for |k| <= 2^20 (every heading a program turns
// to): pi/2 = C0 + C1 + C2 + c with C0 and C1 of 33 significant bits, C2 the
// rest rounded, |c| < 2^-122.8. k*C0 and k*C1 are exact (at most 53 bits);
// x - k*C0 is exact by Sterbenz (k = 0 leaves x; for k = 1, x >= pi/4 (1 -
// 2^-51) > C0/2, as C0 lies 2^-33.9 below pi/2); TwoSum subtracts k*C1
// exactly. Then u' - RN(k*C2) rounds once: |k C2| <= 2^-48.7, so the errors
// of that rounding, of RN(k*C2) and of c are below 2^-101.7 + 2^-101.7 +
// 2^-102.8 = 2^-100.4 together. With |r| >= 2^-24 checked, the relative
// error is below 2^-76.4, inside the bound above; otherwise the long
// reduction runs.
bool Reduce(double x, DoubleDouble& r, int& quadrant)
{
    const double k = RoundToInteger(x * kTwoOverPi);
    quadrant = static_cast<int>(static_cast<std::int64_t>(k) & 3);
    if (std::fabs(k) <= 0x1p20) {
        const DoubleDouble u = TwoSum(x - k * kShortPiOver2First, -(k * kShortPiOver2Second));
        if (std::fabs(u.hi) >= 0x1p-24) {
            r = FastTwoSum(u.hi, u.lo - k * kShortPiOver2Third);
            return true;
        }
    }
    if (k == 0.0) {
        r = {x, 0.0};
        quadrant = 0;
        return true;
    }
    const DoubleDouble h = TwoProduct(k, kPiOver2Hi);
    const DoubleDouble m = TwoProduct(k, kPiOver2Mid);
    const double low = k * kPiOver2Lo;
    const DoubleDouble s = TwoSum(x, -h.hi);
    const DoubleDouble a = TwoSum(s.hi, -h.lo);
    const double aLow = a.lo + s.lo;
    const DoubleDouble b = TwoSum(a.hi, -m.hi);
    const double bLow = ((b.lo + aLow) - m.lo) - low;
    r = FastTwoSum(b.hi, bLow);
    return std::fabs(r.hi) >= 0x1p-30;
}

// The table step: r = j/256 + t with t = th + tl exactly, |t| <= 2^-9 (1 +
// 2^-44) and |tl| <= 2^-53 |th|, for 0 <= r.hi <= pi/4 + 2^-20.
// j = round(256 r.hi). If j > 0 then r.hi > 2^-9 is a multiple of 2^-61 and
// so is r.hi - j/256, which is below 2^-9 in magnitude and hence exact; TwoSum
// adds r.lo exactly. Every nonzero quantity here is a multiple of 2^-162 (the
// reduction's parts are: x, k P0, k P1 and RN(k P2) all are, and so are
// k C0, k C1 and RN(k C2)), so no square below underflows.
struct TableStep {
    int j = 0;
    DoubleDouble t;
};

TableStep StepOf(DoubleDouble r)
{
    const double j = RoundToInteger(r.hi * kTableScale);
    return {static_cast<int>(j), TwoSum(r.hi - j / kTableScale, r.lo)};
}

// sin(t) - t for |t| <= 2^-9 (1 + 2^-44): t * u(th^2) + tl, with u the Taylor
// polynomial -z/6 + z^2/120 - z^3/5040 + z^4/362880 (the next term is below
// 2^-115 |t|). |t u| <= 2^-20.58 |t|; the Horner evaluation, the coefficients'
// rounding and using th for t change it by at most 10.3 * 2^-53 relative, and
// adding tl rounds by 2^-53 of the result: the returned value is within
// 2^-69.9 |t| of sin(t) - th.
double SinTail(DoubleDouble t)
{
    const double z = t.hi * t.hi;
    const double u = z * (-0x1.5555555555555p-3 +
                          z * (0x1.1111111111111p-7 + z * (-0x1.a01a01a01a01ap-13 + z * 0x1.71de3a556c734p-19)));
    return t.hi * u + t.lo;
}

// cos(t) - 1 for |t| <= 2^-9 (1 + 2^-44) as vh + vl: vh = -th^2/2 exactly
// (TwoProduct gives th^2 = p + pe), vl = -pe/2 - th tl + p^2 (1/24 - p/720 +
// p^2/40320 - p^3/3628800) (the next term is below 2^-118). |vh| <= 2^-19,
// |vl| <= 2^-40.5; the roundings in vl, dropping tl^2 and using p for t^2 in
// the quartic terms leave vh + vl within 2^-88 of cos(t) - 1.
DoubleDouble CosTail(DoubleDouble t)
{
    const DoubleDouble square = TwoProduct(t.hi, t.hi);
    const double p = square.hi;
    const double quartic =
        p * p *
        (0x1.5555555555555p-5 + p * (-0x1.6c16c16c16c17p-10 + p * (0x1.a01a01a01a01ap-16 - p * 0x1.27e4fb7789f5cp-22)));
    return {-0.5 * p, (-0.5 * square.lo - t.hi * t.lo) + quartic};
}

// sin(r) for 0 <= r <= pi/4 + 2^-20, as S cos(t) + C sin(t) with S, C the
// table's sin and cos of a = j/256:
//   S + C th + S vh (leading products exact by TwoProduct, summed by TwoSum)
//   + [S.lo + sum errors + product errors + S.hi vl + S.lo vh] + C.hi sl + C.lo th.
// Error bound. If j = 0, S = 0 and C = 1 exactly, the result is th + sl and
// its error is SinTail's 2^-69.9 |t|, relative below 2^-69.8 since sin(r) >=
// 0.99 |t|. If j > 0 then |t| <= |r| (1 + 2^-43) and sin(r) >= 0.8967 |r|.
// The error of sl times C (2^-69.9 |t|), of the low product C.hi sl and the
// dropped C.lo sl (2^-73.5 |t| each), of C.hi sl + C.lo th (2^-73.5 |t|):
// together below 2^-69.6 |r|. The sum of the low parts rounds by at most
// 2^-82 in its last addition (|low| <= 2^-28.5) and by less than 2^-92 in the
// others; S vl, CosTail's error and the tables' add less than 2^-88. So the
// error is below 2^-69.6 |r| + 2^-81.9 <= 2^-69.3 |r| (|r| >= 2^-9), that is
// below 2^-69.1 relative. With the reduction's 2^-72.5: below 2^-68.8.
//
// And cos(r) for 0 <= r <= pi/4 + 2^-20, as C cos(t) - S sin(t), summed
// like sin(r). Error bound: cos(r) >= 0.69, and the terms' errors are those
// of sin(r) scaled by S <= 0.71 and |t| <= 2^-9: 2^-69.9 * 2^-9 for sl,
// below 2^-80 for the low products, 2^-82 for the last addition, 2^-88 for
// CosTail. Below 2^-77 relative; with the reduction's 2^-102, well below
// 2^-68.
//
// Both come from one table step and one pair of tails: sin(-r) = -sin(r)
// and cos(-r) = cos(r) give them for negative r.
struct SineAndCosine {
    DoubleDouble sine;
    DoubleDouble cosine;
};

SineAndCosine SinAndCosOfReduced(DoubleDouble r)
{
    const bool negative = r.hi < 0.0;
    if (negative)
        r = Negated(r);
    const TableStep step = StepOf(r);
    const SinCosEntry& entry = kSinCosTable[step.j];
    const double sl = SinTail(step.t);
    const DoubleDouble v = CosTail(step.t);
    SineAndCosine result;
    {
        const DoubleDouble m1 = TwoProduct(entry.cos.hi, step.t.hi);
        const DoubleDouble m2 = TwoProduct(entry.sin.hi, v.hi);
        const double low1 = entry.cos.hi * sl + entry.cos.lo * step.t.hi;
        const double low2 = entry.sin.hi * v.lo + entry.sin.lo * v.hi;
        const DoubleDouble a1 = TwoSum(entry.sin.hi, m1.hi);
        const DoubleDouble a2 = TwoSum(a1.hi, m2.hi);
        const double low = (((((entry.sin.lo + a1.lo) + a2.lo) + m1.lo) + m2.lo) + low2) + low1;
        result.sine = FastTwoSum(a2.hi, low);
    }
    {
        const DoubleDouble m1 = TwoProduct(entry.sin.hi, step.t.hi);
        const DoubleDouble m2 = TwoProduct(entry.cos.hi, v.hi);
        const double low1 = -(entry.sin.hi * sl + entry.sin.lo * step.t.hi);
        const double low2 = entry.cos.hi * v.lo + entry.cos.lo * v.hi;
        const DoubleDouble a1 = TwoSum(entry.cos.hi, -m1.hi);
        const DoubleDouble a2 = TwoSum(a1.hi, m2.hi);
        const double low = (((((entry.cos.lo + a1.lo) + a2.lo) - m1.lo) + m2.lo) + low2) + low1;
        result.cosine = FastTwoSum(a2.hi, low);
    }
    if (negative)
        result.sine = Negated(result.sine);
    return result;
}

// sin(r) and cos(r) for 0 <= |r| <= pi/4 + 2^-20 from the same table step,
// each within 2^-61.9 (absolute): the products C th and S th rounded once
// (by at most 2^-62), the rest as low parts in plain doubles, with cos(t) -
// 1 as v = p (-1/2 + p (1/24 - p/720)), p = RN(th^2).
//
// Error bound. v is within 2^-70 of cos(t) - 1: dropping 2 th tl (2^-71 after
// the halving) and the rounding of p (2^-72), the two roundings that reach
// v's bits (2^-73 each) and the next term (2^-87). For sin(r): TwoSum adds
// S.hi and RN(C.hi th) exactly; the low parts S.lo + a.lo (each below
// 2^-54), S.hi v (below 2^-19.4), C.hi sl + C.lo th (below 2^-29) add with
// roundings below 2^-73 each, 2^-72 together; dropping S.lo v and C.lo sl
// costs below 2^-73; S times v's error, C times SinTail's and the tables'
// add 2^-70.5 at most. Below 2^-62 + 2^-70.5 + 2^-71 <= 2^-61.99. cos(r)
// alike, with S and C exchanged and the products of S subtracted: below
// 2^-61.98. FastTwoSum is exact: |a.hi| >= 2^-9 > |low| for j > 0, and for
// j = 0 the sine is th + sl with |sl| < |th| and the cosine is about 1.
// The reduction adds at most 2^-100.4, as sin and cos change no faster
// than their argument: within the quick path's 2^-60.
SineAndCosine QuickSinAndCosOfReduced(DoubleDouble r)
{
    const bool negative = r.hi < 0.0;
    if (negative)
        r = Negated(r);
    const TableStep step = StepOf(r);
    const SinCosEntry& entry = kSinCosTable[step.j];
    const double sl = SinTail(step.t);
    const double p = step.t.hi * step.t.hi;
    const double v = p * (-0.5 + p * (0x1.5555555555555p-5 - p * 0x1.6c16c16c16c17p-10));
    SineAndCosine result;
    {
        const DoubleDouble a = TwoSum(entry.sin.hi, entry.cos.hi * step.t.hi);
        const double low = ((entry.sin.lo + a.lo) + entry.sin.hi * v) + (entry.cos.hi * sl + entry.cos.lo * step.t.hi);
        result.sine = FastTwoSum(a.hi, low);
    }
    {
        const DoubleDouble a = TwoSum(entry.cos.hi, -(entry.sin.hi * step.t.hi));
        const double low = ((entry.cos.lo + a.lo) + entry.cos.hi * v) - (entry.sin.hi * sl + entry.sin.lo * step.t.hi);
        result.cosine = FastTwoSum(a.hi, low);
    }
    if (negative)
        result.sine = Negated(result.sine);
    return result;
}

// Which of sin x and cos x FastSinAndCos answered.
constexpr unsigned kSineAnswered = 1;
constexpr unsigned kCosineAnswered = 2;

// sin and cos of x for 2^-27 <= |x| < 2^28, from one reduction: as sin or
// cos of r by the quadrant, sin x = sin r, cos r, -sin r, -cos r and cos x =
// cos r, -sin r, -cos r, sin r for k mod 4 = 0, 1, 2, 3. Every result is at
// least 2^-31 in magnitude, so the rounding test applies; each result that
// passes it is answered. A battle asks for the sine and the cosine of each
// heading together, so the one not asked for is worth keeping.
//
// The quick evaluation comes first; it answers only when both of its
// results pass RoundsWellInside, which proves that the double-double
// evaluation would answer both with the same doubles: so the answers, the
// remembered results and the calls that reach the exact path stay as they
// would be without it.
enum class SinCosPaths { QuickFirst, DoubleDoubleOnly, QuickOnly };

unsigned FastSinAndCos(double x, double& sine, double& cosine, SinCosPaths paths = SinCosPaths::QuickFirst)
{
    DoubleDouble r;
    int quadrant = 0;
    if (!Reduce(x, r, quadrant) || std::fabs(r.hi) > 0.79)
        return 0;
    const auto byQuadrant = [&](const SineAndCosine& reduced, int q) {
        const DoubleDouble value = (q & 1) != 0 ? reduced.cosine : reduced.sine;
        return (q & 2) != 0 ? Negated(value) : value;
    };
    if (paths != SinCosPaths::DoubleDoubleOnly) {
        const SineAndCosine quick = QuickSinAndCosOfReduced(r);
        const DoubleDouble sinX = byQuadrant(quick, quadrant);
        const DoubleDouble cosX = byQuadrant(quick, (quadrant + 1) & 3);
        if (RoundsWellInside(sinX) && RoundsWellInside(cosX)) [[likely]] {
            sine = sinX.hi;
            cosine = cosX.hi;
            return kSineAnswered | kCosineAnswered;
        }
        if (paths == SinCosPaths::QuickOnly)
            return 0;
    }
    const SineAndCosine reduced = SinAndCosOfReduced(r);
    const DoubleDouble sinX = byQuadrant(reduced, quadrant);
    const DoubleDouble cosX = byQuadrant(reduced, (quadrant + 1) & 3);
    unsigned answered = 0;
    if (RoundsSafely(sinX)) {
        sine = sinX.hi;
        answered |= kSineAnswered;
    }
    if (RoundsSafely(cosX)) {
        cosine = cosX.hi;
        answered |= kCosineAnswered;
    }
    return answered;
}

// The reduction both atan2 paths share: n = min(|y|, |x|), d = max(|y|,
// |x|), the table point c = j/256 nearest n/d, and c d split exactly. False
// outside the limits the paths' bounds were shown under.
struct AtanReduction {
    bool swapped = false;
    double n = 0.0;
    double d = 0.0;
    double j = 0.0;
    double c = 0.0;
    DoubleDouble cd;
};

[[gnu::always_inline]] inline bool ReduceForAtan2(double y, double x, AtanReduction& r)
{
    const double ay = std::fabs(y);
    const double ax = std::fabs(x);
    r.swapped = ay > ax;
    r.n = r.swapped ? ax : ay;
    r.d = r.swapped ? ay : ax;
    // Written so that NaNs fail too: zeros, infinities and NaNs never pass.
    if (!(r.n >= 0x1p-900 && r.d <= 0x1p900))
        return false;
    const double qh = r.n / r.d;
    if (qh < 0x1p-300)
        return false;
    r.j = RoundToInteger(qh * kTableScale);
    r.c = r.j / kTableScale;
    r.cd = TwoProductShort(r.c, r.d);
    return true;
}

// |atan2| from the reduction and atan(t) = th + al. The octant's table entry
// holds K + s atan(c): atan(q), pi - atan(q), pi/2 - atan(q) or pi/2 +
// atan(q) for x >= 0 or not, swapped or not; s th and s al are added to it.
[[gnu::always_inline]] inline DoubleDouble AtanOfOctant(double x, const AtanReduction& r, double th, double al)
{
    const int octant = (r.swapped ? 2 : 0) + (std::signbit(x) ? 1 : 0);
    const double sign = kAtanOctantSign[octant];
    const DoubleDouble& base = kAtanTable[octant][static_cast<int>(r.j)];
    const DoubleDouble g = TwoSum(base.hi, sign * th);
    const double low = (base.lo + g.lo) + sign * al;
    return FastTwoSum(g.hi, low);
}

// atan2 for finite nonzero y and x, from n = min(|y|, |x|) and d =
// max(|y|, |x|): atan(n/d) = atan(c) + atan(t) with c = j/256, j =
// round(256 RN(n/d)), and t = (n - c d) / (d + c n), worked out from n and d
// themselves so that the quotient n/d is never needed to more than one
// double. Then the octant: atan2 = K + s atan(n/d) with K = 0, pi/2 or pi
// and s = +-1, and the sign of y.
//
// Exactness. c has at most 9 significant bits, so TwoProductShort gives
// c d = p1 + e1 and c n = p2 + e2 exactly. If j > 0 then n/d lies within
// 2^-9 (1 + 2^-44) of c >= 2^-8 (n/d >= 2^-9 (1 + 2^-53), as RN(n/d) >
// 2^-9), so p1/2 <= n <= 2 p1 and a = n - p1 is exact (Sterbenz): the
// numerator is a - e1 exactly. FastTwoSum gives d + p2 = D + D' exactly
// (p2 <= d), and the denominator is D + Dl with Dl = RN(D' + e2), off by
// at most 2^-105 D. th = RN(a/D) and, by TwoProduct, R = a - th D exactly
// (the remainder of a rounded quotient is a double). If j = 0 all of c,
// p1, e1, p2, e2 and Dl are zero and t = n/d = th + R/d.
//
// Error bound. If j > 0: |th| <= 2^-9 (1 + 2^-42), |R| <= 2^-62 D,
// |e1| <= 2^-53 D, |Dl| <= 2^-52 D. tl = RN((RN(R - e1) - RN(th Dl)) / D)
// stands for (R - e1 - th (Dl + delta)) / (D + Dl + delta); the three
// roundings of the numerator, the dropped th delta, dividing by D alone
// and the last rounding leave |th + tl - t| <= 2^-103.5. If j = 0, tl =
// RN(R/d) and th + tl is within 2^-106 |t| of t.
// Then atan(th + tl) = th + th u(th^2) + tl (1 - th^2) up to 2^-89
// (|tl| <= 2^-52.99), with u(z) = -z/3 + z^2/5 - z^3/7 (the next term is
// below 2^-75.1 |th|). Evaluating u in doubles at z = RN(th^2) and the
// two additions of al: together below 2^-78.8 if j > 0, below 2^-69.9 |th|
// if j = 0.
// The sum (K + s A) + s th + s al, K + s A = atan(c) from the octant's
// table within 2^-106 relative: TwoSum adds s th exactly, and the two
// additions of the low parts round by at most 2^-103.3 + 2^-81.5 (the
// table's and TwoSum's low parts are below 2^-51.3). If K = 0 and j = 0
// nothing of this rounds. So the error
// is below 2^-69.9 relative if j = 0, below (2^-78.8 + 2^-81.5) / 2^-9 =
// 2^-69.6 relative if K = 0 (the result is then at least atan(2^-9)), and
// below 2^-78 if K > 0 (the result is then at least pi/4): within the
// 2^-68 of the rounding test.
//
// Nothing underflows in the exact steps: with 2^-900 <= n <= d <= 2^900
// every product split above is at least 2^-962 in magnitude (a, if not
// zero, is at least 2^-54 n, so th is at least 2^-64 for j > 0, and th =
// RN(n/d) >= 2^-300 for j = 0), and the splits' arguments are below 2^996.
// The other steps may lose bits below 2^-1022 only, far below the bound.
// Quotients that would need more care take the exact path; the game's
// never do.
[[gnu::always_inline]] inline bool FastAtan2(double y, double x, double& result)
{
    AtanReduction r;
    if (!ReduceForAtan2(y, x, r))
        return false;
    const double n = r.n;
    const double d = r.d;
    const DoubleDouble& cd = r.cd;
    const DoubleDouble cn = TwoProductShort(r.c, n);
    const double a = n - cd.hi;
    const DoubleDouble denominator = FastTwoSum(d, cn.hi);
    const double denominatorLow = denominator.lo + cn.lo;
    const double th = a / denominator.hi;
    const DoubleDouble back = TwoProduct(th, denominator.hi);
    const double remainder = (a - back.hi) - back.lo;
    const double tl = ((remainder - cd.lo) - th * denominatorLow) / denominator.hi;
    const double z = th * th;
    const double u = z * (-0x1.5555555555555p-2 + z * (0x1.999999999999ap-3 - z * 0x1.2492492492492p-3));
    const double al = (th * u + tl) - z * tl;
    const DoubleDouble angle = AtanOfOctant(x, r, th, al);
    if (!RoundsSafely(angle))
        return false;
    result = std::copysign(angle.hi, y);
    return true;
}

// atan2 for finite nonzero y and x with an absolute error below 2^-60: the
// fast path's reduction to t = (n - c d) / (d + c n), but t evaluated in
// plain doubles, which drops its second division, two exact products and
// the low parts of the sum; a battle's bearings nearly all round safely
// under that bound, and RoundsWellInside sends the rest to the fast path.
//
// The same n, d, j and c as the fast path, under the same limits, so c d =
// p1 + e1 exactly and a = n - p1 exactly, by the fast path's argument. The
// numerator a - e1 = n - c d is rounded once; the denominator d + RN(c n)
// is off by at most 1.5 * 2^-53 of D = d + c n (c n <= D/2), and th = RN(RN(a
// - e1) / RN(d + RN(c n))) is within 3.6 * 2^-53 |t| of t (2^-53 |t| if j =
// 0, where nothing but the quotient rounds). With |t| <= 2^-9 (1 + 2^-44):
// |th - t| <= 2^-60.15, and so is |atan(th) - atan(t)|.
// atan(th) = th + th u(th^2) with u the fast path's polynomial, up to
// 2^-84; al = RN(th RN(u(RN(th^2)))) is within 2^-79 of th u(th^2) (|th
// u| <= 2^-28.6, off by a few roundings of 2^-53 relative).
// The sum: TwoSum adds s th to the table's K + s atan(c) exactly, the low
// parts (below 2^-51 each) add with an error below 2^-104 and then s al
// with one below 2^-81.5; the table is within 2^-104.3 (2^-106 of at most
// pi); FastTwoSum is exact (as in the fast path). In all below 2^-60.14.
[[gnu::always_inline]] inline bool QuickAtan2(double y, double x, double& result)
{
    AtanReduction r;
    if (!ReduceForAtan2(y, x, r))
        return false;
    const double th = ((r.n - r.cd.hi) - r.cd.lo) / (r.d + r.c * r.n);
    const double z = th * th;
    const double u = z * (-0x1.5555555555555p-2 + z * (0x1.999999999999ap-3 - z * 0x1.2492492492492p-3));
    const double al = th * u;
    const DoubleDouble angle = AtanOfOctant(x, r, th, al);
    if (!RoundsWellInside(angle))
        return false;
    result = std::copysign(angle.hi, y);
    return true;
}

thread_local std::uint64_t exactCalls = 0;

// atan2 where the fast path did not answer: zeros, infinities and NaNs by
// their rules, the rest exactly. Out of line: it is seldom called.
[[gnu::noinline]] double SlowAtan2(double y, double x)
{
    if (std::isnan(x) || std::isnan(y))
        return x + y;
    const double ay = std::fabs(y);
    const double ax = std::fabs(x);
    const bool negativeX = std::signbit(x);
    if (ay == 0.0)
        return negativeX ? std::copysign(kPi, y) : y;
    if (ax == 0.0)
        return std::copysign(kPiOver2Hi, y);
    if (std::isinf(ay)) {
        if (std::isinf(ax))
            return std::copysign(negativeX ? kThreePiOver4 : kPiOver4, y);
        return std::copysign(kPiOver2Hi, y);
    }
    if (std::isinf(ax))
        return negativeX ? std::copysign(kPi, y) : std::copysign(0.0, y);
    ++exactCalls;
    return detail::ExactAtan2(y, x);
}

// The rest of Atan2, out of line so that the quick path keeps its
// registers to itself: the fast path, then the exact one.
[[gnu::noinline]] double Atan2NotQuick(double y, double x)
{
    double result = 0.0;
    if (FastAtan2(y, x, result))
        return result;
    return SlowAtan2(y, x);
}

// The rest of Sin and Cos, out of line so that a remembered result costs
// little: the fast path for both, then the exact one.
[[gnu::noinline]] double SinNotRemembered(double x)
{
    double result = 0.0;
    double cosine = 0.0;
    const unsigned answered = FastSinAndCos(x, result, cosine);
    if ((answered & kCosineAnswered) != 0)
        cosMemo.Keep(x, cosine);
    if ((answered & kSineAnswered) != 0)
        return sinMemo.Keep(x, result);
    ++exactCalls;
    return sinMemo.Keep(x, detail::ExactSin(x));
}

[[gnu::noinline]] double CosNotRemembered(double x)
{
    double result = 0.0;
    double sine = 0.0;
    const unsigned answered = FastSinAndCos(x, sine, result);
    if ((answered & kSineAnswered) != 0)
        sinMemo.Keep(x, sine);
    if ((answered & kCosineAnswered) != 0)
        return cosMemo.Keep(x, result);
    ++exactCalls;
    return cosMemo.Keep(x, detail::ExactCos(x));
}

[[gnu::noinline]] double SinOutsideTheFastRange(double x)
{
    if (std::isnan(x))
        return x + x;
    if (std::isinf(x))
        return std::numeric_limits<double>::quiet_NaN();
    // |sin x - x| < |x|^3/6 < 2^-54 |x|: x is the nearest double (this holds
    // for subnormal x too).
    if (std::fabs(x) < 0x1p-26)
        return x;
    double result = 0.0;
    if (sinMemo.Find(x, result))
        return result;
    ++exactCalls;
    return sinMemo.Keep(x, detail::ExactSin(x));
}

[[gnu::noinline]] double CosOutsideTheFastRange(double x)
{
    if (std::isnan(x))
        return x + x;
    if (std::isinf(x))
        return std::numeric_limits<double>::quiet_NaN();
    // 1 - x^2/2 < cos x <= 1 with x^2/2 < 2^-55: 1 is the nearest double.
    if (std::fabs(x) < 0x1p-27)
        return 1.0;
    double result = 0.0;
    if (cosMemo.Find(x, result))
        return result;
    ++exactCalls;
    return cosMemo.Keep(x, detail::ExactCos(x));
}

}  // namespace

double Sin(double x)
{
    // The game's arguments pass one test; NaNs, infinities, tiny and huge
    // ones fail it.
    const double magnitude = std::fabs(x);
    if (magnitude >= 0x1p-26 && magnitude < kReductionLimit) [[likely]] {
        double result = 0.0;
        if (sinMemo.Find(x, result))
            return result;
        return SinNotRemembered(x);
    }
    return SinOutsideTheFastRange(x);
}

double Cos(double x)
{
    const double magnitude = std::fabs(x);
    if (magnitude >= 0x1p-27 && magnitude < kReductionLimit) [[likely]] {
        double result = 0.0;
        if (cosMemo.Find(x, result))
            return result;
        return CosNotRemembered(x);
    }
    return CosOutsideTheFastRange(x);
}

double Atan2(double y, double x)
{
    double result = 0.0;
    if (QuickAtan2(y, x, result)) [[likely]]
        return result;
    return Atan2NotQuick(y, x);
}

std::uint64_t ExactPathCalls() { return exactCalls; }

bool detail::QuickPathAtan2(double y, double x, double& result) { return QuickAtan2(y, x, result); }

bool detail::FastPathAtan2(double y, double x, double& result) { return FastAtan2(y, x, result); }

bool detail::QuickPathSinAndCos(double x, double& sine, double& cosine)
{
    const double magnitude = std::fabs(x);
    if (!(magnitude >= 0x1p-27 && magnitude < kReductionLimit))
        return false;
    return FastSinAndCos(x, sine, cosine, SinCosPaths::QuickOnly) != 0;
}

unsigned detail::FastPathSinAndCos(double x, double& sine, double& cosine)
{
    const double magnitude = std::fabs(x);
    if (!(magnitude >= 0x1p-27 && magnitude < kReductionLimit))
        return 0;
    return FastSinAndCos(x, sine, cosine, SinCosPaths::DoubleDoubleOnly);
}

}  // namespace wyrmeld::math

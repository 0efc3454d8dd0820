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
using detail::TwoSum;

// pi/2 as three doubles: |P0 + P1 + P2 - pi/2| <= 2^-163. pi, pi/2, pi/4 and
// 3pi/4 rounded to nearest are the exact special results of atan2.
constexpr double kPiOver2Hi = 0x1.921fb54442d18p+0;
constexpr double kPiOver2Mid = 0x1.1a62633145c07p-54;
constexpr double kPiOver2Lo = -0x1.f1976b7ed8fbcp-110;
constexpr double kPi = 0x1.921fb54442d18p+1;
constexpr double kPiOver4 = 0x1.921fb54442d18p-1;
constexpr double kThreePiOver4 = 0x1.2d97c7f3321d2p+1;
constexpr double kTwoOverPi = 0x1.45f306dc9c883p-1;

// Every fast path below proves a relative error of at most 2^-68 for its
// double-double result; the rounding test allows twice that.
constexpr double kErrorBound = 0x1p-67;

// Beyond this the fast reduction's k*pi/2 no longer fits its error bound
// (and the game never turns that far); such arguments take the exact path.
constexpr double kReductionLimit = 0x1p28;

// The tables (math/transcendental_tables.h) hold sin and cos of j/256 for
// 0 <= j < kSinCosEntries (|r| <= pi/4 + 2^-20 needs j <= 201), and atan of
// j/256 for 0 <= j <= 256, each within 2^-106 of the value (relative).
constexpr int kTableScale = 256;
using detail::kAtanTable;
using detail::kSinCosTable;
using detail::SinCosEntry;
static_assert(detail::kSinCosEntries > 0.79 * kTableScale + 1 && detail::kAtanEntries == kTableScale + 1);

// The last results of each function on this thread, by argument: a battle
// asks for the sine of the same heading tick after tick. Zero-initialised,
// so an empty slot holds the arguments +0 (and +0), which never get here.
struct MemoEntry {
    std::uint64_t first;
    std::uint64_t second;
    double value;
};

class Memo {
public:
    bool Find(double first, double second, double& value) const
    {
        const MemoEntry& entry = entries_[Slot(first, second)];
        if (entry.first != std::bit_cast<std::uint64_t>(first) || entry.second != std::bit_cast<std::uint64_t>(second))
            return false;
        value = entry.value;
        return true;
    }
    double Keep(double first, double second, double value)
    {
        entries_[Slot(first, second)] = {std::bit_cast<std::uint64_t>(first), std::bit_cast<std::uint64_t>(second),
                                         value};
        return value;
    }

private:
    static constexpr int kSlotBits = 6;
    static std::size_t Slot(double first, double second)
    {
        const std::uint64_t mixed =
            (std::bit_cast<std::uint64_t>(first) ^ (std::bit_cast<std::uint64_t>(second) * 0x9e3779b97f4a7c15ull)) *
            0xbf58476d1ce4e5b9ull;
        return static_cast<std::size_t>(mixed >> (64 - kSlotBits));
    }

    MemoEntry entries_[1 << kSlotBits];
};

thread_local Memo sinMemo;
thread_local Memo cosMemo;
thread_local Memo atan2Memo;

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
bool RoundsSafely(DoubleDouble value)
{
    const std::uint64_t bits = std::bit_cast<std::uint64_t>(value.hi) & 0x7fffffffffffffffull;
    const std::uint64_t exponent = bits >> 52;
    const bool powerOfTwo = (bits & 0x000fffffffffffffull) == 0;
    // At a power of two the gap below is half the gap above.
    const std::uint64_t shift = powerOfTwo ? 54 : 53;
    if (exponent <= shift)
        return false;
    const double halfGap = std::bit_cast<double>((exponent - shift) << 52);
    return std::fabs(value.lo) + std::fabs(value.hi) * kErrorBound < halfGap;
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
bool Reduce(double x, DoubleDouble& r, int& quadrant)
{
    const double k = RoundToInteger(x * kTwoOverPi);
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
    quadrant = static_cast<int>(static_cast<std::int64_t>(k) & 3);
    return std::fabs(r.hi) >= 0x1p-30;
}

// The table step: r = j/256 + t with t = th + tl exactly, |t| <= 2^-9 (1 +
// 2^-44) and |tl| <= 2^-53 |th|, for 0 <= r.hi <= pi/4 + 2^-20.
// j = round(256 r.hi). If j > 0 then r.hi > 2^-9 is a multiple of 2^-61 and
// so is r.hi - j/256, which is below 2^-9 in magnitude and hence exact; TwoSum
// adds r.lo exactly. Every nonzero quantity here is a multiple of 2^-162 (the
// reduction's parts are: x, k P0, k P1 and RN(k P2) all are), so no square
// below underflows.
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
DoubleDouble SinOfReduced(DoubleDouble r)
{
    if (r.hi < 0.0)
        return Negated(SinOfReduced(Negated(r)));
    const TableStep step = StepOf(r);
    const SinCosEntry& entry = kSinCosTable[step.j];
    const double sl = SinTail(step.t);
    const DoubleDouble v = CosTail(step.t);
    const DoubleDouble m1 = TwoProduct(entry.cos.hi, step.t.hi);
    const DoubleDouble m2 = TwoProduct(entry.sin.hi, v.hi);
    const double low1 = entry.cos.hi * sl + entry.cos.lo * step.t.hi;
    const double low2 = entry.sin.hi * v.lo + entry.sin.lo * v.hi;
    const DoubleDouble a1 = TwoSum(entry.sin.hi, m1.hi);
    const DoubleDouble a2 = TwoSum(a1.hi, m2.hi);
    const double low = (((((entry.sin.lo + a1.lo) + a2.lo) + m1.lo) + m2.lo) + low2) + low1;
    return FastTwoSum(a2.hi, low);
}

// cos(r) for 0 <= r <= pi/4 + 2^-20, as C cos(t) - S sin(t), summed like
// SinOfReduced. Error bound: cos(r) >= 0.69, and the terms' errors are those
// of SinOfReduced scaled by S <= 0.71 and |t| <= 2^-9: 2^-69.9 * 2^-9 for sl,
// below 2^-80 for the low products, 2^-82 for the last addition, 2^-88 for
// CosTail. Below 2^-77 relative; with the reduction's 2^-102, well below
// 2^-68.
DoubleDouble CosOfReduced(DoubleDouble r)
{
    if (r.hi < 0.0)
        r = Negated(r);
    const TableStep step = StepOf(r);
    const SinCosEntry& entry = kSinCosTable[step.j];
    const double sl = SinTail(step.t);
    const DoubleDouble v = CosTail(step.t);
    const DoubleDouble m1 = TwoProduct(entry.sin.hi, step.t.hi);
    const DoubleDouble m2 = TwoProduct(entry.cos.hi, v.hi);
    const double low1 = -(entry.sin.hi * sl + entry.sin.lo * step.t.hi);
    const double low2 = entry.cos.hi * v.lo + entry.cos.lo * v.hi;
    const DoubleDouble a1 = TwoSum(entry.cos.hi, -m1.hi);
    const DoubleDouble a2 = TwoSum(a1.hi, m2.hi);
    const double low = (((((entry.cos.lo + a1.lo) + a2.lo) - m1.lo) + m2.lo) + low2) + low1;
    return FastTwoSum(a2.hi, low);
}

// sin (wantCosine false) or cos of x for 2^-27 <= |x| < 2^28, as sin or cos
// of r by the quadrant: sin x = sin r, cos r, -sin r, -cos r and cos x =
// cos r, -sin r, -cos r, sin r for k mod 4 = 0, 1, 2, 3. Every result is at
// least 2^-31 in magnitude, so the rounding test applies.
bool FastSinOrCos(double x, bool wantCosine, double& result)
{
    DoubleDouble r;
    int quadrant = 0;
    if (!Reduce(x, r, quadrant) || std::fabs(r.hi) > 0.79)
        return false;
    if (wantCosine)
        quadrant = (quadrant + 1) & 3;
    DoubleDouble value = (quadrant & 1) != 0 ? CosOfReduced(r) : SinOfReduced(r);
    if ((quadrant & 2) != 0)
        value = Negated(value);
    if (!RoundsSafely(value))
        return false;
    result = value.hi;
    return true;
}

// atan(q) for 2^-300 <= q <= 1, q = qh + ql with |ql| <= 2^-53 qh (within
// 2^-106 q of the exact quotient), as atan(c) + atan(t) with c = j/256,
// j = round(256 qh), t = (q - c) / (1 + q c).
// Error bound. If j > 0, qh - c is exact (as in StepOf) and TwoSum adds ql
// exactly, so the numerator n is exact; the denominator 1 + qh c + ql c is
// within 2^-103.9 (it lies in [1, 2]); the division th = RN(n.hi/D.hi) plus
// the remainder (exact up to two roundings of 2^-105 |n|) over D.hi gives t
// within 2^-101 |t| + 2^-105 (the latter from q's own error, dt/dq <= 2);
// |t| <= 2^-9. If j = 0, t = q. Then atan(t) = th + al with al =
// th u(th^2) + tl, u = -z/3 + z^2/5 - z^3/7 + z^4/9 - z^5/11 (the next term is
// below 2^-111 |t|), |t u| <= 2^-19.58 |t|: as in SinTail, within
// 2^-68.9 |t|. Summing A + th + al: exact if j = 0; otherwise the last
// addition of low parts rounds by at most 2^-82, the others by 2^-104. Since
// atan(q) >= (pi/4) q and |t| <= q, the relative error is below
// 2^-68.9 * 1.28 + 2^-82 / 2^-9.35 + 2^-93 <= 2^-68.4.
// Nothing underflows: ql is zero or at least 2^-105 q (the remainder is a
// multiple of ulp(numerator) 2^-52), so every nonzero part, t among them, is
// at least 2^-406 and every product here at least 2^-812.
DoubleDouble AtanOfQuotient(DoubleDouble q)
{
    const double j = RoundToInteger(q.hi * kTableScale);
    DoubleDouble t = q;
    if (j != 0.0) {
        const double c = j / kTableScale;
        const DoubleDouble numerator = TwoSum(q.hi - c, q.lo);
        const DoubleDouble product = TwoProduct(q.hi, c);
        const DoubleDouble denominator = FastTwoSum(1.0, product.hi);
        const double denominatorLow = (denominator.lo + product.lo) + q.lo * c;
        const double th = numerator.hi / denominator.hi;
        const DoubleDouble back = TwoProduct(th, denominator.hi);
        const double remainder = (((numerator.hi - back.hi) - back.lo) + numerator.lo) - th * denominatorLow;
        t = FastTwoSum(th, remainder / denominator.hi);
    }
    const double z = t.hi * t.hi;
    const double u = z * (-0x1.5555555555555p-2 +
                          z * (0x1.999999999999ap-3 +
                               z * (-0x1.2492492492492p-3 + z * (0x1.c71c71c71c71cp-4 - z * 0x1.745d1745d1746p-4))));
    const double al = t.hi * u + t.lo;
    const DoubleDouble& base = kAtanTable[static_cast<int>(j)];
    const DoubleDouble s = TwoSum(base.hi, t.hi);
    return FastTwoSum(s.hi, (base.lo + s.lo) + al);
}

// K + sign * a for K = pi/2 or pi (two doubles, within 2^-106) and 0 <=
// a <= pi/4: the result is at least pi/4, the two roundings of low parts are
// below 2^-104, so the relative error does not grow.
DoubleDouble PlusMultipleOfPi(double multiple, double sign, DoubleDouble a)
{
    const DoubleDouble s = TwoSum(multiple * kPiOver2Hi, sign * a.hi);
    return FastTwoSum(s.hi, (multiple * kPiOver2Mid + sign * a.lo) + s.lo);
}

// atan2 for finite nonzero y and x. Quotients that would need care with
// underflow or overflow take the exact path; the game's never do.
bool FastAtan2(double y, double x, double& result)
{
    const double ay = std::fabs(y);
    const double ax = std::fabs(x);
    const bool swapped = ay > ax;
    const double numerator = swapped ? ax : ay;
    const double denominator = swapped ? ay : ax;
    if (numerator < 0x1p-900 || denominator > 0x1p900)
        return false;
    const double qh = numerator / denominator;
    if (qh < 0x1p-300)
        return false;
    // numerator - qh * denominator is a double (qh being the rounded
    // quotient), computed exactly: Sterbenz for the first subtraction, the
    // representable remainder for the second.
    const DoubleDouble back = TwoProduct(qh, denominator);
    const double ql = ((numerator - back.hi) - back.lo) / denominator;
    DoubleDouble angle = AtanOfQuotient({qh, ql});
    const bool negativeX = std::signbit(x);
    if (swapped)
        angle = PlusMultipleOfPi(1.0, negativeX ? 1.0 : -1.0, angle);
    else if (negativeX)
        angle = PlusMultipleOfPi(2.0, -1.0, angle);
    if (std::signbit(y))
        angle = Negated(angle);
    if (!RoundsSafely(angle))
        return false;
    result = angle.hi;
    return true;
}

thread_local std::uint64_t exactCalls = 0;

}  // namespace

double Sin(double x)
{
    const double magnitude = std::fabs(x);
    if (std::isnan(x))
        return x + x;
    if (std::isinf(x))
        return std::numeric_limits<double>::quiet_NaN();
    // |sin x - x| < |x|^3/6 < 2^-54 |x|: x is the nearest double (this holds
    // for subnormal x too).
    if (magnitude < 0x1p-26)
        return x;
    double result = 0.0;
    if (sinMemo.Find(x, 0.0, result))
        return result;
    if (magnitude < kReductionLimit && FastSinOrCos(x, false, result))
        return sinMemo.Keep(x, 0.0, result);
    ++exactCalls;
    return sinMemo.Keep(x, 0.0, detail::ExactSin(x));
}

double Cos(double x)
{
    const double magnitude = std::fabs(x);
    if (std::isnan(x))
        return x + x;
    if (std::isinf(x))
        return std::numeric_limits<double>::quiet_NaN();
    // 1 - x^2/2 < cos x <= 1 with x^2/2 < 2^-55: 1 is the nearest double.
    if (magnitude < 0x1p-27)
        return 1.0;
    double result = 0.0;
    if (cosMemo.Find(x, 0.0, result))
        return result;
    if (magnitude < kReductionLimit && FastSinOrCos(x, true, result))
        return cosMemo.Keep(x, 0.0, result);
    ++exactCalls;
    return cosMemo.Keep(x, 0.0, detail::ExactCos(x));
}

double Atan2(double y, double x)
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
    double result = 0.0;
    if (atan2Memo.Find(y, x, result))
        return result;
    if (FastAtan2(y, x, result))
        return atan2Memo.Keep(y, x, result);
    ++exactCalls;
    return atan2Memo.Keep(y, x, detail::ExactAtan2(y, x));
}

std::uint64_t ExactPathCalls() { return exactCalls; }

}  // namespace wyrmeld::math

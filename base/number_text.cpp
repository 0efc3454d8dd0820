#include "base/number_text.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace wyrmeld {
namespace {

constexpr std::uint64_t kPowersOfTen[] = {
    1ull,
    10ull,
    100ull,
    1000ull,
    10000ull,
    100000ull,
    1000000ull,
    10000000ull,
    100000000ull,
    1000000000ull,
    10000000000ull,
    100000000000ull,
    1000000000000ull,
    10000000000000ull,
    100000000000000ull,
    1000000000000000ull,
    10000000000000000ull,
    100000000000000000ull,
    1000000000000000000ull,
    10000000000000000000ull,
};

// The number of decimal digits of value: its bit width times log10(2)
// (1233 / 4096) gives the count or one less, and a comparison decides.
int DigitCount(std::uint64_t value)
{
    const int guess = (std::bit_width(value | 1) * 1233) >> 12;
    return guess + ((value | 1) >= kPowersOfTen[guess] ? 1 : 0);
}

void WritePair(char* at, std::uint64_t pair) { std::memcpy(at, kDigitPairs + 2 * pair, 2); }

// One digit, or two when lead is 10 or more.
char* WriteLead(char* at, std::uint64_t lead)
{
    if (lead < 10) {
        *at = static_cast<char>('0' + lead);
        return at + 1;
    }
    WritePair(at, lead);
    return at + 2;
}

// The digits come two at a time from a fixed-point fraction: value times
// ceil(2^bits / 10^k) holds value / 10^k above bit bits with an error too
// small to reach the integer part however often the fraction is multiplied
// by 100. The constants below were checked for every value of their ranges:
// below 10^4 with 10^2 and 32 bits, below 10^6 with 10^4 and 32 bits, below
// 10^8 with 10^6 and 48 bits. This writes the pairs that follow the lead.
template <int bits, int pairs>
char* WritePairs(char* at, std::uint64_t fraction)
{
    constexpr std::uint64_t kMask = (std::uint64_t{1} << bits) - 1;
#pragma GCC unroll 4
    for (int i = 0; i < pairs; ++i) {
        fraction = (fraction & kMask) * 100;
        WritePair(at, fraction >> bits);
        at += 2;
    }
    return at;
}

// The digits of a value below 10^8, without leading zeros.
char* WriteUpToEightDigits(char* at, std::uint32_t value)
{
    if (value < 100)
        return WriteLead(at, value);
    if (value < 10000) {
        const std::uint64_t t = std::uint64_t{value} * 42949673;  // ceil(2^32 / 10^2)
        return WritePairs<32, 1>(WriteLead(at, t >> 32), t);
    }
    if (value < 1000000) {
        const std::uint64_t t = std::uint64_t{value} * 429497;  // ceil(2^32 / 10^4)
        return WritePairs<32, 2>(WriteLead(at, t >> 32), t);
    }
    const std::uint64_t t = std::uint64_t{value} * 281474977;  // ceil(2^48 / 10^6)
    return WritePairs<48, 3>(WriteLead(at, t >> 48), t);
}

// Eight digits, leading zeros included, of a value below 10^8, made in one
// 64-bit word and stored at once: the value is split into two halves of four
// digits in 32-bit lanes, each lane into two pairs in 16-bit lanes, each
// pair into two digits in bytes, the first digit in the lowest byte. Each
// division is a multiplication by a rounded-up reciprocal and a shift, exact
// below the lane's bound (10^8 for 10^4, 10^4 for 100, 100 for 10, all
// checked for every value), and no lane's product reaches the next lane.
[[gnu::always_inline]] inline void WriteEightDigits(char* at, std::uint32_t value)
{
    const std::uint64_t high = (std::uint64_t{value} * 109951163) >> 40;  // value / 10^4: ceil(2^40 / 10^4)
    const std::uint64_t halves = high | ((value - high * 10000) << 32);
    const std::uint64_t hundreds = ((halves * 10486) >> 20) & 0x0000007F0000007Full;  // ceil(2^20 / 100)
    const std::uint64_t pairs = hundreds | ((halves - hundreds * 100) << 16);
    const std::uint64_t tens = ((pairs * 103) >> 10) & 0x000F000F000F000Full;  // exact below 179
    const std::uint64_t digits = tens | ((pairs - tens * 10) << 8);
    std::uint64_t text = digits + 0x3030303030303030ull;
    if constexpr (std::endian::native == std::endian::big)
        text = __builtin_bswap64(text);
    std::memcpy(at, &text, 8);
}

// Exactly count digits of value (below 10^count), leading zeros included,
// for count from 1 to 16. Each block of eight is written whole: a shorter
// first block is value scaled up by the missing powers of ten, whose zeros
// the next block overwrites or which lie past the returned end, so up to 8
// characters past the end are written.
[[gnu::always_inline]] inline char* WriteFixedDigits(char* at, std::uint64_t value, int count)
{
    if (count <= 8) {
        WriteEightDigits(at, static_cast<std::uint32_t>(value * kPowersOfTen[8 - count]));
        return at + count;
    }
    const auto high = static_cast<std::uint32_t>(value / 100000000);
    WriteEightDigits(at, static_cast<std::uint32_t>(high * kPowersOfTen[16 - count]));
    at += count - 8;
    WriteEightDigits(at, static_cast<std::uint32_t>(value % 100000000));
    return at + 8;
}

// Sixteen digits, leading zeros included, of a value below 10^16, stored at
// once. With SSE2 both blocks of eight go through the steps of
// WriteEightDigits side by side in one register: halves of four digits in
// 32-bit lanes, pairs in 16-bit lanes, digits in bytes. 16-bit lanes keep
// only one half of a product, so a pair of four digits is split with
// (x * 5243) >> 19 (exact below 10^4) and one of two digits with the high
// and low halves of x * 6554 (exact below 100), both checked for every
// value. Elsewhere the two blocks are written one after the other.
[[gnu::always_inline]] inline void WriteSixteenDigits(char* at, std::uint64_t value)
{
    const std::uint64_t high = value / 100000000;
    const std::uint64_t low = value - high * 100000000;
#if defined(__SSE2__)
    const __m128i eights = _mm_set_epi64x(static_cast<long long>(low), static_cast<long long>(high));
    const __m128i upper = _mm_srli_epi64(_mm_mul_epu32(eights, _mm_set1_epi64x(109951163)), 40);
    const __m128i lower = _mm_sub_epi64(eights, _mm_mul_epu32(upper, _mm_set1_epi64x(10000)));
    const __m128i halves = _mm_or_si128(upper, _mm_slli_epi64(lower, 32));
    const __m128i hundreds = _mm_srli_epi16(_mm_mulhi_epu16(halves, _mm_set1_epi32(5243)), 3);
    const __m128i rest = _mm_sub_epi16(halves, _mm_mullo_epi16(hundreds, _mm_set1_epi32(100)));
    const __m128i pairs = _mm_or_si128(hundreds, _mm_slli_epi32(rest, 16));
    // A pair times 6554 holds its tens above bit 16 and the tenths of its
    // ones below, which ten times brings above bit 16 (exact below 100).
    const __m128i tens = _mm_mulhi_epu16(pairs, _mm_set1_epi16(6554));
    const __m128i ones = _mm_mulhi_epu16(_mm_mullo_epi16(pairs, _mm_set1_epi16(6554)), _mm_set1_epi16(10));
    const __m128i digits = _mm_or_si128(tens, _mm_slli_epi16(ones, 8));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(at), _mm_add_epi8(digits, _mm_set1_epi8('0')));
#else
    WriteEightDigits(at, static_cast<std::uint32_t>(high));
    WriteEightDigits(at + 8, static_cast<std::uint32_t>(low));
#endif
}

// The digits of value without leading zeros, in blocks of eight from the end.
char* WriteDigits(char* at, std::uint64_t value)
{
    if (value < 100000000)
        return WriteUpToEightDigits(at, static_cast<std::uint32_t>(value));
    if (value < 10000000000000000) {
        at = WriteUpToEightDigits(at, static_cast<std::uint32_t>(value / 100000000));
        WriteEightDigits(at, static_cast<std::uint32_t>(value % 100000000));
        return at + 8;
    }
    at = WriteUpToEightDigits(at, static_cast<std::uint32_t>(value / 10000000000000000));
    WriteEightDigits(at, static_cast<std::uint32_t>(value / 100000000 % 100000000));
    WriteEightDigits(at + 8, static_cast<std::uint32_t>(value % 100000000));
    return at + 16;
}

// d[.ddd]e±XX for the count digits of digits times 10^exponent, |exponent| < 100.
char* WriteScientific(char* at, std::uint64_t digits, int count, int exponent)
{
    WriteDigits(at + 1, digits);
    at[0] = at[1];
    if (count > 1) {
        at[1] = '.';
        at += count + 1;
    } else {
        at += 1;
    }
    *at++ = 'e';
    *at++ = exponent < 0 ? '-' : '+';
    const auto magnitude = static_cast<unsigned>(exponent < 0 ? -exponent : exponent);
    std::memcpy(at, kDigitPairs + 2 * magnitude, 2);
    return at + 2;
}

// Each form's length: fixed wins ties, as in std::to_chars.
constexpr int ScientificLength(int count) { return count + (count > 1 ? 1 : 0) + 4; }

// A whole number from 1 to 2^53: its shortest digits are the number without
// its trailing zeros, since every double this close to it reads back as a
// different value (the spacing of doubles here is at most 1, and the only
// multiple of 10 within half a spacing of a whole number is the number).
char* WriteWholeNumber(char* at, std::uint64_t value)
{
    std::uint64_t digits = value;
    int zeros = 0;
    while (digits % 10 == 0) {
        digits /= 10;
        ++zeros;
    }
    const int count = DigitCount(digits);
    if (count + zeros <= ScientificLength(count))
        return WriteDigits(at, value);
    return WriteScientific(at, digits, count, count + zeros - 1);
}

__extension__ typedef unsigned __int128 Wide;

char* Fallback(char* at, double value) { return std::to_chars(at, at + kNumberTextRoom, value).ptr; }

constexpr int kFractionBits = 52;
constexpr std::uint64_t kFractionMask = (std::uint64_t{1} << kFractionBits) - 1;
constexpr std::uint64_t kHiddenBit = std::uint64_t{1} << kFractionBits;
constexpr int kExponentBias = 1023 + kFractionBits;

// The exact path covers value = m / 2^shift with shift from 1 to 59:
// magnitudes from 2^-7 up to 2^52 with bits below the point.
constexpr int kLargestShift = 59;
constexpr unsigned kSmallestBiased = kExponentBias - kLargestShift;
static_assert(kSmallestBiased == 1023 - 7, "IsOfShortestDoubleMainRange tests the same range");

// For each shift of the exact path, indexed by the biased exponent from its
// smallest: the most places C with 10^-C >= 2^-shift, 10^C, and half a
// spacing of doubles (2^-(shift+1)) and a whole one (2^-shift), both times
// 10^C * 2^64. The bits below the point, at the top of a word, are the
// fraction times 2^64; times 10^C they give the fraction's decimal digits to
// C places above bit 64 and the rest below, in the units of those spacings.
// Every product fits in 128 bits and every spacing in 64: 10^C <= 2^shift,
// and never equal.
struct Scales {
    std::array<std::uint64_t, kLargestShift> powers{};
    std::array<std::uint64_t, kLargestShift> halves{};
    std::array<std::uint64_t, kLargestShift> spacings{};
    std::array<std::uint8_t, kLargestShift> places{};
};
constexpr Scales MakeScales()
{
    Scales scales;
    for (int shift = 1; shift <= kLargestShift; ++shift) {
        std::uint64_t power = 1;
        int places = 0;
        while (power * 10 <= (std::uint64_t{1} << shift)) {
            power *= 10;
            ++places;
        }
        if (power == std::uint64_t{1} << shift)
            throw "a spacing that does not fit";
        const std::size_t index = kExponentBias - shift - kSmallestBiased;
        scales.powers[index] = power;
        scales.halves[index] = power << (63 - shift);
        scales.spacings[index] = power << (64 - shift);
        scales.places[index] = static_cast<std::uint8_t>(places);
    }
    return scales;
}

// 10^(16 - places): what scales a fraction of places digits up to sixteen.
constexpr std::array<std::uint64_t, 17> MakeFractionScales()
{
    std::array<std::uint64_t, 17> scales{};
    for (int places = 0; places <= 16; ++places)
        scales[places] = kPowersOfTen[16 - places];
    return scales;
}

// The text of every whole number below 1000 with a point after it, in the
// first bytes of a word in memory order, and its length in the last byte.
constexpr std::array<std::uint64_t, 1000> MakeWholeTexts()
{
    std::array<std::uint64_t, 1000> texts{};
    for (unsigned whole = 0; whole < 1000; ++whole) {
        char text[4] = {};
        int length = 0;
        if (whole >= 100)
            text[length++] = static_cast<char>('0' + whole / 100);
        if (whole >= 10)
            text[length++] = static_cast<char>('0' + whole / 10 % 10);
        text[length++] = static_cast<char>('0' + whole % 10);
        text[length++] = '.';
        std::uint64_t word = 0;
        for (int i = 0; i < 8; ++i) {
            const auto byte = static_cast<unsigned char>(i < 4 ? text[i] : i == 7 ? length : 0);
            word |= std::uint64_t{byte} << (8 * (std::endian::native == std::endian::little ? i : 7 - i));
        }
        texts[whole] = word;
    }
    return texts;
}

// The tables in one object, whose one address serves them all.
struct Tables {
    Scales scales;
    std::array<std::uint64_t, 17> fractionScales;
    std::array<std::uint64_t, 1000> wholeTexts;
};
constexpr Tables kTables{MakeScales(), MakeFractionScales(), MakeWholeTexts()};

std::size_t TextLength(std::uint64_t text)
{
    return std::endian::native == std::endian::little ? text >> 56 : text & 0xFF;
}

// A whole number below 1000 from the table, whose point lies past the end.
char* WriteBelowThousand(char* at, std::uint64_t value)
{
    const std::uint64_t text = kTables.wholeTexts[value];
    std::memcpy(at, &text, 4);
    return at + TextLength(text) - 1;
}

// A double of the exact path's range: its magnitude is whole + below / 2^64.
struct Split {
    std::uint64_t whole = 0;
    std::uint64_t below = 0;
};

[[gnu::always_inline]] inline Split SplitAtPoint(std::uint64_t bits, int shift)
{
    const std::uint64_t m = (bits & kFractionMask) | kHiddenBit;
    return {m >> shift, m << (64 - shift)};
}

// The shortest decimal that reads back as a double is a multiple of
// 10^-places within half a spacing of doubles of it, for the fewest places,
// and of those the nearest. For a value that is not whole the whole digits
// are those of the value itself (a decimal closer than half a spacing cannot
// have an integer between it and the value, as every integer here is a
// double), so only the fraction below / 2^64 is looked at. The result is its
// places digits, or false where the rounding rules of the general algorithm
// decide: a decimal exactly half-way between two of the nearest ones.
struct Fraction {
    std::uint64_t digits = 0;
    std::size_t places = 0;
};

[[gnu::always_inline]] inline bool ShortestFraction(std::uint64_t below, unsigned index, Fraction& fraction)
{
    // The fraction's multiples of 10^-C: the interval of width 2^-shift
    // holds at most one, which is the answer less its trailing zeros. It is
    // the count of steps above the point when what is left below, raised by
    // half a spacing, is below a whole spacing (where it carries, the
    // multiple above). It never lies on an edge of the interval: the edges
    // are half-way between two doubles, odd multiples of 2^-(shift+1), with
    // shift + 1 decimal places, and C is less than the shift.
    const std::uint64_t half = kTables.scales.halves[index];
    fraction.places = kTables.scales.places[index];
    const Wide product = static_cast<Wide>(below) * kTables.scales.powers[index];
    fraction.digits = static_cast<std::uint64_t>(product >> 64);
    const auto left = static_cast<std::uint64_t>(product);
    std::uint64_t raised = 0;
    const bool carries = __builtin_add_overflow(left, half, &raised);
    if (raised < kTables.scales.spacings[index]) {
        fraction.digits += carries ? 1 : 0;
        while (fraction.digits % 10 == 0) {
            fraction.digits /= 10;
            --fraction.places;
        }
        return true;
    }
    // Else the interval holds at least one multiple of 10^-(C+1)
    // (10^-(C+1) < 2^-shift), and the nearest is the answer: ten times what
    // is left brings the next digit above the point, and half a step left
    // below it is a tie.
    const Wide tenths = static_cast<Wide>(left) * 10;
    const auto rest = static_cast<std::uint64_t>(tenths);
    constexpr std::uint64_t kHalfStep = std::uint64_t{1} << 63;
    if (rest == kHalfStep)
        return false;
    fraction.digits = fraction.digits * 10 + static_cast<std::uint64_t>(tenths >> 64) + (rest > kHalfStep ? 1 : 0);
    ++fraction.places;
    return true;
}

// Zero, the whole numbers from 2^52 to 2^53, and everything the exact path
// does not cover.
[[gnu::noinline]] char* WriteOutsideRange(char* at, double value)
{
    const auto bits = std::bit_cast<std::uint64_t>(value);
    if ((bits & ~(std::uint64_t{1} << 63)) == 0) {
        if (bits >> 63)
            *at++ = '-';
        *at = '0';
        return at + 1;
    }
    if (((bits >> kFractionBits) & 0x7FF) != kExponentBias)
        return Fallback(at, value);
    if (bits >> 63)
        *at++ = '-';
    return WriteWholeNumber(at, (bits & kFractionMask) | kHiddenBit);
}

// The fixed form of a value of the exact path below 1 or with four or more
// whole digits. Below 1 it has at most two zeros after the point, so the
// fixed form is the shorter one, and at most 18 places. The text has at most
// 17 digits, so the blocks WriteFixedDigits writes past its end stay in the
// room.
[[gnu::noinline]] char* WriteOtherFixed(char* at, double value)
{
    const auto bits = std::bit_cast<std::uint64_t>(value);
    const auto biased = static_cast<unsigned>(bits >> kFractionBits) & 0x7FF;
    // A power of two has its lower neighbour closer than its upper one, so
    // its interval is narrower below. The ones here (2^-1 to 2^-7) are exact
    // decimals of at most 7 places, fewer than C, which are their own answer
    // at no distance at all: the narrower side never matters.
    const Split split = SplitAtPoint(bits, kExponentBias - static_cast<int>(biased));
    Fraction fraction;
    if (!ShortestFraction(split.below, biased - kSmallestBiased, fraction))
        return Fallback(at, value);
    char* out = at;
    if (bits >> 63)
        *out++ = '-';
    out = WriteDigits(out, split.whole);
    if (fraction.places <= 16) {
        *out = '.';
        return WriteFixedDigits(out + 1, fraction.digits, static_cast<int>(fraction.places));
    }
    // Those of 10^places + digits (below 2 * 10^18) after its 1, which the
    // point replaces.
    char* const end = WriteDigits(out, kPowersOfTen[fraction.places] + fraction.digits);
    *out = '.';
    return end;
}

}  // namespace

char* WriteLargerInteger(char* at, std::int64_t value)
{
    auto magnitude = static_cast<std::uint64_t>(value);
    if (value < 0) {
        *at++ = '-';
        magnitude = ~magnitude + 1;
    }
    // Most of the rest (powers, buffers) have three digits.
    if (magnitude < 1000)
        return WriteBelowThousand(at, magnitude);
    // Most figures have fewer than nine digits.
    if (magnitude < 100000000)
        return WriteUpToEightDigits(at, static_cast<std::uint32_t>(magnitude));
    return WriteDigits(at, magnitude);
}

char* WriteShortestDouble(char* at, double value)
{
    const auto bits = std::bit_cast<std::uint64_t>(value);
    const auto biased = static_cast<unsigned>(bits >> kFractionBits) & 0x7FF;
    const unsigned index = biased - kSmallestBiased;
    if (!IsOfShortestDoubleMainRange(value))
        return WriteOutsideRange(at, value);
    char* out = at;
    *out = '-';
    out += bits >> 63;
    const Split split = SplitAtPoint(bits, kExponentBias - static_cast<int>(biased));
    if (split.below == 0) {
        // Positions on a wall.
        if (split.whole < 1000)
            return WriteBelowThousand(out, split.whole);
        // Up to five digits the fixed form is never longer than the
        // scientific one, whatever the trailing zeros.
        if (split.whole < 100000)
            return WriteUpToEightDigits(out, static_cast<std::uint32_t>(split.whole));
        return WriteWholeNumber(out, split.whole);
    }
    // Positions in the arena have one to three whole digits; whole wraps
    // round below 1.
    if (split.whole - 1 >= 999)
        return WriteOtherFixed(at, value);
    // The whole digits and the point come from a table, stored whole (the
    // fraction overwrites what lies past the point). The fraction's block of
    // sixteen digits is its digits scaled up by the missing powers of ten,
    // whose zeros lie past the returned end, still in the room (a sign,
    // three digits, the point and sixteen digits).
    const std::uint64_t lead = kTables.wholeTexts[split.whole];
    std::memcpy(out, &lead, 8);
    out += TextLength(lead);
    // A tie starts again at at, over what is stored.
    Fraction fraction;
    if (!ShortestFraction(split.below, index, fraction))
        return Fallback(at, value);
    WriteSixteenDigits(out, fraction.digits * kTables.fractionScales[fraction.places]);
    return out + fraction.places;
}

}  // namespace wyrmeld

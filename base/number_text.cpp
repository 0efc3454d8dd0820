#include "base/number_text.h"

#include <bit>
#include <charconv>
#include <cstring>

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

// The nearest multiple of 10^-places to m / 2^shift, as a count of those
// steps, and whether it reads back as the same double. The doubles near
// m / 2^shift are 2^-shift apart, so a decimal reads back as this one when
// it is closer than half of that; everything is scaled by 10^places * 2^shift
// to stay in whole numbers. Undecided when the decimal lies exactly half-way
// between two steps or exactly on the edge of the reading-back interval, where
// the rounding rules of the general algorithm decide; the caller leaves those
// to it.
__extension__ typedef unsigned __int128 Wide;

struct Nearest {
    std::uint64_t steps = 0;
    bool readsBack = false;
    bool undecided = false;
};

[[gnu::always_inline]] inline Nearest NearestDecimal(std::uint64_t m, int shift, int places)
{
    // With shift from 1 to 62 every mask and half fits in 64 bits, and the
    // count of steps (below 2^57) is the product's bits from shift upwards.
    const std::uint64_t scale = kPowersOfTen[places];
    const Wide scaled = static_cast<Wide>(m) * scale;
    const auto low = static_cast<std::uint64_t>(scaled);
    const std::uint64_t unit = std::uint64_t{1} << shift;
    const std::uint64_t half = unit >> 1;
    const std::uint64_t below = low & (unit - 1);
    const bool up = below >= half;
    Nearest nearest;
    nearest.steps = static_cast<std::uint64_t>(scaled >> shift) + (up ? 1 : 0);
    const std::uint64_t distance = up ? unit - below : below;
    nearest.readsBack = 2 * distance < scale;
    nearest.undecided = below == half || 2 * distance == scale;
    return nearest;
}

char* Fallback(char* at, double value) { return std::to_chars(at, at + kNumberTextRoom, value).ptr; }

// The exact path covers m / 2^shift with shift from 0 to 62: magnitudes from
// 2^-10 up to 2^53, where every product below fits in 128 bits and every
// count of steps in 64.
constexpr int kFractionBits = 52;
constexpr int kExponentBias = 1023 + kFractionBits;
constexpr int kLargestShift = 62;

}  // namespace

char* WriteLargerInteger(char* at, std::int64_t value)
{
    auto magnitude = static_cast<std::uint64_t>(value);
    if (value < 0) {
        *at++ = '-';
        magnitude = ~magnitude + 1;
    }
    // Most figures have fewer than nine digits.
    if (magnitude < 100000000)
        return WriteUpToEightDigits(at, static_cast<std::uint32_t>(magnitude));
    return WriteDigits(at, magnitude);
}

char* WriteShortestDouble(char* at, double value)
{
    const auto bits = std::bit_cast<std::uint64_t>(value);
    const auto biased = static_cast<int>((bits >> kFractionBits) & 0x7FF);
    const std::uint64_t fraction = bits & ((std::uint64_t{1} << kFractionBits) - 1);
    const int shift = kExponentBias - biased;
    if (shift < 0 || shift > kLargestShift) {
        if (biased == 0 && fraction == 0) {
            if (bits >> 63)
                *at++ = '-';
            *at++ = '0';
            return at;
        }
        return Fallback(at, value);
    }
    const std::uint64_t m = fraction | (std::uint64_t{1} << kFractionBits);
    if (shift == 0 || (m & ((std::uint64_t{1} << shift) - 1)) == 0) {
        if (bits >> 63)
            *at++ = '-';
        return WriteWholeNumber(at, m >> shift);
    }
    // A power of two has its lower neighbour closer than its upper one; the
    // general algorithm handles that uneven interval.
    if (fraction == 0)
        return Fallback(at, value);

    // The fewest decimal places that read back: with places such that
    // 10^-places < 2^-shift (floor(shift * log10 2) + 1), the interval holds
    // a multiple of 10^-places for certain; fewer places are tried while one
    // still does. One place fewer is tried first, as it most often reads back
    // too. A value that is not whole never reads back with none.
    const int most = ((shift * 78913) >> 18) + 1;
    int places = most > 1 ? most - 1 : 1;
    Nearest best = NearestDecimal(m, shift, places);
    if (best.undecided)
        return Fallback(at, value);
    if (!best.readsBack) {
        places = most;
        best = NearestDecimal(m, shift, places);
        if (!best.readsBack || best.undecided)
            return Fallback(at, value);
    } else {
        while (places > 1) {
            const Nearest coarser = NearestDecimal(m, shift, places - 1);
            if (coarser.undecided)
                return Fallback(at, value);
            if (!coarser.readsBack)
                break;
            best = coarser;
            --places;
        }
    }

    char* out = at;
    if (bits >> 63)
        *out++ = '-';
    const std::uint64_t scale = kPowersOfTen[places];
    if (best.steps >= scale) {
        // ddd.ddd: the whole digits, the point, and the fraction's places
        // digits with their leading zeros. The text has at most 17 digits, so
        // the blocks WriteFixedDigits writes past its end stay in the room.
        const std::uint64_t whole = best.steps / scale;
        const std::uint64_t part = best.steps - whole * scale;
        // Positions in the arena have one to three whole digits: written in
        // place, without the call.
        if (whole < 100) {
            out = WriteLead(out, whole);
        } else if (whole < 1000) {
            *out = static_cast<char>('0' + whole / 100);
            WritePair(out + 1, whole % 100);
            out += 3;
        } else {
            out = whole < 100000000 ? WriteUpToEightDigits(out, static_cast<std::uint32_t>(whole))
                                    : WriteDigits(out, whole);
        }
        if (places <= 16) {
            *out = '.';
            return WriteFixedDigits(out + 1, part, places);
        }
        // More places than two blocks: those of 10^places + part (at most
        // 2 * 10^19, within 64 bits) after its 1, which the point replaces.
        char* const end = WriteDigits(out, scale + part);
        *out = '.';
        return end;
    }
    const int count = DigitCount(best.steps);
    // Below 1: 0.000ddd, unless the scientific form is shorter.
    if (places + 2 > ScientificLength(count))
        return WriteScientific(out, best.steps, count, count - 1 - places);
    *out++ = '0';
    *out++ = '.';
    for (int zeros = places - count; zeros > 0; --zeros)
        *out++ = '0';
    return WriteDigits(out, best.steps);
}

}  // namespace wyrmeld

#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace wyrmeld {

// Numbers written as text straight into a buffer, for the battle record and
// the result output, which write thousands of them per second of battle.

// The most characters either writer produces (a shortest double takes at
// most 24, an int64 at most 20).
inline constexpr std::size_t kNumberTextRoom = 32;

// Both writers need kNumberTextRoom characters of room at at.

// The two digits of every number from 0 to 99, one after another.
inline constexpr char kDigitPairs[] = "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
                                      "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
                                      "8081828384858687888990919293949596979899";

// Writes the decimal digits of value, with a minus sign when it is negative,
// and returns the end of the text. The same text as std::to_chars.
char* WriteLargerInteger(char* at, std::int64_t value);
inline char* WriteInteger(char* at, std::int64_t value)
{
    // Most of a record's counts have one or two digits (powers and damage of
    // 0, buffers below 100): those skip the call.
    const auto magnitude = static_cast<std::uint64_t>(value);
    if (magnitude < 10) {
        *at = static_cast<char>('0' + value);
        return at + 1;
    }
    if (magnitude < 100) {
        std::memcpy(at, kDigitPairs + 2 * magnitude, 2);
        return at + 2;
    }
    return WriteLargerInteger(at, value);
}

// Writes a finite double in its shortest form that reads back exactly and
// returns the end of the text: byte for byte what std::to_chars(at, end,
// value) writes (fixed or scientific, whichever is shorter, fixed on a tie).
// The values the game produces (integers up to 2^53, and magnitudes from
// 2^-7 up to 2^52) take an exact integer-only path with one 128-bit product;
// all others, and the decimals exactly half-way between the two nearest of
// the shortest length, go to std::to_chars itself.
char* WriteShortestDouble(char* at, double value);

// Whether value is of the magnitudes WriteShortestDouble's main path takes,
// from 2^-7 up to 2^52: its exponent alone decides. Such a value is finite,
// so a caller that writes values that are not finite in a way of its own
// asks this first, and the writer's own test, taken in, folds into it.
inline bool IsOfShortestDoubleMainRange(double value)
{
    const auto biased = static_cast<unsigned>(std::bit_cast<std::uint64_t>(value) >> 52) & 0x7FF;
    return biased - (1023 - 7) < 59;
}

}  // namespace wyrmeld

#pragma once

#include <cstddef>
#include <cstdint>

namespace wyrmeld {

// Numbers written as text straight into a buffer, for the battle record and
// the result output, which write thousands of them per second of battle.

// The most characters either writer produces (a shortest double takes at
// most 24, an int64 at most 20).
inline constexpr std::size_t kNumberTextRoom = 32;

// Writes the decimal digits of value, with a minus sign when it is negative,
// and returns the end of the text. The same text as std::to_chars.
char* WriteInteger(char* at, std::int64_t value);

// Writes a finite double in its shortest form that reads back exactly and
// returns the end of the text: byte for byte what std::to_chars(at, end,
// value) writes (fixed or scientific, whichever is shorter, fixed on a tie).
// The values the game produces (integers, and magnitudes from 2^-10 up to
// 2^53) take an exact integer-only path; all others, and the few cases that
// path leaves undecided, go to std::to_chars itself.
char* WriteShortestDouble(char* at, double value);

}  // namespace wyrmeld

#pragma once

#include <cstdint>
#include <cstring>
#include <string>

#include "base/characters.h"

namespace wyrmeld {

// Every ASCII letter of the text in upper case, every other byte as it is:
// ToUpper on each byte, eight bytes at a time. In each byte the low seven
// bits are tested against 'a' and 'z' by additions that set the byte's top
// bit and never carry into the next byte; a byte whose own top bit is set
// is no letter. A lower-case letter then loses its 0x20 bit.
inline void UpperCaseAscii(std::string& text)
{
    constexpr std::uint64_t kEveryByte = 0x0101010101010101u;
    constexpr std::uint64_t kTopBits = 0x80 * kEveryByte;
    char* const bytes = text.data();
    const std::size_t size = text.size();
    std::size_t at = 0;
    for (; at + 8 <= size; at += 8) {
        std::uint64_t word = 0;
        std::memcpy(&word, bytes + at, 8);
        const std::uint64_t low = word & (0x7F * kEveryByte);
        const std::uint64_t fromA = low + (0x80 - 'a') * kEveryByte;
        const std::uint64_t pastZ = low + (0x80 - 'z' - 1) * kEveryByte;
        const std::uint64_t lowerCase = fromA & ~pastZ & ~word & kTopBits;
        word ^= lowerCase >> 2;
        std::memcpy(bytes + at, &word, 8);
    }
    for (; at < size; ++at)
        bytes[at] = ToUpper(bytes[at]);
}

}  // namespace wyrmeld

#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace wyrmeld {

// The program format stores words and constants little-endian without
// alignment, whatever the machine's own byte order.

// Appends the count low bytes of bits, lowest first.
inline void AppendLittleEndian(std::vector<std::uint8_t>& bytes, std::uint64_t bits, int count)
{
    for (int index = 0; index < count; ++index)
        bytes.push_back(static_cast<std::uint8_t>(bits >> (8 * index)));
}

// Overwrites the count bytes at offset (which must lie inside bytes).
inline void PutLittleEndian(std::span<std::uint8_t> bytes, std::size_t offset, std::uint64_t bits, int count)
{
    for (int index = 0; index < count; ++index)
        bytes[offset + static_cast<std::size_t>(index)] = static_cast<std::uint8_t>(bits >> (8 * index));
}

inline void AppendWord(std::vector<std::uint8_t>& bytes, std::int32_t word)
{
    AppendLittleEndian(bytes, static_cast<std::uint32_t>(word), 4);
}

inline void AppendDouble(std::vector<std::uint8_t>& bytes, double value)
{
    AppendLittleEndian(bytes, std::bit_cast<std::uint64_t>(value), 8);
}

// Reads count bytes at offset, lowest first. Bytes outside the image read as
// zero, so a truncated or hand-made image can never make a read overrun.
inline std::uint64_t ReadLittleEndian(std::span<const std::uint8_t> bytes, std::int64_t offset, int count)
{
    std::uint64_t bits = 0;
    for (int index = 0; index < count; ++index) {
        const std::int64_t at = offset + index;
        if (at >= 0 && static_cast<std::uint64_t>(at) < bytes.size())
            bits |= std::uint64_t{bytes[static_cast<std::size_t>(at)]} << (8 * index);
    }
    return bits;
}

}  // namespace wyrmeld

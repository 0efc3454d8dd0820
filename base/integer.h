#pragma once

#include <cstdint>

namespace wyrmeld {

// The game's one conversion from double to int: truncate toward zero to a
// 64-bit integer and keep its low 32 bits as a signed value. Infinities, NaN
// and values whose truncation does not fit in 64 bits give 0. Defined for
// every double (no undefined cast), so hostile values are harmless.
constexpr std::int32_t ToInt32(double value)
{
    // -2^63 itself fits; NaN fails both comparisons.
    if (!(value >= -9223372036854775808.0 && value < 9223372036854775808.0))
        return 0;
    const auto truncated = static_cast<std::int64_t>(value);
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(truncated)));
}

// Int32 arithmetic that wraps modulo 2^32 instead of overflowing: energy
// amounts, powers and counters that a hostile configuration can push past
// the int32 range.
constexpr std::int32_t WrapAdd(std::int32_t a, std::int32_t b)
{
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}
constexpr std::int32_t WrapSub(std::int32_t a, std::int32_t b)
{
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) - static_cast<std::uint32_t>(b));
}
constexpr std::int32_t WrapMul(std::int32_t a, std::int32_t b)
{
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) * static_cast<std::uint32_t>(b));
}

}  // namespace wyrmeld

#pragma once

#include <cstdint>
#include <type_traits>

#if defined(__x86_64__) || defined(_M_X64)
#include <emmintrin.h>
#endif

namespace wyrmeld {

// The game's one conversion from double to int: truncate toward zero to a
// 64-bit integer and keep its low 32 bits as a signed value. Infinities, NaN
// and values whose truncation does not fit in 64 bits give 0. Defined for
// every double (no undefined cast), so hostile values are harmless.
constexpr std::int32_t ToInt32(double value)
{
#if defined(__x86_64__) || defined(_M_X64)
    // The processor's truncating conversion is the same function without a
    // branch: a value that fits is truncated as below, and every other value
    // (NaN included) gives the "integer indefinite" 0x8000000000000000,
    // whose low 32 bits are 0. The machine converts in most comparisons.
    if (!std::is_constant_evaluated())
        return static_cast<std::int32_t>(
            static_cast<std::uint32_t>(static_cast<std::uint64_t>(_mm_cvttsd_si64(_mm_set_sd(value)))));
#endif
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

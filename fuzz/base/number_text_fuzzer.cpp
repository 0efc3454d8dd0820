// Checks the record's number writers against std::to_chars: every eight
// bytes of the input are the bits of a double and of an integer. Each double
// is also tried with its exponent moved into and around the range of the
// exact path (magnitudes from 2^-10 to 2^53), where random bits seldom fall,
// and there once more with its lowest mantissa bits cleared: a value with
// few bits below the point has an exact decimal, which can lie half-way
// between the two nearest shorter ones.
#include <bit>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "base/number_text.h"
#include "fuzz/fuzz_support.h"

namespace {

using wyrmeld::fuzz::Check;

void CheckDouble(double value)
{
    if (!std::isfinite(value))
        return;
    char ours[wyrmeld::kNumberTextRoom];
    char theirs[wyrmeld::kNumberTextRoom];
    const std::string_view a(ours, static_cast<std::size_t>(wyrmeld::WriteShortestDouble(ours, value) - ours));
    const auto result = std::to_chars(theirs, theirs + sizeof theirs, value);
    const std::string_view b(theirs, static_cast<std::size_t>(result.ptr - theirs));
    Check(a == b, "a double is written as std::to_chars writes it");
}

void CheckInteger(std::int64_t value)
{
    char ours[wyrmeld::kNumberTextRoom];
    char theirs[wyrmeld::kNumberTextRoom];
    const std::string_view a(ours, static_cast<std::size_t>(wyrmeld::WriteInteger(ours, value) - ours));
    const auto result = std::to_chars(theirs, theirs + sizeof theirs, value);
    const std::string_view b(theirs, static_cast<std::size_t>(result.ptr - theirs));
    Check(a == b, "an integer is written as std::to_chars writes it");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    for (std::size_t at = 0; at + 8 <= size; at += 8) {
        std::uint64_t bits = 0;
        std::memcpy(&bits, data + at, 8);
        CheckDouble(std::bit_cast<double>(bits));
        CheckInteger(static_cast<std::int64_t>(bits));
        CheckInteger(static_cast<std::int64_t>(bits) >> (bits % 64));
        const std::uint64_t exponent = 1023 - 10 + (bits >> 52 & 0x7FF) % 64;
        const std::uint64_t moved = (bits & 0x800FFFFFFFFFFFFF) | exponent << 52;
        CheckDouble(std::bit_cast<double>(moved));
        CheckDouble(std::bit_cast<double>(moved & ~((std::uint64_t{1} << (bits >> 58) % 53) - 1)));
    }
    return 0;
}

#include "base/decimal_number.h"

#include <charconv>
#include <cstdint>
#include <limits>
#include <system_error>

#include "base/characters.h"

namespace wyrmeld {

namespace {

constexpr std::size_t kExactWholeDigits = 15;

std::size_t SkipDigits(std::string_view text, std::size_t position)
{
    while (position < text.size() && IsDigit(text[position]))
        ++position;
    return position;
}

// The value of a decimal number too large or too small for a double: an
// infinity or a zero of its sign, decided by the position of its leading
// significant digit.
double OutOfRangeValue(bool negative, std::string_view integerDigits, std::string_view fractionDigits,
                       bool exponentNegative, std::string_view exponentDigits)
{
    // Saturate the exponent; anything beyond a billion decides the same way.
    std::int64_t exponent = 0;
    for (char digit : exponentDigits) {
        exponent = exponent * 10 + (digit - '0');
        if (exponent > 1000000000)
            break;
    }
    if (exponentNegative)
        exponent = -exponent;

    std::int64_t order = 0;
    const std::size_t integerLead = integerDigits.find_first_not_of('0');
    if (integerLead != std::string_view::npos) {
        order = static_cast<std::int64_t>(integerDigits.size() - integerLead - 1) + exponent;
    } else {
        const std::size_t fractionLead = fractionDigits.find_first_not_of('0');
        order = -static_cast<std::int64_t>(fractionLead + 1) + exponent;
    }
    const double magnitude = order > 0 ? std::numeric_limits<double>::infinity() : 0.0;
    return negative ? -magnitude : magnitude;
}

}  // namespace

std::optional<double> ReadDecimalPrefix(std::string_view text)
{
    std::size_t position = 0;
    bool negative = false;
    if (position < text.size() && (text[position] == '+' || text[position] == '-')) {
        negative = text[position] == '-';
        ++position;
    }
    const std::size_t integerStart = position;
    position = SkipDigits(text, position);
    const std::string_view integerDigits = text.substr(integerStart, position - integerStart);
    std::string_view fractionDigits;
    if (position < text.size() && text[position] == '.') {
        const std::size_t fractionStart = position + 1;
        const std::size_t fractionEnd = SkipDigits(text, fractionStart);
        fractionDigits = text.substr(fractionStart, fractionEnd - fractionStart);
        if (!integerDigits.empty() || !fractionDigits.empty())
            position = fractionEnd;
    }
    if (integerDigits.empty() && fractionDigits.empty())
        return std::nullopt;

    // An exponent counts only when digits follow the e and its sign.
    bool exponentNegative = false;
    std::string_view exponentDigits;
    if (position < text.size() && (text[position] == 'e' || text[position] == 'E')) {
        std::size_t exponentStart = position + 1;
        bool signedExponent = false;
        if (exponentStart < text.size() && (text[exponentStart] == '+' || text[exponentStart] == '-')) {
            signedExponent = text[exponentStart] == '-';
            ++exponentStart;
        }
        const std::size_t exponentEnd = SkipDigits(text, exponentStart);
        if (exponentEnd > exponentStart) {
            exponentNegative = signedExponent;
            exponentDigits = text.substr(exponentStart, exponentEnd - exponentStart);
            position = exponentEnd;
        }
    }

    // A whole number of at most fifteen digits is below 2^53, so its double
    // is exact: the one from_chars reads, and its sign's zero for "-0".
    if (fractionDigits.empty() && exponentDigits.empty() && integerDigits.size() <= kExactWholeDigits) {
        std::uint64_t whole = 0;
        for (char digit : integerDigits)
            whole = whole * 10 + static_cast<std::uint64_t>(digit - '0');
        const double value = static_cast<double>(whole);
        return negative ? -value : value;
    }

    // from_chars takes no leading plus and does not depend on the locale.
    const std::size_t numberStart = text[0] == '+' ? 1 : 0;
    double value = 0.0;
    const auto result =
        std::from_chars(text.data() + numberStart, text.data() + position, value, std::chars_format::general);
    if (result.ec == std::errc::result_out_of_range)
        return OutOfRangeValue(negative, integerDigits, fractionDigits, exponentNegative, exponentDigits);
    if (result.ec != std::errc())
        return std::nullopt;
    return value;
}

}  // namespace wyrmeld

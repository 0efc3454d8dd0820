#include "compiler/operators.h"

#include <algorithm>
#include <charconv>
#include <limits>

#include "compiler/tokenizer.h"

namespace wyrmeld {
namespace {

bool IsDigit(char character)
{
    return character >= '0' && character <= '9';
}

bool IsLetter(char character)
{
    return (character >= 'A' && character <= 'Z') || (character >= 'a' && character <= 'z');
}

// The length of the longest prefix of word that is a decimal number:
// [sign] digits [. digits] [E [sign] digits], with digits on at least one
// side of the point. 0 when there is none.
std::size_t DecimalPrefixLength(std::string_view word)
{
    std::size_t i = 0;
    if (i < word.size() && (word[i] == '+' || word[i] == '-'))
        ++i;
    std::size_t digits = 0;
    while (i < word.size() && IsDigit(word[i])) {
        ++i;
        ++digits;
    }
    if (i < word.size() && word[i] == '.') {
        std::size_t fraction = i + 1;
        while (fraction < word.size() && IsDigit(word[fraction])) {
            ++fraction;
            ++digits;
        }
        if (digits > 0)
            i = fraction;
    }
    if (digits == 0)
        return 0;
    if (i < word.size() && (word[i] == 'E' || word[i] == 'e')) {
        std::size_t exponent = i + 1;
        if (exponent < word.size() && (word[exponent] == '+' || word[exponent] == '-'))
            ++exponent;
        const std::size_t exponentDigits = exponent;
        while (exponent < word.size() && IsDigit(word[exponent]))
            ++exponent;
        if (exponent > exponentDigits)
            i = exponent;
    }
    return i;
}

// A decimal number (without its sign) too large or too small for a double:
// an infinity when its first significant digit stands at a positive power of
// ten, else zero. Only the side matters, since only the extremes get here.
double OutOfRange(std::string_view number, bool negative)
{
    long long exponent = 0;
    if (const std::size_t mark = number.find_first_of("Ee"); mark != std::string_view::npos) {
        std::size_t i = mark + 1;
        const bool exponentNegative = i < number.size() && number[i] == '-';
        if (i < number.size() && (number[i] == '+' || number[i] == '-'))
            ++i;
        for (; i < number.size(); ++i)
            exponent = std::min<long long>(exponent * 10 + (number[i] - '0'), 1'000'000'000);
        if (exponentNegative)
            exponent = -exponent;
        number = number.substr(0, mark);
    }
    const std::size_t point = std::min(number.find('.'), number.size());
    const std::string_view integer = number.substr(0, point);
    const std::string_view fraction = point < number.size() ? number.substr(point + 1) : std::string_view();
    const std::size_t firstInteger = integer.find_first_not_of('0');
    const std::size_t firstFraction = fraction.find_first_not_of('0');
    if (firstInteger == std::string_view::npos && firstFraction == std::string_view::npos)
        return negative ? -0.0 : 0.0;
    const long long position = firstInteger != std::string_view::npos
                                   ? static_cast<long long>(integer.size() - firstInteger)
                                   : -static_cast<long long>(firstFraction);
    const double magnitude = position + exponent > 0 ? std::numeric_limits<double>::infinity() : 0.0;
    return negative ? -magnitude : magnitude;
}

}  // namespace

std::int32_t OperatorCode(char character)
{
    for (const OperatorInfo& info : kOperators) {
        if (info.character == character)
            return static_cast<std::int32_t>(info.code);
    }
    return kNoOperator;
}

std::int32_t Precedence(std::int32_t code)
{
    for (const OperatorInfo& info : kOperators) {
        if (static_cast<std::int32_t>(info.code) == code)
            return info.precedence;
    }
    return kNoPrecedence;
}

std::int32_t TokenKind(std::string_view word)
{
    if (word.empty())
        return kNoOperand;
    if (!IsLetter(word.front()))
        return kNumberToken;
    return word.find(':') == std::string_view::npos ? kVariableToken : kFunctionToken;
}

double NumberValue(std::string_view word)
{
    if (TokenKind(word) != kNumberToken)
        return 0.0;
    std::string_view number = word.substr(0, DecimalPrefixLength(word));
    if (number.empty())
        return 0.0;
    const bool negative = number.front() == '-';
    std::string_view unsignedPart = number;
    if (number.front() == '+' || number.front() == '-')
        unsignedPart.remove_prefix(1);
    double value = 0.0;
    const auto [end, error] = std::from_chars(unsignedPart.data(), unsignedPart.data() + unsignedPart.size(), value);
    if (error == std::errc::result_out_of_range)
        return OutOfRange(unsignedPart, negative);
    if (error != std::errc() || end != unsignedPart.data() + unsignedPart.size())
        return 0.0;
    return negative ? -value : value;
}

std::int32_t OperatorCode(const Tokenizer& tokens)
{
    if (!tokens.HasDelimiter())
        return kNoOperator;
    return OperatorCode(tokens.DelimiterCharacter());
}

bool HasNoValueBefore(Tokenizer& tokens)
{
    if (tokens.Previous() < 0)
        return true;
    const bool noValue = tokens.Token().empty() && OperatorCode(tokens) != static_cast<std::int32_t>(Operator::CloseGroup);
    tokens.Next();
    return noValue;
}

bool IsSignedNumber(Tokenizer& tokens)
{
    const std::int32_t code = OperatorCode(tokens);
    if (code != static_cast<std::int32_t>(Operator::Add) && code != static_cast<std::int32_t>(Operator::Subtract))
        return false;
    if (TokenKind(tokens.Token()) != kNumberToken)
        return false;
    if (tokens.Previous() < 0)
        return true;
    const bool sign = tokens.Token().empty() &&
                      (!tokens.HasDelimiter() || OperatorCode(tokens) == static_cast<std::int32_t>(Operator::OpenGroup));
    tokens.Next();
    return sign;
}

std::int32_t TranslationCode(Tokenizer& tokens)
{
    return IsSignedNumber(tokens) ? kNoOperator : OperatorCode(tokens);
}

std::int32_t NextPrecedence(Tokenizer& tokens)
{
    const std::int32_t code = TranslationCode(tokens);
    if (code == kNoOperator || code == static_cast<std::int32_t>(Operator::CloseGroup))
        return kNoPrecedence;
    int depth = code == static_cast<std::int32_t>(Operator::OpenGroup) ? 1 : 0;
    const std::size_t start = tokens.Index();
    std::int32_t answer = kNoPrecedence;
    while (tokens.Next() > 0) {
        const std::int32_t following = TranslationCode(tokens);
        if (following == static_cast<std::int32_t>(Operator::OpenGroup)) {
            ++depth;
            continue;
        }
        if (following == static_cast<std::int32_t>(Operator::CloseGroup)) {
            if (--depth < 0)
                break;
            continue;
        }
        if (depth == 0) {
            answer = Precedence(following);
            break;
        }
    }
    tokens.MoveTo(start);
    return answer;
}

}  // namespace wyrmeld


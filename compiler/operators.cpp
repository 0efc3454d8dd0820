#include "compiler/operators.h"

#include <optional>

#include "base/characters.h"
#include "base/decimal_number.h"
#include "compiler/tokenizer.h"

namespace wyrmeld {

namespace {

// The operator table turned around once, so that a lookup is one load: the
// code of every character and the precedence of every code below 256.
// kNoOperator and kNoPrecedence fill the rest, as a search that finds
// nothing gives them.
struct OperatorLookup {
    std::array<std::int32_t, 256> codeOfCharacter{};
    std::array<std::int32_t, 256> precedenceOfCode{};
};

constexpr OperatorLookup MakeOperatorLookup()
{
    OperatorLookup lookup;
    lookup.codeOfCharacter.fill(kNoOperator);
    lookup.precedenceOfCode.fill(kNoPrecedence);
    // Backwards, so that the first entry of a character or code wins.
    for (std::size_t i = kOperators.size(); i-- > 0;) {
        const OperatorInfo& info = kOperators[i];
        lookup.codeOfCharacter[static_cast<unsigned char>(info.character)] = static_cast<std::int32_t>(info.code);
        lookup.precedenceOfCode[static_cast<std::size_t>(info.code)] = info.precedence;
    }
    return lookup;
}

constexpr OperatorLookup kOperatorLookup = MakeOperatorLookup();

}  // namespace

std::int32_t OperatorCode(char character)
{
    return kOperatorLookup.codeOfCharacter[static_cast<unsigned char>(character)];
}

std::int32_t Precedence(std::int32_t code)
{
    if (code < 0 || code >= 256)
        return kNoPrecedence;
    return kOperatorLookup.precedenceOfCode[static_cast<std::size_t>(code)];
}

std::int32_t TokenKind(std::string_view word)
{
    if (word.empty())
        return kNoOperand;
    if (!IsLetter(word.front()))
        return kNumberToken;
    return word.find(':') == std::string_view::npos ? kVariableToken : kFunctionToken;
}

namespace {

// The value of a word that is nothing but digits with at most one point
// inside or at either end ("100", "0.5", "5.", ".25"), when it has at most
// 15 digits: nothing for any other word. Such a value is m / 10^k with m
// below 2^53 and k at most 15, both doubles held exactly, and one division
// of exact doubles is correctly rounded, so it is the nearest double to the
// number, which is what the full reader gives.
std::optional<double> ShortDecimalValue(std::string_view word)
{
    constexpr std::size_t kMostDigits = 15;
    static constexpr double kPowersOfTen[kMostDigits + 1] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                                             1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    std::uint64_t digits = 0;
    std::size_t count = 0;
    std::size_t point = word.size();
    for (std::size_t i = 0; i < word.size(); ++i) {
        const char character = word[i];
        if (character == '.' && point == word.size()) {
            point = i;
            continue;
        }
        if (!IsDigit(character) || ++count > kMostDigits)
            return std::nullopt;
        digits = digits * 10 + static_cast<std::uint64_t>(character - '0');
    }
    if (count == 0)
        return std::nullopt;
    const std::size_t fractionDigits = point == word.size() ? 0 : word.size() - point - 1;
    return static_cast<double>(digits) / kPowersOfTen[fractionDigits];
}

}  // namespace

double NumberValue(std::string_view word)
{
    if (TokenKind(word) != kNumberToken)
        return 0.0;
    if (const std::optional<double> value = ShortDecimalValue(word))
        return *value;
    return ReadDecimalPrefix(word).value_or(0.0);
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
    const bool noValue =
        tokens.Token().empty() && OperatorCode(tokens) != static_cast<std::int32_t>(Operator::CloseGroup);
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
    const bool sign =
        tokens.Token().empty() &&
        (!tokens.HasDelimiter() || OperatorCode(tokens) == static_cast<std::int32_t>(Operator::OpenGroup));
    tokens.Next();
    return sign;
}

std::int32_t TranslationCode(Tokenizer& tokens) { return IsSignedNumber(tokens) ? kNoOperator : OperatorCode(tokens); }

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

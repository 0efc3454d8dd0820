#include "compiler/operators.h"

#include "base/characters.h"
#include "base/decimal_number.h"
#include "compiler/tokenizer.h"

namespace wyrmeld {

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

#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "machine/instructions.h"

namespace wyrmeld {

class Tokenizer;

// The expression operators: every one is one character, and every one of
// these characters also cuts expression tokens. The tokenizer's delimiter
// set, the operator codes and the precedences all come from this table.
struct OperatorInfo {
    char character;
    Operator code;
    std::int32_t precedence;
};

inline constexpr std::array<OperatorInfo, 14> kOperators{{
    {'+', Operator::Add, 10},
    {'-', Operator::Subtract, 10},
    {'*', Operator::Multiply, 20},
    {'/', Operator::Divide, 20},
    {'(', Operator::OpenGroup, 30},
    {')', Operator::CloseGroup, 30},
    {'>', Operator::Greater, 5},
    {'<', Operator::Less, 5},
    {'=', Operator::Equal, 5},
    {'!', Operator::NotEqual, 5},
    {'[', Operator::LessEqual, 5},
    {']', Operator::GreaterEqual, 5},
    {'&', Operator::And, 2},
    {'|', Operator::Or, 1},
}};

// Code and precedence of a token without an operator (the first token of a
// text that does not begin with one, or a signed number).
inline constexpr std::int32_t kNoOperator = 255;
inline constexpr std::int32_t kNoPrecedence = -1;

namespace detail {
constexpr std::array<char, kOperators.size() + 1> OperatorCharacters()
{
    std::array<char, kOperators.size() + 1> characters{};
    for (std::size_t i = 0; i < kOperators.size(); ++i)
        characters[i] = kOperators[i].character;
    return characters;
}
inline constexpr auto kOperatorCharacters = OperatorCharacters();
}  // namespace detail

// Tokenizer settings for expressions (and for nothing else).
inline constexpr std::string_view kExpressionDelimiters(detail::kOperatorCharacters.data(), kOperators.size());
inline constexpr std::string_view kExpressionSkipCharacters = " \t\n";

// What a token's word stands for in an expression.
inline constexpr std::int32_t kNumberToken = 1;
inline constexpr std::int32_t kVariableToken = 2;
inline constexpr std::int32_t kFunctionToken = 3;
inline constexpr std::int32_t kNoOperand = 255;

// The operator code of a delimiter character, kNoOperator for any other.
std::int32_t OperatorCode(char character);
// The precedence of an operator code, kNoPrecedence for kNoOperator.
std::int32_t Precedence(std::int32_t code);
// The operators that combine two values: all but the two parentheses.
constexpr bool IsBinaryOperator(std::int32_t code) { return (code >= 11 && code <= 14) || (code >= 17 && code <= 24); }

// kNumberToken, kVariableToken, kFunctionToken (a letter first and a ":"
// somewhere), or kNoOperand for the empty word.
std::int32_t TokenKind(std::string_view word);
// A number word's value: its longest prefix that reads as a decimal number
// ("1E3" is 1000, ".5" is 0.5, "1E400" an infinity, "0X1A" is 0); 0.0 for a
// word without one, and for variable words and the empty word.
double NumberValue(std::string_view word);

// Helpers about the current token of a tokenizer set up for expressions.
// Each leaves the tokenizer on the token where it started.

// The current token's operator code, from its delimiter.
std::int32_t OperatorCode(const Tokenizer& tokens);
// True when an operator token has no value before it: it is the first
// token, or the token before has an empty word and a delimiter other
// than ")".
bool HasNoValueBefore(Tokenizer& tokens);
// True for a "-" or "+" token that is a sign: its word is a number and the
// token before is absent, or has an empty word and no delimiter or "(".
bool IsSignedNumber(Tokenizer& tokens);
// The operator code the translation uses: kNoOperator for a signed number,
// which counts as a token without a delimiter, else OperatorCode.
std::int32_t TranslationCode(Tokenizer& tokens);
// The precedence of the next operator at the same parenthesis level, or
// kNoPrecedence when the level closes first or the tokens run out.
std::int32_t NextPrecedence(Tokenizer& tokens);

}  // namespace wyrmeld

/*
 * Pins down how expression text is cut into words, each paired with the delimiter before it, and
 * how words and file names are then read. A tokenizer keeps a current position that Next and
 * Previous move and that new text or settings put back on the first token. Tokens walks from the
 * current position to the end, so it needs a fresh SetText before each use.
 */
#include "compiler/tokenizer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "compiler/compiler.h"
#include "compiler/operators.h"

namespace wyrmeld {
namespace {

// Every token as "delimiter|word", first to last.
std::vector<std::string> Tokens(Tokenizer& tokens)
{
    std::vector<std::string> all;
    // The tokenizer already stands on a token before the first Next, so the body runs first; even
    // empty text gives one entry, "|".
    do {
        all.push_back(std::string(tokens.Delimiter()) + "|" + std::string(tokens.Token()));
    } while (tokens.Next() > 0);
    return all;
}

struct TokenCase {
    std::string text;
    std::vector<std::string> tokens;
};

TEST(Tokenizer, CutsBeforeEveryDelimiterAndDropsSkipCharacters)
{
    // A delimiter right after another still opens a token, with an empty word: "A>=B" gives A,
    // then ">" with nothing, then "=" with B. Dropped blanks join what they separated, and "1E-3"
    // splits at its minus sign.
    const std::vector<TokenCase> cases = {
        {"", {"|"}},
        {"A", {"|A"}},
        {"A+B", {"|A", "+|B"}},
        {"+A", {"+|A"}},
        {"A+", {"|A", "+|"}},
        {"A>=B", {"|A", ">|", "=|B"}},
        {"A B+1", {"|AB", "+|1"}},
        {" -1", {"|", "-|1"}},
        {"  \t ", {"|"}},
        {"(X>1)&(Y[2)", {"(|X", ">|1", ")|", "&|", "(|Y", "[|2", ")|"}},
        {"F:(1)", {"|F:", "(|1", ")|"}},
        {"1E-3", {"|1E", "-|3"}},
    };
    Tokenizer tokens(kExpressionDelimiters, kExpressionSkipCharacters);
    for (const TokenCase& test : cases) {
        SCOPED_TRACE(test.text);
        tokens.SetText(test.text);
        EXPECT_EQ(Tokens(tokens), test.tokens);
    }
}

TEST(Tokenizer, NextAndPreviousStopAtTheEndsWithoutMoving)
{
    Tokenizer tokens(kExpressionDelimiters, kExpressionSkipCharacters);
    tokens.SetText("A+B");
    EXPECT_EQ(tokens.Previous(), -1);
    EXPECT_EQ(tokens.Token(), "A");
    EXPECT_EQ(tokens.Delimiter(), "");
    EXPECT_EQ(tokens.Next(), 1);
    EXPECT_EQ(tokens.Token(), "B");
    EXPECT_EQ(tokens.Delimiter(), "+");
    EXPECT_EQ(tokens.Next(), -1);
    EXPECT_EQ(tokens.Token(), "B");
    EXPECT_EQ(tokens.Delimiter(), "+");
    // The result 1 means that the position moved, not where it is: this step lands on index 0.
    EXPECT_EQ(tokens.Previous(), 1);
    EXPECT_EQ(tokens.Token(), "A");
}

TEST(Tokenizer, NewSettingsCutTheTextAgainFromItsFirstToken)
{
    Tokenizer tokens(" (\t", "\n");
    tokens.SetText("FIRE (10)");
    // The blank and the "(" are both delimiters here, so the second token is the blank with no
    // word after it.
    tokens.Next();
    EXPECT_EQ(tokens.Token(), "");
    tokens.SetDelimiters(".");
    EXPECT_EQ(tokens.Index(), 0u);
    EXPECT_EQ(tokens.Token(), "FIRE (10)");
    tokens.SetSkipCharacters(" ");
    EXPECT_EQ(tokens.Token(), "FIRE(10)");
}

TEST(Tokenizer, ExpressionDelimitersComeFromTheOperatorTable)
{
    EXPECT_EQ(kExpressionDelimiters, "+-*/()><=![]&|");
    for (const OperatorInfo& info : kOperators) {
        SCOPED_TRACE(std::string(1, info.character));
        EXPECT_EQ(OperatorCode(info.character), static_cast<std::int32_t>(info.code));
        EXPECT_EQ(Precedence(static_cast<std::int32_t>(info.code)), info.precedence);
    }
    EXPECT_EQ(OperatorCode('A'), kNoOperator);
    EXPECT_EQ(Precedence(kNoOperator), kNoPrecedence);
}

TEST(TokenKind, LetterAndColonDecideTheKind)
{
    struct Case {
        std::string word;
        std::int32_t kind;
    };
    // Only a word that begins with a letter can be a variable or a function, and a colon anywhere
    // in it makes it a function. Any other word that is not empty counts as a number, even "1A:".
    const std::vector<Case> cases = {
        {"", kNoOperand},       {"A", kVariableToken},   {"ATHENA", kVariableToken},
        {"F:", kFunctionToken}, {"X:Y", kFunctionToken}, {"1", kNumberToken},
        {":F", kNumberToken},   {"_X", kNumberToken},    {"1A:", kNumberToken},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.word);
        EXPECT_EQ(TokenKind(test.word), test.kind);
    }
}

TEST(NumberValue, ReadsTheLongestDecimalPrefix)
{
    struct Case {
        std::string word;
        double value;
    };
    const double infinity = std::numeric_limits<double>::infinity();
    // Reading stops where a decimal number cannot go on: "1E" has no exponent digits and gives 1,
    // "0X1A" gives 0 rather than 26.
    const std::vector<Case> cases = {
        {"1", 1.0},         {"90", 90.0}, {"1.5", 1.5},  {".5", 0.5},    {"5.", 5.0},         {"1E3", 1000.0},
        {"1.E5", 100000.0}, {"1E", 1.0},  {"0X1A", 0.0}, {"12AB", 12.0}, {"1E400", infinity}, {"1E-400", 0.0},
        {"0.000E999", 0.0}, {"_X", 0.0},  {".", 0.0},    {"A", 0.0},     {"", 0.0},           {"00012.250", 12.25},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.word);
        EXPECT_EQ(NumberValue(test.word), test.value);
    }
}

TEST(OutputFileName, TakesTheFirstWordBeforeADot)
{
    struct Case {
        std::string source;
        std::string output;
    };
    // One leading dot is passed over, but a second one ends an empty word: ".x.dna" gives "x.kvo",
    // "..x.dna" gives ".kvo".
    const std::vector<Case> cases = {
        {"robot.dna", "robot.kvo"},
        {"robot", "robot.kvo"},
        {"a.b.dna", "a.kvo"},
        {".x.dna", "x.kvo"},
        {"", ".kvo"},
        {"ROBOT.DNA", "ROBOT.kvo"},
        {"..x.dna", ".kvo"},
        {"spin.v2.dna", "spin.kvo"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.source);
        EXPECT_EQ(Compiler::OutputFileName(test.source), test.output);
    }
}

}  // namespace
}  // namespace wyrmeld

// Expressions: one pass over the tokens, left to right. At each operator the
// translator combines at once (Apply), saves the value so far (Push) or
// combines with a saved value (Pop); it builds no syntax tree.
#include "compiler/compiler.h"

#include <algorithm>
#include <string>
#include <utility>

#include "compiler/operators.h"
#include "machine/instructions.h"

namespace wyrmeld {
namespace {

constexpr std::int32_t Code(Opcode opcode) { return static_cast<std::int32_t>(opcode); }

constexpr std::int32_t Code(Operator op) { return static_cast<std::int32_t>(op); }

// The note of an operator without a value before it: the delimiters of the
// run of operator tokens with empty words just before it, then its own.
std::string OperatorRunNote(Tokenizer& tokens)
{
    const std::size_t start = tokens.Index();
    std::string note(1, tokens.DelimiterCharacter());
    for (std::size_t index = start; index > 0; --index) {
        tokens.MoveTo(index - 1);
        if (!tokens.Token().empty() || !IsBinaryOperator(OperatorCode(tokens)))
            break;
        note.insert(note.begin(), tokens.DelimiterCharacter());
    }
    tokens.MoveTo(start);
    return note;
}

}  // namespace

void Compiler::EmitOperand(std::int32_t kind, std::string_view word, double number)
{
    Emit(kind);
    if (kind == kVariableToken) {
        Emit(VariableNumber(word));
        return;
    }
    EmitConstant(number);
}

void Compiler::OpenLevel(std::size_t& level)
{
    ++level;
    if (pending_.size() <= level)
        pending_.resize(level + 1);
    pending_[level].clear();
}

// ")": combine with the values saved in the group, then with the one saved
// before it; the word after ")" is not used.
void Compiler::CloseGroup(ExpressionWalk& walk)
{
    for (std::size_t i = 0; i < pending_[walk.level].size(); ++i)
        Emit(Code(Opcode::Pop));
    pending_[walk.level].clear();
    if (walk.level > 0) {
        Emit(Code(Opcode::Pop));
        --walk.level;
    }
    walk.holding = true;
}

// "-5" or "+5" with no value before the sign: a signed number; any other
// operator without a value before it is an error.
Compiler::Result Compiler::CompileSign(ExpressionWalk& walk, std::string_view word, std::int32_t code)
{
    Tokenizer& tokens = expression_;
    if (!IsSignedNumber(tokens)) {
        Report(lineNumber_, message::kNoValueBeforeOperator, OperatorRunNote(tokens));
        return Result::Failure;
    }
    const double value = NumberValue(word);
    Emit(Code(Opcode::Load));
    EmitOperand(kNumberToken, word, code == Code(Operator::Subtract) ? -value : value);
    walk.holding = true;
    return Result::Success;
}

// "a * b + c": at "+", combine with every saved value whose operator binds at
// least as tightly.
void Compiler::CloseTighterOperators(const ExpressionWalk& walk, std::int32_t precedence)
{
    std::vector<std::int32_t>& pushes = pending_[walk.level];
    while (!pushes.empty() && pushes.back() >= precedence) {
        Emit(Code(Opcode::Pop));
        pushes.pop_back();
    }
}

// "a + b * c": the next operator binds more tightly, so save the value so far
// with this one.
void Compiler::SaveBeforeTighterOperator(ExpressionWalk& walk, std::int32_t code, std::int32_t precedence)
{
    Emit(Code(Opcode::Push));
    Emit(kOperatorFrame);
    Emit(code);
    walk.holding = false;
    pending_[walk.level].push_back(precedence);
}

// "a + (b)": save the value so far with the operator before the "("; a
// call's own "(" saves nothing here.
void Compiler::OpenGroup(ExpressionWalk& walk)
{
    Tokenizer& tokens = expression_;
    tokens.Previous();
    const std::int32_t previousKind = TokenKind(tokens.Token());
    const std::int32_t previousCode = TranslationCode(tokens);
    tokens.Next();
    if (previousKind == kFunctionToken)
        return;
    Emit(Code(Opcode::Push));
    Emit(previousKind);
    Emit(previousCode);
    OpenLevel(walk.level);
    walk.holding = false;
}

// "NAME:(": save the value so far with the operator before the call, then
// open the call's level.
Compiler::Result Compiler::CompileCall(ExpressionWalk& walk, std::string_view word, std::int32_t code,
                                       std::int32_t precedence)
{
    const CommandEntry* function = FindFunction(word);
    if (function == nullptr) {
        Report(lineNumber_, message::kUndefinedCommand, word);
        return Result::Failure;
    }
    if (walk.holding) {
        Emit(Code(Opcode::Push));
        Emit(static_cast<std::int32_t>(ValueKind::Constant));
        Emit(code);
        pending_[walk.level].push_back(precedence);
    }
    Emit(Code(Opcode::Push));
    Emit(kCallFrame);
    Emit(function->number);
    OpenLevel(walk.level);
    walk.holding = false;
    return Result::Success;
}

// "5" or "x": the first value of a level is loaded, a later one combined with
// the value so far by the operator before it.
void Compiler::CompileOperand(ExpressionWalk& walk, std::string_view word, std::int32_t code)
{
    if (walk.holding) {
        Emit(Code(Opcode::Apply));
        Emit(code);
    } else {
        Emit(Code(Opcode::Load));
        walk.holding = true;
    }
    // A variable's operand has no value to read.
    const std::int32_t kind = TokenKind(word);
    EmitOperand(kind, word, kind == kNumberToken ? NumberValue(word) : 0.0);
}

// operator word: the operator before a word, then the word itself (a number,
// a variable, a call or nothing).
Compiler::Result Compiler::CompileOperatorAndWord(ExpressionWalk& walk, std::string_view word, std::int32_t code)
{
    Tokenizer& tokens = expression_;
    const std::int32_t precedence = Precedence(code);
    if (IsBinaryOperator(code))
        CloseTighterOperators(walk, precedence);
    if (const std::int32_t next = NextPrecedence(tokens); next != kNoPrecedence && precedence < next)
        SaveBeforeTighterOperator(walk, code, precedence);
    if (code == Code(Operator::OpenGroup) && tokens.Index() > 0)
        OpenGroup(walk);

    switch (TokenKind(word)) {
    case kFunctionToken:
        return CompileCall(walk, word, code, precedence);
    case kNumberToken:
    case kVariableToken:
        CompileOperand(walk, word, code);
        break;
    default:
        break;
    }
    return Result::Success;
}

// The second of two passes writes what the first wrote for the line's
// expression, when it kept it; a first pass keeping its lines notes where
// the line's expression went and whether it compiled without a diagnostic
// (every diagnostic of an expression ends it with a failure).
Compiler::Result Compiler::CompileExpression(std::string_view text)
{
    if (replayExpression_ != nullptr) {
        EmitKept(*std::exchange(replayExpression_, nullptr));
        return Result::Success;
    }
    if (!keepExpressions_)
        return CompileExpressionTokens(text);
    const std::size_t start = outputSize_;
    const Result result = CompileExpressionTokens(text);
    if (++lineExpressions_ == 1)
        lineExpression_ = KeptExpression{static_cast<std::uint32_t>(start),
                                         static_cast<std::uint32_t>(outputSize_ - start), result == Result::Success};
    return result;
}

// operand { operator operand }, with groups ( ... ) and calls NAME:( ... )
Compiler::Result Compiler::CompileExpressionTokens(std::string_view text)
{
    Tokenizer& tokens = expression_;
    tokens.SetText(text);
    ExpressionWalk walk;
    if (pending_.empty())
        pending_.resize(1);
    pending_[0].clear();

    do {
        std::string_view word = tokens.Token();
        const std::int32_t code = OperatorCode(tokens);
        Result result = Result::Success;
        if (code == Code(Operator::CloseGroup))
            CloseGroup(walk);
        else if (IsBinaryOperator(code) && HasNoValueBefore(tokens))
            result = CompileSign(walk, word, code);
        else
            result = CompileOperatorAndWord(walk, word, code);
        if (result == Result::Failure)
            return Result::Failure;
    } while (tokens.Next() > 0);

    return FinishExpression(walk);
}

// The end of the text: combine with every value still saved; a group or call
// left open is an error.
Compiler::Result Compiler::FinishExpression(const ExpressionWalk& walk)
{
    for (std::size_t i = 0; i < pending_[0].size(); ++i)
        Emit(Code(Opcode::Pop));
    pending_[0].clear();
    if (walk.level > 0) {
        Report(lineNumber_, message::kNoMatchingParenthesis, "");
        return Result::Failure;
    }
    return Result::Success;
}

}  // namespace wyrmeld

// Expressions: one pass over the tokens, left to right. At each operator the
// translator combines at once (Apply), saves the value so far (Push) or
// combines with a saved value (Pop); it builds no syntax tree.
#include "compiler/compiler.h"

#include <algorithm>
#include <string>

#include "compiler/operators.h"
#include "machine/instructions.h"

namespace wyrmeld {
namespace {

constexpr std::int32_t Code(Opcode opcode)
{
    return static_cast<std::int32_t>(opcode);
}

constexpr std::int32_t Code(Operator op)
{
    return static_cast<std::int32_t>(op);
}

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

// operand { operator operand }, with groups ( ... ) and calls NAME:( ... )
Compiler::Result Compiler::CompileExpression(std::string_view text)
{
    Tokenizer& tokens = expression_;
    tokens.SetText(text);
    bool holding = false;
    std::size_t level = 0;
    if (pending_.empty())
        pending_.resize(1);
    pending_[0].clear();

    do {
        const std::string& word = tokens.Token();
        std::int32_t code = OperatorCode(tokens);

        if (code == Code(Operator::CloseGroup)) {
            for (std::size_t i = 0; i < pending_[level].size(); ++i)
                Emit(Code(Opcode::Pop));
            pending_[level].clear();
            if (level > 0) {
                Emit(Code(Opcode::Pop));
                --level;
            }
            // The word after ")" is not used.
            holding = true;
            continue;
        }

        if (IsBinaryOperator(code) && HasNoValueBefore(tokens)) {
            if (!IsSignedNumber(tokens)) {
                Report(lineNumber_, message::kNoValueBeforeOperator, OperatorRunNote(tokens));
                return Result::Failure;
            }
            // A sign: the token is a number without an operator before it.
            const double value = NumberValue(word);
            Emit(Code(Opcode::Load));
            EmitOperand(kNumberToken, word, code == Code(Operator::Subtract) ? -value : value);
            holding = true;
            continue;
        }

        const std::int32_t precedence = Precedence(code);
        // Close: combine with every pending value whose operator binds at least as tightly.
        if (IsBinaryOperator(code)) {
            std::vector<std::int32_t>& pushes = pending_[level];
            while (!pushes.empty() && pushes.back() >= precedence) {
                Emit(Code(Opcode::Pop));
                pushes.pop_back();
            }
        }
        // Open: the next operator binds more tightly, so save the value so far.
        if (const std::int32_t next = NextPrecedence(tokens); next != kNoPrecedence && precedence < next) {
            Emit(Code(Opcode::Push));
            Emit(kOperatorFrame);
            Emit(code);
            holding = false;
            pending_[level].push_back(precedence);
        }
        // Group: save the value so far with the operator before the "(".
        if (code == Code(Operator::OpenGroup) && tokens.Index() > 0) {
            tokens.Previous();
            const std::int32_t previousKind = TokenKind(tokens.Token());
            const std::int32_t previousCode = TranslationCode(tokens);
            tokens.Next();
            if (previousKind != kFunctionToken) {
                Emit(Code(Opcode::Push));
                Emit(previousKind);
                Emit(previousCode);
                OpenLevel(level);
                holding = false;
            }
        }

        switch (TokenKind(word)) {
        case kFunctionToken: {
            const CommandEntry* function = FindFunction(word);
            if (function == nullptr) {
                Report(lineNumber_, message::kUndefinedCommand, word);
                return Result::Failure;
            }
            if (holding) {
                Emit(Code(Opcode::Push));
                Emit(static_cast<std::int32_t>(ValueKind::Constant));
                Emit(code);
                pending_[level].push_back(precedence);
            }
            Emit(Code(Opcode::Push));
            Emit(kCallFrame);
            Emit(function->number);
            OpenLevel(level);
            holding = false;
            break;
        }
        case kNumberToken:
        case kVariableToken:
            if (holding) {
                Emit(Code(Opcode::Apply));
                Emit(code);
            } else {
                Emit(Code(Opcode::Load));
                holding = true;
            }
            EmitOperand(TokenKind(word), word, NumberValue(word));
            break;
        default:
            break;
        }
    } while (tokens.Next() > 0);

    for (std::size_t i = 0; i < pending_[0].size(); ++i)
        Emit(Code(Opcode::Pop));
    pending_[0].clear();
    if (level > 0) {
        Report(lineNumber_, message::kNoMatchingParenthesis, "");
        return Result::Failure;
    }
    return Result::Success;
}

}  // namespace wyrmeld

// The statement forms: each dictionary number with a construct of its own,
// and the request statements for every other number.
#include "compiler/compiler.h"

#include <charconv>
#include <string>

#include "base/characters.h"
#include "compiler/statement_forms.h"
#include "machine/instructions.h"

namespace wyrmeld {
namespace {

constexpr std::int32_t Code(Opcode opcode) { return static_cast<std::int32_t>(opcode); }

// Depths 1 to 9 write depth and count one after the other ("__IF11"); from
// depth 10 on an underscore keeps the two numbers apart ("__IF10_1").
BlockLabelName BlockLabel(std::string_view prefix, std::int32_t depth, std::int32_t count)
{
    BlockLabelName name;
    name.Append(prefix);
    name.Append(depth);
    if (depth >= 10)
        name.Append("_");
    name.Append(count);
    return name;
}

BlockLabelName ScanLabel(std::int32_t count)
{
    BlockLabelName name;
    name.Append("__SCAN");
    name.Append(count);
    return name;
}

}  // namespace

void BlockLabelName::Append(std::int32_t number)
{
    size_ = static_cast<std::size_t>(std::to_chars(text_ + size_, text_ + sizeof text_, number).ptr - text_);
}

std::string_view IfCondition(std::string_view argument)
{
    constexpr std::string_view kThen = "THEN";
    std::string_view trimmed = argument;
    while (!trimmed.empty() && (trimmed.back() == ' ' || trimmed.back() == '\t'))
        trimmed.remove_suffix(1);
    if (!trimmed.ends_with(kThen))
        return argument;
    const std::string_view before = trimmed.substr(0, trimmed.size() - kThen.size());
    if (before.empty() || before.back() == ' ' || before.back() == '\t' || before.back() == ')')
        return before;
    return argument;
}

// WORD argument: the word's dictionary number selects the form.
Compiler::Result Compiler::CompileStatement(const CommandEntry& command, std::string_view argument)
{
    switch (command.number) {
    case kJumpStatement:
        return CompileJump(argument);
    case kIfStatement:
        return CompileIf(argument);
    case kShellScanStart:
    case kRobotScanStart:
        return CompileScanStart(command.number);
    case kShellScanEnd:
    case kRobotScanEnd:
        return CompileScanEnd(command.number);
    case kAssignmentStatement:
        return CompileAssignment(argument);
    case kElseStatement:
        return CompileElse();
    case kEndIfStatement:
        return CompileEndIf();
    case kTraceStatement:
        return CompileTrace(argument);
    default:
        return CompileRequest(command.number, argument);
    }
}

// GOTO label
Compiler::Result Compiler::CompileJump(std::string_view argument)
{
    // The label name is the whole argument, blanks at its end included.
    Emit(Code(Opcode::Jump));
    Emit(ReferenceLabel(argument));
    return Result::Success;
}

BlockLabelName Compiler::IfLabel() const
{
    return BlockLabel("__IF", ifDepth_, ifCount_[static_cast<std::size_t>(ifDepth_)]);
}

BlockLabelName Compiler::EndIfLabel() const
{
    return BlockLabel("__ENDIF", ifDepth_, ifCount_[static_cast<std::size_t>(ifDepth_)]);
}

// IF condition [THEN]
Compiler::Result Compiler::CompileIf(std::string_view argument)
{
    // An error in the condition is recorded and the block is compiled on.
    CompileExpression(IfCondition(argument));
    Emit(Code(Opcode::JumpIfZero));
    ++ifDepth_;
    const auto depth = static_cast<std::size_t>(ifDepth_);
    if (ifCount_.size() <= depth)
        ifCount_.resize(depth + 1, 0);
    if (elseSeen_.size() <= depth)
        elseSeen_.resize(depth + 1, 0);
    if (ifLabels_.size() <= depth) {
        ifLabels_.resize(depth + 1, nullptr);
        endIfLabels_.resize(depth + 1, nullptr);
    }
    ++ifCount_[depth];
    elseSeen_[depth] = 0;
    // The ELSE and ENDIF of this block find the label here, without its name.
    LabelEntry& label = LabelNamed(IfLabel());
    ifLabels_[depth] = &label;
    Emit(label.address);
    return Result::Success;
}

// ELSE
Compiler::Result Compiler::CompileElse()
{
    if (ifDepth_ == 0) {
        Report(lineNumber_, message::kNoIf, "");
        return Result::Failure;
    }
    const auto depth = static_cast<std::size_t>(ifDepth_);
    Emit(Code(Opcode::Jump));
    LabelEntry& end = LabelNamed(EndIfLabel());
    endIfLabels_[depth] = &end;
    Emit(end.address);
    elseSeen_[depth] = 1;
    SetLabelAddress(*ifLabels_[depth], address_);
    return Result::Success;
}

// ENDIF
Compiler::Result Compiler::CompileEndIf()
{
    if (ifDepth_ == 0) {
        Report(lineNumber_, message::kNoIf, "");
        return Result::Failure;
    }
    const auto depth = static_cast<std::size_t>(ifDepth_);
    SetLabelAddress(elseSeen_[depth] == 0 ? *ifLabels_[depth] : *endIfLabels_[depth], address_);
    --ifDepth_;
    return Result::Success;
}

// SHELLSCAN or SCAN (the argument is ignored)
Compiler::Result Compiler::CompileScanStart(std::int32_t kind)
{
    if (openLoop_ != 0) {
        Report(lineNumber_, message::kScanDuplicated, "");
        return Result::Failure;
    }
    const bool shells = kind == kShellScanStart;
    Emit(Code(shells ? Opcode::ShellScanFirst : Opcode::RobotScanFirst));
    openLoop_ = address_;
    openLoopKind_ = kind;
    Emit(Code(shells ? Opcode::ShellScanItem : Opcode::RobotScanItem));
    ++scanCount_;
    Emit(ReferenceLabel(ScanLabel(scanCount_)));
    return Result::Success;
}

// ENDSHELLSCAN or ENDSCAN (the argument is ignored)
Compiler::Result Compiler::CompileScanEnd(std::int32_t kind)
{
    if (openLoop_ == 0) {
        Report(lineNumber_, message::kNoScan, "");
        return Result::Failure;
    }
    // The end word of the other kind of loop does not close this one.
    const bool shells = kind == kShellScanEnd;
    if (openLoopKind_ != (shells ? kShellScanStart : kRobotScanStart)) {
        Report(lineNumber_, message::kNoScan, "");
        return Result::Failure;
    }
    Emit(Code(shells ? Opcode::ShellScanNext : Opcode::RobotScanNext));
    Emit(openLoop_);
    openLoop_ = 0;
    openLoopKind_ = 0;
    DefineLabel(ScanLabel(scanCount_), address_);
    return Result::Success;
}

// LET name = expression
Compiler::Result Compiler::CompileAssignment(std::string_view argument)
{
    const std::size_t equals = argument.find('=');
    if (equals == std::string_view::npos) {
        Report(lineNumber_, message::kCharacterError, argument);
        return Result::Failure;
    }
    // An error in the expression is recorded and the store is written all the same.
    CompileExpression(argument.substr(equals + 1));
    Emit(Code(Opcode::Store));
    // The target is the whole first word, "=" included when no blank precedes it.
    std::size_t start = 0;
    while (start < argument.size() && IsSpace(argument[start]))
        ++start;
    std::size_t end = start;
    while (end < argument.size() && !IsSpace(argument[end]))
        ++end;
    Emit(VariableNumber(argument.substr(start, end - start)));
    return Result::Success;
}

// PRINT expression
Compiler::Result Compiler::CompileTrace(std::string_view argument)
{
    CompileExpression(argument);
    Emit(Code(Opcode::Trace));
    Emit(lineNumber_);
    return Result::Success;
}

// WORD [expression]: a request with the expression's value as argument
Compiler::Result Compiler::CompileRequest(std::int32_t number, std::string_view argument)
{
    const Result expression = CompileExpression(argument);
    Emit(number);
    return expression;
}

}  // namespace wyrmeld

/*
 * Turns the outline of a compiled source, the compiler's diagnostics and its dictionary into a
 * sorted list of warnings with hints. FindWarnings builds a WarningFinder, whose Find runs one
 * check after another over the same outline; the checks append to a shared list through Add or
 * AddAt, which convert zero-based positions to the one-based ones a reader sees. Some checks look
 * at one statement at a time, while those for variables, labels, reachability and open blocks need
 * the whole source. Two checks go beyond the outline: one recompiles a single line to measure its
 * code, the other reads the source's folder for files with the same output name.
 */
#include "compiler/warnings.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <system_error>

#include "base/characters.h"
#include "compiler/operators.h"
#include "compiler/statement_forms.h"
#include "machine/instructions.h"

namespace wyrmeld {
namespace {

// Both marks are three bytes long in UTF-8, and that byte count is the length their warnings
// carry.
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr std::string_view kFullWidthSpace = "\xE3\x80\x80";

// Being constexpr, the result can serve as a case label when DeepestFrame switches on a raw code
// word.
constexpr std::int32_t Code(Opcode opcode) { return static_cast<std::int32_t>(opcode); }

// The result is a view into the caller's characters, so it must not outlive them. A text of blanks
// alone gives an empty view.
std::string_view TrimmedEnd(std::string_view text)
{
    while (!text.empty() && IsBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

std::string Quoted(std::string_view text) { return "'" + std::string(text) + "'"; }

// Joins the numbers for a message: 3, 7 and 12 become "3, 7, 12", and an empty vector gives an
// empty string.
std::string LineList(const std::vector<std::int32_t>& lines)
{
    std::string list;
    for (const std::int32_t line : lines) {
        if (!list.empty())
            list += ", ";
        list += std::to_string(line);
    }
    return list;
}

// Levenshtein distance, for spelling hints between short names.
std::size_t EditDistance(std::string_view a, std::string_view b)
{
    // One row stands in for the full table: before round i, row[j] is the distance between the
    // first i - 1 characters of a and the first j of b. The row starts as 0, 1, 2 ... because an
    // empty a needs j insertions.
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j)
        row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        // The value up and to the left would be lost once row[0] is overwritten, so it is kept
        // aside; the inner loop hands it on in the same way through above.
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t above = row[j];
            // The three candidates are a deletion, an insertion, and a match or replacement. For
            // "HP" against "HPS" the row ends as 2, 1, 0, 1, so the distance is 1.
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()];
}

// Collects the warnings for one outline. It keeps references to its three inputs, which must
// outlive it, and serves for a single call of Find, which gives the collected list away.
class WarningFinder {
public:
    WarningFinder(const Compiler& dictionary, const SourceOutline& outline, const std::vector<Diagnostic>& diagnostics)
        : dictionary_(dictionary), outline_(outline), diagnostics_(diagnostics)
    {}

    // The checks don't depend on each other's results; their order decides just how warnings at
    // the same place are listed. An empty path leaves out the check that reads the folder.
    std::vector<Warning> Find(const std::string& sourcePath)
    {
        InvisibleCharacters();
        for (const OutlineStatement& statement : outline_.statements)
            Statement(statement);
        Variables();
        Labels();
        Reachability();
        OpenBlocks();
        if (!sourcePath.empty())
            SharedOutputName(sourcePath);
        // The checks append in their own order, not in source order. The sort must be stable so
        // that two warnings at the same line and column stay in the order of the checks above.
        std::stable_sort(warnings_.begin(), warnings_.end(), [](const Warning& a, const Warning& b) {
            return a.line != b.line ? a.line < b.line : a.column < b.column;
        });
        // A member is not moved from implicitly on return, so the move is spelled out to avoid a
        // copy; it leaves warnings_ in an unspecified state.
        return std::move(warnings_);
    }

private:
    // A place in a compiler line, as a file position from 1.
    void Add(WarningKind kind, std::size_t lineIndex, std::size_t column, std::size_t length, std::string text,
             std::string hint)
    {
        // The column counts from the start of the compiler line, and line.column is where that
        // line starts in its file line. With line.column 2 and column 3, AddAt gets 5 and reports
        // 6.
        const OutlineLine& line = outline_.lines[lineIndex];
        AddAt(kind, line.fileLine, line.column + static_cast<std::int32_t>(column), length, std::move(text),
              std::move(hint));
    }

    void AddAt(WarningKind kind, std::int32_t fileLine, std::int32_t column, std::size_t length, std::string text,
               std::string hint)
    {
        // Callers pass line and column from 0 and the warning holds them from 1. The length is
        // raised to at least 1, so an empty range still marks one character.
        warnings_.push_back(Warning{kind, fileLine + 1, column + 1,
                                    std::max<std::int32_t>(1, static_cast<std::int32_t>(length)), std::move(text),
                                    std::move(hint)});
    }

    bool Reported(std::size_t lineIndex, std::string_view message) const
    {
        const auto number = static_cast<std::int32_t>(lineIndex + 1);
        return std::any_of(diagnostics_.begin(), diagnostics_.end(), [&](const Diagnostic& diagnostic) {
            return diagnostic.line == number && diagnostic.message == message;
        });
    }

    bool ReportedAnywhere(std::string_view message) const
    {
        return std::any_of(diagnostics_.begin(), diagnostics_.end(),
                           [&](const Diagnostic& diagnostic) { return diagnostic.message == message; });
    }

    // A byte-order mark or a full-width space: neither is a blank to the
    // compiler, and neither can be seen in an editor.
    void InvisibleCharacters()
    {
        // Lines whose first byte is '#' are passed over. A byte-order mark in front of the '#'
        // makes the first byte another one, so that line is still examined. Since find stops at
        // the first hit, a line gets at most one warning for each of the two marks.
        for (std::size_t index = 0; index < outline_.lines.size(); ++index) {
            const std::string& text = outline_.lines[index].text;
            if (!text.empty() && text.front() == '#')
                continue;
            if (const std::size_t mark = text.find(kByteOrderMark); mark != std::string::npos) {
                Add(WarningKind::InvisibleCharacter, index, mark, kByteOrderMark.size(),
                    "an invisible byte-order mark (U+FEFF) is read as part of the line",
                    "save the file as UTF-8 without a byte-order mark");
            }
            if (const std::size_t space = text.find(kFullWidthSpace); space != std::string::npos) {
                Add(WarningKind::InvisibleCharacter, index, space, kFullWidthSpace.size(),
                    "a full-width space (U+3000) is not a blank to the compiler", "replace it by an ordinary space");
            }
        }
    }

    // Checks one statement by itself. A negative number ends the checks after the test for '#';
    // that test reads the first character of the word, so such a statement must have a non-empty
    // word.
    void Statement(const OutlineStatement& statement)
    {
        const std::size_t line = statement.line;
        if (statement.number < 0) {
            // "  # text": the statement word starts with "#".
            if (statement.word.front() == '#')
                Add(WarningKind::EndOfLineComment, line, static_cast<std::size_t>(statement.wordColumn), 1,
                    "a comment needs '#' in the first column; this line is read as a statement",
                    "remove the blanks before '#'");
            return;
        }
        if (statement.number == kAssignmentStatement && !statement.target.empty()) {
            // The position of the first operator splits the target: for X=5, bad is 1 and name is
            // "X". The warning covers the whole target, but the message shows just that first
            // operator.
            const std::size_t bad = statement.target.find_first_of(kExpressionDelimiters);
            if (bad != std::string::npos) {
                const std::string name = statement.target.substr(0, bad);
                Add(WarningKind::OperatorInTarget, line, static_cast<std::size_t>(statement.targetColumn),
                    statement.target.size(),
                    "the LET target " + Quoted(statement.target) + " holds the operator '" + statement.target[bad] +
                        "': it names a variable that no expression can read",
                    TargetHint(name, statement));
            }
        }
        if (statement.hasExpression)
            Expression(statement);
    }

    // "LET X=5" is meant as "LET X = 5"; any other operator in a target has
    // no obvious repair.
    static std::string TargetHint(const std::string& name, const OutlineStatement& statement)
    {
        // The name is the part of the target before its first operator, so its length is also that
        // operator's index. A target that begins with an operator has an empty name and gets the
        // general hint.
        const std::size_t bad = name.size();
        if (name.empty() || statement.target[bad] != '=')
            return "the target is the first word of the argument: write LET NAME = expression, with blanks";
        return "put blanks around '=': LET " + name + " = " + std::string(TrimmedEnd(statement.expression));
    }

    // Runs the checks on a statement's expression. They are independent, so one expression can
    // earn several warnings. Offsets found in the text become line columns by adding
    // expressionColumn.
    void Expression(const OutlineStatement& statement)
    {
        const std::string_view text = statement.expression;
        const auto column = static_cast<std::size_t>(statement.expressionColumn);
        const std::size_t line = statement.line;

        // The range runs from the '#' to the end of the text, trailing blanks included, while the
        // message quotes it without them. With expressionColumn 8 and the '#' at offset 6, the
        // column passed on is 14.
        if (const std::size_t hash = text.find('#'); hash != std::string_view::npos) {
            Add(WarningKind::EndOfLineComment, line, column + hash, text.size() - hash,
                "'#' here does not start a comment: " + Quoted(TrimmedEnd(text.substr(hash))) +
                    " is part of the expression",
                "put the comment on a line of its own, with '#' in the first column");
        }

        // Blanks must go first, or "A + " would seem to end in a blank and not in '+'. The trimmed
        // length minus 1 is then the operator's offset.
        const std::string_view trimmed = TrimmedEnd(text);
        if (!trimmed.empty() && IsBinaryOperator(OperatorCode(trimmed.back()))) {
            Add(WarningKind::TrailingOperator, line, column + trimmed.size() - 1, 1,
                "the expression ends in the operator '" + std::string(1, trimmed.back()) +
                    "', which has no value after it",
                "write the missing value after '" + std::string(1, trimmed.back()) + "' or remove the operator");
        }

        // A stack of the offsets of '(' still waiting for a match. "((A)" pushes 0 and 1, the ')'
        // removes 1, and 0 is left.
        std::vector<std::size_t> open;
        for (std::size_t i = 0; i < text.size(); ++i) {
            if (text[i] == '(')
                open.push_back(i);
            // A ")" with nothing to close is ignored.
            else if (text[i] == ')' && !open.empty())
                open.pop_back();
        }
        // What remains at the bottom of the stack is the leftmost unclosed '(', and one warning
        // stands for them all. Nothing is added if the compiler has already complained about this
        // line.
        if (!open.empty() && !Reported(line, message::kNoMatchingParenthesis)) {
            Add(WarningKind::UnclosedParenthesis, line, column + open.front(), 1, "this '(' is never closed",
                "add ')' where the group ends");
        }

        DeepExpression(statement);
    }

    // The translator keeps an operator's left value in a frame while a
    // tighter one is computed; each group and call takes a frame too. Only
    // an expression with that many operator characters can need more frames
    // than the machine has, so only those lines are compiled again alone and
    // their code walked.
    void DeepExpression(const OutlineStatement& statement)
    {
        const std::string_view text = statement.expression;
        // A cheap count that spares most lines the copy of the compiler and the second compile
        // below.
        const auto operators = static_cast<int>(std::count_if(text.begin(), text.end(), [](char character) {
            return kExpressionDelimiters.find(character) != std::string_view::npos;
        }));
        if (operators <= kExpressionFrames)
            return;
        // Compiling works on a copy, so the dictionary passed in by the caller stays as it was.
        // The copy brings along its words and variables, which the line needs to compile by
        // itself.
        Compiler alone = dictionary_;
        alone.CompileText(outline_.lines[statement.line].text);
        const int depth = DeepestFrame(alone.Output());
        if (depth <= kExpressionFrames)
            return;
        Add(WarningKind::DeepExpression, statement.line, static_cast<std::size_t>(statement.expressionColumn),
            text.size(),
            "this expression keeps " + std::to_string(depth) + " values pending at once; the machine holds " +
                std::to_string(kExpressionFrames) + ", so it computes a wrong value",
            "compute a part of it first with LET and use that variable");
    }

    // The most frames held at once by straight-line code.
    static int DeepestFrame(const std::vector<std::uint8_t>& code)
    {
        // Reads four bytes, lowest first: 05 01 00 00 is 261. Bytes past the end of the code count
        // as zero, so a cut-off instruction is not read out of bounds.
        auto word = [&](std::size_t offset) {
            std::uint32_t bits = 0;
            for (std::size_t i = 0; i < 4 && offset + i < code.size(); ++i)
                bits |= static_cast<std::uint32_t>(code[offset + i]) << (8 * i);
            return static_cast<std::int32_t>(bits);
        };
        // The size of a value operand, including the four-byte kind word at its start: 8 bytes for
        // a variable, 12 for other kinds.
        auto valueSize = [&](std::size_t offset) -> std::size_t {
            return word(offset) == static_cast<std::int32_t>(ValueKind::Variable) ? 8 : 12;
        };
        int depth = 0;
        int deepest = 0;
        std::size_t offset = 0;
        // At the top of each round the offset must stand on an opcode. Every case therefore has to
        // skip exactly its operands; a wrong size would make the walk take operand bytes for
        // opcodes from there on.
        while (offset + 4 <= code.size()) {
            const std::int32_t opcode = word(offset);
            offset += 4;
            switch (opcode) {
            // These carry one four-byte operand. Jumps are stepped over, not followed, because the
            // code is walked in a straight line.
            case Code(Opcode::Jump):
            case Code(Opcode::JumpIfZero):
            case Code(Opcode::ShellScanItem):
            case Code(Opcode::ShellScanNext):
            case Code(Opcode::RobotScanItem):
            case Code(Opcode::RobotScanNext):
            case Code(Opcode::Store):
            case Code(Opcode::Trace):
                offset += 4;
                break;
            // One four-byte word comes before the value, so the value's kind is read at offset +
            // 4. With a variable the operands take 4 + 8 = 12 bytes.
            case Code(Opcode::Apply):
                offset += 4 + valueSize(offset + 4);
                break;
            case Code(Opcode::Load):
                offset += valueSize(offset);
                break;
            // The depth goes up before it is compared, so the new frame counts. Push, Push, Pop,
            // Push runs through 1, 2, 1, 2 and gives 2.
            case Code(Opcode::Push):
                offset += 8;
                deepest = std::max(deepest, ++depth);
                break;
            // Held at 0, so that a Pop without a Push can't lower the count for what follows.
            case Code(Opcode::Pop):
                depth = std::max(0, depth - 1);
                break;
            // Other opcodes are taken to have no operands; an opcode that has some needs a case of
            // its own above.
            default:
                break;
            }
        }
        return deepest;
    }

    // Every variable read somewhere must be assigned somewhere: by LET, or by
    // the arena (the dictionary's variables).
    void Variables()
    {
        // The set is complete before the first read is looked at, so an assignment further down
        // the source counts too. Order of execution plays no part.
        std::set<std::string> assigned;
        for (const VariableEntry& variable : dictionary_.Variables())
            assigned.insert(variable.name);
        for (const OutlineStatement& statement : outline_.statements) {
            if (statement.number == kAssignmentStatement && !statement.target.empty())
                assigned.insert(statement.target);
        }
        // A name goes in when it is first reported, and a failed insert skips its later reads. The
        // insert comes last in the condition, so assigned names and other kinds of span don't
        // reach it.
        std::set<std::string> warned;
        for (const SourceSpan& span : outline_.spans) {
            if (span.kind != SpanKind::Variable || assigned.contains(span.name) || !warned.insert(span.name).second)
                continue;
            std::string hint = "assign it with LET " + span.name + " = ... or check its spelling";
            // Starting at 3 with a strict comparison accepts names at most 2 edits away. On a tie
            // the alphabetically first name wins, since the set is sorted. Targets that contain an
            // operator are not suggested, as no expression could read them.
            std::size_t best = 3;
            for (const std::string& name : assigned) {
                const std::size_t distance = EditDistance(span.name, name);
                if (distance < best && name.find_first_of(kExpressionDelimiters) == std::string::npos) {
                    best = distance;
                    hint = "did you mean " + name + "?";
                }
            }
            AddAt(WarningKind::UnassignedVariable, span.line, span.column, static_cast<std::size_t>(span.length),
                  "the variable " + span.name + " is read but never assigned, so it is always 0", hint);
        }
    }

    void Labels()
    {
        // The pointers refer to elements of outline_.spans, which stays unchanged while the finder
        // works. When a label is defined more than once, try_emplace keeps the first definition.
        std::map<std::string, const SourceSpan*> defined;
        std::map<std::string, std::vector<const SourceSpan*>> jumps;
        for (const SourceSpan& span : outline_.spans) {
            if (span.kind == SpanKind::LabelDefinition)
                defined.try_emplace(span.name, &span);
            else if (span.kind == SpanKind::LabelReference)
                jumps[span.name].push_back(&span);
        }
        for (const auto& [name, span] : defined) {
            if (jumps.contains(name))
                continue;
            AddAt(WarningKind::UnusedLabel, span->line, span->column, static_cast<std::size_t>(span->length),
                  "the label " + name + " is never jumped to", "remove it, or jump to it with GOTO " + name);
        }
        // One warning per missing name, placed at its first jump and listing the lines of all its
        // jumps.
        for (const auto& [name, references] : jumps) {
            // The compiler's own block labels (__IF11 ...) are defined by the
            // blocks themselves.
            if (defined.contains(name) || name.starts_with("__"))
                continue;
            std::vector<std::int32_t> lines;
            for (const SourceSpan* reference : references)
                lines.push_back(reference->line + 1);
            const std::string_view trimmed = TrimmedEnd(name);
            std::string hint = "define it with a line *" + std::string(trimmed) + " or correct the name";
            // Blanks at the end belong to the name, so a jump to "END " does not find a label END.
            // If the trimmed name is defined, removing the blanks is enough; otherwise the hint
            // asks for the definition as well.
            if (trimmed.size() != name.size())
                hint = defined.contains(std::string(trimmed)) ? "remove the blanks after the label name"
                                                              : "remove the blanks after the label name, and define "
                                                                "it with a line *" +
                                                                    std::string(trimmed);
            const SourceSpan& first = *references.front();
            AddAt(WarningKind::UndefinedLabel, first.line, first.column, static_cast<std::size_t>(first.length),
                  "the label " + Quoted(name) + " is never defined; " + (lines.size() == 1 ? "line " : "lines ") +
                      LineList(lines) + (lines.size() == 1 ? " jumps to it" : " jump to it"),
                  hint);
        }
    }

    // After a GOTO no statement runs until a place some jump can reach: a
    // label, or the points where blocks and loops land (ELSE, ENDIF, the
    // loop ends).
    void Reachability()
    {
        // Zero means the current place can be reached. A positive value is the file line of the
        // GOTO that cut the code off, and -1 means this unreachable stretch has already been
        // reported.
        std::int32_t jumpLine = 0;
        std::size_t statementIndex = 0;
        for (std::size_t index = 0; index < outline_.lines.size(); ++index) {
            const std::int32_t fileLine = outline_.lines[index].fileLine;
            if (outline_.lines[index].form == LineForm::Label) {
                jumpLine = 0;
                continue;
            }
            // Lines and statements are walked side by side, which relies on the statements being
            // in line order with no more than one to a line. A line without a statement leaves
            // statementIndex where it is.
            if (statementIndex >= outline_.statements.size() || outline_.statements[statementIndex].line != index)
                continue;
            const OutlineStatement& statement = outline_.statements[statementIndex++];
            switch (statement.number) {
            case kElseStatement:
            case kEndIfStatement:
            case kShellScanEnd:
            case kRobotScanEnd:
                // Control can land on these statements from elsewhere, so the code is reachable
                // again. The continue belongs to the loop over the lines, not to the switch.
                jumpLine = 0;
                continue;
            default:
                break;
            }
            if (jumpLine > 0 && statement.number >= 0) {
                Add(WarningKind::UnreachableCode, index, static_cast<std::size_t>(statement.wordColumn),
                    statement.word.size(),
                    "no jump reaches this line: the GOTO on line " + std::to_string(jumpLine) +
                        " jumps away and no label follows it",
                    "put a label before this line and jump to it, or remove the line");
                jumpLine = -1;
            }
            // The test for 0 keeps a second GOTO inside an unreachable stretch from starting a new
            // report; that GOTO has just been reported itself or follows a statement that was.
            if (statement.number == kJumpStatement && jumpLine == 0)
                jumpLine = fileLine + 1;
        }
    }

    // The compiler names the last line of a source whose block is still
    // open; the warning names the line that opened it.
    void OpenBlocks()
    {
        // The compiler decides whether a block is open; the walk below just finds where it began.
        // Without either message there is nothing to look for.
        const bool noEndIf = ReportedAnywhere(message::kNoEndIf);
        const bool noEndScan = ReportedAnywhere(message::kNoEndScan);
        if (!noEndIf && !noEndScan)
            return;
        // IF blocks nest, so their openers form a stack and an ENDIF removes the latest. For scans
        // a single pointer is kept: a start sets it and either kind of end clears it.
        std::vector<const OutlineStatement*> ifs;
        const OutlineStatement* scan = nullptr;
        for (const OutlineStatement& statement : outline_.statements) {
            switch (statement.number) {
            case kIfStatement:
                ifs.push_back(&statement);
                break;
            case kEndIfStatement:
                if (!ifs.empty())
                    ifs.pop_back();
                break;
            case kShellScanStart:
            case kRobotScanStart:
                scan = &statement;
                break;
            case kShellScanEnd:
            case kRobotScanEnd:
                scan = nullptr;
                break;
            default:
                break;
            }
        }
        if (noEndIf) {
            // Every IF left on the stack is reported, the outermost first.
            for (const OutlineStatement* open : ifs)
                Add(WarningKind::UnclosedBlock, open->line, static_cast<std::size_t>(open->wordColumn),
                    open->word.size(), "this IF is never closed by ENDIF", "add ENDIF where its block ends");
        }
        if (noEndScan && scan != nullptr) {
            const std::string end = scan->number == kShellScanStart ? "ENDSHELLSCAN" : "ENDSCAN";
            Add(WarningKind::UnclosedBlock, scan->line, static_cast<std::size_t>(scan->wordColumn), scan->word.size(),
                "this " + scan->word + " is never closed by " + end, "add " + end + " where its loop ends");
        }
    }

    void SharedOutputName(const std::string& sourcePath)
    {
        const std::vector<std::string> others = SourcesSharingOutputName(sourcePath);
        if (others.empty())
            return;
        std::string names;
        for (const std::string& other : others)
            names += (names.empty() ? "" : ", ") + Quoted(other);
        const std::string output = Compiler::OutputFileName(std::filesystem::path(sourcePath).filename().string());
        AddAt(WarningKind::SharedOutputName, 0, 0, 1,
              names + (others.size() == 1 ? " compiles" : " compile") + " to " + Quoted(output) +
                  " as well; the last compile overwrites it",
              "rename the sources so that their names differ before the first '.', or compile with -o");
    }

    // References, not copies: they hold good because FindWarnings uses the finder up before it
    // returns.
    const Compiler& dictionary_;
    const SourceOutline& outline_;
    const std::vector<Diagnostic>& diagnostics_;
    std::vector<Warning> warnings_;
};

}  // namespace

// The names are string literals, so the views stay valid for the whole run. A value outside the
// enumeration falls through the switch to the empty name.
std::string_view WarningName(WarningKind kind)
{
    switch (kind) {
    case WarningKind::UnassignedVariable:
        return "unassigned-variable";
    case WarningKind::OperatorInTarget:
        return "operator-in-target";
    case WarningKind::TrailingOperator:
        return "trailing-operator";
    case WarningKind::UnclosedParenthesis:
        return "unclosed-parenthesis";
    case WarningKind::EndOfLineComment:
        return "end-of-line-comment";
    case WarningKind::InvisibleCharacter:
        return "invisible-character";
    case WarningKind::UnusedLabel:
        return "unused-label";
    case WarningKind::UnreachableCode:
        return "unreachable-code";
    case WarningKind::UnclosedBlock:
        return "unclosed-block";
    case WarningKind::UndefinedLabel:
        return "undefined-label";
    case WarningKind::SharedOutputName:
        return "shared-output-name";
    case WarningKind::DeepExpression:
        return "deep-expression";
    }
    return "";
}

std::vector<Warning> FindWarnings(const Compiler& dictionary, const SourceOutline& outline,
                                  const std::vector<Diagnostic>& diagnostics, const std::string& sourcePath)
{
    WarningFinder finder(dictionary, outline, diagnostics);
    return finder.Find(sourcePath);
}

// Lists, by file name and in sorted order, the other .dna files in the source's folder that
// compile to the same output name.
std::vector<std::string> SourcesSharingOutputName(const std::string& sourcePath)
{
    namespace fs = std::filesystem;
    const fs::path path(sourcePath);
    const std::string own = path.filename().string();
    const std::string output = Compiler::OutputFileName(own);
    fs::path folder = path.parent_path();
    // A bare file name has an empty parent path, which can't be opened as a folder; "." stands for
    // the current one.
    if (folder.empty())
        folder = ".";
    std::vector<std::string> others;
    std::error_code error;
    // The error_code overloads report failure without throwing. A folder that can't be opened
    // gives an empty list, and a failure on the way ends the loop with the names found so far.
    for (fs::directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error)) {
        const std::string name = entry->path().filename().string();
        std::string extension = entry->path().extension().string();
        // Only ASCII capitals are lowered, so .DNA and .Dna match as well. The file name itself is
        // left as it is.
        std::transform(extension.begin(), extension.end(), extension.begin(), [](char character) {
            return character >= 'A' && character <= 'Z' ? character - 'A' + 'a' : character;
        });
        // Kept apart from error, so that a file whose type can't be determined is skipped without
        // ending the whole loop.
        std::error_code kindError;
        if (name == own || extension != ".dna" || !entry->is_regular_file(kindError))
            continue;
        if (Compiler::OutputFileName(name) == output)
            others.push_back(name);
    }
    // A directory is read in no specified order; sorting keeps the message the same from run to
    // run.
    std::sort(others.begin(), others.end());
    return others;
}

}  // namespace wyrmeld

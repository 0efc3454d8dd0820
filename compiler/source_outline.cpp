/*
 * Marks up a source text the way the compiler reads it, without compiling it. The text is first
 * cut into compiler lines; an Outliner then visits them in order, sets their form, and appends
 * statements and marked spans to the shared outline. For a word the dictionary knows, the
 * statement's number decides how its argument is split, and expressions are cut into operators and
 * words. Columns are counted within a piece and shifted to file columns only as a span is
 * recorded.
 */
#include "compiler/source_outline.h"

#include "base/characters.h"
#include "compiler/compiler.h"
#include "compiler/operators.h"
#include "compiler/statement_forms.h"

namespace wyrmeld {
namespace {

constexpr std::string_view kStatementDelimiters = " (\t";

bool Contains(std::string_view set, char character) { return set.find(character) != std::string_view::npos; }

std::string UpperCased(std::string_view text)
{
    std::string upper(text);
    for (char& character : upper)
        character = ToUpper(character);
    return upper;
}

// The lines as the compiler's line reader gives them: a line ends at a line
// feed (a carriage return before it is dropped), a longer line is read in
// pieces, a piece ends at its first zero byte.
std::vector<OutlineLine> SplitLines(std::string_view text)
{
    std::vector<OutlineLine> lines;
    std::int32_t fileLine = 0;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        const std::size_t next = end == std::string_view::npos ? text.size() : end + 1;
        if (end == std::string_view::npos)
            end = text.size();
        else if (end > start && text[end - 1] == '\r')
            --end;
        const std::string_view whole = text.substr(start, end - start);
        std::size_t offset = 0;
        // Runs at least once, so an empty line still yields an entry and the line numbers stay in
        // step with the compiler's. With pieces of N bytes, a line of N + 1 gives pieces at
        // offsets 0 and N, and one of exactly N gives a single piece.
        do {
            std::string_view piece = whole.substr(offset, kSourceLineLength);
            if (const std::size_t zero = piece.find('\0'); zero != std::string_view::npos)
                piece = piece.substr(0, zero);
            lines.push_back(OutlineLine{fileLine, static_cast<std::int32_t>(offset), std::string(piece)});
            // A zero byte shortens only its own piece; the next piece still starts a full length
            // further on.
            offset += kSourceLineLength;
        } while (offset < whole.size());
        ++fileLine;
        start = next;
    }
    return lines;
}

// Holds references to the outline it fills and to the compiler, so both must outlive it. Line has
// to be called with ascending indexes to keep statements and spans in source order.
class Outliner {
public:
    Outliner(SourceOutline& outline, const Compiler& dictionary) : outline_(outline), dictionary_(dictionary) {}

    void Line(std::size_t index)
    {
        OutlineLine& line = outline_.lines[index];
        if (line.text.empty())
            return;
        const std::string upper = UpperCased(line.text);
        // The # counts only in the first column of a piece, so a later piece of a long line can be
        // a comment too.
        if (upper.front() == '#') {
            line.form = LineForm::Comment;
            Mark(SpanKind::Comment, line, 0, upper.size(), "");
            return;
        }
        const std::size_t wordStart = upper.find_first_not_of(kStatementDelimiters);
        if (wordStart == std::string::npos)
            return;
        std::size_t wordEnd = upper.find_first_of(kStatementDelimiters, wordStart);
        if (wordEnd == std::string::npos)
            wordEnd = upper.size();
        const std::string word = upper.substr(wordStart, wordEnd - wordStart);
        if (word.front() == '*') {
            line.form = LineForm::Label;
            Mark(SpanKind::LabelDefinition, line, wordStart, word.size(), word.substr(1));
            return;
        }

        // The argument as the compiler takes it: past the blanks, the word (up
        // to a blank, "(" or a tab) and the blanks after it.
        std::size_t position = 0;
        while (position < upper.size() && IsBlank(upper[position]))
            ++position;
        // Stops at an opening bracket without passing it, so "IF(A) THEN" gives the word IF and
        // the argument "(A) THEN" at column 2.
        while (position < upper.size() && !IsBlank(upper[position]) && upper[position] != '(')
            ++position;
        while (position < upper.size() && IsBlank(upper[position]))
            ++position;

        line.form = LineForm::Statement;
        OutlineStatement statement;
        statement.line = index;
        statement.word = word;
        statement.wordColumn = static_cast<std::int32_t>(wordStart);
        statement.argument = upper.substr(position);
        statement.argumentColumn = static_cast<std::int32_t>(position);
        const CommandEntry* command = dictionary_.FindCommand(word);
        // An unknown word is kept as a statement with number -1 and its raw argument, but nothing
        // on its line is marked.
        statement.number = command == nullptr ? -1 : command->number;
        if (command != nullptr)
            Mark(SpanKind::Statement, line, wordStart, word.size(), word);
        if (command != nullptr)
            Argument(statement, line);
        outline_.statements.push_back(std::move(statement));
    }

private:
    void Mark(SpanKind kind, const OutlineLine& line, std::size_t column, std::size_t length, std::string name)
    {
        // line.column is where the piece starts in the file's line: column 5 of a piece that
        // starts at 100 is recorded as 105.
        outline_.spans.push_back(SourceSpan{kind, line.fileLine, line.column + static_cast<std::int32_t>(column),
                                            static_cast<std::int32_t>(length), std::move(name)});
    }

    void SetExpression(OutlineStatement& statement, std::string_view text, std::size_t column)
    {
        statement.hasExpression = true;
        statement.expression = std::string(text);
        statement.expressionColumn = static_cast<std::int32_t>(column);
    }

    void Argument(OutlineStatement& statement, const OutlineLine& line)
    {
        const std::string_view argument = statement.argument;
        const std::size_t column = static_cast<std::size_t>(statement.argumentColumn);
        switch (statement.number) {
        case kJumpStatement:
            if (!argument.empty())
                Mark(SpanKind::LabelReference, line, column, argument.size(), std::string(argument));
            return;
        case kIfStatement: {
            const std::string_view condition = IfCondition(argument);
            SetExpression(statement, condition, column);
            Expression(statement, line);
            // IfCondition gives back a prefix of the argument, so a shorter size means that a THEN
            // was cut off, and it begins right at condition.size(): for "A THEN" the condition is
            // "A " and THEN is found at 2.
            if (condition.size() != argument.size()) {
                const std::size_t then = argument.find("THEN", condition.size());
                Mark(SpanKind::Keyword, line, column + then, 4, "THEN");
            }
            return;
        }
        case kAssignmentStatement: {
            const std::size_t equals = argument.find('=');
            // The compiler reports an error for a LET without "=", so the statement is kept with
            // neither target nor expression.
            if (equals == std::string_view::npos)
                return;
            // The target is the first word. In "A = 1" it is "A" and ends at 1, before the "=" at
            // 2, which is marked; in "A=1" it is the whole "A=1", ending at 3.
            std::size_t start = 0;
            while (start < argument.size() && IsSpace(argument[start]))
                ++start;
            std::size_t end = start;
            while (end < argument.size() && !IsSpace(argument[end]))
                ++end;
            statement.target = std::string(argument.substr(start, end - start));
            statement.targetColumn = static_cast<std::int32_t>(column + start);
            Mark(SpanKind::AssignedVariable, line, column + start, end - start, statement.target);
            // A target that swallowed the "=" marks it as part of its name.
            if (equals >= end)
                Mark(SpanKind::Operator, line, column + equals, 1, "=");
            SetExpression(statement, argument.substr(equals + 1), column + equals + 1);
            Expression(statement, line);
            return;
        }
        // The compiler ignores the argument of these words, so it is left unmarked.
        case kShellScanStart:
        case kShellScanEnd:
        case kRobotScanStart:
        case kRobotScanEnd:
        case kElseStatement:
        case kEndIfStatement:
            return;
        default:
            SetExpression(statement, argument, column);
            Expression(statement, line);
            return;
        }
    }

    // The expression tokenizer cuts before every operator character; each
    // piece is its operator and a word whose blanks are dropped.
    void Expression(const OutlineStatement& statement, const OutlineLine& line)
    {
        const std::string_view text = statement.expression;
        const auto base = static_cast<std::size_t>(statement.expressionColumn);
        std::size_t start = 0;
        while (start <= text.size()) {
            std::size_t wordStart = start;
            bool closes = false;
            if (start < text.size() && Contains(kExpressionDelimiters, text[start])) {
                Mark(SpanKind::Operator, line, base + start, 1, std::string(1, text[start]));
                closes = text[start] == ')';
                wordStart = start + 1;
            }
            std::size_t end = wordStart;
            while (end < text.size() && !Contains(kExpressionDelimiters, text[end]))
                ++end;
            // The translator passes over the word after ")".
            if (!closes)
                Word(text.substr(wordStart, end - wordStart), base + wordStart, line);
            if (end >= text.size())
                break;
            // The next piece starts on the delimiter that ended this one. That delimiter is
            // stepped over above, so each round moves on by at least one byte.
            start = end;
        }
    }

    void Word(std::string_view piece, std::size_t column, const OutlineLine& line)
    {
        std::string word;
        std::size_t first = std::string_view::npos;
        std::size_t last = 0;
        for (std::size_t i = 0; i < piece.size(); ++i) {
            if (Contains(kExpressionSkipCharacters, piece[i]))
                continue;
            word.push_back(piece[i]);
            if (first == std::string_view::npos)
                first = i;
            last = i;
        }
        if (word.empty())
            return;
        // The length runs from the first to the last kept character, dropped ones between them
        // included, while the name lacks them: with blanks skipped, " A B" gives the name "AB" at
        // offset 1 with length 3.
        const std::size_t length = last - first + 1;
        switch (TokenKind(word)) {
        case kNumberToken:
            Mark(SpanKind::Number, line, column + first, length, word);
            return;
        case kVariableToken:
            Mark(SpanKind::Variable, line, column + first, length, word);
            return;
        case kFunctionToken:
            Mark(SpanKind::Function, line, column + first, length, word);
            return;
        default:
            return;
        }
    }

    SourceOutline& outline_;
    const Compiler& dictionary_;
};

}  // namespace

std::int32_t SourceOutline::FileLine(std::int32_t compilerLine) const
{
    if (compilerLine < 1 || static_cast<std::size_t>(compilerLine) > lines.size())
        return -1;
    return lines[static_cast<std::size_t>(compilerLine) - 1].fileLine;
}

SourceOutline OutlineSource(std::string_view text, const Compiler& dictionary)
{
    SourceOutline outline;
    // The lines must be complete before the first visit, because Line works through an index and a
    // reference into them.
    outline.lines = SplitLines(text);
    Outliner outliner(outline, dictionary);
    for (std::size_t index = 0; index < outline.lines.size(); ++index)
        outliner.Line(index);
    return outline;
}

}  // namespace wyrmeld

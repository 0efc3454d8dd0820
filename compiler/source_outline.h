#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace wyrmeld {

class Compiler;

// What a marked piece of a source is.
enum class SpanKind {
    Comment,           // a whole comment line
    LabelDefinition,   // "*NAME"; the name is NAME
    LabelReference,    // the argument of GOTO, blanks included
    Statement,         // a dictionary statement word
    Function,          // a "NAME:" call word, known to the dictionary or not
    Variable,          // a variable read in an expression
    AssignedVariable,  // the target of LET
    Number,
    Operator,
    Keyword,  // the THEN dropped from an IF condition
};

// A marked piece of the source. Positions are those an editor shows: the line
// of the file (from 0) and the byte column in that line (from 0), also for
// the later pieces of a line longer than the compiler reads at once.
struct SourceSpan {
    SpanKind kind;
    std::int32_t line;
    std::int32_t column;
    std::int32_t length;  // in bytes
    std::string name;     // upper case, as the compiler knows it
};

enum class LineForm { Blank, Comment, Label, Statement };

// One line as the compiler counts lines: a whole line of the file, or one
// piece of a longer one.
struct OutlineLine {
    std::int32_t fileLine;  // from 0
    std::int32_t column;    // where the piece starts in that line
    std::string text;       // as read, before upper-casing
    LineForm form = LineForm::Blank;
};

// One statement line.
struct OutlineStatement {
    std::size_t line;             // index into SourceOutline::lines (the compiler's line number - 1)
    std::int32_t number;          // dictionary number; -1 for a word the dictionary lacks
    std::string word;             // upper case
    std::int32_t wordColumn;      // in the piece
    std::string argument;         // upper case
    std::int32_t argumentColumn;  // in the piece
    bool hasExpression = false;
    std::string expression;  // upper case; for LET the part after "="
    std::int32_t expressionColumn = 0;
    std::string target;  // LET only: the first word of the argument
    std::int32_t targetColumn = 0;
};

// A source as the compiler reads it, line by line, with what each piece of a
// line stands for. It follows the compiler's own rules (its line reading,
// upper-casing, statement word and argument, its expression tokenizer and
// its dictionary) so that the warnings and the editor tools agree with what
// the compiler does; it compiles nothing and reports nothing.
struct SourceOutline {
    std::vector<OutlineLine> lines;
    std::vector<OutlineStatement> statements;  // in source order
    std::vector<SourceSpan> spans;             // in source order

    // The file line (from 0) of a compiler line number (from 1); -1 when there
    // is no such line.
    std::int32_t FileLine(std::int32_t compilerLine) const;
};

// The compiler supplies only its dictionary: the words it knows.
SourceOutline OutlineSource(std::string_view text, const Compiler& dictionary);

}  // namespace wyrmeld

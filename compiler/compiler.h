#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/integer.h"
#include "compiler/diagnostic_list.h"
#include "compiler/messages.h"
#include "compiler/remembered_lines.h"
#include "compiler/source_map.h"
#include "compiler/symbol_tables.h"
#include "compiler/tokenizer.h"

namespace wyrmeld {

class LineReader;
class UpperCaseLines;

// Longest piece of a source line and of a dictionary line; the rest of a
// longer line is read as the next line.
inline constexpr std::size_t kSourceLineLength = 254;
inline constexpr std::size_t kDictionaryLineLength = 126;

// The largest source text whose two passes in memory keep what the first
// learnt of each line for the second; the first pass's program is then held
// beside the second's.
inline constexpr std::size_t kMostRememberedSource = std::size_t{4} << 20;

// The name the compiler reads its dictionary from.
inline constexpr std::string_view kDictionaryFileName = "Tavrin10.GOD";

// One reported diagnostic: what its four message lines show.
struct Diagnostic {
    std::int32_t line;
    std::string_view message;  // one of the constants of compiler/messages.h
    std::string note;
};

// The name of a label the compiler makes for a block ("__IF11", "__SCAN3"),
// written in place: a prefix and two numbers never fill it.
class BlockLabelName {
public:
    void Append(std::string_view text)
    {
        text.copy(text_ + size_, text.size());
        size_ += text.size();
    }
    // The number in decimal, as std::to_string writes it.
    void Append(std::int32_t number);
    operator std::string_view() const { return {text_, size_}; }

private:
    char text_[40];
    std::size_t size_ = 0;
};

// The compiler Bexcal without its window. Constructing it reads the command
// dictionary; each Compile call is one pass over a source, which empties the
// diagnostics and writes a whole compiled program. A program is compiled by
// two passes on the same Compiler: the first gives every label its address,
// the second writes those addresses into the jumps.
//
//   Compiler compiler;                 // reads "Tavrin10.GOD"
//   compiler.Compile("robot.dna");     // writes robot.kvo, labels found
//   compiler.Compile("robot.dna");     // writes robot.kvo again, jumps resolved
//   DiagnosticList& lines = compiler.Diagnostics();
class Compiler {
public:
    // Dictionary text held in memory instead of a file (tests, fuzzers).
    struct DictionaryText {
        std::string_view text;
    };

    // Reads the dictionary file; a file that cannot be opened leaves the
    // dictionary empty, without a message.
    explicit Compiler(const std::string& dictionaryPath = std::string(kDictionaryFileName));
    explicit Compiler(DictionaryText dictionary);

    // One pass, the window's form: the output name is formed from the source
    // name ("robot.dna" gives "robot.kvo"). 1 on success, -1 on failure.
    int Compile(const std::string& sourceName);
    // One pass writing to the given output file.
    int Compile(const std::string& sourcePath, const std::string& outputPath);
    // One pass that writes no file: the program is only kept in Output().
    int CompileToMemory(const std::string& sourcePath);
    // One pass over source text held in memory; writes no file.
    int CompileText(std::string_view sourceText);

    // The two passes of a compile, as the window runs them: the first learns
    // the labels and variables and keeps nothing it reports (the second
    // reports it all again from the start), the second writes the program.
    // The result is the second pass's. Each writes where its one-pass
    // namesake above writes.
    int CompileTwice(const std::string& sourceName);
    int CompileToMemoryTwice(const std::string& sourcePath);
    int CompileTextTwice(std::string_view sourceText);

    // Whether passes keep what they report (on by default). The first of two
    // passes may turn it off: the second pass empties its diagnostics before
    // it starts, and a source with millions of variables would otherwise hold
    // a "variable defined" notice for each of them in the meantime.
    void KeepDiagnostics(bool keep) { keepDiagnostics_ = keep; }

    // The message lines of the last pass, four per diagnostic.
    DiagnosticList& Diagnostics() { return diagnostics_; }
    // The same diagnostics as records, in the order they were reported. Kept
    // apart from the lines, so draining the lines does not remove them.
    const std::vector<Diagnostic>& DiagnosticRecords() const { return records_; }
    // The bytes the last pass wrote.
    const std::vector<std::uint8_t>& Output() const { return output_; }
    // Hands the last pass's bytes over, leaving the output empty.
    std::vector<std::uint8_t> TakeOutput() { return std::move(output_); }
    // Where the last pass's bytes came from, in output order: one span per
    // source line that wrote bytes, then the closing jump back to the top,
    // which is given the last line read.
    const std::vector<LineSpan>& LineSpans() const { return lineSpans_; }

    // The output file name for a source file name: its first word when split
    // at ".", then ".kvo" ("a.b.dna" gives "a.kvo", ".x.dna" gives "x.kvo").
    static std::string OutputFileName(std::string_view sourceFileName);

    // The tables, for tools and tests.
    const CommandList& Commands() const { return commands_; }
    const VariableList& Variables() const { return variables_; }
    const LabelList& Labels() const { return labels_; }

    // Symbol table operations.
    const CommandEntry* FindCommand(std::string_view word) const;
    const CommandEntry* FindFunction(std::string_view name) const;
    std::int32_t VariableNumber(std::string_view name);
    std::int32_t DefineVariable(std::string_view name, std::int32_t number);
    const LabelEntry* FindLabel(std::string_view name) const;
    std::int32_t ReferenceLabel(std::string_view name);
    std::int32_t DefineLabel(std::string_view name, std::int32_t address);
    std::optional<std::string> FindUnresolvedLabel() const;

    // Records one diagnostic as its four lines.
    void Report(std::int32_t line, std::string_view message, std::string_view note);

private:
    enum class Result { Success, Failure };

    template <typename Pass>
    int RunTwoPasses(Pass pass, bool firstPassWritesFile);
    void ReadDictionary(LineReader& reader);
    int RunPass(const std::string& sourceName, const std::string* outputPath, UpperCaseLines* sourceLines);
    void StartPass();
    Result CompileLines(LineReader& reader);
    Result CompileLines(UpperCaseLines& lines);
    Result CompileLine(std::string& line);
    Result CompileUpperCaseLine(std::string_view line);

    // What a line's text and the dictionary alone decide: what kind of line
    // it is, where its statement word and its argument start, and the
    // word's command (nullptr for an unknown word).
    struct LineStart {
        enum class Kind : std::uint8_t { Empty, Comment, NoWord, Label, Statement };
        Kind kind = Kind::Empty;
        std::uint8_t wordStart = 0;
        std::uint8_t wordLength = 0;
        std::uint8_t argumentStart = 0;
        const CommandEntry* command = nullptr;
    };
    static_assert(kSourceLineLength <= 255, "a line's places fit a byte");
    LineStart ReadLineStart(std::string_view line) const;
    Result CompileLineFrom(std::string_view line, const LineStart& start);
    // Where the first of two passes wrote the bytes of a line's expression,
    // in firstPassBytes_: kept only for a line with one expression, which
    // compiled without a diagnostic.
    struct KeptExpression {
        std::uint32_t start = 0;  // a kept source's program is far shorter than 4 GiB
        std::uint32_t length = 0;
        bool kept = false;
    };
    // What the first of two passes over the same lines learnt of each line,
    // by line index, for the second (off at every other time).
    struct RememberedLine {
        LineStart start;
        KeptExpression expression;
    };
    using LineMemory = RememberedLines<RememberedLine>;
    // The expression walk itself, and the bytes of a kept expression.
    Result CompileExpressionTokens(std::string_view text);
    void EmitKept(const KeptExpression& expression);
    int FinishPass();
    // Records that the bytes from start to the end of the output came from
    // the current line.
    void NoteLineSpan(std::size_t start);

    Result CompileStatement(const CommandEntry& command, std::string_view argument);
    Result CompileJump(std::string_view argument);
    Result CompileIf(std::string_view argument);
    Result CompileElse();
    Result CompileEndIf();
    Result CompileScanStart(std::int32_t kind);
    Result CompileScanEnd(std::int32_t kind);
    Result CompileAssignment(std::string_view argument);
    Result CompileTrace(std::string_view argument);
    Result CompileRequest(std::int32_t number, std::string_view argument);
    Result CompileExpression(std::string_view text);

    // Where an expression walk stands: whether a value is held, and how many
    // groups and calls are open.
    struct ExpressionWalk {
        bool holding = false;
        std::size_t level = 0;
    };
    void CloseGroup(ExpressionWalk& walk);
    Result CompileSign(ExpressionWalk& walk, std::string_view word, std::int32_t code);
    void CloseTighterOperators(const ExpressionWalk& walk, std::int32_t precedence);
    void SaveBeforeTighterOperator(ExpressionWalk& walk, std::int32_t code, std::int32_t precedence);
    void OpenGroup(ExpressionWalk& walk);
    Result CompileCall(ExpressionWalk& walk, std::string_view word, std::int32_t code, std::int32_t precedence);
    void CompileOperand(ExpressionWalk& walk, std::string_view word, std::int32_t code);
    Result CompileOperatorAndWord(ExpressionWalk& walk, std::string_view word, std::int32_t code);
    Result FinishExpression(const ExpressionWalk& walk);

    template <std::size_t kCount>
    void EmitBytes(std::uint64_t bits);
    void GrowOutput();
    void Emit(std::int32_t word);
    void EmitConstant(double value);
    void EmitOperand(std::int32_t kind, std::string_view word, double number);
    void OpenLevel(std::size_t& level);

    // The label of that name (made undefined when there is none yet), and
    // its address set unless it has one: ReferenceLabel and DefineLabel in
    // two steps, for labels met again by their entry.
    LabelEntry& LabelNamed(std::string_view name);
    static void SetLabelAddress(LabelEntry& label, std::int32_t address);
    BlockLabelName IfLabel() const;
    BlockLabelName EndIfLabel() const;

    std::int32_t address_ = 0;
    std::int32_t openLoop_ = 0;
    std::int32_t openLoopKind_ = 0;  // statement number of the open loop's start
    std::int32_t lineNumber_ = 0;
    std::int32_t nextVariable_ = 0;
    std::vector<std::int32_t> ifCount_;   // indexed by IF depth; grows with the depth
    std::vector<std::int32_t> elseSeen_;  // indexed by IF depth; not reset between passes
    // Indexed by IF depth: the labels of the open block at that depth, set by
    // its IF and its first ELSE in this pass (labels_ never moves an entry).
    std::vector<LabelEntry*> ifLabels_;
    std::vector<LabelEntry*> endIfLabels_;
    std::int32_t ifDepth_ = 0;
    std::int32_t scanCount_ = 0;
    CommandList commands_;
    VariableList variables_;
    LabelList labels_;
    DiagnosticList diagnostics_;
    std::vector<Diagnostic> records_;
    std::vector<std::uint8_t> output_;
    std::size_t outputSize_ = 0;    // bytes of output_ written (or only counted) by this pass
    bool keepBytes_ = true;         // false: a first pass that only counts its bytes
    std::size_t expectedSize_ = 0;  // what the counting pass before counted, for the next pass
    bool keepDiagnostics_ = true;
    std::vector<LineSpan> lineSpans_;
    // The two line buffers of a source read from a file: the line being
    // compiled, and the latest line with a statement word, which
    // lastStatementWord_ views. A source in memory is viewed where it lies.
    std::string lines_[2];
    std::size_t currentLine_ = 0;
    // Of the most recent line that was not a comment; read only by the pass
    // that set it (each pass starts it empty), while its line is still held.
    std::string_view lastStatementWord_;
    Tokenizer expression_;
    // Per open group or call level, the precedences of the operator pushes
    // not yet popped, most recent last.
    std::vector<std::vector<std::int32_t>> pending_;
    LineMemory lineMemory_;
    // The whole output of the first of two passes, for its kept expressions.
    std::vector<std::uint8_t> firstPassBytes_;
    // A first pass keeping its lines: the current line's expressions so far
    // and where the first of them was written.
    bool keepExpressions_ = false;
    int lineExpressions_ = 0;
    KeptExpression lineExpression_;
    // A second pass: the kept expression of the current line, if any.
    const KeptExpression* replayExpression_ = nullptr;
};

// During a pass the output vector is a buffer grown ahead in large steps,
// its first outputSize_ bytes written; the pass cuts it to that size when it
// ends. A word then costs a room test and a store, not a vector append per
// byte. A counting pass only counts.
template <std::size_t kCount>
[[gnu::always_inline]] inline void Compiler::EmitBytes(std::uint64_t bits)
{
    if (!keepBytes_) {
        outputSize_ += kCount;
        return;
    }
    if (output_.size() - outputSize_ < kCount)
        GrowOutput();
    // Little-endian, as the program format stores words and constants.
    std::uint8_t* const bytes = output_.data() + outputSize_;
    for (std::size_t index = 0; index < kCount; ++index)
        bytes[index] = static_cast<std::uint8_t>(bits >> (8 * index));
    outputSize_ += kCount;
}

[[gnu::always_inline]] inline void Compiler::Emit(std::int32_t word)
{
    EmitBytes<4>(static_cast<std::uint32_t>(word));
    address_ = WrapAdd(address_, 4);
}

inline void Compiler::EmitConstant(double value)
{
    EmitBytes<8>(std::bit_cast<std::uint64_t>(value));
    address_ = WrapAdd(address_, 8);
}

// What a two-pass compile gives without writing a file.
struct CompileResult {
    int status = -1;                    // the second pass's result: 1 or -1
    std::vector<std::uint8_t> program;  // the bytes of the second pass
    std::vector<std::string> lines;     // the second pass's message lines, four per diagnostic
    std::vector<Diagnostic> diagnostics;
    SourceMap map;  // of the second pass, naming the source as given (text: no name)
};

// Whether a compile in memory also makes the source map of its second pass.
enum class SourceMapChoice { Make, Skip };

// Compiles a source file in two passes, as the window does, in memory.
CompileResult CompileSource(const std::string& sourcePath, const std::string& dictionaryPath);
// The same two passes over a source and a dictionary read into memory once:
// the bytes and diagnostics are those of two passes over the files, and a
// source that can be read only once (a pipe) is compiled whole. A caller
// that has no use for the map skips it (the map is then left empty).
CompileResult CompileSourceText(std::string_view sourceText, std::string_view dictionaryText,
                                SourceMapChoice map = SourceMapChoice::Make);

}  // namespace wyrmeld

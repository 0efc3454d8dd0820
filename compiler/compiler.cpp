#include "compiler/compiler.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <utility>

#include "base/characters.h"
#include "base/integer.h"
#include "compiler/line_reader.h"
#include "compiler/operators.h"
#include "compiler/upper_case.h"
#include "machine/instructions.h"

namespace wyrmeld {
namespace {

constexpr std::string_view kCommentMark = "#";
constexpr char kLabelMark = '*';
constexpr char kFunctionMark = '@';
constexpr char kVariableMark = '#';

// A decimal integer with an optional sign at the start of text, taken modulo
// 2^32 as a signed value; nothing when no digit follows the sign.
std::optional<std::int32_t> ReadInteger(std::string_view text)
{
    std::size_t i = 0;
    const bool negative = i < text.size() && text[i] == '-';
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        ++i;
    std::uint32_t value = 0;
    const std::size_t digits = i;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        value = value * 10u + static_cast<std::uint32_t>(text[i] - '0');
    if (i == digits)
        return std::nullopt;
    if (negative)
        value = 0u - value;
    return static_cast<std::int32_t>(value);
}

bool IsStatementDelimiter(char character) { return character == ' ' || character == '(' || character == '\t'; }

// The statement word: the first word of the line cut before every blank, "("
// and tab. A line never holds a line feed (the line reader ends lines
// there), so no character is left out of a word and the word is one run of
// the line.
std::string_view StatementWord(std::string_view line)
{
    std::size_t start = 0;
    while (start < line.size() && IsStatementDelimiter(line[start]))
        ++start;
    std::size_t end = start;
    while (end < line.size() && !IsStatementDelimiter(line[end]))
        ++end;
    return line.substr(start, end - start);
}

class OpenFile {
public:
    OpenFile(const std::string& path, const char* mode) : file_(std::fopen(path.c_str(), mode)) {}
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;
    ~OpenFile() { Close(); }
    std::FILE* Get() const { return file_; }
    void Close()
    {
        if (file_ != nullptr)
            std::fclose(file_);
        file_ = nullptr;
    }

private:
    std::FILE* file_;
};

bool IsDirectory(const std::string& path)
{
    std::error_code error;
    return std::filesystem::is_directory(path, error);
}

}  // namespace

Compiler::Compiler(const std::string& dictionaryPath) : expression_(kExpressionDelimiters, kExpressionSkipCharacters)
{
    if (IsDirectory(dictionaryPath))
        return;
    OpenFile file(dictionaryPath, "rb");
    if (file.Get() == nullptr)
        return;
    LineReader reader(file.Get());
    ReadDictionary(reader);
}

Compiler::Compiler(DictionaryText dictionary) : expression_(kExpressionDelimiters, kExpressionSkipCharacters)
{
    LineReader reader(dictionary.text);
    ReadDictionary(reader);
}

// WORD [number]: one dictionary entry per line.
void Compiler::ReadDictionary(LineReader& reader)
{
    std::string line;
    // A line with a word but no number takes the number of the line above.
    std::int32_t number = 0;
    while (reader.Next(line, kDictionaryLineLength)) {
        UpperCaseAscii(line);
        const auto wordStart = std::find_if_not(line.begin(), line.end(), IsSpace);
        if (wordStart == line.end())
            continue;
        const auto wordEnd = std::find_if(wordStart, line.end(), IsSpace);
        const std::string word(wordStart, wordEnd);
        const auto numberStart = std::find_if_not(wordEnd, line.end(), IsSpace);
        const std::string_view rest(line.data() + (numberStart - line.begin()), line.end() - numberStart);
        if (const std::optional<std::int32_t> read = ReadInteger(rest))
            number = *read;
        if (word.front() == kFunctionMark) {
            commands_.Append(kFunctionWord, word.substr(1), number);
            continue;
        }
        if (word.front() == kVariableMark) {
            DefineVariable(std::string_view(word).substr(1), number);
            continue;
        }
        commands_.Append(kStatementWord, word, number);
    }
    address_ = 0;
    openLoop_ = 0;
    lineNumber_ = 0;
    ifDepth_ = 0;
    scanCount_ = 0;
    nextVariable_ = 0;
}

int Compiler::Compile(const std::string& sourceName)
{
    const std::string outputName = OutputFileName(sourceName);
    return RunPass(sourceName, &outputName, nullptr);
}

int Compiler::Compile(const std::string& sourcePath, const std::string& outputPath)
{
    return RunPass(sourcePath, &outputPath, nullptr);
}

int Compiler::CompileToMemory(const std::string& sourcePath) { return RunPass(sourcePath, nullptr, nullptr); }

int Compiler::CompileText(std::string_view sourceText)
{
    UpperCaseLines lines(sourceText);
    return RunPass({}, nullptr, &lines);
}

std::string Compiler::OutputFileName(std::string_view sourceFileName)
{
    Tokenizer name(".", "");
    name.SetText(sourceFileName);
    return std::string(name.Token()) + ".kvo";
}

// The first pass only learns labels and variables. When it writes no file
// its bytes are never seen (the second pass starts its output afresh), so it
// only counts them: the addresses, and with them every label, are the same,
// and the second pass gets its output's size ahead.
template <typename Pass>
int Compiler::RunTwoPasses(Pass pass, bool firstPassWritesFile)
{
    KeepDiagnostics(false);
    keepBytes_ = firstPassWritesFile;
    pass();
    if (!keepBytes_)
        expectedSize_ = outputSize_;
    keepBytes_ = true;
    KeepDiagnostics(true);
    return pass();
}

int Compiler::CompileTwice(const std::string& sourceName)
{
    return RunTwoPasses([&] { return Compile(sourceName); }, true);
}

int Compiler::CompileToMemoryTwice(const std::string& sourcePath)
{
    return RunTwoPasses([&] { return CompileToMemory(sourcePath); }, false);
}

// Both passes read the one upper-cased copy of the text, and the second
// takes the start of every line from the first.
//
// The second pass also writes the first one's bytes for every expression
// that compiled without a diagnostic: an expression's bytes follow from its
// text, the dictionary's functions and the numbers of its variables, and the
// first pass gave every variable its number (the second finds each one
// where the first left it). Labels, whose addresses the first pass may not
// know yet, never stand in an expression. The first pass therefore writes
// its bytes instead of only counting them; a source too large for two
// copies of its program in memory is compiled by the plain two passes.
int Compiler::CompileTextTwice(std::string_view sourceText)
{
    if (sourceText.size() > kMostRememberedSource)
        return RunTwoPasses([&] { return CompileText(sourceText); }, false);
    UpperCaseLines lines(sourceText);
    struct Forget {
        Compiler& compiler;
        ~Forget()
        {
            compiler.lineMemory_.Start(LookupMemory::Off);
            compiler.keepExpressions_ = false;
            compiler.replayExpression_ = nullptr;
            std::vector<std::uint8_t>().swap(compiler.firstPassBytes_);
        }
    } forget{*this};

    KeepDiagnostics(false);
    keepBytes_ = true;
    keepExpressions_ = true;
    lineMemory_.Start(LookupMemory::Record);
    RunPass({}, nullptr, &lines);
    keepExpressions_ = false;
    firstPassBytes_ = std::move(output_);
    output_.clear();
    expectedSize_ = firstPassBytes_.size();

    KeepDiagnostics(true);
    lines.Rewind();
    lineMemory_.Start(LookupMemory::Replay);
    return RunPass({}, nullptr, &lines);
}

void Compiler::StartPass()
{
    diagnostics_.Clear();
    records_.clear();
    output_.clear();
    outputSize_ = 0;
    lineSpans_.clear();
    address_ = 0;
    openLoop_ = 0;
    openLoopKind_ = 0;
    lineNumber_ = 0;
    ifDepth_ = 0;
    scanCount_ = 0;
    std::fill(ifCount_.begin(), ifCount_.end(), 0);
    std::fill(ifLabels_.begin(), ifLabels_.end(), nullptr);
    std::fill(endIfLabels_.begin(), endIfLabels_.end(), nullptr);
    lastStatementWord_ = {};
}

// The output file is opened (created or emptied) when the pass starts and
// closed when it ends; the words are collected in memory and written just
// before the close, which leaves the same file on every path.
int Compiler::RunPass(const std::string& sourceName, const std::string* outputPath, UpperCaseLines* sourceLines)
{
    StartPass();
    std::optional<OpenFile> output;
    if (outputPath != nullptr) {
        output.emplace(*outputPath, "wb");
        if (output->Get() == nullptr) {
            Report(lineNumber_, message::kOutputNotOpened, *outputPath);
            return -1;
        }
    }
    // The buffer is made as large as a counting pass before found the
    // output; the bytes past outputSize_ are not part of it.
    if (keepBytes_)
        output_.resize(std::exchange(expectedSize_, 0));
    // Every path that has read source ends here, which leaves the output its
    // exact size.
    auto writeOutput = [&] {
        if (keepBytes_)
            output_.resize(outputSize_);
        if (!output)
            return;
        if (!output_.empty())
            std::fwrite(output_.data(), 1, output_.size(), output->Get());
        output->Close();
    };

    Result result = Result::Success;
    if (sourceLines != nullptr) {
        result = CompileLines(*sourceLines);
    } else {
        std::optional<OpenFile> source;
        if (!IsDirectory(sourceName))
            source.emplace(sourceName, "rb");
        if (!source || source->Get() == nullptr) {
            Report(lineNumber_, message::kSourceNotOpened, sourceName);
            writeOutput();
            return -1;
        }
        LineReader reader(source->Get());
        result = CompileLines(reader);
    }
    if (result == Result::Failure) {
        writeOutput();
        return -1;
    }
    // The program starts again from its top when it runs off its end.
    const std::size_t closingJump = outputSize_;
    Emit(static_cast<std::int32_t>(Opcode::Jump));
    Emit(0);
    NoteLineSpan(closingJump);
    writeOutput();
    return FinishPass();
}

// line { line }: every line read is counted, comments and blank lines included.
Compiler::Result Compiler::CompileLines(LineReader& reader)
{
    while (reader.Next(lines_[currentLine_], kSourceLineLength)) {
        lineNumber_ = WrapAdd(lineNumber_, 1);
        const std::size_t start = outputSize_;
        const Result result = CompileLine(lines_[currentLine_]);
        NoteLineSpan(start);
        if (result == Result::Failure)
            return Result::Failure;
    }
    return Result::Success;
}

// The same loop over lines already in upper case, viewed where they lie.
// The second of two passes over the same lines takes the start of each
// line from the first: it is the same text read against the same
// dictionary.
Compiler::Result Compiler::CompileLines(UpperCaseLines& lines)
{
    std::string_view line;
    for (std::size_t index = 0; lines.Next(line, kSourceLineLength); ++index) {
        lineNumber_ = WrapAdd(lineNumber_, 1);
        const std::size_t start = outputSize_;
        const RememberedLine* known = lineMemory_.Recall(index);
        const LineStart read = known != nullptr ? known->start : ReadLineStart(line);
        replayExpression_ = known != nullptr && known->expression.kept ? &known->expression : nullptr;
        lineExpressions_ = 0;
        const Result result = CompileLineFrom(line, read);
        replayExpression_ = nullptr;
        if (known == nullptr) {
            const bool kept = keepExpressions_ && lineExpressions_ == 1 && lineExpression_.kept;
            lineMemory_.Note(index, RememberedLine{read, kept ? lineExpression_ : KeptExpression{}});
        }
        NoteLineSpan(start);
        if (result == Result::Failure)
            return Result::Failure;
    }
    return Result::Success;
}

// A line read into a buffer: upper case, then compiled. A line whose
// statement word lastStatementWord_ is to view is kept where it stands, and
// the next lines are read into the other buffer until one of them has a
// word of its own.
Compiler::Result Compiler::CompileLine(std::string& line)
{
    UpperCaseAscii(line);
    // Every line but an empty one or a comment sets the word.
    if (!line.empty() && line.front() != kCommentMark.front())
        currentLine_ ^= 1;
    return CompileUpperCaseLine(line);
}

// One source line: "# comment", "*LABEL", or WORD argument.
Compiler::Result Compiler::CompileUpperCaseLine(std::string_view line)
{
    return CompileLineFrom(line, ReadLineStart(line));
}

Compiler::LineStart Compiler::ReadLineStart(std::string_view line) const
{
    if (line.empty())
        return {LineStart::Kind::Empty};
    if (line.front() == kCommentMark.front())
        return {LineStart::Kind::Comment};

    const std::string_view word = StatementWord(line);
    const auto wordStart = static_cast<std::size_t>(word.data() - line.data());
    LineStart start{LineStart::Kind::NoWord, static_cast<std::uint8_t>(wordStart),
                    static_cast<std::uint8_t>(word.size())};
    if (word.empty()) {
        // Only blanks, tabs and "(".
        return start;
    }
    if (word.front() == kLabelMark) {
        start.kind = LineStart::Kind::Label;
        return start;
    }

    // The argument is taken from the line itself: past the blanks, the
    // statement word (up to a blank, "(" or a tab) and the blanks after it.
    // When only blanks stand before the statement word, that word is the one
    // skipped, and its end is known already.
    std::size_t position = wordStart + word.size();
    if (std::any_of(line.begin(), line.begin() + static_cast<std::ptrdiff_t>(wordStart),
                    [](char character) { return character == '('; })) {
        position = 0;
        while (position < line.size() && IsBlank(line[position]))
            ++position;
        while (position < line.size() && !IsBlank(line[position]) && line[position] != '(')
            ++position;
    }
    while (position < line.size() && IsBlank(line[position]))
        ++position;
    start.kind = LineStart::Kind::Statement;
    start.argumentStart = static_cast<std::uint8_t>(position);
    start.command = FindCommand(word);
    return start;
}

Compiler::Result Compiler::CompileLineFrom(std::string_view line, const LineStart& start)
{
    switch (start.kind) {
    case LineStart::Kind::Empty:
        lastStatementWord_ = {};
        return Result::Success;
    case LineStart::Kind::Comment:
        return Result::Success;
    default:
        break;
    }
    const std::string_view word = line.substr(start.wordStart, start.wordLength);
    lastStatementWord_ = word;
    if (start.kind == LineStart::Kind::NoWord)
        return Result::Success;
    if (start.kind == LineStart::Kind::Label) {
        DefineLabel(word.substr(1), address_);
        return Result::Success;
    }
    if (start.command == nullptr) {
        Report(lineNumber_, message::kUndefinedCommand, word);
        return Result::Failure;
    }
    return CompileStatement(*start.command, line.substr(start.argumentStart));
}

int Compiler::FinishPass()
{
    if (ifDepth_ > 0) {
        Report(lineNumber_, message::kNoEndIf, lastStatementWord_);
        return -1;
    }
    if (openLoop_ != 0) {
        Report(lineNumber_, message::kNoEndScan, lastStatementWord_);
        return -1;
    }
    if (const std::optional<std::string> label = FindUnresolvedLabel()) {
        Report(lineNumber_, message::kUnresolvedLabel, *label);
        return -1;
    }
    return 1;
}

void Compiler::NoteLineSpan(std::size_t start)
{
    if (keepBytes_ && outputSize_ > start)
        lineSpans_.push_back(LineSpan{start, outputSize_, lineNumber_});
}

void Compiler::Report(std::int32_t line, std::string_view message, std::string_view note)
{
    if (!keepDiagnostics_)
        return;
    diagnostics_.Append("LINE:   " + std::to_string(line));
    diagnostics_.Append("MESSAGE:" + std::string(message));
    diagnostics_.Append("NOTE:   " + std::string(note));
    diagnostics_.Append("");
    records_.push_back(Diagnostic{line, message, std::string(note)});
}

// Kept out of line, so that the word stores around it stay small enough to
// be inlined.
void Compiler::GrowOutput() { output_.resize(std::max<std::size_t>(4096, 2 * output_.size())); }

// The bytes as the words they hold would be emitted: the same output, and
// the address moved on by their count.
void Compiler::EmitKept(const KeptExpression& expression)
{
    if (keepBytes_) {
        while (output_.size() - outputSize_ < expression.length)
            GrowOutput();
        std::memcpy(output_.data() + outputSize_, firstPassBytes_.data() + expression.start, expression.length);
    }
    outputSize_ += expression.length;
    address_ = WrapAdd(address_, static_cast<std::int32_t>(expression.length));
}

const CommandEntry* Compiler::FindCommand(std::string_view word) const { return commands_.Find(kStatementWord, word); }

const CommandEntry* Compiler::FindFunction(std::string_view name) const { return commands_.Find(kFunctionWord, name); }

std::int32_t Compiler::VariableNumber(std::string_view name)
{
    if (const VariableEntry* found = variables_.Find(name))
        return found->number;
    const std::int32_t number = nextVariable_;
    variables_.Append(VariableEntry{std::string(name), number});
    nextVariable_ = WrapAdd(nextVariable_, 1);
    Report(lineNumber_, message::kVariableDefined, name);
    return number;
}

std::int32_t Compiler::DefineVariable(std::string_view name, std::int32_t number)
{
    if (const VariableEntry* found = variables_.Find(name))
        return found->number;
    variables_.Append(VariableEntry{std::string(name), number});
    Report(lineNumber_, message::kVariableDefined, name);
    return number;
}

const LabelEntry* Compiler::FindLabel(std::string_view name) const { return labels_.Find(name); }

std::int32_t Compiler::ReferenceLabel(std::string_view name)
{
    if (const LabelEntry* found = labels_.Find(name))
        return found->address;
    labels_.Append(LabelEntry{std::string(name), kUndefinedAddress});
    return kUndefinedAddress;
}

LabelEntry& Compiler::LabelNamed(std::string_view name)
{
    if (LabelEntry* found = labels_.Find(name))
        return *found;
    return labels_.Append(LabelEntry{std::string(name), kUndefinedAddress});
}

void Compiler::SetLabelAddress(LabelEntry& label, std::int32_t address)
{
    // The first definition stays.
    if (label.address == kUndefinedAddress)
        label.address = address;
}

std::int32_t Compiler::DefineLabel(std::string_view name, std::int32_t address)
{
    LabelEntry* found = labels_.Find(name);
    if (found == nullptr)
        return labels_.Append(LabelEntry{std::string(name), address}).address;
    // The first definition stays.
    if (found->address == kUndefinedAddress)
        found->address = address;
    return found->address;
}

std::optional<std::string> Compiler::FindUnresolvedLabel() const
{
    for (const LabelEntry& label : labels_) {
        if (label.address == kUndefinedAddress)
            return label.name;
    }
    return std::nullopt;
}

CompileResult CompileSource(const std::string& sourcePath, const std::string& dictionaryPath)
{
    Compiler compiler(dictionaryPath);
    CompileResult result;
    result.status = compiler.CompileToMemoryTwice(sourcePath);
    result.program = compiler.Output();
    result.lines = compiler.Diagnostics().Lines();
    result.diagnostics = compiler.DiagnosticRecords();
    result.map = MakeSourceMap(compiler, sourcePath);
    return result;
}

CompileResult CompileSourceText(std::string_view sourceText, std::string_view dictionaryText, SourceMapChoice map)
{
    Compiler compiler(Compiler::DictionaryText{dictionaryText});
    CompileResult result;
    result.status = compiler.CompileTextTwice(sourceText);
    if (map == SourceMapChoice::Make)
        result.map = MakeSourceMap(compiler, {});
    result.program = compiler.TakeOutput();
    result.lines = compiler.Diagnostics().Lines();
    result.diagnostics = compiler.DiagnosticRecords();
    return result;
}

}  // namespace wyrmeld

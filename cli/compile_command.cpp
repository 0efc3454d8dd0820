/*
 * Turns one robot source into a program file and prints what the compiler reported about it. The
 * words are gathered into Options first; then the dictionary is located, the output name settled
 * and checked, both inputs read whole into memory, and the output opened before the compile
 * starts. The two texts in memory serve both the compile and the separate warning analysis, so
 * neither file is read twice. Printing comes before the program is committed, and the source map
 * is written last. Problems with the command line or the inputs go to stderr, while diagnostics
 * and warnings go to stdout.
 */
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <variant>
#include <vector>

#include "cli/arguments.h"
#include "cli/commands.h"
#include "cli/data_files.h"
#include "cli/diagnostic_line.h"
#include "cli/json_report.h"
#include "cli/shown_text.h"
#include "compiler/compiler.h"
#include "compiler/source_map.h"
#include "compiler/source_outline.h"
#include "compiler/warnings.h"
#include "files/input_file.h"
#include "files/output_file.h"

namespace wyrmeld::cli {
namespace {

constexpr const char* kCompileUsage =
    "usage: wyrmeld compile [--dictionary FILE] [-o OUT] [--format gnu|block|json] [--warnings] [--map] SOURCE\n"
    "\n"
    "Compiles the robot source SOURCE (.dna) into a robot program (.kvo) in two\n"
    "passes, as the compiler window does, and prints the diagnostics of the\n"
    "second pass.\n"
    "\n"
    "options:\n"
    "  --dictionary FILE   command dictionary (default: Tavrin10.GOD in the working\n"
    "                      directory, else the installed copy)\n"
    "  -o OUT              output file (default: next to SOURCE, named from the\n"
    "                      first word of its file name: robots/spin.v2.dna gives\n"
    "                      robots/spin.kvo)\n"
    "  --format block      print the diagnostics as the window shows them, four\n"
    "                      lines each (default)\n"
    "  --format gnu        print one line per diagnostic:\n"
    "                      SOURCE:LINE: error: MESSAGE (ENGLISH): NOTE\n"
    "  --format json       print one JSON object with every diagnostic (and\n"
    "                      warning), each with its English meaning\n"
    "  --warnings          also report what the language accepts in silence but\n"
    "                      is most likely a mistake, as\n"
    "                      SOURCE:LINE:COLUMN: warning: TEXT and a note with a\n"
    "                      fix; the program, the diagnostics and the exit status\n"
    "                      stay as they are without it\n"
    "  --map               also write a source map beside the program (OUT.map:\n"
    "                      addresses to source lines, variable and label names)\n"
    "                      for debuggers; the program's bytes do not change\n"
    "  -h, --help          show this help\n"
    "\n"
    "OUT must not be SOURCE or the dictionary, nor exist as anything but a regular\n"
    "file; it is written whole through a temporary file, or left as it was.\n"
    "\n"
    "exit status: 0 no diagnostic; 1 a diagnostic was reported, OUT or standard\n"
    "output could not be written, or memory ran out; 2 bad usage, a file that cannot\n"
    "be read, or an OUT that is refused\n";

// Block prints the finished text in CompileResult::lines; Gnu and Json are built from
// CompileResult::diagnostics. A result put together by hand has to fill both.
enum class Format { Block, Gnu, Json };

// An empty optional means the option was not given, which later selects the default. A repeated
// option overwrites the earlier one, so the last one counts.
struct Options {
    std::optional<std::string> dictionary;
    std::optional<std::string> output;
    Format format = Format::Block;
    bool map = false;
    bool warnings = false;
    std::optional<std::string> source;
};

// The window's output name, placed in the directory of the source.
std::string OutputNextToSource(const std::string& source)
{
    const std::filesystem::path path(source);
    // Only the file name is handed over, so a dot in a directory's name has no part in the naming.
    // For robots/spin.v2.dna the compiler sees spin.v2.dna and answers spin.kvo, and the directory
    // is put back below to give robots/spin.kvo.
    const std::string name = Compiler::OutputFileName(path.filename().string());
    if (!path.has_parent_path())
        return name;
    return (path.parent_path() / name).string();
}

// A null warnings pointer means they were not asked for, while an empty list means they were and
// none was found. The text formats print nothing in both cases, but the JSON report then differs:
// no "warnings" key for null, an empty array for an empty list.
void Print(const CompileResult& result, Format format, const std::string& source, const std::string& output,
           const std::vector<Warning>* warnings)
{
    // The JSON report carries the warnings inside its one object, so this branch returns before
    // the text loop at the end; lines after the object would leave output that no longer parses as
    // one JSON value.
    if (format == Format::Json) {
        // The same rule as the last line of RunCompile: one diagnostic or more gives 1, none gives
        // 0. Warnings do not count.
        const int status = result.diagnostics.empty() ? kDone : kFailed;
        std::printf("%s\n", CompileReport(source, output, status, result.diagnostics, warnings).c_str());
        return;
    }
    if (format == Format::Gnu) {
        for (const Diagnostic& diagnostic : result.diagnostics)
            PrintDiagnosticLine(stdout, source, diagnostic);
    } else {
        for (const std::string& line : result.lines)
            std::printf("%s\n", Shown(line).c_str());
    }
    if (warnings == nullptr)
        return;
    // Block has no form of its own for warnings, so both text formats print them in the one-line
    // style.
    for (const Warning& warning : *warnings)
        PrintWarningLines(stdout, source, warning);
}

// The warnings of the source just compiled: an analysis of its own beside
// the compile, which it leaves as it is.
std::vector<Warning> SourceWarnings(std::string_view sourceText, std::string_view dictionaryText,
                                    const CompileResult& result, const std::string& source)
{
    // CompileSourceText takes texts and hands back no compiler, so the analysis builds its own
    // from the dictionary text already in memory.
    const Compiler dictionary(Compiler::DictionaryText{dictionaryText});
    const SourceOutline outline = OutlineSource(sourceText, dictionary);
    return FindWarnings(dictionary, outline, result.diagnostics, source);
}

// What a pass reports when its output cannot be opened: the compiler's own
// diagnostic, on line 0, before any line is read.
CompileResult OutputNotOpened(const std::string& output)
{
    // No source line is compiled here, so an empty dictionary is enough to get the message worded
    // and recorded.
    Compiler reporter(Compiler::DictionaryText{});
    reporter.Report(0, message::kOutputNotOpened, output);
    // The lines serve the block format and the records serve gnu and json, so the caller can print
    // this result in whichever format was chosen. The program and the map keep their initial
    // values, and the caller returns without using them.
    CompileResult result;
    result.lines = reporter.Diagnostics().Lines();
    result.diagnostics = reporter.DiagnosticRecords();
    return result;
}

// The view need not end in a null character, hence the explicit length in the format. Returning
// the status lets the caller report and leave in one statement.
int CannotRead(std::string_view what, const std::string& path, const ReadProblem& problem)
{
    std::fprintf(stderr, "wyrmeld compile: cannot read %.*s '%s': %s\n", static_cast<int>(what.size()), what.data(),
                 path.c_str(), problem.reason.c_str());
    return kBadUsage;
}

}  // namespace

// Words are handled from left to right and the first one that ends the run decides: "-h --bogus"
// shows the help and returns 0, while "--bogus -h" is a usage error. Nothing on disk is looked at
// until all words have been accepted.
int RunCompile(std::span<const std::string_view> args)
{
    Options options;
    Arguments arguments("compile", args);
    while (arguments.Next()) {
        const std::string_view arg = arguments.Word();
        // Tested before the option names, so a word that Arguments counts as an operand is taken
        // as SOURCE whatever it looks like. A second one is an error and does not replace the
        // first.
        if (arguments.IsOperand()) {
            if (options.source)
                return arguments.UsageError("more than one SOURCE given ('" + *options.source + "', '" +
                                            std::string(arg) + "')");
            options.source = std::string(arg);
            continue;
        }
        if (arg == "-h" || arg == "--help") {
            std::fputs(kCompileUsage, stdout);
            return kDone;
        }
        if (arg == "--map") {
            options.map = true;
            continue;
        }
        if (arg == "--dictionary") {
            // An empty result from Value means that no file name followed, so the option itself
            // can be tested straight after the assignment.
            options.dictionary = arguments.Value();
            if (!options.dictionary)
                return arguments.UsageError("--dictionary needs a file name");
            continue;
        }
        if (arg == "-o") {
            options.output = arguments.Value();
            if (!options.output)
                return arguments.UsageError("-o needs a file name");
            continue;
        }
        if (arg == "--format") {
            const std::optional<std::string> format = arguments.Value();
            if (!format)
                return arguments.UsageError("--format needs gnu, block or json");
            if (*format == "gnu") {
                options.format = Format::Gnu;
            } else if (*format == "block") {
                options.format = Format::Block;
            } else if (*format == "json") {
                options.format = Format::Json;
            } else {
                return arguments.UsageError("unknown format '" + *format + "' (use gnu, block or json)");
            }
            continue;
        }
        if (arg == "--warnings") {
            options.warnings = true;
            continue;
        }
        return arguments.UsageError("unknown option '" + std::string(arg) + "'");
    }
    // Checked after the loop because SOURCE may stand before, between or after the options.
    if (!options.source)
        return arguments.UsageError("no SOURCE given");

    const std::optional<std::string> dictionary = FindDataFile(kDictionaryFileName, options.dictionary);
    if (!dictionary) {
        // A dictionary named on the command line gets no fallback to the default places: when it
        // is not a regular file the run ends here. The message therefore names either the given
        // file or the default name that was searched for.
        if (options.dictionary) {
            std::fprintf(stderr, "wyrmeld compile: cannot read dictionary '%s'\n", options.dictionary->c_str());
        } else {
            std::fprintf(stderr, "wyrmeld compile: dictionary '%.*s' not found\n",
                         static_cast<int>(kDictionaryFileName.size()), kDictionaryFileName.data());
        }
        return kBadUsage;
    }

    // The output is checked before anything is read, so that a source that
    // can be read only once is not used up by a run that is refused.
    const std::string output = options.output ? *options.output : OutputNextToSource(*options.source);
    // Writing over either of these would destroy an input, so "-o spin.dna spin.dna" is refused
    // with status 2. Open gets the same list again below.
    const std::string inputs[] = {*options.source, *dictionary};
    if (const std::optional<std::string> refused = RefusedOutput(output, inputs)) {
        std::fprintf(stderr, "wyrmeld compile: cannot write '%s': %s\n", output.c_str(), refused->c_str());
        return kBadUsage;
    }
    // Both passes read the same bytes, read once; a read error is not taken
    // for the end of the file.
    std::variant<std::string, ReadProblem> dictionaryText = ReadInputFile(*dictionary);
    // Past this check the variant is known to hold the text, so the std::get calls further down
    // cannot throw. The same goes for the source.
    if (const ReadProblem* problem = std::get_if<ReadProblem>(&dictionaryText))
        return CannotRead("dictionary", *dictionary, *problem);
    // Read after the dictionary, so an unreadable dictionary ends the run before a source that can
    // be read only once has been touched.
    std::variant<std::string, ReadProblem> sourceText = ReadInputFile(*options.source);
    if (const ReadProblem* problem = std::get_if<ReadProblem>(&sourceText))
        return CannotRead("source", *options.source, *problem);

    // The output is opened before the passes, as each pass opens its own; one
    // that cannot be made stops the compile with the compiler's diagnostic.
    OutputFile file;
    // Unlike a refused name, this is reported as a diagnostic on stdout in the chosen format, with
    // status 1. The warnings are passed as null because no analysis has been made yet.
    if (const std::optional<OutputFile::Problem> problem = file.Open(output, inputs)) {
        Print(OutputNotOpened(output), options.format, *options.source, output, nullptr);
        return kFailed;
    }
    const CompileResult result =
        CompileSourceText(std::get<std::string>(sourceText), std::get<std::string>(dictionaryText),
                          options.map ? SourceMapChoice::Make : SourceMapChoice::Skip);
    // Sets the exit status at the end but does not stop the writing: a source with one diagnostic
    // still gives an output file, and the run returns 1.
    const bool reported = !result.diagnostics.empty();
    std::vector<Warning> warnings;
    if (options.warnings)
        warnings = SourceWarnings(std::get<std::string>(sourceText), std::get<std::string>(dictionaryText), result,
                                  *options.source);
    // Printed before the commit, so the diagnostics are out even when the file then cannot be
    // written.
    Print(result, options.format, *options.source, output, options.warnings ? &warnings : nullptr);

    // The file holds what the window's second pass leaves, a program cut
    // short by a diagnostic included; an I/O failure leaves the previous file.
    file.Write(result.program);
    if (const std::optional<std::string> failure = file.Commit()) {
        std::fprintf(stderr, "wyrmeld compile: cannot write '%s': %s\n", output.c_str(), failure->c_str());
        return kFailed;
    }
    std::string reason;
    // Reached only once the program is committed, so a failed program write leaves no new map
    // describing it. Without --map the first operand is false and WriteSourceMap is not called.
    // For robots/spin.kvo the map is robots/spin.kvo.map.
    if (options.map && !WriteSourceMap(result.map, *options.source, output, reason)) {
        std::fprintf(stderr, "wyrmeld compile: cannot write source map '%s': %s\n", SourceMapPath(output).c_str(),
                     reason.c_str());
        return kFailed;
    }
    return reported ? kFailed : kDone;
}

}  // namespace wyrmeld::cli

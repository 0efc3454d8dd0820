#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "cli/arguments.h"
#include "cli/commands.h"
#include "cli/data_files.h"
#include "cli/diagnostic_line.h"
#include "compiler/compiler.h"

namespace wyrmeld::cli {
namespace {

constexpr const char* kCompileUsage =
    "usage: wyrmeld compile [--dictionary FILE] [-o OUT] [--format gnu|block] SOURCE\n"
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
    "  -h, --help          show this help\n"
    "\n"
    "exit status: 0 no diagnostic, 1 a diagnostic was reported, 2 bad usage or an\n"
    "unreadable file\n";

enum class Format { Block, Gnu };

struct Options {
    std::optional<std::string> dictionary;
    std::optional<std::string> output;
    Format format = Format::Block;
    std::optional<std::string> source;
};

bool IsReadableFile(const std::string& path)
{
    std::error_code error;
    if (std::filesystem::is_directory(path, error))
        return false;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr)
        return false;
    std::fclose(file);
    return true;
}

// True when both names lead to one existing file.
bool IsSameFile(const std::string& first, const std::string& second)
{
    std::error_code error;
    return std::filesystem::equivalent(first, second, error);
}

// The window's output name, placed in the directory of the source.
std::string OutputNextToSource(const std::string& source)
{
    const std::filesystem::path path(source);
    const std::string name = Compiler::OutputFileName(path.filename().string());
    if (!path.has_parent_path())
        return name;
    return (path.parent_path() / name).string();
}

void PrintBlock(Compiler& compiler)
{
    DiagnosticList& lines = compiler.Diagnostics();
    lines.First();
    while (const std::string* line = lines.Current()) {
        std::printf("%s\n", line->c_str());
        lines.RemoveCurrent();
    }
}

void PrintGnu(const Compiler& compiler, const std::string& source)
{
    for (const Diagnostic& diagnostic : compiler.DiagnosticRecords())
        PrintDiagnosticLine(stdout, source, diagnostic);
}

}  // namespace

int RunCompile(std::span<const std::string_view> args)
{
    Options options;
    Arguments arguments("compile", args);
    while (arguments.Next()) {
        const std::string_view arg = arguments.Word();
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
        if (arg == "--dictionary") {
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
                return arguments.UsageError("--format needs gnu or block");
            if (*format == "gnu") {
                options.format = Format::Gnu;
            } else if (*format == "block") {
                options.format = Format::Block;
            } else {
                return arguments.UsageError("unknown format '" + *format + "' (use gnu or block)");
            }
            continue;
        }
        return arguments.UsageError("unknown option '" + std::string(arg) + "'");
    }
    if (!options.source)
        return arguments.UsageError("no SOURCE given");

    const std::optional<std::string> dictionary = FindDataFile(kDictionaryFileName, options.dictionary);
    if (!dictionary) {
        if (options.dictionary) {
            std::fprintf(stderr, "wyrmeld compile: cannot read dictionary '%s'\n", options.dictionary->c_str());
        } else {
            std::fprintf(stderr, "wyrmeld compile: dictionary '%.*s' not found\n",
                         static_cast<int>(kDictionaryFileName.size()), kDictionaryFileName.data());
        }
        return kBadUsage;
    }
    if (!IsReadableFile(*options.source)) {
        std::fprintf(stderr, "wyrmeld compile: cannot read source '%s'\n", options.source->c_str());
        return kBadUsage;
    }

    const std::string output = options.output ? *options.output : OutputNextToSource(*options.source);
    // Each pass empties its output before it reads the source.
    if (IsSameFile(output, *options.source)) {
        std::fprintf(stderr, "wyrmeld compile: the output '%s' would overwrite the source '%s'\n", output.c_str(),
                     options.source->c_str());
        return kBadUsage;
    }
    Compiler compiler(*dictionary);
    compiler.Compile(*options.source, output);
    compiler.Compile(*options.source, output);
    const bool reported = !compiler.DiagnosticRecords().empty();
    if (options.format == Format::Gnu)
        PrintGnu(compiler, *options.source);
    else
        PrintBlock(compiler);
    return reported ? kFailed : kDone;
}

}  // namespace wyrmeld::cli

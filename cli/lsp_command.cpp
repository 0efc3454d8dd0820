#include <cstdio>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>

#include "cli/arguments.h"
#include "cli/commands.h"
#include "cli/data_files.h"
#include "compiler/compiler.h"
#include "lsp/language_server.h"

namespace wyrmeld::cli {
namespace {

constexpr const char* kLspUsage = "usage: wyrmeld lsp [--dictionary FILE]\n"
                                  "\n"
                                  "Serves an editor as a language server for robot sources (.dna), over\n"
                                  "standard input and output: diagnostics and warnings, hover documentation,\n"
                                  "go to a label's definition, completion, the labels as symbols and semantic\n"
                                  "highlighting. The editor starts it; it ends when the editor says exit.\n"
                                  "\n"
                                  "options:\n"
                                  "  --dictionary FILE   command dictionary (default: Tavrin10.GOD in the working\n"
                                  "                      directory, else the installed copy)\n"
                                  "  -h, --help          show this help\n"
                                  "\n"
                                  "exit status: 0 after the editor's shutdown and exit, 1 when its input ended\n"
                                  "or it exited without shutdown, 2 bad usage or no dictionary\n";

}  // namespace

int RunLsp(std::span<const std::string_view> args)
{
    std::optional<std::string> dictionaryOption;
    Arguments arguments("lsp", args);
    while (arguments.Next()) {
        const std::string_view arg = arguments.Word();
        if (arg == "-h" || arg == "--help") {
            std::fputs(kLspUsage, stdout);
            return kDone;
        }
        if (arg == "--dictionary") {
            dictionaryOption = arguments.Value();
            if (!dictionaryOption)
                return arguments.UsageError("--dictionary needs a file name");
            continue;
        }
        if (arguments.IsOperand())
            return arguments.UsageError("unexpected operand '" + std::string(arg) + "'");
        return arguments.UsageError("unknown option '" + std::string(arg) + "'");
    }
    const std::optional<std::string> dictionary = FindDataFile(kDictionaryFileName, dictionaryOption);
    if (!dictionary) {
        if (dictionaryOption)
            std::fprintf(stderr, "wyrmeld lsp: cannot read dictionary '%s'\n", dictionaryOption->c_str());
        else
            std::fprintf(stderr, "wyrmeld lsp: dictionary '%.*s' not found\n",
                         static_cast<int>(kDictionaryFileName.size()), kDictionaryFileName.data());
        return kBadUsage;
    }
    std::ios::sync_with_stdio(false);
    const Compiler compiler(*dictionary);
    return lsp::RunLanguageServer(std::cin, std::cout, compiler);
}

}  // namespace wyrmeld::cli

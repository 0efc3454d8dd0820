#pragma once

// Runs the built wyrmeld tool, whose path the test program gets as WYRMELD_BINARY.
#ifndef WYRMELD_BINARY
#error "tests/support/tool_run.h needs WYRMELD_BINARY, the path of the built tool"
#endif

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "tests/support/files.h"

namespace wyrmeld::test_support {

struct ToolRun {
    int status = -1;  // the exit status; -1 when the tool did not exit
    std::string out;
    std::string err;
};

// The word in single quotes for the shell; a quote inside closes the quotes,
// stands escaped and opens them again.
inline std::string ShellQuoted(std::string_view word)
{
    std::string quoted = "'";
    for (const char character : word) {
        if (character == '\'')
            quoted += "'\\''";
        else
            quoted += character;
    }
    return quoted + "'";
}

// Runs the tool at TOOL with the words in the current working directory, with
// the VARIABLES (NAME=VALUE words) added to its environment and nothing on its
// input. Its output is caught outside the working directory, so the directory
// holds only what the tool itself writes.
inline ToolRun RunToolAt(const std::string& tool, const std::vector<std::string>& variables,
                         const std::vector<std::string>& words)
{
    const std::string capture =
        (std::filesystem::temp_directory_path() / ("wyrmeld-tool-" + std::to_string(::getpid()))).string();
    const std::filesystem::path out = capture + ".out";
    const std::filesystem::path err = capture + ".err";
    std::string command;
    if (!variables.empty()) {
        command = "env";
        for (const std::string& variable : variables)
            command += " " + ShellQuoted(variable);
        command += " ";
    }
    command += ShellQuoted(tool);
    for (const std::string& word : words)
        command += " " + ShellQuoted(word);
    command += " >" + ShellQuoted(out.string()) + " 2>" + ShellQuoted(err.string()) + " </dev/null";
    const int raw = std::system(command.c_str());
    ToolRun run;
    run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    run.out = ReadText(out);
    run.err = ReadText(err);
    std::error_code ignored;
    std::filesystem::remove(out, ignored);
    std::filesystem::remove(err, ignored);
    return run;
}

// Runs the built tool, as RunToolAt.
inline ToolRun RunTool(const std::vector<std::string>& words) { return RunToolAt(WYRMELD_BINARY, {}, words); }

}  // namespace wyrmeld::test_support

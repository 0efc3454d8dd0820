// The headless battle of the command-line tool under a program that floods
// the trace: however long it runs, and wherever its output goes, the tool's
// memory stays that of one event.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "machine/program_builder.h"
#include "tests/limits/limits_support.h"

namespace wyrmeld::test_support {
namespace {

struct ToolRun {
    int status = -1;
    long peakKilobytes = 0;
};

// Runs the tool with the words, its output thrown away, and measures the
// child's peak resident memory.
ToolRun RunTool(const std::vector<std::string>& words, const std::string& directory)
{
    std::vector<char*> arguments;
    std::string binary = WYRMELD_BINARY;
    arguments.push_back(binary.data());
    std::vector<std::string> copies = words;
    for (std::string& word : copies)
        arguments.push_back(word.data());
    arguments.push_back(nullptr);

    const pid_t child = ::fork();
    if (child == 0) {
        if (::chdir(directory.c_str()) != 0)
            ::_exit(127);
        const int devnull = ::open("/dev/null", O_RDWR);
        ::dup2(devnull, 0);
        ::dup2(devnull, 1);
        ::dup2(devnull, 2);
        // Under the address sanitizer freed memory waits in a quarantine
        // that would look like growth; keep it small.
        const char* options = std::getenv("ASAN_OPTIONS");
        const std::string asan = std::string(options != nullptr ? options : "") + ":quarantine_size_mb=1";
        ::setenv("ASAN_OPTIONS", asan.c_str(), 1);
        ::execv(arguments[0], arguments.data());
        ::_exit(127);
    }
    ToolRun run;
    int status = 0;
    struct rusage usage {};
    if (child < 0 || ::wait4(child, &status, 0, &usage) != child)
        return run;
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.peakKilobytes = usage.ru_maxrss;
    return run;
}

TEST(BattleCommandLimits, AFloodOfTraceLinesKeepsTheToolsMemoryFlat)
{
    ScratchDirectory directory;
    ProgramBuilder flood;
    flood.Label("top").Load(7.0);
    for (int line = 0; line < 100; ++line)
        flood.Trace(line);
    flood.Jump("top");
    ASSERT_EQ(flood.WriteFile(directory.File("flood.kvo")), 1);
    const std::string configuration = WYRMELD_DATA_DIR "/World.Cfg";

    struct Case {
        const char* name;
        std::vector<std::string> options;
    };
    const Case cases[] = {
        {"trace lines printed", {}},
        {"quiet, with a record", {"--quiet", "--record", "record.jsonl"}},
        {"trace lines printed and a record", {"--record", "record.jsonl"}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        auto words = [&](const std::string& ticks) {
            std::vector<std::string> all = {"battle", "--config", configuration, "--max-ticks", ticks};
            all.insert(all.end(), test.options.begin(), test.options.end());
            all.insert(all.end(), {"flood.kvo", "flood.kvo", "flood.kvo", "flood.kvo"});
            return all;
        };
        const ToolRun brief = RunTool(words("200"), directory.Path().string());
        // Ten times as long: some 230,000 trace lines.
        const ToolRun lengthy = RunTool(words("2000"), directory.Path().string());
        ASSERT_EQ(brief.status, 0);
        ASSERT_EQ(lengthy.status, 0);
        EXPECT_LT(lengthy.peakKilobytes, brief.peakKilobytes + 8 * 1024);
    }
}

}  // namespace
}  // namespace wyrmeld::test_support

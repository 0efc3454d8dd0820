// The language server with a real client: Neovim's own LSP client, set up by
// the shipped snippet, opens a source with mistakes and asks for hover and
// go to definition. Neovim runs headless; the test waits for it a bounded
// time and stops it by its process id.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/directories.h"
#include "tests/support/files.h"

namespace {

namespace fs = std::filesystem;

// Starts the program with the words; its output goes to the log file.
pid_t Start(const std::vector<std::string>& words, const fs::path& log)
{
    const pid_t pid = ::fork();
    if (pid != 0)
        return pid;
    std::vector<char*> argv;
    for (const std::string& word : words)
        argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    const int input = ::open("/dev/null", O_RDONLY);
    const int output = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(input, 0);
    ::dup2(output, 1);
    ::dup2(output, 2);
    ::execvp(argv[0], argv.data());
    ::_exit(127);
}

// Waits for the process at most the given time; kills it when it is still
// running. True when it ended by itself.
bool WaitOrKill(pid_t pid, std::chrono::seconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        int status = 0;
        if (::waitpid(pid, &status, WNOHANG) == pid)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return false;
}

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);)
        lines.push_back(line);
    return lines;
}

TEST(Neovim, ShowsDiagnosticsHoverAndDefinitionFromTheServer)
{
    wyrmeld::test_support::TemporaryDirectory directory;
    const fs::path source = directory.Path() / "aim.dna";
    wyrmeld::test_support::WriteText(source, "CANNON 50\n"
                                             "FIRE TARGETBEARNG\n"
                                             "*AIM\n"
                                             "GOTO AIM\n"
                                             "LET X = 5 +\n");
    const fs::path result = directory.Path() / "result.txt";
    const std::string check = std::string("let g:wyrmeld_check = ['") + result.string() + "', '" +
                              WYRMELD_SOURCE_DIR "/editors/neovim/wyrmeld.lua', '" WYRMELD_BINARY "', '" +
                              WYRMELD_DATA_DIR "/Tavrin10.GOD', '" + source.string() + "']";
    const pid_t nvim = Start({"nvim", "--headless", "--clean", "-n", "--cmd", check, "-c",
                              "luafile " WYRMELD_SOURCE_DIR "/tests/lsp/neovim_check.lua"},
                             directory.Path() / "nvim.log");
    ASSERT_GT(nvim, 0);
    EXPECT_TRUE(WaitOrKill(nvim, std::chrono::seconds(90))) << "neovim did not finish";

    const std::vector<std::string> lines = Lines(wyrmeld::test_support::ReadText(result));
    const std::vector<std::string> expected = {
        "filetype\twyrmeld",
        "commentstring\t#%s",
        "diagnostic\t1:5 2 the variable TARGETBEARNG is read but never assigned, so it is always 0 (did you mean "
        "TARGETBEARING?)",
        "diagnostic\t4:0 2 no jump reaches this line: the GOTO on line 4 jumps away and no label follows it (put a "
        "label before this line and jump to it, or remove the line)",
        "diagnostic\t4:10 2 the expression ends in the operator '+', which has no value after it (write the missing "
        "value after '+' or remove the operator)",
        "hover\t**FIRE** (statement) `FIRE heading`  fires a shell (below)  If the cannon is ready (its buffer holds "
        "**more** than one shot's cost) and one shot costs more than 0: takes one shot's cost from the buffer and "
        "launches a shell of that power from the own position, flying along the truncated heading (not reduced to "
        "0–359; 400 flies like 40). Otherwise nothing.",
        "definition\t" + source.string() + ":2:0",
        "done\tyes",
    };
    EXPECT_EQ(lines, expected) << wyrmeld::test_support::ReadText(directory.Path() / "nvim.log");
}

}  // namespace

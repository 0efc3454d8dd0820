/*
 * Turns the process's arguments into one call of a command's function, and that call's result into
 * the exit status. The standard streams are put in order first, before a command can open a file;
 * then the first word picks the command and the remaining words are passed on unread. Standard
 * output is checked last, after the command has returned, since buffered text may fail only when
 * it is flushed. Running out of memory goes through the same final check as a normal return.
 */
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <string_view>
#include <vector>

#include "cli/commands.h"

namespace {

constexpr const char* kUsage =
    "usage: wyrmeld <command> [options]\n"
    "\n"
    "commands:\n"
    "  compile [--dictionary FILE] [-o OUT] [--format gnu|block|json] [--warnings] SOURCE\n"
    "      compile a robot source (.dna) into a robot program (.kvo)\n"
    "  battle [--config FILE] [--max-ticks N] [--record FILE] [--max-record-bytes N] [--json] [--quiet]\n"
    "         SLOT1 [SLOT2 [SLOT3 [SLOT4]]]\n"
    "  battle [options] BATTLE.wyb\n"
    "      run one battle without a window; a slot is a .kvo or .dna file, or - for none;\n"
    "      --save FILE writes a battle file (.wyb), which runs the same battle again\n"
    "  render [--from T] [--to T] [--scale N] (-o FILE.gif | --png DIR) SLOT... | BATTLE.wyb\n"
    "      draw a battle's arena as the runtime window does, into an animated GIF or PNG files\n"
    "  disasm [--map MAP] PROGRAM\n"
    "      list a robot program's instructions, with its source lines and names from a map\n"
    "  lsp [--dictionary FILE]\n"
    "      serve an editor as a language server over standard input and output\n"
    "  tournament [--duels] [--melee] [--sample N --seed S] [--jobs N] [--json FILE] ... ROBOT...\n"
    "      rank robots by battles in every seat, on every core (or on a cluster: --plan, --run, --merge)\n"
    "\n"
    "Run 'wyrmeld <command> --help' for the options of a command.\n";

// A standard stream that was closed gets a placeholder, so that no file the
// tool opens takes its number and receives what was meant for the stream.
// The placeholder is open the wrong way round: writing to a closed standard
// output still fails, and the tool says so.
void HoldClosedStandardStreams()
{
    // Ascending order matters: open takes the lowest free number, so with 0 and 1 both closed the
    // first pass fills 0 and the second fills 1.
    for (int stream = 0; stream <= 2; ++stream) {
        // EBADF is the error that means the descriptor is closed; a stream that is open, or fails
        // in another way, is left alone.
        if (::fcntl(stream, F_GETFD) != -1 || errno != EBADF)
            continue;
        const int placeholder = ::open("/dev/null", stream == 0 ? O_WRONLY : O_RDONLY);
        if (placeholder >= 0 && placeholder != stream)
            ::close(placeholder);
    }
}

// Results that never reached standard output make the run a failure.
int CheckStandardOutput(std::string_view command, int status)
{
    // fflush sets errno only when it fails, so a value left by an earlier call has to be cleared
    // or it would be reported as the reason.
    errno = 0;
    const bool flushed = std::fflush(stdout) == 0;
    const int error = errno;
    // The error flag also catches a write that failed earlier, when the buffer filled up, even if
    // this flush had nothing left to do. The errno of that write is gone by now, hence the general
    // wording below.
    if (flushed && std::ferror(stdout) == 0)
        return status;
    std::fprintf(stderr, "wyrmeld %.*s: cannot write standard output: %s\n", static_cast<int>(command.size()),
                 command.data(), error != 0 ? std::strerror(error) : "a write failed");
    // A status that already tells of a failure is kept, so a usage error does not turn into
    // kFailed.
    return status == wyrmeld::cli::kDone ? wyrmeld::cli::kFailed : status;
}

int RunCommand(std::string_view command, std::span<const std::string_view> rest)
{
    if (command == "--help" || command == "-h" || command == "help") {
        std::fputs(kUsage, stdout);
        return wyrmeld::cli::kDone;
    }
    if (command == "--version") {
        std::printf("wyrmeld %s\n", WYRMELD_VERSION);
        return wyrmeld::cli::kDone;
    }
    if (command == "compile")
        return wyrmeld::cli::RunCompile(rest);
    if (command == "battle")
        return wyrmeld::cli::RunBattle(rest);
    if (command == "render")
        return wyrmeld::cli::RunRender(rest);
    if (command == "lsp")
        return wyrmeld::cli::RunLsp(rest);
    if (command == "disasm")
        return wyrmeld::cli::RunDisasm(rest);
    if (command == "tournament")
        return wyrmeld::cli::RunTournament(rest);
    std::fprintf(stderr, "wyrmeld: unknown command '%.*s'\n%s", static_cast<int>(command.size()), command.data(),
                 kUsage);
    return wyrmeld::cli::kBadUsage;
}

}  // namespace

int main(int argc, char** argv)
{
    HoldClosedStandardStreams();
    std::vector<std::string_view> words(argv + 1, argv + argc);
    if (words.empty()) {
        std::fputs(kUsage, stderr);
        return wyrmeld::cli::kBadUsage;
    }
    const std::string_view command = words.front();
    // Empty when the command stands alone. The views point into argv, and the span into words,
    // which lives until main returns.
    const std::span<const std::string_view> rest(words.data() + 1, words.size() - 1);
    int status = wyrmeld::cli::kFailed;
    try {
        status = RunCommand(command, rest);
    } catch (const std::bad_alloc&) {
        // Outputs in progress were dropped on the way here, leaving any
        // previous file as it was.
        std::fprintf(stderr, "wyrmeld %.*s: out of memory\n", static_cast<int>(command.size()), command.data());
        status = wyrmeld::cli::kFailed;
    }
    return CheckStandardOutput(command, status);
}

#include <cstdio>
#include <string_view>
#include <vector>

#include "cli/commands.h"

namespace {

constexpr const char* kUsage =
    "usage: wyrmeld <command> [options]\n"
    "\n"
    "commands:\n"
    "  compile [--dictionary FILE] [-o OUT] [--format gnu|block] SOURCE\n"
    "      compile a robot source (.dna) into a robot program (.kvo)\n"
    "  battle [--config FILE] [--max-ticks N] [--record FILE] [--json] [--quiet] SLOT1 [SLOT2 [SLOT3 [SLOT4]]]\n"
    "      run one battle without a window; a slot is a .kvo or .dna file, or - for none\n"
    "\n"
    "Run 'wyrmeld <command> --help' for the options of a command.\n";

}  // namespace

int main(int argc, char** argv)
{
    std::vector<std::string_view> words(argv + 1, argv + argc);
    if (words.empty()) {
        std::fputs(kUsage, stderr);
        return wyrmeld::cli::kBadUsage;
    }
    const std::string_view command = words.front();
    const std::span<const std::string_view> rest(words.data() + 1, words.size() - 1);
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
    std::fprintf(stderr, "wyrmeld: unknown command '%.*s'\n%s", static_cast<int>(command.size()), command.data(), kUsage);
    return wyrmeld::cli::kBadUsage;
}

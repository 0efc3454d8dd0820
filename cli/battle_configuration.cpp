/*
 * Settles which parts configuration a battle uses and reports its flaws on standard error.
 * FindDataFile picks the path, the file is read once into memory, those bytes are checked, and
 * only then are they handed to the caller. Problems in the contents are only warnings; a file that
 * is named but not found, or found but not readable, ends the preparation.
 */
#include "cli/battle_configuration.h"

#include <cstdio>
#include <variant>
#include <vector>

#include "cli/data_files.h"
#include "files/input_file.h"
#include "robot/configuration.h"

namespace wyrmeld::cli {
namespace {

constexpr std::string_view kConfigurationFileName = "World.Cfg";

// The views need not end in a zero byte, so their lengths go along as the int precision that
// "%.*s" expects.
void Warn(std::string_view command, std::string_view what)
{
    std::fprintf(stderr, "wyrmeld %.*s: %.*s\n", static_cast<int>(command.size()), command.data(),
                 static_cast<int>(what.size()), what.data());
}

}  // namespace

std::optional<std::string> PrepareBattleConfiguration(std::string_view command, const std::optional<std::string>& given,
                                                      std::string* text)
{
    std::optional<std::string> configuration = FindDataFile(kConfigurationFileName, given);
    // Only a file asked for by name is an error when missing; without one the search may come up
    // empty.
    if (!configuration && given) {
        Warn(command, "cannot read configuration '" + *given + "'");
        return std::nullopt;
    }
    if (!configuration) {
        // As in the window: the robots then keep their default parts.
        configuration = std::string(kConfigurationFileName);
        for (const std::string& problem : CheckConfigurationFile(*configuration))
            Warn(command, problem);
        if (text != nullptr)
            text->clear();
        return configuration;
    }
    if (!given && *configuration != kConfigurationFileName) {
        Warn(command, "no '" + std::string(kConfigurationFileName) + "' in the working directory; reading '" +
                          *configuration + "'");
    }
    // A read error is not the end of the file: the robots would get parts
    // cut short without a word.
    std::variant<std::string, ReadProblem> read = ReadInputFile(*configuration);
    if (const ReadProblem* problem = std::get_if<ReadProblem>(&read)) {
        Warn(command, "cannot read configuration '" + *configuration + "': " + problem->reason);
        return std::nullopt;
    }
    // The check must come before the move below, which empties the text it reads.
    for (const std::string& problem : CheckConfiguration(std::get<std::string>(read), *configuration))
        Warn(command, problem);
    if (text != nullptr)
        *text = std::move(std::get<std::string>(read));
    return configuration;
}

}  // namespace wyrmeld::cli

#include "cli/battle_configuration.h"

#include <cstdio>
#include <vector>

#include "cli/data_files.h"
#include "robot/configuration.h"

namespace wyrmeld::cli {
namespace {

constexpr std::string_view kConfigurationFileName = "World.Cfg";

void Warn(std::string_view command, std::string_view what)
{
    std::fprintf(stderr, "wyrmeld %.*s: %.*s\n", static_cast<int>(command.size()), command.data(),
                 static_cast<int>(what.size()), what.data());
}

}  // namespace

std::optional<std::string> PrepareBattleConfiguration(std::string_view command,
                                                      const std::optional<std::string>& given)
{
    std::optional<std::string> configuration = FindDataFile(kConfigurationFileName, given);
    if (!configuration && given) {
        Warn(command, "cannot read configuration '" + *given + "'");
        return std::nullopt;
    }
    if (!configuration) {
        // As in the window: the robots then keep their default parts.
        configuration = std::string(kConfigurationFileName);
    } else if (!given && *configuration != kConfigurationFileName) {
        Warn(command, "no '" + std::string(kConfigurationFileName) + "' in the working directory; reading '" +
                          *configuration + "'");
    }
    for (const std::string& problem : CheckConfigurationFile(*configuration))
        Warn(command, problem);
    return configuration;
}

}  // namespace wyrmeld::cli

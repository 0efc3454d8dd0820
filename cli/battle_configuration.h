#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace wyrmeld::cli {

// The parts configuration for a subcommand that runs battles ("battle",
// "tournament"): the given file, else "World.Cfg" in the working directory,
// else the copy installed with the program. Prints on standard error, each
// line starting "wyrmeld COMMAND: ", which file is read when it is not the
// working directory's "World.Cfg", then one warning per problem found in it
// (CheckConfigurationFile). Without any file the robots get the default parts
// and the path returned names the missing "World.Cfg". The file is read once,
// every read checked; with text, its bytes are kept there for the robots to
// read from memory (empty without a file, which leaves the default parts).
// nullopt, after printing why, when the file found cannot be read.
std::optional<std::string> PrepareBattleConfiguration(std::string_view command, const std::optional<std::string>& given,
                                                      std::string* text = nullptr);

}  // namespace wyrmeld::cli

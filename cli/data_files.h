#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace wyrmeld::cli {

// Finds a shipped data file ("World.Cfg", "Tavrin10.GOD"): the file given on
// the command line when there is one (it must exist), else the bare name in
// the working directory, else the copy installed with the program, else the
// copy in the source tree the program was built from. nullopt when none exists.
std::optional<std::string> FindDataFile(std::string_view bareName, const std::optional<std::string>& given);

}  // namespace wyrmeld::cli

#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "robot/parts.h"

namespace wyrmeld {

// The four parts that the parts configuration ("World.Cfg") sets.
struct ConfiguredParts {
    BatteryParts& battery;
    DashParts& dash;
    ShieldParts& shield;
    CannonParts& cannon;
};

// Longest piece of text read as one line; longer lines are read in pieces.
inline constexpr std::size_t kConfigurationLineLength = 255;
// Keys longer than this never match.
inline constexpr std::size_t kConfigurationKeyLength = 127;

// Reads the configuration file at path into the parts. A file that cannot be
// opened leaves the parts as they are; nothing is reported.
void LoadConfiguration(const std::string& path, ConfiguredParts parts);
// The same reader over text held in memory.
void ReadConfiguration(std::string_view text, ConfiguredParts parts);

// The longest prefix of text that is a decimal number ([sign] digits
// [. digits] [e [sign] digits], with digits on at least one side of the
// point), read as a double; nothing when there is no such prefix. Hex forms,
// "inf" and "nan" are not numbers here.
std::optional<double> ReadDecimalPrefix(std::string_view text);

// A line whose key has no readable value takes the value of the most recent
// line that had one. That value is kept for the whole run of the program, so
// a later load starts from what the last one left; 0.0 before any.
double PreviousConfigurationValue();
// Puts the kept value back to 0.0, as at program start (for tests).
void ResetPreviousConfigurationValue();

}  // namespace wyrmeld

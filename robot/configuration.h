#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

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

// What the reader carries from line to line and from load to load: a line
// whose key has no readable value takes the value of the most recent line
// that had one, whatever its key; 0.0 before any.
struct ConfigurationCarry {
    double previousValue = 0.0;
};

// The carry kept for the whole run of the program: the window and the battle
// tool load every robot through it, so a later load starts from what the last
// one left.
ConfigurationCarry& ProgramConfigurationCarry();

// Where a robot reads its parts configuration: the file at path, opened at
// every load as the window does, or text read once and held in memory (a
// tournament shares one copy between its threads). carry is the battle's own
// when set, else the program's.
struct ConfigurationSource {
    std::string path;
    const std::string* text = nullptr;
    ConfigurationCarry* carry = nullptr;
};

// Reads the configuration file at path into the parts. A file that cannot be
// opened leaves the parts as they are; nothing is reported.
void LoadConfiguration(const std::string& path, ConfiguredParts parts, ConfigurationCarry& carry);
void LoadConfiguration(const std::string& path, ConfiguredParts parts);
// The same reader over text held in memory.
void ReadConfiguration(std::string_view text, ConfiguredParts parts, ConfigurationCarry& carry);
void ReadConfiguration(std::string_view text, ConfiguredParts parts);
// Reads from the source's text when it has one, else from its file.
void LoadConfiguration(const ConfigurationSource& source, ConfiguredParts parts);

// What a player should hear of in a configuration, one line of text each,
// starting with the name: lines with an unknown key (they set nothing), lines
// with a known key but no value (they take the previous value), then values
// that make every battle pointless (an empty battery, no output, cannons that
// never charge or fire shells without energy). A file that cannot be read is
// one more line, and its pointless values are those of the default parts.
// Checking changes nothing the reader keeps: the previous value starts from
// the one the next load would start from and is left as it was. At most
// kMostConfigurationLineProblems line problems are listed, then one line
// counts the rest.
std::vector<std::string> CheckConfiguration(std::string_view text, std::string_view name);
std::vector<std::string> CheckConfigurationFile(const std::string& path);
inline constexpr std::size_t kMostConfigurationLineProblems = 10;

// A value is the longest decimal prefix (ReadDecimalPrefix) of the text
// after the key and its spaces.

// The value the program's carry holds.
double PreviousConfigurationValue();
// Puts the program's carry back to 0.0, as at program start (for tests).
void ResetPreviousConfigurationValue();

}  // namespace wyrmeld

#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "world/battle_driver.h"

namespace wyrmeld {

// A battle to share (docs/battle-file.md): everything a battle is made from,
// so that running it again anywhere gives the same battle event for event.
// Stored as JSON (".wyb") with the programs' bytes in base64.
struct BattleFile {
    static constexpr std::string_view kFormat = "wyrmeld-battle";
    static constexpr int kVersion = 1;

    struct Seat {
        std::string name;  // the file the program came from, as shown in results
        std::vector<std::uint8_t> program;
    };

    // Robots 1 to 4; an empty seat still uses up its robot number.
    std::array<std::optional<Seat>, 4> seats;
    // The parts configuration's text ("World.Cfg"), read from memory when
    // the battle runs again; and the name it was read under.
    std::string configuration;
    std::string configurationName;
    // The event after which the battle stops when it is not decided.
    std::int64_t maxTicks = 100000;
    // The version of the program that wrote the file, for people to read.
    std::string programVersion;

    // The driver's slots: an image for every seat that holds a program.
    std::vector<RobotProgram> Slots() const;
};

// The file's JSON text, and back: nothing and a one-line reason for text that
// is not a battle file of this version (another JSON file, a newer version,
// a member missing or of the wrong kind, bad base64).
std::string BattleFileText(const BattleFile& battle);
std::optional<BattleFile> ParseBattleFile(std::string_view text, std::string& reason);

// Writes safely (a temporary file in the same folder, renamed into place);
// a failure leaves an older file whole.
bool WriteBattleFile(const std::string& path, const BattleFile& battle, std::string& reason);
std::optional<BattleFile> ReadBattleFile(const std::string& path, std::string& reason);

// Base64 (RFC 4648, with padding), as the file holds programs.
std::string EncodeBase64(const std::vector<std::uint8_t>& bytes);
std::optional<std::vector<std::uint8_t>> DecodeBase64(std::string_view text);

}  // namespace wyrmeld

/*
 * Builds the battle the viewer shows, either by opening a battle file or by reading and compiling
 * robot programs seat by seat. Both loaders give up at the first failure with a message in reason,
 * so a partly filled battle does not reach the caller. LoadRobots settles the configuration before
 * the robots. The position in the program list is the index for the battle's seats, the maps and
 * the sources alike.
 */
#include "viewer/battle_loading.h"

#include <variant>

#include "cli/data_files.h"
#include "compiler/compiler.h"
#include "files/input_file.h"

namespace wyrmeld {
namespace {

// Only text is folded to lower case, so ending must be given in lower case. The folding covers A
// to Z and does not depend on the locale.
bool EndsWithIgnoringCase(const std::string& text, std::string_view ending)
{
    if (text.size() < ending.size()) {
        return false;
    }
    for (std::size_t i = 0; i < ending.size(); ++i) {
        // Lines up the two ends: for "a.WYB" and ".wyb" the comparison starts at index 5 - 4 = 1.
        char c = text[text.size() - ending.size() + i];
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
        if (c != ending[i]) {
            return false;
        }
    }
    return true;
}

std::optional<std::string> ReadText(const std::string& path, std::string_view what, std::string& reason)
{
    std::variant<std::string, ReadProblem> read = ReadInputFile(path);
    if (const ReadProblem* problem = std::get_if<ReadProblem>(&read)) {
        reason = "cannot read " + std::string(what) + " '" + path + "': " + problem->reason;
        return std::nullopt;
    }
    // Moves the text out of the variant, which saves a copy of the whole file.
    return std::get<std::string>(std::move(read));
}

}  // namespace

bool IsBattleFileName(const std::string& path) { return EndsWithIgnoringCase(path, ".wyb"); }

std::optional<LoadedBattle> LoadBattleFile(const std::string& path, std::string& reason)
{
    std::string why;
    std::optional<BattleFile> file = ReadBattleFile(path, why);
    if (!file) {
        reason = "cannot open battle file '" + path + "': " + why;
        return std::nullopt;
    }
    LoadedBattle loaded;
    loaded.battle = std::move(*file);
    loaded.battlePath = path;
    return loaded;
}

std::optional<LoadedBattle> LoadRobots(const std::vector<std::string>& programs,
                                       const std::optional<std::string>& configuration, std::string& reason)
{
    // Checked before anything is indexed by seat, since maps and sources have exactly four places.
    if (programs.size() > kMostRobots) {
        reason = "a battle holds at most four robots, " + std::to_string(programs.size()) + " were given";
        return std::nullopt;
    }
    LoadedBattle loaded;
    loaded.battle.maxTicks = kViewerMaxTicks;
    const std::optional<std::string> configurationPath = cli::FindDataFile("World.Cfg", configuration);
    // A configuration that was asked for must be found. When none was asked for, a missing
    // World.Cfg is no failure: only the name is filled in below and the text is left alone.
    if (configuration && !configurationPath) {
        reason = "cannot read configuration '" + *configuration + "'";
        return std::nullopt;
    }
    if (configurationPath) {
        std::optional<std::string> text = ReadText(*configurationPath, "configuration", reason);
        if (!text) {
            return std::nullopt;
        }
        loaded.battle.configuration = std::move(*text);
        loaded.battle.configurationName = *configurationPath;
    } else {
        loaded.battle.configurationName = "World.Cfg";
    }

    std::optional<std::string> dictionary;
    for (std::size_t seat = 0; seat < programs.size(); ++seat) {
        const std::string& name = programs[seat];
        // A skipped seat keeps its number: "a.dna", "-", "b.dna" fill seats 0 and 2.
        if (name == "-" || name.empty()) {
            continue;
        }
        BattleFile::Seat& entry = loaded.battle.seats[seat].emplace();
        entry.name = name;
        // Any other ending is taken as a compiled program and copied byte for byte; such a seat
        // gets no map and no source name.
        if (!EndsWithIgnoringCase(name, ".dna")) {
            std::optional<std::string> bytes = ReadText(name, "robot program", reason);
            if (!bytes) {
                return std::nullopt;
            }
            entry.program.assign(bytes->begin(), bytes->end());
            continue;
        }
        // Looked up at the first source and kept for the following ones, so a battle of compiled
        // programs alone does not need a dictionary.
        if (!dictionary) {
            const std::optional<std::string> dictionaryPath = cli::FindDataFile(kDictionaryFileName, std::nullopt);
            if (!dictionaryPath) {
                reason = "dictionary '" + std::string(kDictionaryFileName) + "' not found, needed for '" + name + "'";
                return std::nullopt;
            }
            dictionary = ReadText(*dictionaryPath, "dictionary", reason);
            if (!dictionary) {
                return std::nullopt;
            }
        }
        std::optional<std::string> source = ReadText(name, "robot source", reason);
        if (!source) {
            return std::nullopt;
        }
        CompileResult result = CompileSourceText(*source, *dictionary);
        // As for the battle command, a source with any diagnostic is not used.
        if (!result.diagnostics.empty()) {
            const Diagnostic& first = result.diagnostics.front();
            reason = "cannot use robot source '" + name + "': line " + std::to_string(first.line) + ": " +
                     std::string(first.message) + (first.note.empty() ? std::string() : " (" + first.note + ")");
            return std::nullopt;
        }
        entry.program = std::move(result.program);
        loaded.maps[seat] = std::move(result.map);
        loaded.sources[seat] = name;
    }
    return loaded;
}

}  // namespace wyrmeld

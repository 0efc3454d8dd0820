/*
 * Gathers the listing, source map and source text for one robot's program, then answers lookups by
 * address or variable number. FindProgramSource always fills the listing, then takes a single
 * route to a map: the one handed in, a recompile of the source, or a map file. A map is kept only
 * once it is known to fit the image's bytes. Source lines are read last, since they depend on the
 * path that route settled.
 */
#include "replay/program_source.h"

#include <algorithm>
#include <string_view>
#include <variant>

#include "compiler/compiler.h"
#include "files/input_file.h"

namespace wyrmeld {
namespace {

// Only the text is folded to lower case, so the ending must be passed in lower case: "A.DNA"
// matches ".dna", but nothing would match ".DNA".
bool EndsWith(std::string_view text, std::string_view ending)
{
    if (text.size() < ending.size())
        return false;
    for (std::size_t i = 0; i < ending.size(); ++i) {
        char c = text[text.size() - ending.size() + i];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != ending[i])
            return false;
    }
    return true;
}

// Blank lines are kept so that index + 1 stays the line number, while a final newline adds no
// extra line: "a\r\n\nb\n" gives "a", "", "b".
std::vector<std::string> SplitLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        // Without this, npos + 1 would wrap to 0 and the loop would start over for ever.
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(std::move(line));
        start = end + 1;
    }
    return lines;
}

}  // namespace

std::size_t ProgramSource::InstructionAt(std::size_t address) const
{
    if (listing.empty())
        return 0;
    // The search needs the listing sorted by offset. With offsets 0, 3 and 7, address 5 finds the
    // entry at 7, and one back is index 1, the instruction containing it. An address before the
    // first entry gives 0.
    const auto after =
        std::upper_bound(listing.begin(), listing.end(), address,
                         [](std::size_t value, const ListedInstruction& entry) { return value < entry.offset; });
    return after == listing.begin() ? 0 : static_cast<std::size_t>(after - listing.begin() - 1);
}

std::int32_t ProgramSource::LineAt(std::size_t address) const { return map ? map->LineAt(address) : 0; }

std::string ProgramSource::VariableName(std::int32_t number) const
{
    if (map) {
        const std::string_view name = map->NameOfVariable(number);
        if (!name.empty())
            return std::string(name);
    }
    return "#" + std::to_string(number);
}

ProgramSource FindProgramSource(const std::string& programName, std::span<const std::uint8_t> image,
                                std::optional<SourceMap> compiledMap, const std::string& sourcePath,
                                const std::optional<std::string>& dictionaryPath)
{
    ProgramSource source;
    source.listing = ListInstructions(image);
    std::string reason;
    if (compiledMap && compiledMap->Describes(image)) {
        source.map = std::move(compiledMap);
        source.sourcePath = sourcePath;
    } else if (EndsWith(programName, ".dna")) {
        std::variant<std::string, ReadProblem> text = ReadInputFile(programName);
        std::variant<std::string, ReadProblem> dictionary =
            dictionaryPath ? ReadInputFile(*dictionaryPath) : std::variant<std::string, ReadProblem>(ReadProblem{});
        if (std::holds_alternative<std::string>(text) && std::holds_alternative<std::string>(dictionary)) {
            CompileResult result = CompileSourceText(std::get<std::string>(text), std::get<std::string>(dictionary));
            // Sizes are compared first because this form of std::equal reads as many bytes from
            // the program as the image has.
            if (result.program.size() == image.size() &&
                std::equal(image.begin(), image.end(), result.program.begin())) {
                source.map = std::move(result.map);
                source.sourcePath = programName;
            } else {
                source.note = "the source '" + programName + "' no longer gives this program";
            }
        } else {
            source.note = "the source '" + programName + "' cannot be read";
        }
    } else if (!programName.empty()) {
        const std::string mapPath = SourceMapPath(programName);
        std::optional<SourceMap> map = ReadSourceMap(mapPath, reason);
        if (!map) {
            source.note = "no source map: " + reason;
        } else if (!map->Describes(image)) {
            source.note = "the source map '" + mapPath + "' describes another program";
        } else {
            // The path is taken from the map before the map is moved away.
            source.sourcePath = SourceFileOf(*map, mapPath);
            source.map = std::move(map);
        }
    } else {
        source.note = "no source map";
    }
    // A source that cannot be read leaves the map in place, so line numbers and variable names
    // still work without the text.
    if (source.map && !source.sourcePath.empty()) {
        std::variant<std::string, ReadProblem> text = ReadInputFile(source.sourcePath);
        if (const std::string* read = std::get_if<std::string>(&text))
            source.sourceLines = SplitLines(*read);
        else
            source.note = "the source '" + source.sourcePath + "' cannot be read";
    }
    return source;
}

}  // namespace wyrmeld

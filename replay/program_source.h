#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "compiler/source_map.h"
#include "machine/disassembler.h"

namespace wyrmeld {

// What a debugger shows of one robot's program: its listing, and, when a
// source map that describes exactly these bytes was found, the map and the
// source's lines.
struct ProgramSource {
    std::vector<ListedInstruction> listing;
    std::optional<SourceMap> map;
    std::string sourcePath;
    // The source's lines, line 1 first; empty when the source was not found.
    std::vector<std::string> sourceLines;
    // Why there is no map or no source, for the window to say.
    std::string note;

    // The listing's entry of the instruction at or before the address; the
    // listing's size when it is empty.
    std::size_t InstructionAt(std::size_t address) const;
    // The source line of the address, 0 without a map.
    std::int32_t LineAt(std::size_t address) const;
    // The name of a variable: the map's first name for it, else "#number".
    std::string VariableName(std::int32_t number) const;
};

// Finds what there is to show for a program that came from programName: a
// map made with it in memory (a source compiled for this battle), else the
// map beside a compiled program (NAME.kvo.map), else, for a source, the map
// of compiling that source again with the dictionary at dictionaryPath when
// that gives the same bytes. The map's source is read from the file it names.
ProgramSource FindProgramSource(const std::string& programName, std::span<const std::uint8_t> image,
                                std::optional<SourceMap> compiledMap, const std::string& sourcePath,
                                const std::optional<std::string>& dictionaryPath);

}  // namespace wyrmeld

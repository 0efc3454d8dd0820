#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "compiler/symbol_tables.h"

namespace wyrmeld {

class Compiler;

// The bytes [start, end) of a compiled program that one source line wrote.
struct LineSpan {
    std::size_t start = 0;
    std::size_t end = 0;
    std::int32_t line = 0;

    friend bool operator==(const LineSpan&, const LineSpan&) = default;
};

// What a debugger needs to show a compiled program as its source: which line
// each byte came from, the names of the variables and the labels' addresses.
// Written beside the program as NAME.kvo.map (docs/source-map.md); the
// program itself does not change.
struct SourceMap {
    static constexpr std::string_view kFormat = "wyrmeld-source-map";
    static constexpr int kVersion = 1;

    // The source file: relative to the map's folder when the map was
    // written to a file, else as the compiler was given it.
    std::string source;
    // The program the map describes, to tell a map that no longer fits.
    std::size_t programSize = 0;
    std::uint64_t programHash = 0;
    // In program order, without overlaps; bytes of no span came from no line.
    std::vector<LineSpan> lines;
    // Every name the compiler knew, the dictionary's included, in the order
    // it learnt them; several names may share a number.
    std::vector<VariableEntry> variables;
    // Every label in the order the compiler met it, the compiler's own IF
    // labels (named "__IF..." and "__ENDIF...") included.
    std::vector<LabelEntry> labels;

    // The source line of the byte at address; 0 for bytes of no line.
    std::int32_t LineAt(std::size_t address) const;
    // The first address of each span of the line, ascending: where a
    // breakpoint on that line stops.
    std::vector<std::size_t> AddressesOfLine(std::int32_t line) const;
    // The first name of a variable number; empty when it has none.
    std::string_view NameOfVariable(std::int32_t number) const;
    // True when the map was made for exactly these program bytes.
    bool Describes(std::span<const std::uint8_t> program) const;
};

// The fingerprint kept in a map (64-bit FNV-1a of the bytes).
std::uint64_t ProgramHash(std::span<const std::uint8_t> program);

// The map of the compiler's last pass over sourcePath.
SourceMap MakeSourceMap(const Compiler& compiler, const std::string& sourcePath);
// Where the map of a program file goes: "robots/spin.kvo" gives
// "robots/spin.kvo.map".
std::string SourceMapPath(const std::string& programPath);
// The source file named by a map read from mapPath.
std::string SourceFileOf(const SourceMap& map, const std::string& mapPath);

// The map as its JSON text, and back. A text that is not a map of this
// version gives nothing and the reason.
std::string SourceMapText(const SourceMap& map);
std::optional<SourceMap> ParseSourceMap(std::string_view text, std::string& reason);

// Writes the map of the compiler's last pass beside the program file (safely:
// an old map stays whole when the write fails). The map names its source
// relative to its own folder.
bool WriteSourceMap(const Compiler& compiler, const std::string& sourcePath, const std::string& programPath,
                    std::string& reason);
// The same with a map made before (CompileResult::map).
bool WriteSourceMap(SourceMap map, const std::string& sourcePath, const std::string& programPath, std::string& reason);
std::optional<SourceMap> ReadSourceMap(const std::string& mapPath, std::string& reason);

}  // namespace wyrmeld

/*
 * Turns what the compiler knows about a program into a record linking bytes to source lines, and
 * reads that record back. On the way out, the compiler's tables are copied into a SourceMap, the
 * source path is made relative to the map's folder, and JSON laid out by hand goes to the file
 * writer. On the way in, the parsed text is checked member by member, and a step that fails leaves
 * its cause in the shared reason string and gives no map. Lookups by address lean on the span
 * order that reading enforces.
 */
#include "compiler/source_map.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <limits>

#include <nlohmann/json.hpp>

#include "compiler/compiler.h"
#include "files/safe_write.h"

namespace wyrmeld {
namespace {

using nlohmann::json;

// Fills the digits from last to first, taking the low four bits each time, so leading zeros stay:
// 0x1f gives fourteen zeros and then "1f". ReadHash accepts no shorter text.
std::string HashText(std::uint64_t hash)
{
    char digits[16];
    for (int index = 15; index >= 0; --index) {
        digits[index] = "0123456789abcdef"[hash & 0xf];
        hash >>= 4;
    }
    return std::string(digits, sizeof digits);
}

std::optional<std::uint64_t> ReadHash(std::string_view text)
{
    std::uint64_t hash = 0;
    if (text.size() != 16)
        return std::nullopt;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), hash, 16);
    // from_chars reports success when it stops early at a character that is no digit, so the end
    // must be checked too.
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return hash;
}

// The member's value when it has the wanted type; a reason otherwise.
const json* Member(const json& object, const char* key, json::value_t type, std::string& reason)
{
    const auto found = object.find(key);
    // The JSON parser stores a whole number without a minus sign as unsigned, so a request for an
    // integer has to take both types; 12.0 is a float and is refused.
    const bool typeFits = found != object.end() &&
                          (found->type() == type ||
                           (type == json::value_t::number_integer && found->type() == json::value_t::number_unsigned));
    if (!typeFits) {
        reason = std::string("'") + key + "' is missing or of the wrong type";
        return nullptr;
    }
    return &*found;
}

bool ReadInt32(const json& object, const char* key, std::int32_t& value, std::string& reason)
{
    const json* member = Member(object, key, json::value_t::number_integer, reason);
    if (member == nullptr)
        return false;
    const auto number = member->get<std::int64_t>();
    // A value above the signed 64-bit range wraps when read as int64: 18446744073709551615 becomes
    // -1 and would pass the range test below. Hence the unsigned reading is tested first.
    if (member->is_number_unsigned() && member->get<std::uint64_t>() > std::uint64_t{INT32_MAX})
        return (reason = std::string("'") + key + "' is out of range", false);
    if (number < INT32_MIN || number > INT32_MAX)
        return (reason = std::string("'") + key + "' is out of range", false);
    value = static_cast<std::int32_t>(number);
    return true;
}

bool ReadSize(const json& object, const char* key, std::size_t& value, std::string& reason)
{
    const json* member = Member(object, key, json::value_t::number_integer, reason);
    if (member == nullptr)
        return false;
    // The parser keeps negative numbers in the signed type, so this test refuses -1 before it
    // could turn into a huge size.
    if (!member->is_number_unsigned())
        return (reason = std::string("'") + key + "' is out of range", false);
    value = member->get<std::size_t>();
    return true;
}

bool ReadText(const json& object, const char* key, std::string& value, std::string& reason)
{
    const json* member = Member(object, key, json::value_t::string, reason);
    if (member == nullptr)
        return false;
    value = member->get<std::string>();
    return true;
}

// Checks that the spans ascend without overlap, which the binary search in LineAt depends on. The
// map's programSize must be set before the call. After a failure the map holds the spans read so
// far, and ReadDocument drops it.
bool ReadSpans(const json& list, SourceMap& map, std::string& reason)
{
    std::size_t reached = 0;
    for (const json& item : list) {
        LineSpan span;
        if (!item.is_object())
            return (reason = "a line span is not an object", false);
        if (!ReadSize(item, "start", span.start, reason) || !ReadSize(item, "end", span.end, reason) ||
            !ReadInt32(item, "line", span.line, reason))
            return false;
        // Spans may touch or leave gaps, but not be empty. In a program of 10 bytes, [0, 4) then
        // [4, 10) passes, while [0, 4) then [3, 6) fails because 3 is below the reached 4.
        if (span.start < reached || span.end <= span.start || span.end > map.programSize)
            return (reason = "line spans overlap, are out of order or leave the program", false);
        reached = span.end;
        map.lines.push_back(span);
    }
    return true;
}

bool ReadVariables(const json& list, SourceMap& map, std::string& reason)
{
    for (const json& item : list) {
        VariableEntry variable;
        if (!item.is_object())
            return (reason = "a variable is not an object", false);
        if (!ReadText(item, "name", variable.name, reason) || !ReadInt32(item, "number", variable.number, reason))
            return false;
        map.variables.push_back(std::move(variable));
    }
    return true;
}

bool ReadLabels(const json& list, SourceMap& map, std::string& reason)
{
    for (const json& item : list) {
        LabelEntry label;
        if (!item.is_object())
            return (reason = "a label is not an object", false);
        if (!ReadText(item, "name", label.name, reason) || !ReadInt32(item, "address", label.address, reason))
            return false;
        map.labels.push_back(std::move(label));
    }
    return true;
}

std::optional<SourceMap> ReadDocument(const json& document, std::string& reason)
{
    // The const operator[] needs an existing key, so contains comes first. A format that is not a
    // string compares unequal and ends here as well.
    if (!document.is_object() || !document.contains("format") || document["format"] != SourceMap::kFormat) {
        reason = "not a source map";
        return std::nullopt;
    }
    std::int32_t version = 0;
    if (!ReadInt32(document, "version", version, reason))
        return std::nullopt;
    // Settled before the members below are looked at, so a map of another version is refused by
    // its number and not by a member it lacks.
    if (version != SourceMap::kVersion) {
        reason = "source map version " + std::to_string(version) + " is not the version " +
                 std::to_string(SourceMap::kVersion) + " this program reads";
        return std::nullopt;
    }
    SourceMap map;
    std::string hash;
    if (!ReadText(document, "source", map.source, reason) ||
        !ReadSize(document, "program_size", map.programSize, reason) ||
        !ReadText(document, "program_hash", hash, reason))
        return std::nullopt;
    const std::optional<std::uint64_t> programHash = ReadHash(hash);
    if (!programHash) {
        reason = "'program_hash' is not 16 hexadecimal digits";
        return std::nullopt;
    }
    map.programHash = *programHash;
    const json* lines = Member(document, "lines", json::value_t::array, reason);
    const json* variables = Member(document, "variables", json::value_t::array, reason);
    const json* labels = Member(document, "labels", json::value_t::array, reason);
    if (lines == nullptr || variables == nullptr || labels == nullptr)
        return std::nullopt;
    if (!ReadSpans(*lines, map, reason) || !ReadVariables(*variables, map, reason) || !ReadLabels(*labels, map, reason))
        return std::nullopt;
    return map;
}

}  // namespace

std::int32_t SourceMap::LineAt(std::size_t address) const
{
    // Finds the first span that starts after the address; the one before it is the only span that
    // can hold the address. With spans [0, 4) and [6, 9), address 5 leads back to [0, 4), lies
    // past its end and gives 0.
    const auto after = std::upper_bound(lines.begin(), lines.end(), address,
                                        [](std::size_t value, const LineSpan& span) { return value < span.start; });
    if (after == lines.begin())
        return 0;
    const LineSpan& span = *std::prev(after);
    return address < span.end ? span.line : 0;
}

std::vector<std::size_t> SourceMap::AddressesOfLine(std::int32_t line) const
{
    std::vector<std::size_t> addresses;
    for (const LineSpan& span : lines) {
        if (span.line == line)
            addresses.push_back(span.start);
    }
    return addresses;
}

// The view points into this map's own entries, so it must not outlive the map or a change to
// variables.
std::string_view SourceMap::NameOfVariable(std::int32_t number) const
{
    for (const VariableEntry& variable : variables) {
        if (variable.number == number)
            return variable.name;
    }
    return {};
}

bool SourceMap::Describes(std::span<const std::uint8_t> program) const
{
    return program.size() == programSize && ProgramHash(program) == programHash;
}

std::uint64_t ProgramHash(std::span<const std::uint8_t> program)
{
    std::uint64_t hash = 0xcbf29ce484222325u;
    for (const std::uint8_t byte : program) {
        // Exclusive-or comes before the multiplication, as FNV-1a demands, and the product wraps
        // modulo 2 to the 64th. Any change here makes maps already on disk stop matching their
        // programs.
        hash ^= byte;
        hash *= 0x100000001b3u;
    }
    return hash;
}

// Copies the tables, names included, so the map can be kept after the compiler is gone.
// WriteSourceMap later replaces the source path stored here.
SourceMap MakeSourceMap(const Compiler& compiler, const std::string& sourcePath)
{
    SourceMap map;
    map.source = sourcePath;
    map.programSize = compiler.Output().size();
    map.programHash = ProgramHash(compiler.Output());
    map.lines = compiler.LineSpans();
    map.variables.assign(compiler.Variables().begin(), compiler.Variables().end());
    map.labels.assign(compiler.Labels().begin(), compiler.Labels().end());
    return map;
}

std::string SourceMapPath(const std::string& programPath) { return programPath + ".map"; }

// Undoes the relative path that WriteSourceMap stores: a map at "robots/spin.kvo.map" with the
// source "../src/spin.txt" gives "src/spin.txt".
std::string SourceFileOf(const SourceMap& map, const std::string& mapPath)
{
    const std::filesystem::path source(map.source);
    if (source.is_absolute())
        return map.source;
    return (std::filesystem::path(mapPath).parent_path() / source).lexically_normal().string();
}

std::string SourceMapText(const SourceMap& map)
{
    // One member a line and one list entry a line: small to read, and a diff
    // of two maps shows which lines moved.
    using ordered = nlohmann::ordered_json;
    // The names come from source bytes, which need not be UTF-8: such bytes
    // are written as U+FFFD rather than failing the whole map.
    auto dump = [](const ordered& value) { return value.dump(-1, ' ', false, json::error_handler_t::replace); };
    auto list = [&](const std::vector<ordered>& items) {
        if (items.empty())
            return std::string("[]");
        std::string text = "[\n";
        for (std::size_t index = 0; index < items.size(); ++index)
            text += "  " + dump(items[index]) + (index + 1 < items.size() ? ",\n" : "\n");
        return text + " ]";
    };
    std::vector<ordered> lines;
    for (const LineSpan& span : map.lines)
        lines.push_back({{"start", span.start}, {"end", span.end}, {"line", span.line}});
    std::vector<ordered> variables;
    for (const VariableEntry& variable : map.variables)
        variables.push_back({{"number", variable.number}, {"name", variable.name}});
    std::vector<ordered> labels;
    for (const LabelEntry& label : map.labels)
        labels.push_back({{"name", label.name}, {"address", label.address}});
    std::string text = "{\n";
    text += " \"format\": " + dump(SourceMap::kFormat) + ",\n";
    text += " \"version\": " + std::to_string(SourceMap::kVersion) + ",\n";
    text += " \"source\": " + dump(map.source) + ",\n";
    text += " \"program_size\": " + std::to_string(map.programSize) + ",\n";
    // The hash goes out as text because JSON readers that hold numbers as doubles keep whole
    // numbers exactly only up to 2 to the 53rd.
    text += " \"program_hash\": \"" + HashText(map.programHash) + "\",\n";
    text += " \"lines\": " + list(lines) + ",\n";
    text += " \"variables\": " + list(variables) + ",\n";
    text += " \"labels\": " + list(labels) + "\n";
    return text + "}\n";
}

std::optional<SourceMap> ParseSourceMap(std::string_view text, std::string& reason)
{
    const json document = json::parse(text, nullptr, false);
    if (document.is_discarded()) {
        reason = "not JSON";
        return std::nullopt;
    }
    return ReadDocument(document, reason);
}

bool WriteSourceMap(const Compiler& compiler, const std::string& sourcePath, const std::string& programPath,
                    std::string& reason)
{
    return WriteSourceMap(MakeSourceMap(compiler, sourcePath), sourcePath, programPath, reason);
}

bool WriteSourceMap(SourceMap map, const std::string& sourcePath, const std::string& programPath, std::string& reason)
{
    namespace fs = std::filesystem;
    const std::string mapPath = SourceMapPath(programPath);
    std::error_code error;
    // Both paths are made absolute since a relative path can be formed only between two of the
    // same kind. Folder "/w/robots" and source "/w/src/spin.txt" give "../src/spin.txt".
    const fs::path folder = fs::absolute(fs::path(mapPath), error).parent_path();
    const fs::path source = fs::absolute(fs::path(sourcePath), error);
    map.source = source.lexically_relative(folder).string();
    // No relative path exists between different roots, such as two Windows drives; the absolute
    // path is stored then, and SourceFileOf returns it unchanged.
    if (map.source.empty())
        map.source = source.string();
    return WriteFileSafely(mapPath, SourceMapText(map), reason);
}

std::optional<SourceMap> ReadSourceMap(const std::string& mapPath, std::string& reason)
{
    std::error_code error;
    // On POSIX systems fopen can open a folder for reading and only the read fails, so folders are
    // told apart first. A path that does not exist passes on and gets its reason from fopen.
    if (std::filesystem::is_directory(mapPath, error)) {
        reason = "is a folder";
        return std::nullopt;
    }
    std::FILE* file = std::fopen(mapPath.c_str(), "rb");
    if (file == nullptr) {
        reason = std::strerror(errno);
        return std::nullopt;
    }
    std::string text;
    char buffer[8192];
    std::size_t count = 0;
    // fread returns 0 both at the end of the file and on an error, so ferror decides which it was;
    // it has to be asked before fclose ends the stream.
    while ((count = std::fread(buffer, 1, sizeof buffer, file)) > 0)
        text.append(buffer, count);
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (failed) {
        reason = "read error";
        return std::nullopt;
    }
    return ParseSourceMap(text, reason);
}

}  // namespace wyrmeld

/*
 * Turns a battle into JSON text and back, and carries that text to and from disk. Writing lays the
 * members out by hand and lets the JSON library escape the strings; program bytes become base64,
 * and so does a configuration that is not UTF-8. Reading goes the other way: the whole file into
 * memory, then the JSON parser, then a member-by-member check that fills a battle only as far as
 * the input holds up. The first problem ends the read with an empty result and a one-line reason
 * in the caller's string. No state is kept between calls.
 */
#include "world/battle_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include <nlohmann/json.hpp>

#include "files/safe_write.h"

namespace wyrmeld {
namespace {

using nlohmann::json;

// A digit's position is its 6-bit value, so the order must stay the exact inverse of Base64Value.
constexpr char kBase64Digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Gives -1 for every other character, '=' and line breaks included; DecodeBase64 has to deal with
// padding before it asks.
int Base64Value(char digit)
{
    if (digit >= 'A' && digit <= 'Z')
        return digit - 'A';
    if (digit >= 'a' && digit <= 'z')
        return digit - 'a' + 26;
    if (digit >= '0' && digit <= '9')
        return digit - '0' + 52;
    if (digit == '+')
        return 62;
    if (digit == '/')
        return 63;
    return -1;
}

// Lets the JSON library decide: dump() in its default strict mode throws on bytes that are not
// UTF-8.
bool IsUtf8(std::string_view text)
{
    try {
        (void)json(std::string(text)).dump();
        return true;
    } catch (const json::exception&) {
        return false;
    }
}

// The pointer leads into the object itself, so it is valid only while the parsed document lives.
const json* Member(const json& object, const char* key, std::string& reason)
{
    const auto found = object.find(key);
    if (found == object.end()) {
        reason = std::string("'") + key + "' is missing";
        return nullptr;
    }
    return &*found;
}

// The result is false in every case, so that a reader can set the reason and fail in one return
// statement.
bool WrongKind(const char* key, std::string& reason)
{
    reason = std::string("'") + key + "' is of the wrong kind";
    return false;
}

bool ReadText(const json& object, const char* key, std::string& value, std::string& reason)
{
    const json* member = Member(object, key, reason);
    if (member == nullptr)
        return false;
    if (!member->is_string())
        return WrongKind(key, reason);
    value = member->get<std::string>();
    return true;
}

// A null leaves the seat empty and still succeeds. The seat is assigned only after name and
// program are both read, so a failure never leaves it half filled.
bool ReadSeat(const json& item, std::optional<BattleFile::Seat>& seat, std::string& reason)
{
    if (item.is_null())
        return true;
    // The comma expression stores the reason and then yields false as the result.
    if (!item.is_object())
        return (reason = "a seat is neither null nor an object", false);
    BattleFile::Seat read;
    std::string program;
    if (!ReadText(item, "name", read.name, reason) || !ReadText(item, "program", program, reason))
        return false;
    std::optional<std::vector<std::uint8_t>> bytes = DecodeBase64(program);
    if (!bytes)
        return (reason = "a seat's program is not base64", false);
    read.program = std::move(*bytes);
    seat = std::move(read);
    return true;
}

// Format and version are checked before the other members, so a file of another version is
// reported as that and not as one with a missing member. Members it doesn't know are ignored.
std::optional<BattleFile> ReadDocument(const json& document, std::string& reason)
{
    // The order matters: operator[] on a const object needs the key to exist, so contains() must
    // come first.
    if (!document.is_object() || !document.contains("format") || document["format"] != BattleFile::kFormat) {
        reason = "not a battle file";
        return std::nullopt;
    }
    const json* version = Member(document, "version", reason);
    if (version == nullptr)
        return std::nullopt;
    if (!version->is_number_integer()) {
        WrongKind("version", reason);
        return std::nullopt;
    }
    if (version->get<std::int64_t>() != BattleFile::kVersion) {
        reason = "battle file version " + version->dump() + " is not the version " +
                 std::to_string(BattleFile::kVersion) + " this program reads";
        return std::nullopt;
    }
    BattleFile battle;
    if (!ReadText(document, "program_version", battle.programVersion, reason) ||
        !ReadText(document, "configuration_name", battle.configurationName, reason))
        return std::nullopt;
    const json* maxTicks = Member(document, "max_ticks", reason);
    if (maxTicks == nullptr)
        return std::nullopt;
    // A number too large for the signed type, such as 9223372036854775808, turns negative in the
    // conversion and is refused here too.
    if (!maxTicks->is_number_integer() || maxTicks->get<std::int64_t>() < 0) {
        reason = "'max_ticks' is not a whole number of 0 or more";
        return std::nullopt;
    }
    battle.maxTicks = maxTicks->get<std::int64_t>();
    // Text that is not UTF-8 cannot stand in a JSON string: such a
    // configuration is kept as base64 instead.
    const bool asText = document.contains("configuration");
    const bool asBase64 = document.contains("configuration_base64");
    // Equal flags mean that both members are there or neither is; both cases are refused.
    if (asText == asBase64) {
        reason = "it needs exactly one of 'configuration' and 'configuration_base64'";
        return std::nullopt;
    }
    if (asText && !ReadText(document, "configuration", battle.configuration, reason))
        return std::nullopt;
    if (asBase64) {
        std::string encoded;
        if (!ReadText(document, "configuration_base64", encoded, reason))
            return std::nullopt;
        const std::optional<std::vector<std::uint8_t>> bytes = DecodeBase64(encoded);
        if (!bytes) {
            reason = "'configuration_base64' is not base64";
            return std::nullopt;
        }
        battle.configuration.assign(bytes->begin(), bytes->end());
    }
    const json* seats = Member(document, "seats", reason);
    if (seats == nullptr)
        return std::nullopt;
    // The size must be checked before the loop below, which indexes the JSON list without a bounds
    // check.
    if (!seats->is_array() || seats->size() != battle.seats.size()) {
        reason = "'seats' is not a list of four seats";
        return std::nullopt;
    }
    for (std::size_t index = 0; index < battle.seats.size(); ++index) {
        if (!ReadSeat((*seats)[index], battle.seats[index], reason))
            return std::nullopt;
    }
    return battle;
}

}  // namespace

// Skipped seats keep their place as default slots, so seat 3 is robot 3 even when seat 2 is empty.
// A seat whose program has no bytes still gets an image, an empty one.
std::vector<RobotProgram> BattleFile::Slots() const
{
    std::vector<RobotProgram> slots(seats.size());
    for (std::size_t index = 0; index < seats.size(); ++index) {
        if (!seats[index])
            continue;
        slots[index].file = seats[index]->name;
        slots[index].image = seats[index]->program;
    }
    return slots;
}

// Packs three bytes into 24 bits and cuts them into four 6-bit digits. The two bytes 4D 61 make
// the group 4D6100, with digits 19, 22 and 4, then padding: "TWE=".
std::string EncodeBase64(const std::vector<std::uint8_t>& bytes)
{
    std::string text;
    // Rounds up to whole groups: 4 bytes need (4 + 2) / 3 * 4 = 8 characters.
    text.reserve((bytes.size() + 2) / 3 * 4);
    for (std::size_t index = 0; index < bytes.size(); index += 3) {
        const std::size_t left = bytes.size() - index;
        std::uint32_t group = std::uint32_t{bytes[index]} << 16;
        if (left > 1)
            group |= std::uint32_t{bytes[index + 1]} << 8;
        if (left > 2)
            group |= bytes[index + 2];
        text += kBase64Digits[(group >> 18) & 63];
        text += kBase64Digits[(group >> 12) & 63];
        text += left > 1 ? kBase64Digits[(group >> 6) & 63] : '=';
        text += left > 2 ? kBase64Digits[group & 63] : '=';
    }
    return text;
}

// Strict: the length must be a multiple of four, and padding may stand only at the very end. Empty
// text gives an empty vector, which is a success and not the empty optional.
std::optional<std::vector<std::uint8_t>> DecodeBase64(std::string_view text)
{
    if (text.size() % 4 != 0)
        return std::nullopt;
    std::vector<std::uint8_t> bytes;
    bytes.reserve(text.size() / 4 * 3);
    for (std::size_t index = 0; index < text.size(); index += 4) {
        const bool last = index + 4 == text.size();
        const int padding = last ? (text[index + 3] == '=') + (text[index + 2] == '=') : 0;
        // A single '=' must be the last character; this refuses a group such as "TW=E".
        if (padding == 1 && text[index + 2] == '=')
            return std::nullopt;
        std::uint32_t group = 0;
        for (int digit = 0; digit < 4; ++digit) {
            // Padded places count as zero bits. In any group but the last, padding is 0, so a '='
            // there reaches Base64Value and fails.
            const int value = digit >= 4 - padding ? 0 : Base64Value(text[index + static_cast<std::size_t>(digit)]);
            if (value < 0)
                return std::nullopt;
            group = group << 6 | static_cast<std::uint32_t>(value);
        }
        // The casts keep the low eight bits. "TWE=" has one padding character, so 4D and 61 are
        // stored and the third byte is dropped.
        bytes.push_back(static_cast<std::uint8_t>(group >> 16));
        if (padding < 2)
            bytes.push_back(static_cast<std::uint8_t>(group >> 8));
        if (padding < 1)
            bytes.push_back(static_cast<std::uint8_t>(group));
    }
    return bytes;
}

std::string BattleFileText(const BattleFile& battle)
{
    // One member a line, one seat a line: a file small enough to read and
    // to mail, whose diff shows which seat changed.
    auto dump = [](const nlohmann::ordered_json& value) {
        // Indent -1 keeps each value on one line. The replace handler swaps invalid UTF-8 in a
        // name for a replacement character where the default would throw.
        return value.dump(-1, ' ', false, json::error_handler_t::replace);
    };
    std::string text = "{\n";
    text += " \"format\": " + dump(BattleFile::kFormat) + ",\n";
    text += " \"version\": " + std::to_string(BattleFile::kVersion) + ",\n";
    text += " \"program_version\": " + dump(battle.programVersion) + ",\n";
    text += " \"max_ticks\": " + std::to_string(battle.maxTicks) + ",\n";
    text += " \"configuration_name\": " + dump(battle.configurationName) + ",\n";
    // This test must come before dump(), whose replacement of invalid bytes would change the
    // configuration and so the battle.
    if (IsUtf8(battle.configuration)) {
        text += " \"configuration\": " + dump(battle.configuration) + ",\n";
    } else {
        const std::vector<std::uint8_t> bytes(battle.configuration.begin(), battle.configuration.end());
        text += " \"configuration_base64\": " + dump(EncodeBase64(bytes)) + ",\n";
    }
    text += " \"seats\": [\n";
    for (std::size_t index = 0; index < battle.seats.size(); ++index) {
        const std::optional<BattleFile::Seat>& seat = battle.seats[index];
        text += "  ";
        if (seat) {
            nlohmann::ordered_json object = {{"name", seat->name}, {"program", EncodeBase64(seat->program)}};
            text += dump(object);
        } else {
            text += "null";
        }
        // JSON allows no comma after the last element.
        text += index + 1 < battle.seats.size() ? ",\n" : "\n";
    }
    return text + " ]\n}\n";
}

std::optional<BattleFile> ParseBattleFile(std::string_view text, std::string& reason)
{
    // With exceptions turned off, a syntax error comes back as a discarded value.
    const json document = json::parse(text, nullptr, false);
    if (document.is_discarded()) {
        reason = "not a battle file (not JSON)";
        return std::nullopt;
    }
    return ReadDocument(document, reason);
}

bool WriteBattleFile(const std::string& path, const BattleFile& battle, std::string& reason)
{
    return WriteFileSafely(path, BattleFileText(battle), reason);
}

std::optional<BattleFile> ReadBattleFile(const std::string& path, std::string& reason)
{
    std::error_code error;
    // Opening a directory for reading can succeed on some systems, so it is caught first. The
    // error_code overload doesn't throw; when the path is missing it gives false, and fopen below
    // supplies the reason.
    if (std::filesystem::is_directory(path, error)) {
        reason = std::strerror(EISDIR);
        return std::nullopt;
    }
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        reason = std::strerror(errno);
        return std::nullopt;
    }
    std::string text;
    char buffer[65536];
    std::size_t count = 0;
    while ((count = std::fread(buffer, 1, sizeof buffer, file)) > 0)
        text.append(buffer, count);
    // errno is saved before fclose, which may overwrite it.
    const int failed = std::ferror(file) ? errno : 0;
    std::fclose(file);
    if (failed != 0) {
        reason = std::strerror(failed);
        return std::nullopt;
    }
    return ParseBattleFile(text, reason);
}

}  // namespace wyrmeld

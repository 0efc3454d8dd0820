#include "world/battle_record.h"

#include <charconv>
#include <cmath>
#include <memory>

#include "robot/tank.h"

namespace wyrmeld {
namespace {

void AppendKey(std::string& out, std::string_view key)
{
    out += '"';
    out += key;
    out += "\":";
}

void AppendInt(std::string& out, std::string_view key, std::int64_t value)
{
    AppendKey(out, key);
    AppendJsonNumber(out, value);
    out += ',';
}

void AppendDouble(std::string& out, std::string_view key, double value)
{
    AppendKey(out, key);
    AppendJsonNumber(out, value);
    out += ',';
}

// Replaces the trailing comma of the last member with the closing bracket.
void Close(std::string& out, char bracket)
{
    if (!out.empty() && out.back() == ',')
        out.back() = bracket;
    else
        out += bracket;
}

void AppendPart(std::string& out, std::string_view key, const Parts& part, const EnergyBuffer& buffer)
{
    AppendKey(out, key);
    out += '{';
    AppendInt(out, "power", part.Power());
    AppendInt(out, "damage", part.Damage());
    AppendInt(out, "buffer", buffer.Amount());
}

void AppendRobot(std::string& out, const Tank& robot)
{
    out += '{';
    AppendInt(out, "n", robot.Number());
    AppendDouble(out, "x", robot.X());
    AppendDouble(out, "y", robot.Y());
    AppendInt(out, "dir", robot.Direction());
    AppendInt(out, "speed", robot.Speed());
    AppendInt(out, "damage", robot.Damage());
    AppendInt(out, "battery", robot.Battery().Level());
    AppendInt(out, "pool", robot.Pool().Amount());
    AppendPart(out, "dash", robot.Dash(), robot.Dash().Buffer());
    Close(out, '}');
    out += ',';
    AppendPart(out, "shield", robot.Shield(), robot.Shield().Buffer());
    AppendKey(out, "on");
    out += robot.Shield().State() == ShieldParts::kOn ? "true" : "false";
    out += "},";
    AppendPart(out, "cannon", robot.Cannon(), robot.Cannon().Buffer());
    Close(out, '}');
    out += '}';
}

void AppendShell(std::string& out, std::string_view id, const Shell& shell)
{
    out += "{\"id\":";
    out += id;
    out += ',';
    AppendDouble(out, "x", shell.X());
    AppendDouble(out, "y", shell.Y());
    AppendInt(out, "heading", shell.Heading());
    AppendInt(out, "power", shell.Power());
    AppendInt(out, "owner", shell.Owner());
    Close(out, '}');
}

}  // namespace

void AppendJsonNumber(std::string& out, double value)
{
    if (!std::isfinite(value)) {
        out += "null";
        return;
    }
    char text[32];
    const auto [end, error] = std::to_chars(text, text + sizeof text, value);
    (void)error;
    out.append(text, end);
}

void AppendJsonNumber(std::string& out, std::int64_t value)
{
    char text[24];
    const auto [end, error] = std::to_chars(text, text + sizeof text, value);
    (void)error;
    out.append(text, end);
}

namespace {

// The length of the well-formed UTF-8 sequence at the start of text: 1 to
// 4, or 0 when its first byte starts no such sequence (a stray continuation
// byte, an overlong form, a surrogate, a value past U+10FFFF, a cut-off end).
std::size_t Utf8SequenceLength(std::string_view text)
{
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char first = byte(0);
    if (first < 0x80)
        return 1;
    std::size_t length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (first >= 0xC2 && first <= 0xDF) {
        length = 2;
    } else if (first >= 0xE0 && first <= 0xEF) {
        length = 3;
        low = first == 0xE0 ? 0xA0 : 0x80;
        high = first == 0xED ? 0x9F : 0xBF;
    } else if (first >= 0xF0 && first <= 0xF4) {
        length = 4;
        low = first == 0xF0 ? 0x90 : 0x80;
        high = first == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    if (text.size() < length || byte(1) < low || byte(1) > high)
        return 0;
    for (std::size_t i = 2; i < length; ++i) {
        if (byte(i) < 0x80 || byte(i) > 0xBF)
            return 0;
    }
    return length;
}

}  // namespace

void AppendJsonString(std::string& out, std::string_view text)
{
    static constexpr char kHex[] = "0123456789abcdef";
    out += '"';
    while (!text.empty()) {
        const char c = text.front();
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
            text.remove_prefix(1);
            continue;
        }
        if (byte < 0x20) {
            out += "\\u00";
            out += kHex[byte >> 4];
            out += kHex[byte & 0xF];
            text.remove_prefix(1);
            continue;
        }
        const std::size_t length = Utf8SequenceLength(text);
        if (length == 0) {
            // A byte that is not UTF-8 (a Latin-1 file name) becomes the
            // replacement character, so the output stays valid JSON text.
            out += "\\ufffd";
            text.remove_prefix(1);
            continue;
        }
        out.append(text.data(), length);
        text.remove_prefix(length);
    }
    out += '"';
}

void AppendRecordLine(std::string& out, const EventReport& report, const World& world)
{
    out += '{';
    AppendInt(out, "tick", report.tick);
    AppendKey(out, "kind");
    out += report.kind == BattleTimer::Startup ? "\"startup\"," : "\"battle\",";
    AppendKey(out, "over");
    out += report.over ? "true," : "false,";
    AppendInt(out, "linger", report.linger);
    AppendKey(out, "robots");
    out += '[';
    world.roster.ForEach([&](std::string_view, const std::unique_ptr<Tank>& robot) {
        AppendRobot(out, *robot);
        out += ',';
    });
    Close(out, ']');
    out += ',';
    AppendKey(out, "shells");
    out += '[';
    world.shells.inFlight.ForEach([&](std::string_view id, const std::unique_ptr<Shell>& shell) {
        AppendShell(out, id, *shell);
        out += ',';
    });
    Close(out, ']');
    out += ',';
    AppendKey(out, "messages");
    out += '[';
    for (const std::string& message : report.messages) {
        AppendJsonString(out, message);
        out += ',';
    }
    Close(out, ']');
    out += ',';
    AppendKey(out, "destroyed");
    out += '[';
    for (const DestroyedRobot& robot : report.destroyed) {
        AppendJsonNumber(out, static_cast<std::int64_t>(robot.number));
        out += ',';
    }
    Close(out, ']');
    out += "}\n";
}

}  // namespace wyrmeld

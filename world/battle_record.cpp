#include "world/battle_record.h"

#include <charconv>
#include <cmath>
#include <cstring>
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

// Replaces the trailing comma of the last member with the closing bracket.
void Close(std::string& out, char bracket)
{
    if (!out.empty() && out.back() == ',')
        out.back() = bracket;
    else
        out += bracket;
}

// Writes a record object into room reserved at the end of the output: the
// keys are written whole, with their quotes, colon and the comma before
// them, and numbers go straight into place.
class ObjectWriter {
public:
    ObjectWriter(std::string& out, std::size_t room) : out_(out), used_(out.size())
    {
        out_.resize(used_ + room);
        at_ = out_.data() + used_;
    }
    ~ObjectWriter() { out_.resize(static_cast<std::size_t>(at_ - out_.data())); }
    ObjectWriter(const ObjectWriter&) = delete;
    ObjectWriter& operator=(const ObjectWriter&) = delete;

    template <std::size_t N>
    void Text(const char (&text)[N])
    {
        std::memcpy(at_, text, N - 1);
        at_ += N - 1;
    }
    void Text(std::string_view text)
    {
        std::memcpy(at_, text.data(), text.size());
        at_ += text.size();
    }
    void Int(std::int64_t value) { at_ = std::to_chars(at_, at_ + kNumberRoom, value).ptr; }
    void Double(double value)
    {
        if (!std::isfinite(value)) {
            Text("null");
            return;
        }
        at_ = std::to_chars(at_, at_ + kNumberRoom, value).ptr;
    }

    // The most characters one number takes (a shortest double is at most 24).
    static constexpr std::size_t kNumberRoom = 32;

private:
    std::string& out_;
    std::size_t used_;
    char* at_ = nullptr;
};

// {"power":P,"damage":D,"buffer":B, left open: the shield adds its state.
void WritePart(ObjectWriter& out, const Parts& part, const EnergyBuffer& buffer)
{
    out.Text("{\"power\":");
    out.Int(part.Power());
    out.Text(",\"damage\":");
    out.Int(part.Damage());
    out.Text(",\"buffer\":");
    out.Int(buffer.Amount());
}

void AppendRobot(std::string& out, const Tank& robot)
{
    // Fifteen numbers and about 150 characters of keys.
    ObjectWriter writer(out, 15 * ObjectWriter::kNumberRoom + 256);
    writer.Text("{\"n\":");
    writer.Int(robot.Number());
    writer.Text(",\"x\":");
    writer.Double(robot.X());
    writer.Text(",\"y\":");
    writer.Double(robot.Y());
    writer.Text(",\"dir\":");
    writer.Int(robot.Direction());
    writer.Text(",\"speed\":");
    writer.Int(robot.Speed());
    writer.Text(",\"damage\":");
    writer.Int(robot.Damage());
    writer.Text(",\"battery\":");
    writer.Int(robot.Battery().Level());
    writer.Text(",\"pool\":");
    writer.Int(robot.Pool().Amount());
    writer.Text(",\"dash\":");
    WritePart(writer, robot.Dash(), robot.Dash().Buffer());
    writer.Text("},\"shield\":");
    WritePart(writer, robot.Shield(), robot.Shield().Buffer());
    if (robot.Shield().State() == ShieldParts::kOn)
        writer.Text(",\"on\":true},\"cannon\":");
    else
        writer.Text(",\"on\":false},\"cannon\":");
    WritePart(writer, robot.Cannon(), robot.Cannon().Buffer());
    writer.Text("}}");
}

void AppendShell(std::string& out, std::string_view id, const Shell& shell)
{
    ObjectWriter writer(out, id.size() + 5 * ObjectWriter::kNumberRoom + 64);
    writer.Text("{\"id\":");
    writer.Text(id);
    writer.Text(",\"x\":");
    writer.Double(shell.X());
    writer.Text(",\"y\":");
    writer.Double(shell.Y());
    writer.Text(",\"heading\":");
    writer.Int(shell.Heading());
    writer.Text(",\"power\":");
    writer.Int(shell.Power());
    writer.Text(",\"owner\":");
    writer.Int(shell.Owner());
    writer.Text("}");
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

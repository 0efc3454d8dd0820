#include "world/battle_record.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>

#include "base/number_text.h"
#include "robot/tank.h"

namespace wyrmeld {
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

// Writes text as a JSON string at at, which has room for 6 * text.size() + 2
// characters (every byte escaped), and returns the end.
char* WriteJsonString(char* at, std::string_view text)
{
    static constexpr char kHex[] = "0123456789abcdef";
    *at++ = '"';
    while (!text.empty()) {
        const char c = text.front();
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte < 0x80 && c != '"' && c != '\\') {
            *at++ = c;
            text.remove_prefix(1);
            continue;
        }
        if (c == '"' || c == '\\') {
            *at++ = '\\';
            *at++ = c;
            text.remove_prefix(1);
            continue;
        }
        if (byte < 0x20) {
            std::memcpy(at, "\\u00", 4);
            at[4] = kHex[byte >> 4];
            at[5] = kHex[byte & 0xF];
            at += 6;
            text.remove_prefix(1);
            continue;
        }
        const std::size_t length = Utf8SequenceLength(text);
        if (length == 0) {
            // A byte that is not UTF-8 (a Latin-1 file name) becomes the
            // replacement character, so the output stays valid JSON text.
            std::memcpy(at, "\\ufffd", 6);
            at += 6;
            text.remove_prefix(1);
            continue;
        }
        std::memcpy(at, text.data(), length);
        at += length;
        text.remove_prefix(length);
    }
    *at++ = '"';
    return at;
}

bool IsFinite(double value)
{
    constexpr std::uint64_t kExponent = std::uint64_t{0x7FF} << 52;
    return (std::bit_cast<std::uint64_t>(value) & kExponent) != kExponent;
}

// The record line being written, at the end of a string whose size is the
// room made so far (not the length of the text): the room grows only when a
// line is longer than any before it, so a battle's lines are written without
// allocating or clearing memory once the first long one is done. Each object
// reserves the most it can take, and its pieces then go straight into place.
class LineWriter {
public:
    LineWriter(std::string& storage, std::size_t used) : storage_(storage)
    {
        if (storage_.size() < used)
            storage_.resize(used);
        at_ = storage_.data() + used;
    }

    std::size_t Used() const { return static_cast<std::size_t>(at_ - storage_.data()); }

    // Makes sure that room characters can follow.
    void Reserve(std::size_t room)
    {
        if (storage_.size() - Used() >= room)
            return;
        const std::size_t used = Used();
        storage_.resize(std::max(2 * storage_.size(), used + room + 4096));
        at_ = storage_.data() + used;
    }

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
    void Int(std::int64_t value) { at_ = WriteInteger(at_, value); }
    // A value that is not finite (which the rules never produce) is null.
    void Double(double value)
    {
        if (!IsFinite(value)) {
            Text("null");
            return;
        }
        at_ = WriteShortestDouble(at_, value);
    }
    // The same text as Double, copied from kept when its bits are the same,
    // else written and kept. There is room for a whole kept text: every
    // number reserves kNumberTextRoom.
    void Double(double value, KeptNumber& kept)
    {
        static_assert(sizeof kept.text == kNumberTextRoom);
        const auto bits = std::bit_cast<std::uint64_t>(value);
        if (kept.length != 0 && kept.bits == bits) {
            Copy(kept.text, kept.length);
            return;
        }
        char* const start = at_;
        Double(value);
        kept.bits = bits;
        kept.length = Keep(start, kept.text);
    }
    // Copies a kept text in place of writing it.
    template <std::size_t N>
    void Copy(const std::array<char, N>& text, std::size_t length)
    {
        std::memcpy(at_, text.data(), N);
        at_ += length;
    }
    char* At() const { return at_; }
    // Keeps what was written since start; the room reserved after start
    // holds at least N characters.
    template <std::size_t N>
    std::size_t Keep(const char* start, std::array<char, N>& text) const
    {
        std::memcpy(text.data(), start, N);
        return static_cast<std::size_t>(at_ - start);
    }
    void String(std::string_view text) { at_ = WriteJsonString(at_, text); }
    // Ends a list: the closing bracket takes the place of the comma after
    // its last element, or follows the opening one of an empty list.
    void Close(char bracket)
    {
        if (at_[-1] == ',')
            at_[-1] = bracket;
        else
            *at_++ = bracket;
    }

private:
    std::string& storage_;
    char* at_ = nullptr;
};

// {"power":P,"damage":D,"buffer":B, left open: the shield adds its state.
void WritePart(LineWriter& out, std::int32_t power, std::int32_t damage, std::int32_t buffer)
{
    out.Text("{\"power\":");
    out.Int(power);
    out.Text(",\"damage\":");
    out.Int(damage);
    out.Text(",\"buffer\":");
    out.Int(buffer);
}

// The same, copied from kept when the three figures are the ones it was made
// from (the text is at most 62 characters).
void WritePart(LineWriter& out, const Parts& part, const EnergyBuffer& buffer, KeptPart& kept)
{
    const std::int32_t power = part.Power();
    const std::int32_t damage = part.Damage();
    const std::int32_t amount = buffer.Amount();
    if (kept.length != 0 && kept.power == power && kept.damage == damage && kept.buffer == amount) {
        out.Copy(kept.text, kept.length);
        return;
    }
    const char* const start = out.At();
    WritePart(out, power, damage, amount);
    kept.power = power;
    kept.damage = damage;
    kept.buffer = amount;
    kept.length = out.Keep(start, kept.text);
}

// Fifteen numbers and about 150 characters of keys, and room for the kept
// texts' whole arrays to be copied at any of their places.
constexpr std::size_t kRobotRoom = 15 * kNumberTextRoom + 256 + 64;

void WriteRobot(LineWriter& out, const Tank& robot, KeptRobotTexts& kept)
{
    out.Text("{\"n\":");
    out.Int(robot.Number());
    out.Text(",\"x\":");
    out.Double(robot.X(), kept.x);
    out.Text(",\"y\":");
    out.Double(robot.Y(), kept.y);
    out.Text(",\"dir\":");
    out.Int(robot.Direction());
    out.Text(",\"speed\":");
    out.Int(robot.Speed());
    out.Text(",\"damage\":");
    out.Int(robot.Damage());
    out.Text(",\"battery\":");
    out.Int(robot.Battery().Level());
    out.Text(",\"pool\":");
    out.Int(robot.Pool().Amount());
    out.Text(",\"dash\":");
    WritePart(out, robot.Dash(), robot.Dash().Buffer(), kept.dash);
    out.Text("},\"shield\":");
    WritePart(out, robot.Shield(), robot.Shield().Buffer(), kept.shield);
    if (robot.Shield().State() == ShieldParts::kOn)
        out.Text(",\"on\":true},\"cannon\":");
    else
        out.Text(",\"on\":false},\"cannon\":");
    // The cannon's buffer changes nearly every event: it is not kept.
    WritePart(out, robot.Cannon().Power(), robot.Cannon().Damage(), robot.Cannon().Buffer().Amount());
    out.Text("}},");
}

// Five numbers and about 50 characters of keys, besides the id.
constexpr std::size_t kShellRoom = 5 * kNumberTextRoom + 64;

void WriteShell(LineWriter& out, std::string_view id, const Shell& shell)
{
    out.Text("{\"id\":");
    out.Text(id);
    out.Text(",\"x\":");
    out.Double(shell.X());
    out.Text(",\"y\":");
    out.Double(shell.Y());
    out.Text(",\"heading\":");
    out.Int(shell.Heading());
    out.Text(",\"power\":");
    out.Int(shell.Power());
    out.Text(",\"owner\":");
    out.Int(shell.Owner());
    out.Text("},");
}

// Writes the whole line of one event after what the writer holds, with the
// robots' kept texts by robot number (a number outside 1 to 4, which the
// driver never gives, keeps nothing).
void WriteRecordLine(LineWriter& out, const EventReport& report, const World& world,
                     std::array<KeptRobotTexts, 4>& kept)
{
    // The event's own fields and the keys of the lists, all but the numbers.
    out.Reserve(2 * kNumberTextRoom + 128);
    out.Text("{\"tick\":");
    out.Int(report.tick);
    if (report.kind == BattleTimer::Startup)
        out.Text(",\"kind\":\"startup\",\"over\":");
    else
        out.Text(",\"kind\":\"battle\",\"over\":");
    if (report.over)
        out.Text("true,\"linger\":");
    else
        out.Text("false,\"linger\":");
    out.Int(report.linger);
    out.Text(",\"robots\":[");
    world.roster.ForEach([&](std::string_view, const std::unique_ptr<Tank>& robot) {
        out.Reserve(kRobotRoom);
        const std::int32_t number = robot->Number();
        if (number >= 1 && number <= 4) {
            WriteRobot(out, *robot, kept[static_cast<std::size_t>(number - 1)]);
        } else {
            KeptRobotTexts none;
            WriteRobot(out, *robot, none);
        }
    });
    out.Reserve(16);
    out.Close(']');
    out.Text(",\"shells\":[");
    world.shells.inFlight.ForEach([&](std::string_view id, const std::unique_ptr<Shell>& shell) {
        out.Reserve(id.size() + kShellRoom);
        WriteShell(out, id, *shell);
    });
    out.Reserve(16);
    out.Close(']');
    out.Text(",\"messages\":[");
    for (const std::string& message : report.messages) {
        out.Reserve(6 * message.size() + 3);
        out.String(message);
        out.Text(",");
    }
    out.Reserve(16);
    out.Close(']');
    out.Text(",\"destroyed\":[");
    for (const DestroyedRobot& robot : report.destroyed) {
        out.Reserve(kNumberTextRoom + 1);
        out.Int(robot.number);
        out.Text(",");
    }
    out.Reserve(4);
    out.Close(']');
    out.Text("}\n");
}

}  // namespace

void AppendJsonNumber(std::string& out, double value)
{
    if (!IsFinite(value)) {
        out += "null";
        return;
    }
    char text[kNumberTextRoom];
    out.append(text, WriteShortestDouble(text, value));
}

void AppendJsonNumber(std::string& out, std::int64_t value)
{
    char text[kNumberTextRoom];
    out.append(text, WriteInteger(text, value));
}

void AppendJsonString(std::string& out, std::string_view text)
{
    LineWriter writer(out, out.size());
    writer.Reserve(6 * text.size() + 2);
    writer.String(text);
    out.resize(writer.Used());
}

void AppendRecordLine(std::string& out, const EventReport& report, const World& world)
{
    LineWriter writer(out, out.size());
    std::array<KeptRobotTexts, 4> kept{};
    WriteRecordLine(writer, report, world, kept);
    out.resize(writer.Used());
}

std::string_view RecordLineWriter::Write(const EventReport& report, const World& world)
{
    LineWriter writer(buffer_, 0);
    WriteRecordLine(writer, report, world, robots_);
    return std::string_view(buffer_.data(), writer.Used());
}

}  // namespace wyrmeld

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

// The pieces of a line go straight into place through a plain pointer that
// each writer returns moved on. Being a local, the pointer stays in a
// register: a character store through a pointer held in memory could alias
// the pointer itself, so the compiler would reload it after every store.
template <std::size_t N>
char* Put(char* at, const char (&text)[N])
{
    std::memcpy(at, text, N - 1);
    return at + N - 1;
}

char* PutInt(char* at, std::int64_t value) { return WriteInteger(at, value); }

// A value that is not finite (which the rules never produce) is null.
char* PutDouble(char* at, double value)
{
    if (!IsFinite(value))
        return Put(at, "null");
    return WriteShortestDouble(at, value);
}

// The same text as PutDouble, copied from kept when its bits are the same,
// else written and kept. There is room for a whole kept text: every number
// reserves kNumberTextRoom.
char* PutDouble(char* at, double value, KeptNumber& kept)
{
    static_assert(sizeof kept.text == kNumberTextRoom);
    const auto bits = std::bit_cast<std::uint64_t>(value);
    if (kept.length != 0 && kept.bits == bits) {
        std::memcpy(at, kept.text.data(), kNumberTextRoom);
        return at + kept.length;
    }
    char* const end = PutDouble(at, value);
    std::memcpy(kept.text.data(), at, kNumberTextRoom);
    kept.bits = bits;
    kept.length = static_cast<std::size_t>(end - at);
    return end;
}

template <std::size_t Count>
bool SameFigures(const std::array<std::int32_t, Count>& a, const std::array<std::int32_t, Count>& b)
{
    std::uint32_t differ = 0;
    for (std::size_t i = 0; i < Count; ++i)
        differ |= static_cast<std::uint32_t>(a[i] ^ b[i]);
    return differ == 0;
}

// The text write makes of figures, copied from kept when it was made from
// the same figures. The room after at holds N characters; a text longer than
// that (figures far outside the rules' ranges) is written but not kept.
template <std::size_t Count, std::size_t N, typename Write>
char* PutKept(char* at, const std::array<std::int32_t, Count>& figures, KeptFigures<Count, N>& kept, Write write)
{
    if (kept.length != 0 && SameFigures(kept.figures, figures)) {
        std::memcpy(at, kept.text.data(), N);
        return at + kept.length;
    }
    char* const end = write(at);
    const auto length = static_cast<std::size_t>(end - at);
    if (length <= N) {
        std::memcpy(kept.text.data(), at, N);
        kept.figures = figures;
        kept.length = length;
    } else {
        kept.length = 0;
    }
    return end;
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

    // Makes sure that room characters can follow, and returns where they go.
    // The room is there but for the first long lines of a battle.
    char* Reserve(std::size_t room)
    {
        if (storage_.size() - Used() < room) [[unlikely]]
            Grow(room);
        return at_;
    }
    // Takes the end of what was written into the reserved room.
    void MoveTo(char* at) { at_ = at; }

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
    [[gnu::noinline]] void Grow(std::size_t room)
    {
        const std::size_t used = Used();
        storage_.resize(std::max(2 * storage_.size(), used + room + 4096));
        at_ = storage_.data() + used;
    }

    std::string& storage_;
    char* at_ = nullptr;
};

// "power":P,"damage":D,"buffer":B, the part's figures without its braces.
char* PutPart(char* at, std::int32_t power, std::int32_t damage, std::int32_t buffer)
{
    at = Put(at, "\"power\":");
    at = PutInt(at, power);
    at = Put(at, ",\"damage\":");
    at = PutInt(at, damage);
    at = Put(at, ",\"buffer\":");
    return PutInt(at, buffer);
}

// Fifteen numbers, about 150 characters of keys, and room for the kept
// texts' whole arrays to be copied at any of their places (the most a robot
// can write, with every figure at its longest, is about 420 characters).
constexpr std::size_t kRobotRoom = 4 * kNumberTextRoom + 96 + 256 + 64;

// The robot's object and its comma. Between the position and the cannon's
// buffer, which change nearly every event, the line falls into two runs of
// figures that seldom change: direction, speed and damage before the
// battery, and the pool and the parts after it.
char* PutRobot(char* at, const Tank& robot, KeptRobotTexts& kept)
{
    at = Put(at, "{\"n\":");
    at = PutInt(at, robot.Number());
    at = Put(at, ",\"x\":");
    at = PutDouble(at, robot.X(), kept.x);
    at = Put(at, ",\"y\":");
    at = PutDouble(at, robot.Y(), kept.y);
    const std::array<std::int32_t, 3> motion = {robot.Direction(), robot.Speed(), robot.Damage()};
    at = PutKept(at, motion, kept.motion, [&](char* to) {
        to = Put(to, ",\"dir\":");
        to = PutInt(to, motion[0]);
        to = Put(to, ",\"speed\":");
        to = PutInt(to, motion[1]);
        to = Put(to, ",\"damage\":");
        to = PutInt(to, motion[2]);
        return Put(to, ",\"battery\":");
    });
    at = PutInt(at, robot.Battery().Level());
    const DashParts& dash = robot.Dash();
    const ShieldParts& shield = robot.Shield();
    const CannonParts& cannon = robot.Cannon();
    const std::array<std::int32_t, 10> parts = {robot.Pool().Amount(),
                                                dash.Power(),
                                                dash.Damage(),
                                                dash.Buffer().Amount(),
                                                shield.Power(),
                                                shield.Damage(),
                                                shield.Buffer().Amount(),
                                                shield.State() == ShieldParts::kOn ? 1 : 0,
                                                cannon.Power(),
                                                cannon.Damage()};
    at = PutKept(at, parts, kept.parts, [&](char* to) {
        to = Put(to, ",\"pool\":");
        to = PutInt(to, parts[0]);
        to = Put(to, ",\"dash\":{");
        to = PutPart(to, parts[1], parts[2], parts[3]);
        to = Put(to, "},\"shield\":{");
        to = PutPart(to, parts[4], parts[5], parts[6]);
        to = parts[7] != 0 ? Put(to, ",\"on\":true},\"cannon\":{\"power\":")
                           : Put(to, ",\"on\":false},\"cannon\":{\"power\":");
        to = PutInt(to, parts[8]);
        to = Put(to, ",\"damage\":");
        to = PutInt(to, parts[9]);
        return Put(to, ",\"buffer\":");
    });
    at = PutInt(at, cannon.Buffer().Amount());
    return Put(at, "}},");
}

// Five numbers and about 50 characters of keys, besides the id.
constexpr std::size_t kShellRoom = 5 * kNumberTextRoom + 64;

char* PutShell(char* at, std::string_view id, const Shell& shell)
{
    at = Put(at, "{\"id\":");
    // Ids are a few digits: copied in place rather than by a call.
    for (const char c : id)
        *at++ = c;
    at = Put(at, ",\"x\":");
    at = PutDouble(at, shell.X());
    at = Put(at, ",\"y\":");
    at = PutDouble(at, shell.Y());
    at = Put(at, ",\"heading\":");
    at = PutInt(at, shell.Heading());
    at = Put(at, ",\"power\":");
    at = PutInt(at, shell.Power());
    at = Put(at, ",\"owner\":");
    at = PutInt(at, shell.Owner());
    return Put(at, "},");
}

// Writes the whole line of one event after what the writer holds, with the
// robots' kept texts by robot number (a number outside 1 to 4, which the
// driver never gives, keeps nothing).
void WriteRecordLine(LineWriter& out, const EventReport& report, const World& world,
                     std::array<KeptRobotTexts, 4>& kept)
{
    // The event's own fields and the keys of the lists, all but the numbers.
    char* at = out.Reserve(2 * kNumberTextRoom + 128);
    at = Put(at, "{\"tick\":");
    at = PutInt(at, report.tick);
    at = report.kind == BattleTimer::Startup ? Put(at, ",\"kind\":\"startup\",\"over\":")
                                             : Put(at, ",\"kind\":\"battle\",\"over\":");
    at = report.over ? Put(at, "true,\"linger\":") : Put(at, "false,\"linger\":");
    at = PutInt(at, report.linger);
    at = Put(at, ",\"robots\":[");
    out.MoveTo(at);
    world.roster.ForEach([&](std::string_view, const std::unique_ptr<Tank>& robot) {
        char* const to = out.Reserve(kRobotRoom);
        const std::int32_t number = robot->Number();
        if (number >= 1 && number <= 4) {
            out.MoveTo(PutRobot(to, *robot, kept[static_cast<std::size_t>(number - 1)]));
        } else {
            KeptRobotTexts none;
            out.MoveTo(PutRobot(to, *robot, none));
        }
    });
    out.Reserve(16);
    out.Close(']');
    out.MoveTo(Put(out.Reserve(16), ",\"shells\":["));
    world.shells.inFlight.ForEach([&](std::string_view id, const std::unique_ptr<Shell>& shell) {
        out.MoveTo(PutShell(out.Reserve(id.size() + kShellRoom), id, *shell));
    });
    out.Reserve(16);
    out.Close(']');
    out.MoveTo(Put(out.Reserve(16), ",\"messages\":["));
    for (const std::string& message : report.messages) {
        char* const to = WriteJsonString(out.Reserve(6 * message.size() + 3), message);
        out.MoveTo(Put(to, ","));
    }
    out.Reserve(16);
    out.Close(']');
    out.MoveTo(Put(out.Reserve(16), ",\"destroyed\":["));
    for (const DestroyedRobot& robot : report.destroyed)
        out.MoveTo(Put(PutInt(out.Reserve(kNumberTextRoom + 1), robot.number), ","));
    out.Reserve(4);
    out.Close(']');
    out.MoveTo(Put(out.Reserve(4), "}\n"));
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
    writer.MoveTo(WriteJsonString(writer.Reserve(6 * text.size() + 2), text));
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
    used_ = 0;
    return Append(report, world);
}

std::string_view RecordLineWriter::Append(const EventReport& report, const World& world)
{
    const std::size_t start = used_;
    LineWriter writer(buffer_, start);
    WriteRecordLine(writer, report, world, robots_);
    used_ = writer.Used();
    return std::string_view(buffer_.data() + start, used_ - start);
}

}  // namespace wyrmeld

#include "world/battle_record.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <memory>
#include <span>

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

// A value that is not finite (which the rules never produce) is null. The
// range test comes first: the writer's own, taken in, folds into it, and a
// value of the range needs no other.
char* PutDouble(char* at, double value)
{
    if (IsOfShortestDoubleMainRange(value)) [[likely]]
        return WriteShortestDouble(at, value);
    if (!IsFinite(value))
        return Put(at, "null");
    return WriteShortestDouble(at, value);
}

// The same text as PutDouble, copied from kept when its bits are the same.
// A value is kept only once it comes a second time in a row: a robot on the
// move changes its position every event, and keeping each text it writes
// would be copying for nothing. There is room for a whole kept text: every
// number reserves kNumberTextRoom.
[[gnu::always_inline]] inline char* PutDouble(char* at, double value, KeptNumber& kept)
{
    static_assert(sizeof kept.text == kNumberTextRoom);
    const auto bits = std::bit_cast<std::uint64_t>(value);
    if (kept.bits != bits) {
        kept.bits = bits;
        kept.length = 0;
        return PutDouble(at, value);
    }
    if (kept.length != 0) {
        std::memcpy(at, kept.text.data(), kNumberTextRoom);
        return at + kept.length;
    }
    char* const end = PutDouble(at, value);
    std::memcpy(kept.text.data(), at, kNumberTextRoom);
    kept.length = static_cast<std::size_t>(end - at);
    return end;
}

// The same text as PutInt, the digits before the last two copied from kept
// when the count is of the kept hundred (a count below 100 is written and
// not kept). There is room for a whole kept text: every number reserves
// kNumberTextRoom.
[[gnu::always_inline]] inline char* PutCount(char* at, std::int64_t value, KeptCount& kept)
{
    static_assert(sizeof kept.text == kNumberTextRoom);
    const auto count = static_cast<std::uint64_t>(value);
    // One unsigned comparison tests both ends of the kept hundred.
    if (const std::uint64_t last = count - kept.hundred; last < 100 && kept.length != 0) {
        std::memcpy(at, kept.text.data(), kNumberTextRoom);
        std::memcpy(at + kept.length - 2, kDigitPairs + 2 * last, 2);
        return at + kept.length;
    }
    char* const end = PutInt(at, value);
    // A count kept is at least 100, and its hundred ends below the largest
    // int64, so the comparison never finds a negative count (whose unsigned
    // form lies just above the largest).
    if (value >= 100 && value <= std::numeric_limits<std::int64_t>::max() - 99) {
        std::memcpy(kept.text.data(), at, kNumberTextRoom);
        kept.hundred = count - count % 100;
        kept.length = static_cast<std::size_t>(end - at);
    }
    return end;
}

// Compared one by one, each figure is a compare with memory and a branch
// that nearly always goes the same way.
template <std::size_t Count>
bool SameFigures(const std::array<std::int32_t, Count>& a, const std::array<std::int32_t, Count>& b)
{
    for (std::size_t i = 0; i < Count; ++i) {
        if (a[i] != b[i])
            return false;
    }
    return true;
}

// The text write makes of figures, copied from kept when it was made from
// the same figures. The room after at holds N characters; a text longer than
// that (figures far outside the rules' ranges) is written but not kept.
template <std::size_t Count, std::size_t N, typename Write>
[[gnu::always_inline]] inline char* PutKept(char* at, const std::array<std::int32_t, Count>& figures,
                                            KeptFigures<Count, N>& kept, Write write)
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

// Ends a list with text, which starts with its closing bracket: the bracket
// takes the place of the comma after the list's last element, or follows
// the opening one of an empty list.
template <std::size_t N>
char* PutAfterList(char* at, const char (&text)[N])
{
    if (at[-1] == ',')
        --at;
    return Put(at, text);
}

// The record line being written, at the end of a string whose size is the
// room made so far (not the length of the text): the room grows only when a
// line is longer than any before it, so a battle's lines are written without
// allocating or clearing memory once the first long one is done. The writer
// takes a plain pointer and the end of the room, which stay in registers, and
// checks the room before each piece that reserves it: the first check makes
// room for the whole line as it is usually long, so the rest pass.
class LineWriter {
public:
    LineWriter(std::string& storage, std::size_t used) : storage_(storage)
    {
        if (storage_.size() < used)
            storage_.resize(used);
        at_ = storage_.data() + used;
        end_ = storage_.data() + storage_.size();
    }

    std::size_t Used() const { return static_cast<std::size_t>(at_ - storage_.data()); }
    // The end of the room made so far.
    char* End() const { return end_; }

    // Makes sure that room characters can follow, and returns where they go.
    // The room is there but for the first long lines of a battle.
    char* Reserve(std::size_t room)
    {
        if (static_cast<std::size_t>(end_ - at_) < room) [[unlikely]]
            Grow(room);
        return at_;
    }
    // Takes the end of what was written into the reserved room.
    void MoveTo(char* at) { at_ = at; }

private:
    [[gnu::noinline]] void Grow(std::size_t room)
    {
        const std::size_t used = Used();
        storage_.resize(std::max(2 * storage_.size(), used + room + 4096));
        at_ = storage_.data() + used;
        end_ = storage_.data() + storage_.size();
    }

    std::string& storage_;
    char* at_ = nullptr;
    char* end_ = nullptr;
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

// The most a robot can write, with every figure at its longest, is about 420
// characters; with room for the kept texts' whole arrays to be copied at any
// of their places.
constexpr std::size_t kRobotRoom = 512;

// The robot's object and its comma. Its opening up to the x is the same for
// a robot number every time. Between the position, the battery, the
// shield's buffer and the cannon's buffer, which change often, the line
// falls into runs of figures that seldom change.
[[gnu::always_inline]] inline char* PutRobot(char* at, const Tank& robot, KeptRobotTexts& kept)
{
    static constexpr char kOpenings[4][16] = {
        "{\"n\":1,\"x\":", "{\"n\":2,\"x\":", "{\"n\":3,\"x\":", "{\"n\":4,\"x\":"};
    const std::int32_t number = robot.Number();
    if (number >= 1 && number <= 4) {
        std::memcpy(at, kOpenings[number - 1], sizeof kOpenings[0]);
        at += 11;
    } else {
        at = Put(at, "{\"n\":");
        at = PutInt(at, number);
        at = Put(at, ",\"x\":");
    }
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
    at = PutCount(at, robot.Battery().Level(), kept.battery);
    const DashParts& dash = robot.Dash();
    const ShieldParts& shield = robot.Shield();
    const CannonParts& cannon = robot.Cannon();
    const std::array<std::int32_t, 6> stores = {robot.Pool().Amount(),  dash.Power(),   dash.Damage(),
                                                dash.Buffer().Amount(), shield.Power(), shield.Damage()};
    at = PutKept(at, stores, kept.stores, [&](char* to) {
        to = Put(to, ",\"pool\":");
        to = PutInt(to, stores[0]);
        to = Put(to, ",\"dash\":{");
        to = PutPart(to, stores[1], stores[2], stores[3]);
        to = Put(to, "},\"shield\":{\"power\":");
        to = PutInt(to, stores[4]);
        to = Put(to, ",\"damage\":");
        to = PutInt(to, stores[5]);
        return Put(to, ",\"buffer\":");
    });
    const std::array<std::int32_t, 4> arms = {shield.Buffer().Amount(), shield.State() == ShieldParts::kOn ? 1 : 0,
                                              cannon.Power(), cannon.Damage()};
    at = PutKept(at, arms, kept.arms, [&](char* to) {
        to = PutInt(to, arms[0]);
        to = arms[1] != 0 ? Put(to, ",\"on\":true},\"cannon\":{\"power\":")
                          : Put(to, ",\"on\":false},\"cannon\":{\"power\":");
        to = PutInt(to, arms[2]);
        to = Put(to, ",\"damage\":");
        to = PutInt(to, arms[3]);
        return Put(to, ",\"buffer\":");
    });
    at = PutInt(at, cannon.Buffer().Amount());
    return Put(at, "}},");
}

// A robot whose number has no kept texts (which the driver never gives).
[[gnu::noinline]] char* PutRobotKeepingNothing(char* at, const Tank& robot)
{
    KeptRobotTexts none;
    return PutRobot(at, robot, none);
}

// Every robot of the roster, by robot number with its kept texts, into room
// reserved for kRobotRoom characters a robot. One call for them all saves the
// registers a robot's line needs once per line; the number writers' common
// paths are taken into it (flatten), so that a figure costs no call, and the
// rare ones stay out of line.
[[gnu::noinline, gnu::flatten]] char* PutRobots(char* at, const CursorList<std::unique_ptr<Tank>>& roster,
                                                std::array<KeptRobotTexts, 4>& kept)
{
    roster.ForEach([&](std::string_view, const std::unique_ptr<Tank>& robot) {
        const auto slot = static_cast<std::uint32_t>(robot->Number()) - 1;
        if (slot < kept.size())
            at = PutRobot(at, *robot, kept[slot]);
        else
            at = PutRobotKeepingNothing(at, *robot);
    });
    return at;
}

// Five numbers, about 50 characters of keys and room for the kept texts'
// arrays, besides the id, which is a few digits.
constexpr std::size_t kShellRoom = 160;
constexpr std::size_t kShortIdRoom = 16;

// Ids are a few digits: compared in place rather than by a call.
bool SameId(std::string_view id, const std::array<char, 16>& kept)
{
    for (std::size_t i = 0; i < id.size(); ++i) {
        if (id[i] != kept[i])
            return false;
    }
    return true;
}

// {"id":I,"x":, copied from kept while the id is the same.
[[gnu::always_inline]] inline char* PutShellOpening(char* at, std::string_view id, KeptShellTexts& kept)
{
    if (kept.idLength == id.size() && SameId(id, kept.id)) {
        std::memcpy(at, kept.head.data(), sizeof kept.head);
        return at + kept.headLength;
    }
    char* const start = at;
    at = Put(at, "{\"id\":");
    // Ids are a few digits: copied in place rather than by a call.
    for (const char c : id)
        *at++ = c;
    at = Put(at, ",\"x\":");
    if (id.size() <= kept.id.size()) {
        std::copy(id.begin(), id.end(), kept.id.begin());
        kept.idLength = id.size();
        std::memcpy(kept.head.data(), start, sizeof kept.head);
        kept.headLength = static_cast<std::size_t>(at - start);
    } else {
        kept.idLength = 0;
        kept.headLength = 0;
    }
    return at;
}

// The shell's object and its comma.
[[gnu::always_inline]] inline char* PutShell(char* at, std::string_view id, const Shell& shell, KeptShellTexts& kept)
{
    at = PutShellOpening(at, id, kept);
    at = PutDouble(at, shell.X());
    at = Put(at, ",\"y\":");
    at = PutDouble(at, shell.Y());
    const std::array<std::int32_t, 3> tail = {shell.Heading(), shell.Power(), shell.Owner()};
    return PutKept(at, tail, kept.tail, [&](char* to) {
        to = Put(to, ",\"heading\":");
        to = PutInt(to, tail[0]);
        to = Put(to, ",\"power\":");
        to = PutInt(to, tail[1]);
        to = Put(to, ",\"owner\":");
        to = PutInt(to, tail[2]);
        return Put(to, "},");
    });
}

// A shell past the kept places.
[[gnu::noinline]] char* PutShellKeepingNothing(char* at, std::string_view id, const Shell& shell)
{
    KeptShellTexts none;
    return PutShell(at, id, shell, none);
}

// Every shell in flight, the first ones with the texts kept by their place;
// the number writers taken in as for the robots. The room reserved holds a
// shell's kShellRoom characters and an id of up to kShortIdRoom each; a
// longer id makes room for itself and for the shells after it.
[[gnu::noinline, gnu::flatten]] char* PutShells(LineWriter& out, char* at,
                                                const CursorList<std::unique_ptr<Shell>>& shells,
                                                std::span<KeptShellTexts> kept)
{
    std::size_t place = 0;
    std::size_t after = shells.Size();
    shells.ForEach([&](std::string_view id, const std::unique_ptr<Shell>& shell) {
        --after;
        if (id.size() > kShortIdRoom) [[unlikely]] {
            out.MoveTo(at);
            at = out.Reserve(id.size() + kShellRoom + after * (kShellRoom + kShortIdRoom));
        }
        if (place < kept.size())
            at = PutShell(at, id, *shell, kept[place++]);
        else
            at = PutShellKeepingNothing(at, id, *shell);
    });
    return at;
}

// The texts a line is written with: kept from line to line by a
// RecordLineWriter, fresh for a single line.
struct KeptLineTexts {
    std::array<KeptRobotTexts, 4>& robots;
    std::span<KeptShellTexts> shells;
    KeptCount& tick;
};

// Writes the whole line of one event after what the writer holds, with the
// robots' kept texts by robot number (a number outside 1 to 4, which the
// driver never gives, keeps nothing) and the shells' by their place.
void WriteRecordLine(LineWriter& out, const EventReport& report, const World& world, KeptLineTexts kept)
{
    // The first room is for the whole line but its messages: the event's own
    // fields, the robots, the shells with ids of up to 16 characters (longer
    // ones make room of their own) and the keys of the lists.
    char* at = out.Reserve(256 + world.roster.Size() * kRobotRoom +
                           world.shells.inFlight.Size() * (kShellRoom + kShortIdRoom));
    char* end = out.End();
    const auto reserve = [&](std::size_t room) {
        if (static_cast<std::size_t>(end - at) < room) [[unlikely]] {
            out.MoveTo(at);
            at = out.Reserve(room);
            end = out.End();
        }
    };
    at = Put(at, "{\"tick\":");
    at = PutCount(at, report.tick, kept.tick);
    // Nearly every event is a battle event before the end with nothing to
    // linger: its fields up to the robots are one text.
    if (report.kind != BattleTimer::Startup && !report.over && report.linger == 0) [[likely]] {
        at = Put(at, ",\"kind\":\"battle\",\"over\":false,\"linger\":0,\"robots\":[");
    } else {
        at = report.kind == BattleTimer::Startup ? Put(at, ",\"kind\":\"startup\",\"over\":")
                                                 : Put(at, ",\"kind\":\"battle\",\"over\":");
        at = report.over ? Put(at, "true,\"linger\":") : Put(at, "false,\"linger\":");
        at = PutInt(at, report.linger);
        at = Put(at, ",\"robots\":[");
    }
    at = PutRobots(at, world.roster, kept.robots);
    reserve(32);
    at = PutAfterList(at, "],\"shells\":[");
    at = PutShells(out, at, world.shells.inFlight, kept.shells);
    end = out.End();
    reserve(48);
    // And nearly every event has no message and destroys no robot.
    if (report.messages.empty() && report.destroyed.empty()) [[likely]] {
        out.MoveTo(PutAfterList(at, "],\"messages\":[],\"destroyed\":[]}\n"));
        return;
    }
    at = PutAfterList(at, "],\"messages\":[");
    for (const std::string& message : report.messages) {
        reserve(6 * message.size() + 3);
        at = Put(WriteJsonString(at, message), ",");
    }
    reserve(32);
    at = PutAfterList(at, "],\"destroyed\":[");
    for (const DestroyedRobot& robot : report.destroyed) {
        reserve(kNumberTextRoom + 1);
        at = Put(PutInt(at, robot.number), ",");
    }
    reserve(4);
    out.MoveTo(PutAfterList(at, "]}\n"));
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
    std::array<KeptRobotTexts, 4> robots{};
    KeptCount tick;
    WriteRecordLine(writer, report, world, KeptLineTexts{robots, {}, tick});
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
    WriteRecordLine(writer, report, world, KeptLineTexts{robots_, shells_, tick_});
    used_ = writer.Used();
    return std::string_view(buffer_.data() + start, used_ - start);
}

}  // namespace wyrmeld

#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "world/battle_driver.h"

namespace wyrmeld {

// The battle record: one JSON object per timer event that ran, written after
// the event's operations, as one line. It reads the world without moving any
// cursor.
//
//   {"tick":5,"kind":"battle","over":false,"linger":0,
//    "robots":[{"n":1,"x":20,"y":20,"dir":0,"speed":0,"damage":0,"battery":59000,"pool":30,
//               "dash":{"power":0,"damage":0,"buffer":100},
//               "shield":{"power":0,"damage":0,"buffer":200,"on":false},
//               "cannon":{"power":0,"damage":0,"buffer":100}}],
//    "shells":[{"id":0,"x":40,"y":20,"heading":0,"power":40,"owner":1}],
//    "messages":["ROBO( 1)  LINE(   9)  VALUE(1.000000)"],"destroyed":[]}
//
// Doubles are written in their shortest form that reads back exactly; a
// value that is not finite (which the rules never produce) is written null.
void AppendRecordLine(std::string& out, const EventReport& report, const World& world);

// Texts kept with what they were made from: the same inputs always give the
// same text, so a robot that stands still, or figures that did not change,
// are copied instead of formatted again. Empty while length is 0 (a number
// keeps the bits it was last given even then).
struct KeptNumber {
    std::uint64_t bits = 0;  // the double's
    std::size_t length = 0;
    std::array<char, 32> text{};
};
// A count's text kept with its hundred: counts of the same hundred (from 100
// on) share every digit but the last two, so a count that moves by a few at
// a time, like a robot's battery or the tick, takes the kept digits and
// writes only its last two. Empty while length is 0.
struct KeptCount {
    std::uint64_t hundred = 0;  // the count less its last two digits
    std::size_t length = 0;
    std::array<char, 32> text{};
};
// A run of a line made from Count whole figures: keys and numbers of at most
// N characters together, which the figures the rules produce never pass (a
// longer run is written every time instead of kept).
template <std::size_t Count, std::size_t N>
struct KeptFigures {
    std::array<std::int32_t, Count> figures{};
    std::size_t length = 0;
    std::array<char, N> text{};
};
// A robot's line falls into runs by how often their figures change: the
// position, the battery and the cannon's buffer nearly every event, the
// shield's buffer in about one event of three, the rest seldom.
struct KeptRobotTexts {
    KeptNumber x;
    KeptNumber y;
    // ,"dir":D,"speed":S,"damage":G,"battery":
    KeptFigures<3, 48> motion;
    KeptCount battery;
    // ,"pool":P,"dash":{"power":P,"damage":D,"buffer":B},"shield":{"power":P,"damage":D,"buffer":
    KeptFigures<6, 112> stores;
    // B,"on":B},"cannon":{"power":P,"damage":D,"buffer":
    KeptFigures<4, 64> arms;
};
// A shell keeps its id, heading, power and owner for its whole flight, so
// the texts around its position are kept by its place in the list.
struct KeptShellTexts {
    // {"id":I,"x": for an id of at most 16 characters
    std::size_t idLength = 0;
    std::array<char, 16> id{};
    std::size_t headLength = 0;
    std::array<char, 32> head{};
    // ,"heading":H,"power":P,"owner":O},
    KeptFigures<3, 48> tail;
};

// Writes the record lines of a battle one event after another into a buffer
// it keeps, so that a long record is written without allocating per event.
class RecordLineWriter {
public:
    // The line of this event, its newline included; valid until the next Write.
    std::string_view Write(const EventReport& report, const World& world);

    // The same line, written after the lines held from earlier Appends, so
    // that a file can take many at once from where they were made; valid
    // until the next Write or Append.
    std::string_view Append(const EventReport& report, const World& world);
    // The lines held since the last Write or Clear, one after another.
    std::string_view Held() const { return std::string_view(buffer_.data(), used_); }
    void Clear() { used_ = 0; }
    // Makes room for bytes of held lines at once, so that holding them does
    // not move the text each time the room grows.
    void Reserve(std::size_t bytes) { buffer_.reserve(bytes); }

private:
    std::string buffer_;
    // The length of the text in buffer_, whose size is the room made so far.
    std::size_t used_ = 0;
    // The last texts written for each robot number from 1 to 4, and for the
    // first shells in flight by their place in the list.
    std::array<KeptRobotTexts, 4> robots_{};
    std::array<KeptShellTexts, 8> shells_{};
    KeptCount tick_;
};

// Small JSON writing pieces shared with the tool's result output.
void AppendJsonNumber(std::string& out, double value);
void AppendJsonNumber(std::string& out, std::int64_t value);
// A JSON string: quotes, backslashes and control characters escaped, and
// every byte that is not part of well-formed UTF-8 replaced by U+FFFD.
void AppendJsonString(std::string& out, std::string_view text);

}  // namespace wyrmeld

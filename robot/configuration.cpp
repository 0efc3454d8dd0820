#include "robot/configuration.h"

#include <array>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <optional>
#include <system_error>

#include "base/characters.h"
#include "base/decimal_number.h"
#include "base/integer.h"

namespace wyrmeld {

namespace {

using Setter = void (*)(ConfiguredParts&, double);

struct Key {
    std::string_view name;
    Setter apply;
};

// Every key the reader knows; integer fields take the double through the
// game's one conversion, the drive's position takes it unchanged.
constexpr std::array<Key, 29> kKeys{{
    {"Battery:X", [](ConfiguredParts& p, double v) { p.battery.SetX(ToInt32(v)); }},
    {"Battery:Y", [](ConfiguredParts& p, double v) { p.battery.SetY(ToInt32(v)); }},
    {"Battery:Weight", [](ConfiguredParts& p, double v) { p.battery.SetWeight(ToInt32(v)); }},
    {"Battery:TotalPower", [](ConfiguredParts& p, double v) { p.battery.SetTotalPower(ToInt32(v)); }},
    {"Battery:OutPutLevel", [](ConfiguredParts& p, double v) { p.battery.SetOutPutLevel(ToInt32(v)); }},
    {"Dash:X", [](ConfiguredParts& p, double v) { p.dash.SetX(ToInt32(v)); }},
    {"Dash:Y", [](ConfiguredParts& p, double v) { p.dash.SetY(ToInt32(v)); }},
    {"Dash:Weight", [](ConfiguredParts& p, double v) { p.dash.SetWeight(ToInt32(v)); }},
    {"Dash:MaxPower", [](ConfiguredParts& p, double v) { p.dash.SetMaxPower(ToInt32(v)); }},
    {"Dash:MaxConsumption", [](ConfiguredParts& p, double v) { p.dash.SetMaxConsumption(ToInt32(v)); }},
    {"Dash:TankX", [](ConfiguredParts& p, double v) { p.dash.SetTankX(v); }},
    {"Dash:TankY", [](ConfiguredParts& p, double v) { p.dash.SetTankY(v); }},
    {"Dash:Direction", [](ConfiguredParts& p, double v) { p.dash.SetDirection(ToInt32(v)); }},
    {"Dash:BufferSize", [](ConfiguredParts& p, double v) { p.dash.Buffer().SetBufferSize(ToInt32(v)); }},
    {"Dash:InputPower", [](ConfiguredParts& p, double v) { p.dash.Buffer().SetInputPower(ToInt32(v)); }},
    {"Shield:X", [](ConfiguredParts& p, double v) { p.shield.SetX(ToInt32(v)); }},
    {"Shield:Y", [](ConfiguredParts& p, double v) { p.shield.SetY(ToInt32(v)); }},
    {"Shield:Weight", [](ConfiguredParts& p, double v) { p.shield.SetWeight(ToInt32(v)); }},
    {"Shield:MaxPower", [](ConfiguredParts& p, double v) { p.shield.SetMaxPower(ToInt32(v)); }},
    {"Shield:MaxConsumption", [](ConfiguredParts& p, double v) { p.shield.SetMaxConsumption(ToInt32(v)); }},
    {"Shield:BufferSize", [](ConfiguredParts& p, double v) { p.shield.Buffer().SetBufferSize(ToInt32(v)); }},
    {"Shield:InputPower", [](ConfiguredParts& p, double v) { p.shield.Buffer().SetInputPower(ToInt32(v)); }},
    {"Cannon:X", [](ConfiguredParts& p, double v) { p.cannon.SetX(ToInt32(v)); }},
    {"Cannon:Y", [](ConfiguredParts& p, double v) { p.cannon.SetY(ToInt32(v)); }},
    {"Cannon:Weight", [](ConfiguredParts& p, double v) { p.cannon.SetWeight(ToInt32(v)); }},
    {"Cannon:MaxPower", [](ConfiguredParts& p, double v) { p.cannon.SetMaxPower(ToInt32(v)); }},
    {"Cannon:MaxConsumption", [](ConfiguredParts& p, double v) { p.cannon.SetMaxConsumption(ToInt32(v)); }},
    {"Cannon:InputPower", [](ConfiguredParts& p, double v) { p.cannon.Buffer().SetInputPower(ToInt32(v)); }},
    {"Cannon:BufferSize", [](ConfiguredParts& p, double v) { p.cannon.Buffer().SetBufferSize(ToInt32(v)); }},
}};

// Finds a key's entry. A file lists its keys in the table's order, as the
// shipped one does, so each search starts after the entry found last and
// mostly matches at once; the keys are distinct, so where a search starts
// never changes what it finds.
class KeyFinder {
public:
    const Key* Find(std::string_view name)
    {
        std::size_t index = next_;
        for (std::size_t tried = 0; tried < kKeys.size(); ++tried) {
            const Key& entry = kKeys[index];
            index = index + 1 == kKeys.size() ? 0 : index + 1;
            if (entry.name == name) {
                next_ = index;
                return &entry;
            }
        }
        return nullptr;
    }

private:
    std::size_t next_ = 0;
};

std::size_t SkipSpace(std::string_view text, std::size_t position)
{
    while (position < text.size() && IsSpace(text[position]))
        ++position;
    return position;
}

// What one line (one piece of at most 255 characters) says: its key, the
// entry that key sets (none when unknown or too long) and its value, if one
// reads. Nothing for a line that the reader passes over without reading a
// value: shorter than two characters, a comment, or no key.
struct LineReading {
    std::string_view key;
    const Key* entry = nullptr;
    std::optional<double> value;
};

std::optional<LineReading> ReadLine(std::string_view line, KeyFinder& keys)
{
    // A comment is known by its first two characters, which a NUL byte
    // after them cannot change.
    if (line.size() >= 2 && line[0] == '/' && line[1] == '/')
        return std::nullopt;
    // The reader sees a line as a C string: it ends at a NUL byte.
    const std::size_t end = line.find('\0');
    if (end != std::string_view::npos)
        line = line.substr(0, end);
    if (line.size() < 2)
        return std::nullopt;

    const std::size_t keyStart = SkipSpace(line, 0);
    std::size_t keyEnd = keyStart;
    while (keyEnd < line.size() && !IsSpace(line[keyEnd]))
        ++keyEnd;
    if (keyEnd == keyStart)
        return std::nullopt;

    LineReading reading;
    reading.key = line.substr(keyStart, keyEnd - keyStart);
    reading.value = ReadDecimalPrefix(line.substr(SkipSpace(line, keyEnd)));
    if (reading.key.size() > kConfigurationKeyLength)
        return reading;
    reading.entry = keys.Find(reading.key);
    return reading;
}

// What reading one line does, kept: the entry the line sets (none for an
// unknown key), its value if one reads, and for the checker's messages the
// line's number and, on a line with a problem, its key.
struct StoredReading {
    const Key* entry = nullptr;
    bool hasValue = false;
    double value = 0.0;
    std::size_t lineNumber = 0;
    std::string problemKey;
};

StoredReading Store(const LineReading& reading, std::size_t lineNumber)
{
    StoredReading stored{reading.entry, reading.value.has_value(), reading.value.value_or(0.0), lineNumber, {}};
    if (reading.entry == nullptr || !reading.value)
        stored.problemKey = reading.key;
    return stored;
}

// The readings of the text read last on this thread. A line's reading
// depends on its text alone, so applying the readings in order with a carry
// sets the parts and the carry exactly as reading the text again would:
// every robot of a battle (and of a tournament's battles on one thread) is
// built from the same text, which is then split and read once, by the check
// of the configuration, instead of once per robot.
const std::vector<StoredReading>& ReadingsOf(std::string_view text);

// Applies one line to the parts. Every value that reads becomes the previous
// value, whatever its key; a line without one takes the previous value.
void ApplyLine(std::string_view line, KeyFinder& keys, ConfiguredParts& parts, double& previous)
{
    const std::optional<LineReading> reading = ReadLine(line, keys);
    if (!reading)
        return;
    double value = previous;
    if (reading->value) {
        value = *reading->value;
        previous = value;
    }
    if (reading->entry != nullptr)
        reading->entry->apply(parts, value);
}

// Cuts a stream of text into the reader's lines: up to and including a line
// end, or 255 characters. A piece of exactly 255 characters followed by its
// line end is one whole line, so that line end is swallowed. Each piece goes
// to the sink with the number of the text line it comes from, from 1.
template <typename Sink>
class LineSplitter {
public:
    explicit LineSplitter(Sink sink) : sink_(sink) {}

    // Takes the text a run at a time: up to the next line end, or to the
    // piece's length. A run that completes a piece with nothing held from an
    // earlier Feed goes to the sink where it lies; the rest is held.
    void Feed(std::string_view text)
    {
        while (!text.empty()) {
            if (swallowLineEnd_) {
                swallowLineEnd_ = false;
                if (text.front() == '\n') {
                    ++lineNumber_;
                    text.remove_prefix(1);
                    continue;
                }
            }
            const std::size_t room = kConfigurationLineLength - length_;
            const std::size_t span = text.size() < room ? text.size() : room;
            const void* const lineEnd = std::memchr(text.data(), '\n', span);
            const std::size_t take = lineEnd != nullptr
                                         ? static_cast<std::size_t>(static_cast<const char*>(lineEnd) - text.data()) + 1
                                         : span;
            const bool whole = lineEnd != nullptr || take == room;
            if (whole && length_ == 0) {
                sink_(text.substr(0, take), lineNumber_);
            } else {
                std::memcpy(piece_.data() + length_, text.data(), take);
                length_ += take;
                if (whole)
                    Emit();
            }
            text.remove_prefix(take);
            if (lineEnd != nullptr)
                ++lineNumber_;
            else if (whole)
                swallowLineEnd_ = true;
        }
    }

    void Finish()
    {
        if (length_ > 0)
            Emit();
    }

private:
    void Emit()
    {
        sink_(std::string_view(piece_.data(), length_), lineNumber_);
        length_ = 0;
    }

    Sink sink_;
    std::array<char, kConfigurationLineLength> piece_{};
    std::size_t length_ = 0;
    std::size_t lineNumber_ = 1;
    bool swallowLineEnd_ = false;
};

// Feeds the file at path to the splitter; false when it cannot be opened.
template <typename Sink>
bool SplitFile(const std::string& path, LineSplitter<Sink>& splitter)
{
    std::FILE* file = std::fopen(path.c_str(), "r");
    if (file == nullptr)
        return false;
    std::array<char, 4096> chunk;
    for (;;) {
        const std::size_t read = std::fread(chunk.data(), 1, chunk.size(), file);
        if (read == 0)
            break;
        splitter.Feed(std::string_view(chunk.data(), read));
    }
    std::fclose(file);
    splitter.Finish();
    return true;
}

// Applies every line to the parts, with the carry's previous value.
auto PartsSink(ConfiguredParts parts, ConfigurationCarry& carry)
{
    return [parts, &carry, keys = KeyFinder()](std::string_view line, std::size_t) mutable {
        ApplyLine(line, keys, parts, carry.previousValue);
    };
}

// Collects the problems of one configuration while reading it into parts of
// its own, with a previous value of its own.
class ConfigurationChecker {
public:
    explicit ConfigurationChecker(std::string_view name)
        : name_(name), previous_(ProgramConfigurationCarry().previousValue)
    {}

    void operator()(const StoredReading& reading)
    {
        double value = previous_;
        if (reading.hasValue) {
            value = reading.value;
            previous_ = value;
        }
        if (reading.entry == nullptr) {
            LineProblem(reading.lineNumber, "unknown key '" + Shown(reading.problemKey) + "'; the line sets nothing");
            return;
        }
        ConfiguredParts parts{battery_, dash_, shield_, cannon_};
        reading.entry->apply(parts, value);
        if (!reading.hasValue) {
            LineProblem(reading.lineNumber,
                        "'" + reading.problemKey + "' has no value; it takes the last value read, " + Number(value));
        }
    }

    void CannotRead(const std::string& reason)
    {
        problems_.push_back("cannot read '" + name_ + "' (" + reason + "); every robot gets the default parts");
    }

    std::vector<std::string> Finish()
    {
        if (unlistedLines_ > 0)
            problems_.push_back(name_ + ": " + std::to_string(unlistedLines_) + " more lines with problems");
        if (battery_.Level() < 1) {
            Pointless("Battery:TotalPower is " + std::to_string(battery_.Level()) +
                      ": every robot's battery is empty, so every robot is destroyed as soon as the battle starts");
        } else if (battery_.OutPutLevel() < 1) {
            Pointless("Battery:OutPutLevel is " + std::to_string(battery_.OutPutLevel()) +
                      ": the battery never feeds the robots' parts, so no robot can move, shield or fire");
        }
        if (cannon_.Buffer().InputPower() < 1 || cannon_.Buffer().BufferSize() < 1) {
            Pointless("Cannon:InputPower is " + std::to_string(cannon_.Buffer().InputPower()) +
                      " and Cannon:BufferSize " + std::to_string(cannon_.Buffer().BufferSize()) +
                      ": the cannons never charge, so no robot can fire");
            return std::move(problems_);
        }
        cannon_.SetPower(cannon_.MaxPower());
        if (cannon_.Consumption() < 1) {
            Pointless("Cannon:MaxPower is " + std::to_string(cannon_.MaxPower()) + " and Cannon:MaxConsumption " +
                      std::to_string(cannon_.MaxConsumption()) +
                      ": shells carry no energy, so no robot can be damaged");
        }
        return std::move(problems_);
    }

private:
    void LineProblem(std::size_t lineNumber, const std::string& what)
    {
        if (listedLines_ == kMostConfigurationLineProblems) {
            ++unlistedLines_;
            return;
        }
        ++listedLines_;
        problems_.push_back(name_ + ":" + std::to_string(lineNumber) + ": " + what);
    }

    void Pointless(const std::string& what) { problems_.push_back(name_ + ": " + what); }

    // A key as a message shows it: control bytes as '?', a long key cut short.
    static std::string Shown(std::string_view key)
    {
        constexpr std::size_t kShownLength = 40;
        std::string shown;
        for (char c : key.substr(0, kShownLength))
            shown += static_cast<unsigned char>(c) < 0x20 || c == 0x7f ? '?' : c;
        if (key.size() > kShownLength)
            shown += "...";
        return shown;
    }

    static std::string Number(double value)
    {
        std::array<char, 32> text{};
        const auto result = std::to_chars(text.data(), text.data() + text.size(), value);
        return std::string(text.data(), result.ptr);
    }

    std::string name_;
    double previous_;
    BatteryParts battery_;
    DashParts dash_;
    ShieldParts shield_;
    CannonParts cannon_;
    std::vector<std::string> problems_;
    std::size_t listedLines_ = 0;
    std::size_t unlistedLines_ = 0;
};

const std::vector<StoredReading>& ReadingsOf(std::string_view text)
{
    struct Last {
        bool read = false;
        std::string text;
        std::vector<StoredReading> readings;
    };
    thread_local Last last;
    if (last.read && last.text == text)
        return last.readings;
    last.read = false;
    last.text.assign(text);
    last.readings.clear();
    // A file that sets every key once needs no larger block.
    last.readings.reserve(kKeys.size());
    KeyFinder keys;
    LineSplitter splitter([&keys](std::string_view line, std::size_t lineNumber) {
        if (const std::optional<LineReading> reading = ReadLine(line, keys))
            last.readings.push_back(Store(*reading, lineNumber));
    });
    splitter.Feed(text);
    splitter.Finish();
    last.read = true;
    return last.readings;
}

}  // namespace

ConfigurationCarry& ProgramConfigurationCarry()
{
    static ConfigurationCarry carry;
    return carry;
}

void ReadConfiguration(std::string_view text, ConfiguredParts parts, ConfigurationCarry& carry)
{
    // The same steps as ApplyLine, taken from the stored readings.
    for (const StoredReading& reading : ReadingsOf(text)) {
        double value = carry.previousValue;
        if (reading.hasValue) {
            value = reading.value;
            carry.previousValue = value;
        }
        if (reading.entry != nullptr)
            reading.entry->apply(parts, value);
    }
}

void ReadConfiguration(std::string_view text, ConfiguredParts parts)
{
    ReadConfiguration(text, parts, ProgramConfigurationCarry());
}

void LoadConfiguration(const std::string& path, ConfiguredParts parts, ConfigurationCarry& carry)
{
    LineSplitter splitter(PartsSink(parts, carry));
    SplitFile(path, splitter);
}

void LoadConfiguration(const std::string& path, ConfiguredParts parts)
{
    LoadConfiguration(path, parts, ProgramConfigurationCarry());
}

void LoadConfiguration(const ConfigurationSource& source, ConfiguredParts parts)
{
    ConfigurationCarry& carry = source.carry != nullptr ? *source.carry : ProgramConfigurationCarry();
    if (source.text != nullptr)
        ReadConfiguration(*source.text, parts, carry);
    else
        LoadConfiguration(source.path, parts, carry);
}

std::vector<std::string> CheckConfiguration(std::string_view text, std::string_view name)
{
    ConfigurationChecker checker{name};
    for (const StoredReading& reading : ReadingsOf(text))
        checker(reading);
    return checker.Finish();
}

std::vector<std::string> CheckConfigurationFile(const std::string& path)
{
    ConfigurationChecker checker{path};
    // The splitter takes its sink by value; the checker must see every line itself.
    KeyFinder keys;
    LineSplitter splitter([&checker, &keys](std::string_view line, std::size_t lineNumber) {
        if (const std::optional<LineReading> reading = ReadLine(line, keys))
            checker(Store(*reading, lineNumber));
    });
    errno = 0;
    if (!SplitFile(path, splitter))
        checker.CannotRead(errno != 0 ? std::strerror(errno) : "cannot open it");
    return checker.Finish();
}

double PreviousConfigurationValue() { return ProgramConfigurationCarry().previousValue; }

void ResetPreviousConfigurationValue() { ProgramConfigurationCarry().previousValue = 0.0; }

}  // namespace wyrmeld

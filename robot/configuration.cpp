#include "robot/configuration.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <system_error>

#include "machine/integer.h"

namespace wyrmeld {

namespace {

// One value for the whole run of the program: every line whose value reads
// updates it, whatever its key.
double previousValue = 0.0;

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

bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

std::size_t SkipSpace(std::string_view text, std::size_t position)
{
    while (position < text.size() && IsSpace(text[position]))
        ++position;
    return position;
}

std::size_t SkipDigits(std::string_view text, std::size_t position)
{
    while (position < text.size() && IsDigit(text[position]))
        ++position;
    return position;
}

// The value of a decimal number too large or too small for a double: an
// infinity or a zero of its sign, decided by the position of its leading
// significant digit.
double OutOfRangeValue(bool negative, std::string_view integerDigits, std::string_view fractionDigits,
                       bool exponentNegative, std::string_view exponentDigits)
{
    // Saturate the exponent; anything beyond a billion decides the same way.
    std::int64_t exponent = 0;
    for (char digit : exponentDigits) {
        exponent = exponent * 10 + (digit - '0');
        if (exponent > 1000000000)
            break;
    }
    if (exponentNegative)
        exponent = -exponent;

    std::int64_t order = 0;
    const std::size_t integerLead = integerDigits.find_first_not_of('0');
    if (integerLead != std::string_view::npos) {
        order = static_cast<std::int64_t>(integerDigits.size() - integerLead - 1) + exponent;
    } else {
        const std::size_t fractionLead = fractionDigits.find_first_not_of('0');
        order = -static_cast<std::int64_t>(fractionLead + 1) + exponent;
    }
    const double magnitude = order > 0 ? std::numeric_limits<double>::infinity() : 0.0;
    return negative ? -magnitude : magnitude;
}

// Applies one line (one piece of at most 255 characters) to the parts.
void ApplyLine(std::string_view line, ConfiguredParts& parts)
{
    // The reader sees a line as a C string: it ends at a NUL byte.
    const std::size_t end = line.find('\0');
    if (end != std::string_view::npos)
        line = line.substr(0, end);
    if (line.size() < 2)
        return;
    if (line[0] == '/' && line[1] == '/')
        return;

    const std::size_t keyStart = SkipSpace(line, 0);
    std::size_t keyEnd = keyStart;
    while (keyEnd < line.size() && !IsSpace(line[keyEnd]))
        ++keyEnd;
    if (keyEnd == keyStart)
        return;
    const std::string_view key = line.substr(keyStart, keyEnd - keyStart);

    double value = previousValue;
    if (const std::optional<double> read = ReadDecimalPrefix(line.substr(SkipSpace(line, keyEnd)))) {
        value = *read;
        previousValue = value;
    }

    if (key.size() > kConfigurationKeyLength)
        return;
    for (const Key& entry : kKeys) {
        if (entry.name == key) {
            entry.apply(parts, value);
            return;
        }
    }
}

// Cuts a stream of text into the reader's lines: up to and including a line
// end, or 255 characters. A piece of exactly 255 characters followed by its
// line end is one whole line, so that line end is swallowed.
class LineSplitter {
public:
    explicit LineSplitter(ConfiguredParts parts) : parts_(parts) {}

    void Feed(std::string_view text)
    {
        for (char c : text) {
            if (swallowLineEnd_) {
                swallowLineEnd_ = false;
                if (c == '\n')
                    continue;
            }
            piece_[length_++] = c;
            if (c == '\n') {
                Emit();
                continue;
            }
            if (length_ == kConfigurationLineLength) {
                Emit();
                swallowLineEnd_ = true;
            }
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
        ApplyLine(std::string_view(piece_.data(), length_), parts_);
        length_ = 0;
    }

    ConfiguredParts parts_;
    std::array<char, kConfigurationLineLength> piece_{};
    std::size_t length_ = 0;
    bool swallowLineEnd_ = false;
};

}  // namespace

std::optional<double> ReadDecimalPrefix(std::string_view text)
{
    std::size_t position = 0;
    bool negative = false;
    if (position < text.size() && (text[position] == '+' || text[position] == '-')) {
        negative = text[position] == '-';
        ++position;
    }
    const std::size_t integerStart = position;
    position = SkipDigits(text, position);
    const std::string_view integerDigits = text.substr(integerStart, position - integerStart);
    std::string_view fractionDigits;
    if (position < text.size() && text[position] == '.') {
        const std::size_t fractionStart = position + 1;
        const std::size_t fractionEnd = SkipDigits(text, fractionStart);
        fractionDigits = text.substr(fractionStart, fractionEnd - fractionStart);
        if (!integerDigits.empty() || !fractionDigits.empty())
            position = fractionEnd;
    }
    if (integerDigits.empty() && fractionDigits.empty())
        return std::nullopt;

    // An exponent counts only when digits follow the e and its sign.
    bool exponentNegative = false;
    std::string_view exponentDigits;
    if (position < text.size() && (text[position] == 'e' || text[position] == 'E')) {
        std::size_t exponentStart = position + 1;
        bool signedExponent = false;
        if (exponentStart < text.size() && (text[exponentStart] == '+' || text[exponentStart] == '-')) {
            signedExponent = text[exponentStart] == '-';
            ++exponentStart;
        }
        const std::size_t exponentEnd = SkipDigits(text, exponentStart);
        if (exponentEnd > exponentStart) {
            exponentNegative = signedExponent;
            exponentDigits = text.substr(exponentStart, exponentEnd - exponentStart);
            position = exponentEnd;
        }
    }

    // from_chars takes no leading plus and does not depend on the locale.
    const std::size_t numberStart = text[0] == '+' ? 1 : 0;
    double value = 0.0;
    const auto result = std::from_chars(text.data() + numberStart, text.data() + position, value,
                                        std::chars_format::general);
    if (result.ec == std::errc::result_out_of_range)
        return OutOfRangeValue(negative, integerDigits, fractionDigits, exponentNegative, exponentDigits);
    if (result.ec != std::errc())
        return std::nullopt;
    return value;
}

void ReadConfiguration(std::string_view text, ConfiguredParts parts)
{
    LineSplitter splitter(parts);
    splitter.Feed(text);
    splitter.Finish();
}

void LoadConfiguration(const std::string& path, ConfiguredParts parts)
{
    std::FILE* file = std::fopen(path.c_str(), "r");
    if (file == nullptr)
        return;
    LineSplitter splitter(parts);
    std::array<char, 4096> chunk;
    for (;;) {
        const std::size_t read = std::fread(chunk.data(), 1, chunk.size(), file);
        if (read == 0)
            break;
        splitter.Feed(std::string_view(chunk.data(), read));
    }
    std::fclose(file);
    splitter.Finish();
}

double PreviousConfigurationValue()
{
    return previousValue;
}

void ResetPreviousConfigurationValue()
{
    previousValue = 0.0;
}

}  // namespace wyrmeld

/*
 * Turns the bytes of a compiled program into text, one entry per instruction. The opcode word
 * picks a case, and that case's helpers read the operands through one shared, forward-only reader
 * while appending their text to a common buffer. The order of the reads is therefore the decoding
 * itself: a field skipped or read twice shifts everything after it. Disassemble only joins the
 * entries that ListInstructions returns, so both show the same lines.
 */
#include "machine/disassembler.h"

#include <array>
#include <bit>
#include <charconv>
#include <cstdio>

#include "base/little_endian.h"
#include "machine/instructions.h"

namespace wyrmeld {

namespace {

struct CodeName {
    std::int32_t code;
    std::string_view name;
};

// The codes repeat the values of the Operator enum, so an operator added there needs a row here
// too; without one the Columns style shows its number, as in "op 25".
constexpr std::array<CodeName, 14> kOperatorNames = {{
    {11, "Add"},
    {12, "Subtract"},
    {13, "Multiply"},
    {14, "Divide"},
    {15, "OpenGroup"},
    {16, "CloseGroup"},
    {17, "Equal"},
    {18, "NotEqual"},
    {19, "Greater"},
    {20, "Less"},
    {21, "GreaterEqual"},
    {22, "LessEqual"},
    {23, "And"},
    {24, "Or"},
}};

constexpr std::string_view Lookup(std::span<const CodeName> table, std::int32_t code)
{
    for (const CodeName& entry : table) {
        if (entry.code == code)
            return entry.name;
    }
    // The empty name is the signal on which AppendCode falls back to the number.
    return {};
}

// Reads the fields of one instruction. Past the end of the image the
// missing bytes read as zero and the instruction is marked truncated.
class FieldReader {
public:
    explicit FieldReader(std::span<const std::uint8_t> image) : image_(image) {}

    std::size_t Offset() const { return offset_; }
    bool AtEnd() const { return offset_ >= image_.size(); }
    bool Truncated() const { return truncated_; }

    // The unsigned step keeps the low 32 bits before they are taken as signed, so the bytes FF FF
    // FF FF give -1.
    std::int32_t Word() { return static_cast<std::int32_t>(static_cast<std::uint32_t>(Bytes(4))); }
    double Double() { return std::bit_cast<double>(Bytes(8)); }

private:
    std::uint64_t Bytes(std::size_t count)
    {
        const std::uint64_t bits =
            ReadLittleEndian(image_, static_cast<std::int64_t>(offset_), static_cast<int>(count));
        // Moving to the end keeps offset_ within the image and makes later reads of the same
        // instruction come up short as well. In a 6-byte image the opcode takes bytes 0 to 3; an
        // operand word at 4 would need 8 bytes, so it is truncated and offset_ becomes 6.
        if (offset_ + count > image_.size()) {
            truncated_ = true;
            offset_ = image_.size();
            return bits;
        }
        offset_ += count;
        return bits;
    }

    std::span<const std::uint8_t> image_;
    std::size_t offset_ = 0;
    bool truncated_ = false;
};

void AppendNumber(std::string& text, std::int64_t number)
{
    // The longest 64-bit number takes 20 characters with its sign, so the conversion cannot run
    // out of room. to_chars writes no terminator, hence the append by range.
    char buffer[24];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, number).ptr;
    text.append(buffer, end);
}

void AppendDouble(std::string& text, double value)
{
    // The shortest form of a double needs at most 24 characters, as in "-2.2250738585072014e-308".
    char buffer[32];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    text.append(buffer, end);
}

// A code by its name, or by its number after a prefix when it has none.
void AppendCode(std::string& text, std::string_view name, std::string_view prefix, std::int32_t code)
{
    if (name.empty()) {
        text += prefix;
        AppendNumber(text, code);
        return;
    }
    text += name;
}

// A constant of the Fields styles: the shortest form that reads back as the
// same double, with ".0" where it would otherwise look like a word.
void AppendConstant(std::string& text, double value)
{
    const std::size_t start = text.size();
    AppendDouble(text, value);
    // The "n" catches "nan" and "inf", the "e" forms like "1e+20"; these stay as they are, while
    // "2" becomes "2.0". The search begins at start so that earlier operands in the text have no
    // say.
    if (text.find_first_of(".en", start) == std::string::npos)
        text += ".0";
}

// The number's name when the options give one, else the number.
void AppendNamed(std::string& text, const std::map<std::int32_t, std::string>& names, std::int32_t number)
{
    const auto found = names.find(number);
    if (found == names.end()) {
        AppendNumber(text, number);
        return;
    }
    text += found->second;
}

// Decodes one image in one pass. Run moves the listing out, so a Lister serves for a single run.
class Lister {
public:
    Lister(std::span<const std::uint8_t> image, const ListingOptions& options)
        : image_(image), reader_(image), options_(options), columns_(options.style == ListingStyle::Columns)
    {}

    std::vector<ListedInstruction> Run()
    {
        // Each pass reads at least an opcode word, so the loop ends; an empty image gives an empty
        // listing.
        while (!reader_.AtEnd() && !reader_.Truncated())
            Instruction();
        return std::move(listing_);
    }

private:
    void Instruction()
    {
        // Taken before the opcode is read, since reading moves the reader on.
        const std::size_t offset = reader_.Offset();
        const std::int32_t opcode = reader_.Word();
        // These three are shared by the helpers below and must start empty, or an instruction
        // would show the operands of the one before.
        operands_.clear();
        variable_.reset();
        target_.reset();
        std::string_view name = NameOfOpcode(opcode);
        switch (static_cast<Opcode>(opcode)) {
        case Opcode::Jump:
        case Opcode::JumpIfZero:
        case Opcode::ShellScanItem:
        case Opcode::ShellScanNext:
        case Opcode::RobotScanItem:
        case Opcode::RobotScanNext:
            Target();
            break;
        case Opcode::ShellScanFirst:
        case Opcode::RobotScanFirst:
        case Opcode::Pop:
            break;
        case Opcode::Store:
            Variable();
            break;
        case Opcode::Apply:
            Operator();
            operands_ += ' ';
            Value();
            break;
        case Opcode::Load:
            Value();
            break;
        case Opcode::Push:
            Frame();
            break;
        case Opcode::Trace:
            if (columns_)
                operands_ += "line ";
            AppendNumber(operands_, reader_.Word());
            break;
        // NameOfOpcode has no name for these words, so one is set here and the opcode itself
        // becomes the operand. Word 50 gives "Request 50", followed by "Fire" in Columns; word 99
        // gives "NoOperation 99".
        default:
            AppendNumber(operands_, opcode);
            if (!IsRequestWithArgument(opcode) && !IsRequestWithoutArgument(opcode)) {
                name = "NoOperation";
                break;
            }
            name = "Request";
            if (!columns_)
                break;
            operands_ += ' ';
            operands_ += NameOfRequest(opcode);
            break;
        }
        Line(offset, name);
    }

    void Line(std::size_t offset, std::string_view name)
    {
        std::string line;
        switch (options_.style) {
        case ListingStyle::Columns: {
            // Room for a 20-digit offset, two spaces, the longest name (14 characters) and the
            // terminator: 37 in all. The precision bounds the name because a string_view need not
            // end in a zero.
            char head[40];
            std::snprintf(head, sizeof head, "%9zu  %-14.*s", offset, static_cast<int>(name.size()), name.data());
            line = head;
            break;
        }
        case ListingStyle::Fields:
            AppendNumber(line, static_cast<std::int64_t>(offset));
            line += ": ";
            line += name;
            break;
        case ListingStyle::FieldsOnOneLine:
            line = name;
            break;
        }
        line += ' ';
        line += operands_;
        if (reader_.Truncated())
            line += " (truncated)";
        // Instructions without operands, such as Pop, would otherwise end in the separator and
        // column padding.
        while (!line.empty() && line.back() == ' ')
            line.pop_back();
        listing_.push_back(ListedInstruction{offset, std::move(line), variable_, target_});
    }

    void Target()
    {
        const std::int32_t target = reader_.Word();
        // Kept as a number even when a label replaces it in the text.
        target_ = target;
        AppendNamed(operands_, options_.labels, target);
        // The last valid target is the image size less one: with 40 bytes, 39 passes and 40 is
        // marked. A label does not suppress the mark.
        if (columns_ && (target < 0 || static_cast<std::size_t>(target) >= image_.size()))
            operands_ += " (invalid)";
    }

    void Variable()
    {
        variable_ = reader_.Word();
        AppendNamed(operands_, options_.variables, *variable_);
    }

    void Operator()
    {
        const std::int32_t op = reader_.Word();
        if (columns_) {
            AppendCode(operands_, NameOfOperator(op), "op ", op);
            return;
        }
        AppendNumber(operands_, op);
    }

    // The kind decides how much is read: 4 bytes for a variable, 8 for any other kind, even an
    // unknown one. Both style branches must consume the same bytes, in agreement with
    // InstructionSize.
    void Value()
    {
        const std::int32_t kind = reader_.Word();
        if (!columns_) {
            AppendNumber(operands_, kind);
            operands_ += ' ';
            if (kind == static_cast<std::int32_t>(ValueKind::Variable)) {
                Variable();
                return;
            }
            AppendConstant(operands_, reader_.Double());
            return;
        }
        if (kind == static_cast<std::int32_t>(ValueKind::Variable)) {
            operands_ += "var ";
            Variable();
            return;
        }
        // An ordinary constant stands alone; another kind is spelled out, as in "kind 9 0.5".
        if (kind != static_cast<std::int32_t>(ValueKind::Constant)) {
            operands_ += "kind ";
            AppendNumber(operands_, kind);
            operands_ += ' ';
        }
        AppendDouble(operands_, reader_.Double());
    }

    void Frame()
    {
        // Both words are read before the styles part, kind first, as they are stored.
        const std::int32_t kind = reader_.Word();
        const std::int32_t op = reader_.Word();
        if (!columns_) {
            AppendNumber(operands_, kind);
            operands_ += ' ';
            AppendNumber(operands_, op);
            return;
        }
        // In a call frame the second word is a request code, not an operator: 3, 100 reads "call
        // BatteryLevel", whereas 255, 11 reads "kind 255 Add".
        if (kind == kCallFrame) {
            operands_ += "call ";
            AppendCode(operands_, NameOfRequest(op), "", op);
            return;
        }
        operands_ += "kind ";
        AppendNumber(operands_, kind);
        operands_ += ' ';
        AppendCode(operands_, NameOfOperator(op), "op ", op);
    }

    std::span<const std::uint8_t> image_;
    FieldReader reader_;
    // Held by reference, so the options must outlive the Lister.
    const ListingOptions& options_;
    bool columns_;
    std::string operands_;
    std::optional<std::int32_t> variable_;
    std::optional<std::int32_t> target_;
    std::vector<ListedInstruction> listing_;
};

}  // namespace

std::string_view NameOfOperator(std::int32_t op) { return Lookup(kOperatorNames, op); }

std::string_view NameOfRequest(std::int32_t code) { return NameOfRequestCode(code); }

std::vector<ListedInstruction> ListInstructions(std::span<const std::uint8_t> image, const ListingOptions& options)
{
    return Lister(image, options).Run();
}

std::string Disassemble(std::span<const std::uint8_t> image, const ListingOptions& options)
{
    const bool oneLine = options.style == ListingStyle::FieldsOnOneLine;
    std::string listing;
    for (const ListedInstruction& instruction : ListInstructions(image, options)) {
        // An entry always holds at least a name, so an empty listing means that this is the first
        // one and needs no separator.
        if (oneLine && !listing.empty())
            listing += "; ";
        listing += instruction.text;
        if (!oneLine)
            listing += '\n';
    }
    return listing;
}

}  // namespace wyrmeld

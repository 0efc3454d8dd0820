/*
 * Builds a program image by appending fields to one byte vector, bytes_. The instruction methods
 * reduce to Op and Word, plus Double where the operand is a constant. An address is the byte count
 * so far, so fields must be appended in program order. A jump to a label leaves a zero word and
 * records its offset; Bytes() fills such words in a copy, and WriteFile saves that copy.
 */
#include "machine/program_builder.h"

#include <cstdio>
#include <stdexcept>

#include "base/little_endian.h"

namespace wyrmeld {

ProgramBuilder& ProgramBuilder::Jump(std::int32_t target) { return JumpTo(Opcode::Jump, target); }
ProgramBuilder& ProgramBuilder::Jump(std::string_view label) { return JumpTo(Opcode::Jump, label); }
ProgramBuilder& ProgramBuilder::JumpIfZero(std::int32_t target) { return JumpTo(Opcode::JumpIfZero, target); }
ProgramBuilder& ProgramBuilder::JumpIfZero(std::string_view label) { return JumpTo(Opcode::JumpIfZero, label); }
ProgramBuilder& ProgramBuilder::ShellScanFirst() { return Op(Opcode::ShellScanFirst); }
ProgramBuilder& ProgramBuilder::ShellScanItem(std::int32_t target) { return JumpTo(Opcode::ShellScanItem, target); }
ProgramBuilder& ProgramBuilder::ShellScanItem(std::string_view label) { return JumpTo(Opcode::ShellScanItem, label); }
ProgramBuilder& ProgramBuilder::ShellScanNext(std::int32_t target) { return JumpTo(Opcode::ShellScanNext, target); }
ProgramBuilder& ProgramBuilder::ShellScanNext(std::string_view label) { return JumpTo(Opcode::ShellScanNext, label); }
ProgramBuilder& ProgramBuilder::RobotScanFirst() { return Op(Opcode::RobotScanFirst); }
ProgramBuilder& ProgramBuilder::RobotScanItem(std::int32_t target) { return JumpTo(Opcode::RobotScanItem, target); }
ProgramBuilder& ProgramBuilder::RobotScanItem(std::string_view label) { return JumpTo(Opcode::RobotScanItem, label); }
ProgramBuilder& ProgramBuilder::RobotScanNext(std::int32_t target) { return JumpTo(Opcode::RobotScanNext, target); }
ProgramBuilder& ProgramBuilder::RobotScanNext(std::string_view label) { return JumpTo(Opcode::RobotScanNext, label); }

ProgramBuilder& ProgramBuilder::Store(std::int32_t variable) { return Op(Opcode::Store).Word(variable); }

ProgramBuilder& ProgramBuilder::Apply(Operator op, double constant)
{
    return Apply(static_cast<std::int32_t>(op), constant);
}

// The kind word goes before the value because it tells which operand form follows: here a double,
// in ApplyVariable one more word. Taking the operator as a plain integer allows numbers outside
// Operator.
ProgramBuilder& ProgramBuilder::Apply(std::int32_t op, double constant)
{
    return Op(Opcode::Apply).Word(op).Word(static_cast<std::int32_t>(ValueKind::Constant)).Double(constant);
}

ProgramBuilder& ProgramBuilder::ApplyVariable(Operator op, std::int32_t variable)
{
    return ApplyVariable(static_cast<std::int32_t>(op), variable);
}

ProgramBuilder& ProgramBuilder::ApplyVariable(std::int32_t op, std::int32_t variable)
{
    // Four words, 16 bytes in all: opcode, operator, kind, variable number.
    return Op(Opcode::Apply).Word(op).Word(static_cast<std::int32_t>(ValueKind::Variable)).Word(variable);
}

ProgramBuilder& ProgramBuilder::Load(double constant)
{
    return Op(Opcode::Load).Word(static_cast<std::int32_t>(ValueKind::Constant)).Double(constant);
}

ProgramBuilder& ProgramBuilder::LoadVariable(std::int32_t variable)
{
    return Op(Opcode::Load).Word(static_cast<std::int32_t>(ValueKind::Variable)).Word(variable);
}

ProgramBuilder& ProgramBuilder::Push(std::int32_t kind, std::int32_t op)
{
    return Op(Opcode::Push).Word(kind).Word(op);
}

ProgramBuilder& ProgramBuilder::Push(std::int32_t kind, Operator op)
{
    return Push(kind, static_cast<std::int32_t>(op));
}

// The request code takes the place of the operator in an ordinary Push.
ProgramBuilder& ProgramBuilder::Call(RequestCode code) { return Push(kCallFrame, static_cast<std::int32_t>(code)); }

ProgramBuilder& ProgramBuilder::Pop() { return Op(Opcode::Pop); }

ProgramBuilder& ProgramBuilder::Trace(std::int32_t line) { return Op(Opcode::Trace).Word(line); }

// The code is itself the opcode word, so nothing goes through Op and no operand follows.
ProgramBuilder& ProgramBuilder::Request(std::int32_t code) { return Word(code); }

ProgramBuilder& ProgramBuilder::Request(RequestCode code) { return Word(static_cast<std::int32_t>(code)); }

ProgramBuilder& ProgramBuilder::Op(Opcode opcode) { return Word(static_cast<std::int32_t>(opcode)); }

ProgramBuilder& ProgramBuilder::Word(std::int32_t word)
{
    // The old size is where the new word starts. PutWord writes in place, so the room must exist
    // first: with 8 bytes held, offset is 8 and the size becomes 12.
    const std::size_t offset = bytes_.size();
    bytes_.resize(offset + 4);
    PutWord(bytes_, offset, word);
    return *this;
}

ProgramBuilder& ProgramBuilder::Double(double value)
{
    AppendDouble(bytes_, value);
    return *this;
}

ProgramBuilder& ProgramBuilder::Byte(std::uint8_t byte)
{
    bytes_.push_back(byte);
    return *this;
}

// Emits no bytes. The duplicate check comes before the insertion, so a throw leaves the builder as
// it was.
ProgramBuilder& ProgramBuilder::Label(std::string_view name)
{
    for (const LabelDefinition& label : labels_) {
        if (label.name == name)
            throw std::invalid_argument("ProgramBuilder: label defined twice: " + std::string(name));
    }
    labels_.push_back({std::string(name), Address()});
    return *this;
}

std::vector<std::uint8_t> ProgramBuilder::Bytes() const
{
    // Patching a copy leaves bytes_ with its zero words, so the builder can be extended and
    // resolved again.
    std::vector<std::uint8_t> bytes = bytes_;
    for (const LabelUse& use : uses_) {
        const LabelDefinition* found = nullptr;
        for (const LabelDefinition& label : labels_) {
            if (label.name == use.name)
                found = &label;
        }
        // A null pointer marks a missing label because address 0 is a valid target: that of a
        // label defined before any field.
        if (found == nullptr)
            throw std::invalid_argument("ProgramBuilder: label never defined: " + use.name);
        PutWord(bytes, use.offset, found->address);
    }
    return bytes;
}

int ProgramBuilder::WriteFile(const std::string& path) const
{
    // Resolved before the file is opened, so an undefined label throws without truncating an
    // existing file.
    const std::vector<std::uint8_t> bytes = Bytes();
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
        return -1;
    // An empty vector's data() may be null, so fwrite is skipped; an empty program still makes an
    // empty file and returns 1.
    const std::size_t written = bytes.empty() ? 0 : std::fwrite(bytes.data(), 1, bytes.size(), file);
    // Buffered bytes may reach the disk only at the close, so its failure counts as a failed
    // write. The file is closed even after a short write.
    const bool closed = std::fclose(file) == 0;
    return written == bytes.size() && closed ? 1 : -1;
}

ProgramBuilder& ProgramBuilder::JumpTo(Opcode opcode, std::int32_t target) { return Op(opcode).Word(target); }

ProgramBuilder& ProgramBuilder::JumpTo(Opcode opcode, std::string_view label)
{
    Op(opcode);
    // Recorded after the opcode, so the offset is that of the operand: for a jump at address 8 it
    // is 12. The name is copied because the caller's view need not live until Bytes().
    uses_.push_back({std::string(label), bytes_.size()});
    // The placeholder is as wide as the final target, so resolving it moves no later address.
    return Word(0);
}

void ProgramBuilder::PutWord(std::vector<std::uint8_t>& bytes, std::size_t offset, std::int32_t word)
{
    // The unsigned cast keeps the two's complement bits: -1 is stored as four 0xFF bytes.
    PutLittleEndian(bytes, offset, static_cast<std::uint32_t>(word), 4);
}

}  // namespace wyrmeld

#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "machine/instructions.h"

namespace wyrmeld {

// A tiny assembler for compiled programs, for tests, fixtures and tools:
//
//   ProgramBuilder b;
//   b.Label("top").Load(5.0).Store(3).Jump("top");
//   std::vector<std::uint8_t> bytes = b.Bytes();
//
// Every method appends one instruction (or one raw field) and returns the
// builder. Jumps take an absolute address or a label; labels may be used
// before they are defined and are resolved by Bytes(). Using a label that is
// never defined, or defining one twice, is a mistake in the fixture and
// throws std::invalid_argument.
class ProgramBuilder {
public:
    // Instructions whose operand is a jump target.
    ProgramBuilder& Jump(std::int32_t target);
    ProgramBuilder& Jump(std::string_view label);
    ProgramBuilder& JumpIfZero(std::int32_t target);
    ProgramBuilder& JumpIfZero(std::string_view label);
    ProgramBuilder& ShellScanFirst();
    ProgramBuilder& ShellScanItem(std::int32_t target);
    ProgramBuilder& ShellScanItem(std::string_view label);
    ProgramBuilder& ShellScanNext(std::int32_t target);
    ProgramBuilder& ShellScanNext(std::string_view label);
    ProgramBuilder& RobotScanFirst();
    ProgramBuilder& RobotScanItem(std::int32_t target);
    ProgramBuilder& RobotScanItem(std::string_view label);
    ProgramBuilder& RobotScanNext(std::int32_t target);
    ProgramBuilder& RobotScanNext(std::string_view label);

    ProgramBuilder& Store(std::int32_t variable);
    // Apply with a constant (kind 1) or a variable (kind 2) as the right side.
    ProgramBuilder& Apply(Operator op, double constant);
    ProgramBuilder& Apply(std::int32_t op, double constant);
    ProgramBuilder& ApplyVariable(Operator op, std::int32_t variable);
    ProgramBuilder& ApplyVariable(std::int32_t op, std::int32_t variable);
    ProgramBuilder& Load(double constant);
    ProgramBuilder& LoadVariable(std::int32_t variable);
    // Push a frame of any kind: kOperatorFrame (or 1, 2) with an operator,
    // kCallFrame with a request code.
    ProgramBuilder& Push(std::int32_t kind, std::int32_t op);
    ProgramBuilder& Push(std::int32_t kind, Operator op);
    // A call frame: Push kCallFrame with the request code.
    ProgramBuilder& Call(RequestCode code);
    ProgramBuilder& Pop();
    ProgramBuilder& Trace(std::int32_t line);
    // A request instruction: the opcode is the request code.
    ProgramBuilder& Request(std::int32_t code);
    ProgramBuilder& Request(RequestCode code);

    // Raw fields, for malformed or hand-made images.
    ProgramBuilder& Op(Opcode opcode);
    ProgramBuilder& Word(std::int32_t word);
    ProgramBuilder& Double(double value);
    ProgramBuilder& Byte(std::uint8_t byte);

    // Defines a label at the current address.
    ProgramBuilder& Label(std::string_view name);

    // The address the next field will be written at.
    std::int32_t Address() const { return static_cast<std::int32_t>(bytes_.size()); }
    // The image with every label resolved.
    std::vector<std::uint8_t> Bytes() const;
    // Writes Bytes() to a file: 1 on success, -1 when the file cannot be written.
    int WriteFile(const std::string& path) const;

private:
    struct LabelUse {
        std::string name;
        std::size_t offset;  // where the target word goes
    };
    struct LabelDefinition {
        std::string name;
        std::int32_t address;
    };

    ProgramBuilder& JumpTo(Opcode opcode, std::int32_t target);
    ProgramBuilder& JumpTo(Opcode opcode, std::string_view label);
    static void PutWord(std::vector<std::uint8_t>& bytes, std::size_t offset, std::int32_t word);

    std::vector<std::uint8_t> bytes_;
    std::vector<LabelUse> uses_;
    std::vector<LabelDefinition> labels_;
};

}  // namespace wyrmeld

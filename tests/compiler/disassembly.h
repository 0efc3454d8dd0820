/*
 * Turns compiled program bytes back into readable text, so that tests can compare programs as
 * strings. Text and Listing start at the first byte and call Instruction until the bytes run out;
 * Instruction reads an opcode and then the operands that belong to it. The readers share position_
 * and move it past what they consume, so the order of the reads decides what the bytes mean.
 */
#pragma once

#include <charconv>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "compiler/compiler.h"
#include "machine/instructions.h"

namespace wyrmeld::test_support {

// Reads a compiled program back as text, one instruction after another,
// separated by "; ": "Load 2 A; Apply 13 1 2.0; Pop; Request 50; Jump 0".
// Variables show their names when a compiler is given, constants their
// shortest form with at least one decimal ("2.0", "-0.5", "inf").
class Disassembler {
public:
    explicit Disassembler(const std::vector<std::uint8_t>& bytes) : bytes_(bytes) {}
    Disassembler(const std::vector<std::uint8_t>& bytes, const Compiler& compiler) : bytes_(bytes)
    {
        // If two variables share a number, the one that comes first in the table gives the name,
        // because try_emplace leaves an existing entry alone.
        for (const VariableEntry& variable : compiler.Variables())
            names_.try_emplace(variable.number, variable.name);
    }

    std::string Text()
    {
        std::string text;
        position_ = 0;
        while (position_ < bytes_.size()) {
            if (!text.empty())
                text += "; ";
            text += Instruction();
        }
        return text;
    }

    // One instruction a line, each after its address: "12: Apply 13 2 C".
    std::string Listing()
    {
        std::string text;
        position_ = 0;
        while (position_ < bytes_.size()) {
            // The address has to be written before Instruction moves position_ on.
            text += std::to_string(position_) + ": ";
            text += Instruction();
            text += '\n';
        }
        return text;
    }

    static std::string Constant(double value)
    {
        char buffer[64];
        const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
        std::string text(buffer, result.ptr);
        // The shortest form of 2.0 is "2", which gets ".0" added. A point, an exponent, or the n
        // in "inf" and "nan" shows that nothing is needed.
        if (text.find_first_of(".en") == std::string::npos)
            text += ".0";
        return text;
    }

private:
    // Takes four bytes, lowest first, so 12 0 0 0 gives 12. At the end of the program absent bytes
    // count as zero and position_ stays at the end, so the loops in Text and Listing still finish.
    std::int32_t Word()
    {
        std::uint32_t bits = 0;
        for (int i = 0; i < 4 && position_ < bytes_.size(); ++i)
            bits |= static_cast<std::uint32_t>(bytes_[position_++]) << (8 * i);
        return static_cast<std::int32_t>(bits);
    }
    double Double()
    {
        std::uint64_t bits = 0;
        for (int i = 0; i < 8 && position_ < bytes_.size(); ++i)
            bits |= static_cast<std::uint64_t>(bytes_[position_++]) << (8 * i);
        double value = 0;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }
    std::string Variable(std::int32_t number) const
    {
        const auto found = names_.find(number);
        return found == names_.end() ? std::to_string(number) : found->second;
    }
    // The kind decides the size of what follows: a 4-byte number for a variable, an 8-byte
    // constant otherwise.
    std::string Value()
    {
        const std::int32_t kind = Word();
        if (kind == static_cast<std::int32_t>(ValueKind::Variable))
            return "2 " + Variable(Word());
        return std::to_string(kind) + " " + Constant(Double());
    }
    std::string Instruction()
    {
        const std::int32_t opcode = Word();
        switch (static_cast<Opcode>(opcode)) {
        case Opcode::Jump:
            return "Jump " + std::to_string(Word());
        case Opcode::JumpIfZero:
            return "JumpIfZero " + std::to_string(Word());
        case Opcode::ShellScanFirst:
            return "ShellScanFirst";
        case Opcode::ShellScanItem:
            return "ShellScanItem " + std::to_string(Word());
        case Opcode::ShellScanNext:
            return "ShellScanNext " + std::to_string(Word());
        case Opcode::RobotScanFirst:
            return "RobotScanFirst";
        case Opcode::RobotScanItem:
            return "RobotScanItem " + std::to_string(Word());
        case Opcode::RobotScanNext:
            return "RobotScanNext " + std::to_string(Word());
        case Opcode::Store:
            return "Store " + Variable(Word());
        case Opcode::Apply: {
            // Read in its own statement because the operands of + may be evaluated in either
            // order, and both this read and Value move position_.
            const std::int32_t op = Word();
            return "Apply " + std::to_string(op) + " " + Value();
        }
        case Opcode::Load:
            return "Load " + Value();
        case Opcode::Push: {
            const std::int32_t kind = Word();
            return "Push " + std::to_string(kind) + " " + std::to_string(Word());
        }
        case Opcode::Pop:
            return "Pop";
        case Opcode::Trace:
            return "Trace " + std::to_string(Word());
        }
        // An opcode without a case above is printed as a request number and takes no operands, so
        // the word 50 alone gives "Request 50".
        return "Request " + std::to_string(opcode);
    }

    // Held by reference: the byte vector must outlive the Disassembler.
    const std::vector<std::uint8_t>& bytes_;
    std::map<std::int32_t, std::string> names_;
    std::size_t position_ = 0;
};

inline std::string Disassemble(const Compiler& compiler) { return Disassembler(compiler.Output(), compiler).Text(); }

}  // namespace wyrmeld::test_support

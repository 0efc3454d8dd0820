#include "machine/disassembler.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "machine/program_builder.h"

namespace wyrmeld {
namespace {

std::string Listing(const ProgramBuilder& builder)
{
    const std::vector<std::uint8_t> bytes = builder.Bytes();
    return Disassemble(bytes);
}

TEST(Disassembler, ListsTheThirtyTwoByteExample)
{
    ProgramBuilder program;
    program.Load(5.0).Store(3).Jump(0);
    EXPECT_EQ(Listing(program), "        0  Load           5\n"
                                "       16  Store          3\n"
                                "       24  Jump           0\n");
}

TEST(Disassembler, ListsEveryKindOfInstruction)
{
    ProgramBuilder program;
    program.ShellScanFirst()
        .Label("loop")
        .ShellScanItem("end")
        .Request(RequestCode::ShieldPower)
        .ShellScanNext("loop")
        .Label("end")
        .RobotScanFirst()
        .RobotScanItem(0)
        .RobotScanNext(4)
        .LoadVariable(10200)
        .Apply(Operator::Divide, -0.5)
        .ApplyVariable(Operator::Less, 7)
        .Apply(99, 1.0)
        .Op(Opcode::Load)
        .Word(7)
        .Double(2.5)
        .Push(kOperatorFrame, Operator::Multiply)
        .Push(1, 42)
        .Call(RequestCode::BatteryLevel)
        .Push(kCallFrame, 777)
        .Pop()
        .Trace(12)
        .Request(RequestCode::Fire)
        .Word(999)
        .JumpIfZero(-4)
        .Jump(100000);
    EXPECT_EQ(Listing(program), "        0  ShellScanFirst\n"
                                "        4  ShellScanItem  24\n"
                                "       12  Request        110 ShieldPower\n"
                                "       16  ShellScanNext  4\n"
                                "       24  RobotScanFirst\n"
                                "       28  RobotScanItem  0\n"
                                "       36  RobotScanNext  4\n"
                                "       44  Load           var 10200\n"
                                "       56  Apply          Divide -0.5\n"
                                "       76  Apply          Less var 7\n"
                                "       92  Apply          op 99 1\n"
                                "      112  Load           kind 7 2.5\n"
                                "      128  Push           kind 255 Multiply\n"
                                "      140  Push           kind 1 op 42\n"
                                "      152  Push           call BatteryLevel\n"
                                "      164  Push           call 777\n"
                                "      176  Pop\n"
                                "      180  Trace          line 12\n"
                                "      188  Request        50 Fire\n"
                                "      192  NoOperation    999\n"
                                "      196  JumpIfZero     -4 (invalid)\n"
                                "      204  Jump           100000 (invalid)\n");
}

TEST(Disassembler, MarksATruncatedInstructionAndStops)
{
    ProgramBuilder program;
    program.Store(2).Op(Opcode::Load).Word(1).Byte(0).Byte(0);
    EXPECT_EQ(Listing(program), "        0  Store          2\n"
                                "        8  Load           0 (truncated)\n");
    // A cut opcode word reads as the machine reads it, with zeros for the missing bytes.
    ProgramBuilder cut;
    cut.Byte(26).Byte(0);
    EXPECT_EQ(Listing(cut), "        0  Load           kind 0 0 (truncated)\n");
}

TEST(Disassembler, EmptyImageListsNothing) { EXPECT_EQ(Disassemble({}), ""); }

}  // namespace
}  // namespace wyrmeld

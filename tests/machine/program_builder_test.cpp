/*
 * Pins down the bytes the program builder emits and how it resolves labels, by comparing whole
 * images or single bytes with values worked out by hand. Instructions are appended in call order,
 * and asking for the bytes is the point at which a missing label is reported.
 */
#include "machine/program_builder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <vector>

namespace wyrmeld {
namespace {

TEST(ProgramBuilder, WritesTheThirtyTwoByteExample)
{
    ProgramBuilder builder;
    builder.Load(5.0).Store(3).Jump(0);
    const std::vector<std::uint8_t> expected = {
        0x1A, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00,  // Load, kind 1
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x14, 0x40,  // 5.0
        0x14, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00,  // Store 3
        0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  // Jump 0
    };
    EXPECT_EQ(builder.Bytes(), expected);
}

TEST(ProgramBuilder, ResolvesLabelsDefinedBeforeAndAfterUse)
{
    ProgramBuilder builder;
    builder.Label("top").RobotScanFirst();
    // RobotScanFirst fills bytes 0 to 3, so loop is 4. The two scan instructions take 8 bytes
    // each, which puts end at 20, and each target word sits 4 bytes into its instruction.
    builder.Label("loop").RobotScanItem("end").RobotScanNext("loop").Label("end").Jump("top");
    const std::vector<std::uint8_t> bytes = builder.Bytes();
    ASSERT_EQ(bytes.size(), 28u);
    EXPECT_EQ(bytes[8], 20);  // RobotScanItem end: the address after RobotScanNext
    EXPECT_EQ(bytes[16], 4);  // RobotScanNext loop
    EXPECT_EQ(bytes[24], 0);  // Jump top
    EXPECT_EQ(builder.Address(), 28);
}

TEST(ProgramBuilder, EncodesOperandsLittleEndian)
{
    ProgramBuilder builder;
    builder.ApplyVariable(Operator::Less, -2).Push(kCallFrame, 0x01020304);
    const std::vector<std::uint8_t> expected = {
        25, 0, 0, 0, 20, 0, 0, 0, 2, 0, 0, 0, 0xFE, 0xFF, 0xFF, 0xFF, 27, 0, 0, 0, 3, 0, 0, 0, 4, 3, 2, 1,
    };
    EXPECT_EQ(builder.Bytes(), expected);
}

TEST(ProgramBuilder, RejectsUndefinedAndDuplicateLabels)
{
    ProgramBuilder undefined;
    undefined.Jump("nowhere");
    // Jump itself accepts the unknown name, since a label may still be defined later.
    EXPECT_THROW(undefined.Bytes(), std::invalid_argument);

    ProgramBuilder duplicate;
    duplicate.Label("twice");
    EXPECT_THROW(duplicate.Label("twice"), std::invalid_argument);
}

}  // namespace
}  // namespace wyrmeld

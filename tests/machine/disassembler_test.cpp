/*
 * Checks the text that Disassemble returns and the records that ListInstructions returns, in the
 * default column style, the fields style and the one-line style. Tests assemble small images with
 * ProgramBuilder and compare the result with literal text, so a change in spacing, naming or
 * number format shows up here. One program full of odd operands is shared by the column, fields
 * and size tests; adding an instruction to it means updating both expected listings. The remaining
 * tests cover truncated images, constants, caller-supplied names and the empty image.
 */
#include "machine/disassembler.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "machine/program_builder.h"

namespace wyrmeld {
namespace {

// Builds the image bytes from the builder and lists them; leaving out the options gives the column
// style. The bytes stay in a local until the listing string is complete.
std::string Listing(const ProgramBuilder& builder, const ListingOptions& options = {})
{
    const std::vector<std::uint8_t> bytes = builder.Bytes();
    return Disassemble(bytes, options);
}

// A constant Load takes 16 bytes (opcode, kind, eight-byte double) and Store and Jump take 8 each,
// hence the offsets 0, 16 and 24 and the total of 32. Offsets are right-aligned in nine
// characters, and names are padded to fifteen, one more than ShellScanFirst needs.
TEST(Disassembler, ListsTheThirtyTwoByteExample)
{
    ProgramBuilder program;
    program.Load(5.0).Store(3).Jump(0);
    EXPECT_EQ(Listing(program), "        0  Load           5\n"
                                "       16  Store          3\n"
                                "       24  Jump           0\n");
}

// Every kind of instruction, with odd operands: unknown codes and kinds,
// targets outside the image, a word that is no instruction.
ProgramBuilder EveryKindOfInstruction()
{
    ProgramBuilder program;
    // The label "end" is used before it is defined, so the builder has to fill it in later.
    // Instructions of 4, 8, 4 and 8 bytes put "loop" at offset 4 and "end" at 24. The Load with
    // kind 7 is assembled by hand from an opcode, a word and a double, 16 bytes in all. The whole
    // image is 212 bytes, which puts both -4 and 100000 outside it.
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
    return program;
}

// Operand kinds decide both the text and the step to the next offset: Apply with a constant runs
// from 56 to 76, Apply with a variable from 76 to 92. Unknown codes fall back to numbers, as in
// "op 99", "kind 7" and "call 777". The word 999 is listed as NoOperation and skips only its own
// four bytes, so the listing stays aligned after it.
TEST(Disassembler, ListsEveryKindOfInstruction)
{
    const ProgramBuilder program = EveryKindOfInstruction();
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

// The layout the program format states and the one the listing reads agree:
// each instruction starts where the one before it ends.
TEST(Disassembler, InstructionsFollowOneAnotherByTheirFormatSize)
{
    const std::vector<std::uint8_t> bytes = EveryKindOfInstruction().Bytes();
    // Reads a little-endian word by starting at the highest byte and shifting lower ones in: 1A 00
    // 00 00 gives 26. The shift is done on an unsigned value, so a negative word such as -4 is
    // rebuilt without shifting a signed number. There is no bounds check; the image must hold all
    // four bytes at the offset.
    const auto word = [&bytes](std::size_t offset) {
        std::int32_t value = 0;
        for (int index = 3; index >= 0; --index)
            value = static_cast<std::int32_t>(static_cast<std::uint32_t>(value) << 8 |
                                              bytes[offset + static_cast<std::size_t>(index)]);
        return value;
    };
    const std::vector<ListedInstruction> listing = ListInstructions(bytes);
    // An empty listing would skip the loop below and let the test pass without checking anything.
    ASSERT_FALSE(listing.empty());
    for (std::size_t index = 0; index < listing.size(); ++index) {
        const std::size_t offset = listing[index].offset;
        const std::int32_t opcode = word(offset);
        // Zero means that the instruction has no kind operand to look up. It cannot be mistaken
        // for a real position, because offset 0 within an instruction holds the opcode itself.
        const std::size_t valueAt = ValueOperandOffset(opcode);
        // The kind is needed because it changes the size: the Load at 44 has kind 2 and takes 12
        // bytes, ending at 56, while the one at 112 has kind 7 and takes 16, ending at 128.
        const std::size_t end = offset + InstructionSize(opcode, valueAt != 0 ? word(offset + valueAt) : 0);
        SCOPED_TRACE(listing[index].text);
        // The last instruction has no successor and must end exactly at the end of the image: the
        // Jump at 204 takes 8 bytes, which makes 212.
        EXPECT_EQ(end, index + 1 < listing.size() ? listing[index + 1].offset : bytes.size());
    }
}

TEST(Disassembler, MarksATruncatedInstructionAndStops)
{
    // Store fills bytes 0 to 7. The Load after it has its opcode, its kind and only two bytes of
    // its double, so the image ends at 18 instead of 24. The six missing bytes count as zero, and
    // the constant prints as 0.
    ProgramBuilder program;
    program.Store(2).Op(Opcode::Load).Word(1).Byte(0).Byte(0);
    EXPECT_EQ(Listing(program), "        0  Store          2\n"
                                "        8  Load           0 (truncated)\n");
    // A cut opcode word reads as the machine reads it, with zeros for the missing bytes.
    ProgramBuilder cut;
    // Two bytes are enough to recognize the opcode, since the low byte comes first and the missing
    // ones are zero: 26 is Load. Its kind and value lie wholly past the end and also read as zero,
    // which gives "kind 0 0".
    cut.Byte(26).Byte(0);
    EXPECT_EQ(Listing(cut), "        0  Load           kind 0 0 (truncated)\n");
}

// Lists the same program as the column test, at the same offsets, but with operands in stored
// order: Apply shows operator 14, kind 1 and then the constant. Names such as Divide, ShieldPower
// and BatteryLevel appear here as 14, 110 and 100.
TEST(Disassembler, FieldsStyleShowsEveryFieldAsStored)
{
    // Codes stay numbers, invalid targets are not marked, and constants keep
    // a decimal point; only a truncated instruction says so.
    EXPECT_EQ(Listing(EveryKindOfInstruction(), {.style = ListingStyle::Fields}), "0: ShellScanFirst\n"
                                                                                  "4: ShellScanItem 24\n"
                                                                                  "12: Request 110\n"
                                                                                  "16: ShellScanNext 4\n"
                                                                                  "24: RobotScanFirst\n"
                                                                                  "28: RobotScanItem 0\n"
                                                                                  "36: RobotScanNext 4\n"
                                                                                  "44: Load 2 10200\n"
                                                                                  "56: Apply 14 1 -0.5\n"
                                                                                  "76: Apply 20 2 7\n"
                                                                                  "92: Apply 99 1 1.0\n"
                                                                                  "112: Load 7 2.5\n"
                                                                                  "128: Push 255 13\n"
                                                                                  "140: Push 1 42\n"
                                                                                  "152: Push 3 100\n"
                                                                                  "164: Push 3 777\n"
                                                                                  "176: Pop\n"
                                                                                  "180: Trace 12\n"
                                                                                  "188: Request 50\n"
                                                                                  "192: NoOperation 999\n"
                                                                                  "196: JumpIfZero -4\n"
                                                                                  "204: Jump 100000\n");
    ProgramBuilder cut;
    // The same 18-byte image as in the truncation test; here the kind is shown and the zero
    // constant keeps its decimal point.
    cut.Store(2).Op(Opcode::Load).Word(1).Byte(0).Byte(0);
    EXPECT_EQ(Listing(cut, {.style = ListingStyle::Fields}), "0: Store 2\n"
                                                             "8: Load 1 0.0 (truncated)\n");
}

// The separator stands only between instructions: a single one has none, an empty image gives an
// empty string, and no newline ends the line.
TEST(Disassembler, OneLineStyleSeparatesInstructionsWithoutOffsets)
{
    const ListingOptions oneLine{.style = ListingStyle::FieldsOnOneLine};
    ProgramBuilder program;
    program.Load(2.0).Apply(Operator::Multiply, 3.0).Request(RequestCode::Fire).Jump(0);
    EXPECT_EQ(Listing(program, oneLine), "Load 1 2.0; Apply 13 1 3.0; Request 50; Jump 0");
    ProgramBuilder single;
    single.Pop();
    EXPECT_EQ(Listing(single, oneLine), "Pop");
    EXPECT_EQ(Disassemble({}, oneLine), "");
}

TEST(Disassembler, ConstantsInEachStyle)
{
    // The expected text of one constant, first in the column style and then in the two fields
    // styles.
    struct Case {
        double value;
        std::string columns;
        std::string fields;
    };
    const double infinity = std::numeric_limits<double>::infinity();
    // The fields text adds ".0" only where the number would otherwise look like an integer, so 2
    // becomes 2.0 but 1e+05 and inf stay as they are. The shorter spelling wins, which is why
    // 100000 appears with an exponent. Negative zero keeps its sign in both forms.
    const std::vector<Case> cases = {
        {2.0, "2", "2.0"},    {-0.5, "-0.5", "-0.5"},       {0.0, "0", "0.0"},
        {-0.0, "-0", "-0.0"}, {100000.0, "1e+05", "1e+05"}, {1e20, "1e+20", "1e+20"},
        {0.1, "0.1", "0.1"},  {infinity, "inf", "inf"},     {-infinity, "-inf", "-inf"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.columns);
        ProgramBuilder program;
        program.Load(test.value);
        EXPECT_EQ(Listing(program), "        0  Load           " + test.columns + "\n");
        // The one-line style leaves out the offset and newline, so only the constant after its
        // kind 1 can vary.
        EXPECT_EQ(Listing(program, {.style = ListingStyle::FieldsOnOneLine}), "Load 1 " + test.fields);
    }
}

TEST(Disassembler, NamesReplaceTheNumbersTheyStandFor)
{
    ProgramBuilder program;
    // The instructions start at 0, 12, 28, 36, 44, 52 and 60 and end at 68. Target 8 falls inside
    // the first instruction yet is not marked invalid, because the mark is about lying outside the
    // image, not about hitting the start of an instruction.
    program.Label("top")
        .LoadVariable(3)
        .ApplyVariable(Operator::Add, 4)
        .Store(5)
        .ShellScanItem("top")
        .JumpIfZero(8)
        .Jump(-4)
        .Jump("top");
    // Variable names are keyed by variable number and label names by target offset. The key -4
    // shows that a target can have a name even where no instruction can be.
    ListingOptions options{.variables = {{3, "HP"}, {5, "SPEED"}}, .labels = {{0, "TOP"}, {-4, "AWAY"}}};
    // Variable 4 and target 8 have no name and keep their numbers; a named
    // target outside the image is still marked.
    EXPECT_EQ(Listing(program, options), "        0  Load           var HP\n"
                                         "       12  Apply          Add var 4\n"
                                         "       28  Store          SPEED\n"
                                         "       36  ShellScanItem  TOP\n"
                                         "       44  JumpIfZero     8\n"
                                         "       52  Jump           AWAY (invalid)\n"
                                         "       60  Jump           TOP\n");
    // The names still apply in the fields style, but the kind stays a number in front of them, as
    // in "Load 2 HP", and AWAY loses its invalid mark.
    options.style = ListingStyle::Fields;
    EXPECT_EQ(Listing(program, options), "0: Load 2 HP\n"
                                         "12: Apply 11 2 4\n"
                                         "28: Store SPEED\n"
                                         "36: ShellScanItem TOP\n"
                                         "44: JumpIfZero 8\n"
                                         "52: Jump AWAY\n"
                                         "60: Jump TOP\n");
    // Tools that add their own notes still learn the numbers.
    const std::vector<std::uint8_t> bytes = program.Bytes();
    const std::vector<ListedInstruction> listed = ListInstructions(bytes, options);
    // Stops the test on a wrong count, because the checks below index up to the seventh entry.
    ASSERT_EQ(listed.size(), 7u);
    // The text of these entries says HP, SPEED, AWAY and TOP, while the record fields still hold
    // 3, 5, -4 and 0.
    EXPECT_EQ(listed[0].variable, 3);
    EXPECT_EQ(listed[2].variable, 5);
    EXPECT_EQ(listed[5].target, -4);
    EXPECT_EQ(listed[6].target, 0);
}

TEST(Disassembler, EmptyImageListsNothing) { EXPECT_EQ(Disassemble({}), ""); }

}  // namespace
}  // namespace wyrmeld

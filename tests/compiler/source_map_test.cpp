// Source maps: every compiled byte leads back to the line that wrote it, the
// names survive a write and a read, and a file that is not a map of this
// version is refused with its reason.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "compiler/compiler.h"
#include "compiler/source_map.h"
#include "machine/disassembler.h"
#include "tests/compiler/test_support.h"
#include "tests/support/directories.h"
#include "tests/support/files.h"

namespace wyrmeld::test_support {
namespace {

namespace fs = std::filesystem;

// The offsets of the instructions as the shipped disassembler walks them.
std::vector<std::size_t> InstructionOffsets(std::span<const std::uint8_t> program)
{
    std::vector<std::size_t> offsets;
    std::istringstream listing(wyrmeld::Disassemble(program));
    std::string line;
    // Each listing line starts with the instruction's offset in decimal; stoul reads those digits
    // and stops at what follows. A line without a leading number makes it throw, which fails the
    // test.
    while (std::getline(listing, line))
        offsets.push_back(static_cast<std::size_t>(std::stoul(line)));
    return offsets;
}

// Line n of the file is element n - 1. The newline is not kept, and one at the end of the file
// adds no empty last line.
std::vector<std::string> SourceLines(const fs::path& path)
{
    std::vector<std::string> lines;
    std::istringstream text(test_support::ReadText(path));
    std::string line;
    while (std::getline(text, line))
        lines.push_back(line);
    return lines;
}

TEST(SourceMap, EveryInstructionOfEverySampleComesFromAStatementLine)
{
    const fs::path robots = fs::path(WYRMELD_DATA_DIR) / "robots";
    const std::string dictionary = (fs::path(WYRMELD_DATA_DIR) / "Tavrin10.GOD").string();
    int samples = 0;
    for (const fs::directory_entry& entry : fs::directory_iterator(robots)) {
        if (entry.path().extension() != ".dna")
            continue;
        ++samples;
        SCOPED_TRACE(entry.path().filename().string());
        const CompileResult result = CompileSource(entry.path().string(), dictionary);
        ASSERT_EQ(result.status, 1);
        EXPECT_TRUE(result.map.Describes(result.program));
        const std::vector<std::string> source = SourceLines(entry.path());
        for (const std::size_t offset : InstructionOffsets(result.program)) {
            // LineAt gives 0 for a byte that belongs to no line, so the lower bound of 1 checks
            // that the offset is covered.
            const std::int32_t line = result.map.LineAt(offset);
            ASSERT_GE(line, 1) << "instruction at " << offset;
            ASSERT_LE(static_cast<std::size_t>(line), source.size());
            const std::string& text = source[static_cast<std::size_t>(line) - 1];
            // The closing jump is given the last line, whatever it holds.
            if (offset + 8 == result.program.size())
                continue;
            // Blank lines and remarks write no code. The search for a non-blank character comes
            // first, so front() is not called on an empty line.
            EXPECT_TRUE(text.find_first_not_of(" \t") != std::string::npos && text.front() != '#')
                << "instruction at " << offset << " maps to line " << line << ": '" << text << "'";
        }
    }
    // Without this check a folder with no .dna files would pass the test.
    EXPECT_GT(samples, 0);
}

TEST(SourceMap, SpansLabelsAndVariablesOfASmallProgram)
{
    Compiler compiler = TestCompiler();
    const std::string_view source = "# counts up\n"  // 1
                                    "LET A = 1\n"    // 2: Load 1.0 (16 bytes), Store 0 (8)
                                    "*TOP\n"         // 3
                                    "  IF A > 3\n"   // 4
                                    "    PRINT A\n"  // 5
                                    "  ENDIF\n"      // 6
                                    "GOTO TOP\n";    // 7
    ASSERT_EQ(CompileTwice(compiler, source), 1);
    const SourceMap map = MakeSourceMap(compiler, "count.dna");
    EXPECT_EQ(map.source, "count.dna");
    EXPECT_TRUE(map.Describes(compiler.Output()));

    // The spans must cover the program without gap or overlap: each starts where the one before
    // ended, and the last ends at the program's size.
    std::vector<std::int32_t> lines;
    std::size_t reached = 0;
    for (const LineSpan& span : map.lines) {
        EXPECT_EQ(span.start, reached) << "a gap before line " << span.line;
        reached = span.end;
        lines.push_back(span.line);
    }
    EXPECT_EQ(reached, compiler.Output().size());
    EXPECT_EQ(lines, (std::vector<std::int32_t>{2, 4, 5, 7, 7}));

    // A byte inside an instruction's operands belongs to its line.
    EXPECT_EQ(map.LineAt(0), 2);
    EXPECT_EQ(map.LineAt(23), 2);
    EXPECT_EQ(map.LineAt(24), 4);
    EXPECT_EQ(map.LineAt(compiler.Output().size()), 0);
    EXPECT_EQ(map.AddressesOfLine(4), std::vector<std::size_t>{24});
    EXPECT_EQ(map.AddressesOfLine(3), std::vector<std::size_t>{});

    // The first variable the source defines gets number 0, AREAWIDTH is predefined, and a number
    // that no variable has gives an empty name.
    EXPECT_EQ(map.NameOfVariable(0), "A");
    EXPECT_EQ(map.NameOfVariable(10200), "AREAWIDTH");
    EXPECT_EQ(map.NameOfVariable(7), "");
    ASSERT_FALSE(map.labels.empty());
    EXPECT_EQ(map.labels[0].name, "TOP");
    EXPECT_EQ(map.labels[0].address, 24);
}

TEST(SourceMap, ReadsBackWhatItWrote)
{
    // The literals below are split after \xff because a hex escape takes every hex digit that
    // follows, and B is one.
    Compiler compiler = TestCompiler();
    // A name with a byte that is not UTF-8 still gives a readable map.
    ASSERT_EQ(CompileTwice(compiler, "LET \xff"
                                     "B = 2\n*L\nFIRE \xff"
                                     "B\nGOTO L\n"),
              1);
    const SourceMap written = MakeSourceMap(compiler, "dir/robot.dna");
    std::string reason;
    const std::optional<SourceMap> read = ParseSourceMap(SourceMapText(written), reason);
    ASSERT_TRUE(read) << reason;
    EXPECT_EQ(read->source, written.source);
    EXPECT_EQ(read->programSize, written.programSize);
    EXPECT_EQ(read->programHash, written.programHash);
    EXPECT_EQ(read->lines, written.lines);
    ASSERT_EQ(read->variables.size(), written.variables.size());
    // The byte FF reads back as EF BF BD, the UTF-8 form of the replacement character U+FFFD,
    // while the B after it survives.
    EXPECT_EQ(read->NameOfVariable(0), "\xef\xbf\xbd"
                                       "B");
    ASSERT_EQ(read->labels.size(), written.labels.size());
    EXPECT_EQ(read->labels[0].name, "L");
    EXPECT_EQ(read->labels[0].address, written.labels[0].address);
}

TEST(SourceMap, AMapOfOtherBytesDoesNotDescribeTheProgram)
{
    Compiler compiler = TestCompiler();
    ASSERT_EQ(CompileTwice(compiler, "FIRE 90\n"), 1);
    const SourceMap map = MakeSourceMap(compiler, "robot.dna");
    std::vector<std::uint8_t> changed = compiler.Output();
    // Byte 12 lies inside the constant of Load, which fills bytes 8 to 15. The size stays the
    // same, so the hash alone must tell the two programs apart; the byte added next changes the
    // size too.
    changed[12] ^= 1;
    EXPECT_FALSE(map.Describes(changed));
    changed.push_back(0);
    EXPECT_FALSE(map.Describes(changed));
}

TEST(SourceMap, RefusesWhatIsNotAMapOfThisVersion)
{
    // A valid beginning that ends in a comma, for the cases to complete. Its program size of 16 is
    // the limit for the spans below.
    const std::string head = R"({"format":"wyrmeld-source-map","version":1,"source":"a.dna","program_size":16,)"
                             R"("program_hash":"0123456789abcdef",)";
    struct Case {
        std::string text;
        std::string reason;
    };
    // Where a text has several faults, the expected reason is the first one met: format, version,
    // program size, hash, then the lists. A span may not leave the 16 bytes, as 8 to 24 does, or
    // be empty, as 4 to 4 is. 4294967296 is 2^32, more than 32 bits can hold.
    const std::vector<Case> cases = {
        {"", "not JSON"},
        {"{\"format\":", "not JSON"},
        {"[1, 2]", "not a source map"},
        {R"({"format":"wyrmeld-battle","version":1})", "not a source map"},
        {R"({"format":"wyrmeld-source-map","version":2})",
         "source map version 2 is not the version 1 this program reads"},
        {R"({"format":"wyrmeld-source-map","version":"1"})", "'version' is missing or of the wrong type"},
        {R"({"format":"wyrmeld-source-map","version":1,"source":"a.dna","program_size":-1})",
         "'program_size' is out of range"},
        {head.substr(0, head.find("\"program_hash\"")) + R"("program_hash":"12"})",
         "'program_hash' is not 16 hexadecimal digits"},
        {head + R"("lines":[],"variables":[]})", "'labels' is missing or of the wrong type"},
        {head + R"("lines":[{"start":8,"end":16,"line":2},{"start":0,"end":8,"line":1}],"variables":[],"labels":[]})",
         "line spans overlap, are out of order or leave the program"},
        {head + R"("lines":[{"start":8,"end":24,"line":2}],"variables":[],"labels":[]})",
         "line spans overlap, are out of order or leave the program"},
        {head + R"("lines":[{"start":4,"end":4,"line":2}],"variables":[],"labels":[]})",
         "line spans overlap, are out of order or leave the program"},
        {head + R"("lines":[{"start":0,"end":8,"line":4294967296}],"variables":[],"labels":[]})",
         "'line' is out of range"},
        {head + R"("lines":[],"variables":[{"name":"A"}],"labels":[]})", "'number' is missing or of the wrong type"},
        {head + R"("lines":[],"variables":[],"labels":[7]})", "a label is not an object"},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.text);
        std::string reason;
        EXPECT_FALSE(ParseSourceMap(testCase.text, reason));
        EXPECT_EQ(reason, testCase.reason);
    }
    std::string reason;
    EXPECT_TRUE(ParseSourceMap(head + R"("lines":[{"start":0,"end":16,"line":1}],"variables":[],"labels":[]})", reason))
        << reason;
}

TEST(SourceMap, TheFileBesideTheProgramNamesItsSourceFromItsOwnFolder)
{
    test_support::WorkingDirectory directory;
    fs::create_directories("src");
    fs::create_directories("out");
    test_support::WriteText("src/robot.dna", "FIRE 90\n");
    Compiler compiler = TestCompiler();
    compiler.Compile("src/robot.dna", "out/robot.kvo");
    ASSERT_EQ(compiler.Compile("src/robot.dna", "out/robot.kvo"), 1);
    std::string reason;
    ASSERT_TRUE(WriteSourceMap(compiler, "src/robot.dna", "out/robot.kvo", reason)) << reason;
    const std::optional<SourceMap> map = ReadSourceMap("out/robot.kvo.map", reason);
    ASSERT_TRUE(map) << reason;
    // The source is stored as seen from the program's folder: from out/ it is ../src/robot.dna.
    // SourceFileOf goes the other way, from the map's path back to src/robot.dna.
    EXPECT_EQ(map->source, "../src/robot.dna");
    EXPECT_EQ(SourceFileOf(*map, "out/robot.kvo.map"), "src/robot.dna");
    EXPECT_TRUE(map->Describes(test_support::ReadBytes("out/robot.kvo")));

    // The reason is the system's text for a missing file. Writing fails the same way when the
    // program's folder does not exist, as none is created.
    EXPECT_FALSE(ReadSourceMap("out/none.map", reason));
    EXPECT_EQ(reason, "No such file or directory");
    EXPECT_FALSE(WriteSourceMap(compiler, "src/robot.dna", "missing/robot.kvo", reason));
    EXPECT_EQ(reason, "No such file or directory");
}

}  // namespace
}  // namespace wyrmeld::test_support

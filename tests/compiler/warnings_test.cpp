// The warnings: what each kind of silent mistake gives, where it points and
// what it does not flag.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "compiler/compiler.h"
#include "compiler/source_outline.h"
#include "compiler/warnings.h"
#include "machine/control_parts.h"
#include "tests/support/directories.h"
#include "tests/support/files.h"

namespace wyrmeld {
namespace {

const std::string kShippedDictionary = std::string(WYRMELD_DATA_DIR) + "/Tavrin10.GOD";

// What the tests need from one compile, held by value because the compiler itself is gone when
// Check returns.
struct Checked {
    std::vector<Warning> warnings;
    std::vector<std::uint8_t> program;
    std::int32_t variableR = -1;  // the number of the variable R, if there is one
};

// Both passes, as the window runs them, then the warnings.
Checked Check(const std::string& source, const std::string& sourcePath = {})
{
    // Stays as loaded while a copy does the compiling, so the outline and the warnings are worked
    // out against the dictionary alone, without the names the source adds.
    const Compiler dictionary(kShippedDictionary);
    Compiler compiler = dictionary;
    compiler.CompileText(source);
    compiler.CompileText(source);
    const SourceOutline outline = OutlineSource(source, dictionary);
    const VariableEntry* r = compiler.Variables().Find("R");
    return {FindWarnings(dictionary, outline, compiler.DiagnosticRecords(), sourcePath), compiler.Output(),
            r == nullptr ? -1 : r->number};
}

// "LINE:COLUMN NAME" for each warning.
std::vector<std::string> Places(const std::vector<Warning>& warnings)
{
    // Keeps the order FindWarnings gave, so comparing with a list also checks the order of the
    // warnings. Text and hint are left out; a test of their own covers them.
    std::vector<std::string> places;
    for (const Warning& warning : warnings)
        places.push_back(std::to_string(warning.line) + ":" + std::to_string(warning.column) + " " +
                         std::string(WarningName(warning.kind)));
    return places;
}

TEST(Warnings, EachSilentMistakeIsNamedWhereItIs)
{
    struct Case {
        std::string source;
        std::vector<std::string> places;
    };
    // Lines and columns count from 1, and each list is complete: a further warning fails the case.
    // A label missing at several jumps is reported at the first one, and a run of unreachable
    // lines at its first line. In the case of the long line, "FIRE 1" and 248 blanks fill 254
    // columns, so the second FIRE starts at column 255 and its Q stands at 260.
    const std::vector<Case> cases = {
        // The target swallows "=", so X itself is never assigned.
        {"LET X=5\nFIRE X\n", {"1:5 operator-in-target", "2:6 unassigned-variable"}},
        {"LET X+1 = 5\n", {"1:5 operator-in-target"}},
        {"FIRE TARGETBEARNG\n", {"1:6 unassigned-variable"}},
        // One warning per variable, at its first read.
        {"FIRE AIM\nTURN AIM\n", {"1:6 unassigned-variable"}},
        {"FIRE 90 *\n", {"1:9 trailing-operator"}},
        {"LET A = 5 +  \nFIRE A\n", {"1:11 trailing-operator"}},
        {"IF TARGETX > THEN\nENDIF\n", {"1:12 trailing-operator"}},
        {"FIRE (90\n", {"1:6 unclosed-parenthesis"}},
        {"FIRE (1+(2)\n", {"1:6 unclosed-parenthesis"}},
        // The compiler reports this one itself.
        {"LET A = 1+(2\n", {}},
        {"FIRE 90)\n", {}},
        {"TURN 90 # left\n", {"1:9 end-of-line-comment"}},
        {"TURN Y # left\n", {"1:6 unassigned-variable", "1:8 end-of-line-comment"}},
        {"  # not a comment\n", {"1:3 end-of-line-comment"}},
        {"\xEF\xBB\xBF"
         "CANNON 50\n",
         {"1:1 invisible-character"}},
        {"FIRE 90\xE3\x80\x80\n", {"1:8 invisible-character"}},
        {"# \xE3\x80\x80 in a comment is harmless\nPASS\n", {}},
        {"*START\nFIRE 1\n*SPARE\nGOTO START\n", {"3:1 unused-label"}},
        {"*TOP\nGOTO TOP\nFIRE 1\nFIRE 2\n*NEXT\nGOTO NEXT\n", {"3:1 unreachable-code"}},
        // The jumps of blocks and loops land after ELSE, ENDIF and the loop ends.
        {"*X\nIF FOUND\n  GOTO X\nELSE\n  FIRE 1\nENDIF\nSCAN\n  GOTO X\nENDSCAN\nPASS\n", {}},
        {"IF 1\nFIRE 1\n", {"1:1 unclosed-block"}},
        {"IF 1\n  IF 1\n  ENDIF\nPASS\n", {"1:1 unclosed-block"}},
        {"  SHELLSCAN\nPASS\n", {"1:3 unclosed-block"}},
        {"*L\nGOTO NOPE\nGOTO NOPE\nGOTO OTHER\n",
         {"1:1 unused-label", "2:6 undefined-label", "3:1 unreachable-code", "4:6 undefined-label"}},
        {"GOTO L \n*L\n", {"1:6 undefined-label", "2:1 unused-label"}},
        // A line longer than the compiler reads at once: its second piece is
        // a statement of its own, found where it stands in the file.
        {"FIRE 1" + std::string(248, ' ') + "FIRE Q\n", {"1:260 unassigned-variable"}},
        {"FIRE 1\nPASS\n", {}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.source);
        EXPECT_EQ(Places(Check(test.source).warnings), test.places);
    }
}

TEST(Warnings, SayWhatIsWrongAndHowToFixIt)
{
    struct Case {
        std::string source;
        std::string text;
        std::string hint;
    };
    const std::vector<Case> cases = {
        {"LET X=5\nLET X = X\n",
         "the LET target 'X=5' holds the operator '=': it names a variable that no expression can read",
         "put blanks around '=': LET X = 5"},
        {"FIRE TARGETBEARNG\n", "the variable TARGETBEARNG is read but never assigned, so it is always 0",
         "did you mean TARGETBEARING?"},
        {"FIRE ZZQ\n", "the variable ZZQ is read but never assigned, so it is always 0",
         "assign it with LET ZZQ = ... or check its spelling"},
        {"GOTO L \n*L\nGOTO L\n", "the label 'L ' is never defined; line 1 jumps to it",
         "remove the blanks after the label name"},
        {"*A\nGOTO B\nGOTO B\nGOTO A\n", "the label 'B' is never defined; lines 2, 3 jump to it",
         "define it with a line *B or correct the name"},
        {"*A\nGOTO A\nPASS\n", "no jump reaches this line: the GOTO on line 2 jumps away and no label follows it",
         "put a label before this line and jump to it, or remove the line"},
        {"SCAN\nPASS\n", "this SCAN is never closed by ENDSCAN", "add ENDSCAN where its loop ends"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.source);
        const std::vector<Warning> warnings = Check(test.source).warnings;
        // Must stop the test here, since front() on an empty vector is undefined.
        ASSERT_FALSE(warnings.empty());
        EXPECT_EQ(warnings.front().text, test.text);
        EXPECT_EQ(warnings.front().hint, test.hint);
    }
}

// "LET R = 1+(1+(...(1)...))" nested n deep: runs it in the machine and
// compares with the warning.
TEST(Warnings, DeepExpressionIsFlaggedExactlyWhenTheMachineLosesValues)
{
    // The warning counts frames with its own constant, which has to follow the depth of the
    // machine; a change to one alone fails here.
    ASSERT_EQ(kExpressionFrames, ControlParts::kMaxDepth);
    // The depths lie close together around 32 to catch a limit that is off by one. The expected
    // outcome is not written down: the machine's result decides it.
    for (const int depth : {1, 20, 31, 32, 33, 40}) {
        SCOPED_TRACE(depth);
        std::string expression = "1";
        // Each round adds one level and one to the sum: depth 2 gives "1+(1+(1))", which is 3, so
        // the right value is always depth + 1.
        for (int i = 0; i < depth; ++i)
            expression = "1+(" + expression + ")";
        const Checked checked = Check("LET R = " + expression + "\n");
        ControlParts machine;
        ASSERT_EQ(machine.LoadImage(checked.program), 1);
        const auto end = static_cast<std::int32_t>(checked.program.size()) - 8;
        ProgramRequest request;
        // Runs until the counter stands 8 bytes before the end of the program. The cap of 10000
        // steps keeps a program that never gets there from hanging the test.
        for (int step = 0; step < 10000 && machine.Counter().value != end; ++step)
            machine.Step(request);
        const double value = machine.Variable(checked.variableR);
        // An exact comparison is fine, as doubles hold such small whole numbers without rounding.
        const bool wrong = value != depth + 1.0;
        const std::vector<std::string> places = Places(checked.warnings);
        // Fails both ways: on a lost value without a warning and on a warning although the value
        // is right.
        EXPECT_EQ(!places.empty(), wrong) << "value " << value;
        if (wrong) {
            // Column 8 is the blank right after the "=" of "LET R = ", where the text of the
            // expression begins.
            EXPECT_EQ(places, std::vector<std::string>{"1:8 deep-expression"});
        }
    }
}

TEST(Warnings, SourcesThatWriteTheSameOutputName)
{
    test_support::WorkingDirectory directory;
    // Only spin.v2.dna and spin.old.DNA clash with spin.v1.dna. SPIN.dna differs in case and gives
    // SPIN.kvo, spinner.dna gives spinner.kvo, and spin.kvo is an output, not a source. The
    // extension itself may be in capitals.
    for (const char* name : {"spin.v1.dna", "spin.v2.dna", "SPIN.dna", "spin.kvo", "spinner.dna", "spin.old.DNA"})
        test_support::WriteText(directory.Path() / name, "PASS\n");
    // The name would match, but a directory is not a source and must not be listed.
    std::filesystem::create_directory(directory.Path() / "spin.dir.dna");
    const std::string source = (directory.Path() / "spin.v1.dna").string();
    // The source itself is left out, and the names come back sorted and without their directory:
    // spin.old.DNA is first although it was written last.
    EXPECT_EQ(SourcesSharingOutputName(source), (std::vector<std::string>{"spin.old.DNA", "spin.v2.dna"}));
    // This warning depends on the path and not on the text, so this is the one test that passes a
    // path to Check.
    const std::vector<Warning> warnings = Check("PASS\n", source).warnings;
    ASSERT_EQ(Places(warnings), std::vector<std::string>{"1:1 shared-output-name"});
    EXPECT_EQ(warnings.front().text, "'spin.old.DNA', 'spin.v2.dna' compile to 'spin.kvo' as well; the last compile "
                                     "overwrites it");
    EXPECT_TRUE(SourcesSharingOutputName((directory.Path() / "spinner.dna").string()).empty());
}

TEST(Warnings, NoneForTheSamples)
{
    for (const char* name : {"sitter", "turret", "chaser", "wallrunner", "dodger"}) {
        SCOPED_TRACE(name);
        const std::string path = std::string(WYRMELD_DATA_DIR) + "/robots/" + name + ".dna";
        // Comparing the places with an empty list, rather than asking whether there are none,
        // makes a failure print where each unwanted warning is.
        EXPECT_EQ(Places(Check(test_support::ReadText(path)).warnings), std::vector<std::string>{});
    }
}

}  // namespace
}  // namespace wyrmeld

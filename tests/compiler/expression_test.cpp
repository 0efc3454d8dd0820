// Expressions, compiled as the argument of a request statement (FIRE, 50),
// read back as instruction text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compiler/compiler.h"
#include "compiler/messages.h"
#include "tests/compiler/test_support.h"

namespace wyrmeld::test_support {
namespace {

// Runs one-line FIRE statements through the compiler and compares the instructions written with
// hand-written listings. Most tests are tables of rows: CheckAll hands each row to Check, which
// compiles it twice on a compiler of its own, so rows share no names and can stand in any order.
// What is compared is the state after the second pass, when the names met by the first are already
// known. The last test drives a compiler directly, because it looks at what the first pass defines
// and reports.
struct Case {
    std::string expression;
    std::string code;            // what the expression writes
    // Empty means the case must succeed, and Check then ignores the note. The view does not own
    // its text, so a message must outlive the case.
    std::string_view message{};  // the one diagnostic of the second pass, if any
    std::string note{};
};

// Compiles "FIRE expression" twice and checks the code and the diagnostic.
void Check(const Case& test)
{
    SCOPED_TRACE("FIRE " + test.expression);
    Compiler compiler = TestCompiler();
    const int result = CompileTwice(compiler, "FIRE " + test.expression);
    std::string expected = test.code;
    // An expression that writes nothing leaves the bare "Request 50", so the separator is added
    // only after real code.
    if (!expected.empty())
        expected += "; ";
    expected += "Request 50";
    if (test.message.empty()) {
        EXPECT_EQ(result, 1);
        EXPECT_EQ(OneLineListing(compiler), expected + "; Jump 0");
        EXPECT_TRUE(Lines(compiler).empty());
        return;
    }
    // A failed request statement still writes its number, then the pass stops.
    EXPECT_EQ(result, -1);
    // For "A*(B" this is "Load 2 A; Push 255 13; Load 2 B; Request 50": the code written before
    // the error stays, and the closing "Jump 0" of a finished pass is absent.
    EXPECT_EQ(OneLineListing(compiler), expected);
    EXPECT_EQ(Lines(compiler), DiagnosticLines(1, test.message, test.note));
}

// The checks are EXPECTs, so a failing row does not stop the later ones; the trace set in Check
// tells which row failed.
void CheckAll(const std::vector<Case>& cases)
{
    for (const Case& test : cases)
        Check(test);
}

TEST(Expression, WorkedExamples)
{
    // A push saves the value so far with its waiting operator, and the matching Pop applies it. In
    // "A+B*C", A is saved with 11 (+), B is loaded and multiplied by C, and Pop adds A. "A*B+C"
    // needs no push, since each operator can be applied at once.
    CheckAll({
        {"A+B*C", "Load 2 A; Push 255 11; Load 2 B; Apply 13 2 C; Pop"},
        {"A*B+C", "Load 2 A; Apply 13 2 B; Apply 11 2 C"},
        {"A+B*C-D/E", "Load 2 A; Push 255 11; Load 2 B; Apply 13 2 C; Pop; Push 255 12; Load 2 D; Apply 14 2 E; Pop"},
        {"A*(B+C)", "Load 2 A; Push 255 13; Load 2 B; Apply 11 2 C; Pop"},
        {"A*(B+C*D)", "Load 2 A; Push 255 13; Load 2 B; Push 255 11; Load 2 C; Apply 13 2 D; Pop; Pop"},
        {"(A+B)*C", "Load 2 A; Apply 11 2 B; Apply 13 2 C"},
        {"(B+C*D)*E", "Load 2 B; Push 255 11; Load 2 C; Apply 13 2 D; Pop; Apply 13 2 E"},
        {"A*((B+C))", "Load 2 A; Push 255 13; Push 255 15; Load 2 B; Apply 11 2 C; Pop; Pop"},
        {"X>1", "Load 2 X; Apply 19 1 1.0"},
        {"(X>1)&(Y[2)", "Load 2 X; Apply 19 1 1.0; Push 255 23; Load 2 Y; Apply 22 1 2.0; Pop"},
        {"F:(1)+G:(2)", "Push 3 200; Load 1 1.0; Pop; Push 1 11; Push 3 201; Load 1 2.0; Pop; Pop"},
        {"F:()", "Push 3 200; Pop"},
        {"2*F:(A+1)", "Load 1 2.0; Push 1 13; Push 3 200; Load 2 A; Apply 11 1 1.0; Pop; Pop"},
    });
}

TEST(Expression, OperandsAndGroups)
{
    // A parenthesis that opens the expression writes no push, and one directly after another
    // writes "Push 255 15", so "((((A))))" has three pushes for four parentheses. "1E-3" is cut at
    // the minus sign and becomes 1.0 minus 3.0.
    CheckAll({
        {"", ""},
        {"90", "Load 1 90.0"},
        {"1E3", "Load 1 1000.0"},
        {"1E-3", "Load 1 1.0; Apply 12 1 3.0"},
        {".5", "Load 1 0.5"},
        {"A B", "Load 2 AB"},
        {"a b", "Load 2 AB"},
        {"AREAWIDTH", "Load 2 AREAWIDTH"},
        {"A]B", "Load 2 A; Apply 21 2 B"},
        {"A[B", "Load 2 A; Apply 22 2 B"},
        {"A!B", "Load 2 A; Apply 18 2 B"},
        {"A|B", "Load 2 A; Apply 24 2 B"},
        {"A)", "Load 2 A"},
        {"A-", "Load 2 A"},
        {"(A)-1", "Load 2 A; Apply 12 1 1.0"},
        {"A(B)", "Load 2 A; Push 2 255; Load 2 B; Pop"},
        {"F:(G:(A))", "Push 3 200; Push 3 201; Load 2 A; Pop; Pop"},
        {"((((A))))", "Push 255 15; Push 255 15; Push 255 15; Load 2 A; Pop; Pop; Pop"},
    });
}

TEST(Expression, ErrorsOfGroupsAndFunctions)
{
    // A missing parenthesis shows only at the end, after the inner code is written. An unknown
    // function is reported before the pending operator is saved, so "A+H:(1)" leaves just "Load 2
    // A".
    CheckAll({
        {"A*(B", "Load 2 A; Push 255 13; Load 2 B", message::kNoMatchingParenthesis, ""},
        {"F:(1", "Push 3 200; Load 1 1.0", message::kNoMatchingParenthesis, ""},
        {"A+H:(1)", "Load 2 A", message::kUndefinedCommand, "H:"},
        {"F:X(1)", "", message::kUndefinedCommand, "F:X"},
    });
}

// Each level keeps its pending pushes as a stack: an operator pops every
// pending push whose operator binds at least as tightly.
TEST(Expression, PrecedenceOfPendingPushes)
{
    // In "A=B+C*D&E" the = and the + are both pending when & arrives; both bind tighter, so two
    // Pops come before "Apply 23 2 E". Equal strength pops too, which keeps "A-B*C-(D)" working
    // from left to right.
    CheckAll({
        {"A+B*C*D", "Load 2 A; Push 255 11; Load 2 B; Apply 13 2 C; Apply 13 2 D; Pop"},
        {"X<A+B+C", "Load 2 X; Push 255 20; Load 2 A; Apply 11 2 B; Apply 11 2 C; Pop"},
        {"A-B*C-(D)", "Load 2 A; Push 255 12; Load 2 B; Apply 13 2 C; Pop; Push 255 12; Load 2 D; Pop"},
        {"A=B+C*D&E", "Load 2 A; Push 255 17; Load 2 B; Push 255 11; Load 2 C; Apply 13 2 D; Pop; Pop; Apply 23 2 E"},
        {"A+B*C+D", "Load 2 A; Push 255 11; Load 2 B; Apply 13 2 C; Pop; Apply 11 2 D"},
        {"A*B+C*D", "Load 2 A; Apply 13 2 B; Push 255 11; Load 2 C; Apply 13 2 D; Pop"},
        {"A<B+C*D", "Load 2 A; Push 255 20; Load 2 B; Push 255 11; Load 2 C; Apply 13 2 D; Pop; Pop"},
        {"A|B&C", "Load 2 A; Push 255 24; Load 2 B; Apply 23 2 C; Pop"},
        {"A+F:(B)*C", "Load 2 A; Push 255 11; Push 3 200; Load 2 B; Pop; Apply 13 2 C; Pop"},
        {"2*F:(A)+B", "Load 1 2.0; Push 1 13; Push 3 200; Load 2 A; Pop; Pop; Apply 11 2 B"},
    });
}

TEST(Expression, SignedNumbers)
{
    // A sign belongs to a number only at the start of the expression or right after an opening
    // parenthesis.
    CheckAll({
        {"-1", "Load 1 -1.0"},
        {"+5", "Load 1 5.0"},
        {"-90", "Load 1 -90.0"},
        {"-2*A", "Load 1 -2.0; Apply 13 2 A"},
        {"-2+A*B", "Load 1 -2.0; Push 255 11; Load 2 A; Apply 13 2 B; Pop"},
        {"F:(-1)", "Push 3 200; Load 1 -1.0; Pop"},
        {"(-1)", "Load 1 -1.0"},
        {"A*(-2)", "Load 2 A; Push 255 13; Load 1 -2.0; Pop"},
        {"-1E3", "Load 1 -1000.0"},
        {" -1", "Load 1 -1.0"},
    });
}

TEST(Expression, OperatorWithoutAValueBeforeIt)
{
    // The note holds the whole run of operators, but a parenthesis breaks it: "A*(-B)" reports "-"
    // alone, with the push for the group already written.
    CheckAll({
        {"A>=B", "Load 2 A", message::kNoValueBeforeOperator, ">="},
        {"A<=B", "Load 2 A", message::kNoValueBeforeOperator, "<="},
        {"A+-B", "Load 2 A", message::kNoValueBeforeOperator, "+-"},
        {"A*B+-C", "Load 2 A; Apply 13 2 B", message::kNoValueBeforeOperator, "+-"},
        {"A--1", "Load 2 A", message::kNoValueBeforeOperator, "--"},
        // The "+" before the error still saves A for the "*" it expects.
        {"A+*-B", "Load 2 A; Push 255 11", message::kNoValueBeforeOperator, "+*"},
        {"*A", "", message::kNoValueBeforeOperator, "*"},
        {" *A", "", message::kNoValueBeforeOperator, "*"},
        {"-A", "", message::kNoValueBeforeOperator, "-"},
        {"A*(-B)", "Load 2 A; Push 255 13", message::kNoValueBeforeOperator, "-"},
        {"A+(*B)", "Load 2 A; Push 255 11", message::kNoValueBeforeOperator, "*"},
        {"-2*-3", "Load 1 -2.0", message::kNoValueBeforeOperator, "*-"},
        {"F:(1)+G:(2)>=1", "Push 3 200; Load 1 1.0; Pop; Push 1 11; Push 3 201; Load 1 2.0; Pop; Pop",
         message::kNoValueBeforeOperator, ">="},
    });
}

TEST(Expression, NewVariablesAreNumberedInOrderOfFirstUse)
{
    Compiler compiler = TestCompiler();
    compiler.CompileText("FIRE B+A*B\nFIRE C\n");
    // The new names start at index 1 while their numbers start at 0, so the two differ by one
    // throughout.
    EXPECT_EQ(compiler.Variables()[1].name, "B");
    EXPECT_EQ(compiler.Variables()[1].number, 0);
    EXPECT_EQ(compiler.Variables()[2].name, "A");
    EXPECT_EQ(compiler.Variables()[2].number, 1);
    EXPECT_EQ(compiler.Variables()[3].name, "C");
    EXPECT_EQ(compiler.Variables()[3].number, 2);
    std::vector<std::string> expected;
    for (const auto& [line, name] : std::vector<std::pair<int, std::string>>{{1, "B"}, {1, "A"}, {2, "C"}}) {
        const auto lines = DiagnosticLines(line, message::kVariableDefined, name);
        expected.insert(expected.end(), lines.begin(), lines.end());
    }
    EXPECT_EQ(Lines(compiler), expected);
    // The second pass knows them all and reports nothing.
    EXPECT_EQ(compiler.CompileText("FIRE B+A*B\nFIRE C\n"), 1);
    EXPECT_TRUE(Lines(compiler).empty());
}

}  // namespace
}  // namespace wyrmeld::test_support

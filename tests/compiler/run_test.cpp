// Compiled expressions run in the program machine compute what the source
// says, with the usual precedence of the operators.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compiler/compiler.h"
#include "machine/control_parts.h"
#include "tests/compiler/test_support.h"

namespace wyrmeld::test_support {
namespace {

// Compiles "LET R = expression", runs it until the program has ended once,
// answering the calls of F: (200) with ten times their argument.
double Evaluate(const std::string& expression)
{
    Compiler compiler = TestCompiler();
    const std::string source = "LET R = " + expression + "\n";
    EXPECT_EQ(CompileTwice(compiler, source), 1);
    EXPECT_TRUE(compiler.Diagnostics().Empty());
    ControlParts machine;
    EXPECT_EQ(machine.LoadImage(compiler.Output()), 1);
    const auto end = static_cast<std::int32_t>(compiler.Output().size()) - 8;
    ProgramRequest request;
    for (int step = 0; step < 1000 && machine.Counter().value != end; ++step) {
        machine.Step(request);
        if (request.code == 200)
            machine.SetVariable(-1, request.argument * 10.0);
    }
    EXPECT_EQ(machine.Counter().value, end);
    return machine.Variable(compiler.Variables().Find("R")->number);
}

TEST(CompiledExpressions, ComputeWithTheUsualPrecedence)
{
    struct Case {
        std::string expression;
        double value;
    };
    const std::vector<Case> cases = {
        {"2+3*4", 14.0},       {"2*3+4", 10.0},         {"2+3*4*5", 62.0},     {"2+3*4-6/2", 11.0}, {"10-2*3-(1)", 3.0},
        {"10-2-3", 5.0},       {"2*(3+4)", 14.0},       {"(1+2)*(3+4)", 21.0}, {"2*((3+4))", 14.0}, {"10<1+2+3", 0.0},
        {"5<1+2+3", 1.0},      {"5=2+1*3&1", 1.0},      {"1|0&0", 1.0},        {"2]2", 1.0},        {"1[0", 0.0},
        {"3!3", 0.0},          {"-2*3", -6.0},          {"-2+3*4", 10.0},      {"2*(-3)", -6.0},    {"F:(-1)", -10.0},
        {"2*F:(1+1)+1", 41.0}, {"F:(1)+F:(2)*2", 50.0}, {"1+F:(2)*3", 61.0},   {"7/0", 0.0},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.expression);
        EXPECT_EQ(Evaluate(test.expression), test.value);
    }
}

}  // namespace
}  // namespace wyrmeld::test_support

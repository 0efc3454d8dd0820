#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "compiler/compiler.h"
#include "fuzz/fuzz_support.h"
#include "machine/control_parts.h"
#include "machine/disassembler.h"

namespace wyrmeld::fuzz {

// Compiles the source in two passes on one compiler, as the window does,
// checks what the passes must agree on, and steps the program a little in a
// machine that answers every request with its argument.
inline void CompileTwiceAndRun(Compiler& compiler, std::string_view source)
{
    // The two-pass call, whose second pass takes what it can from its first,
    // on a copy that has compiled nothing yet.
    Compiler together = compiler;
    const int togetherStatus = together.CompileTextTwice(source);

    const int firstStatus = compiler.CompileText(source);
    const std::vector<std::uint8_t> first = compiler.Output();
    const std::size_t labels = compiler.Labels().Size();
    const std::size_t variables = compiler.Variables().Size();

    const int secondStatus = compiler.CompileText(source);
    const std::vector<std::uint8_t>& second = compiler.Output();
    Check(firstStatus == secondStatus, "both passes end alike");
    Check(first.size() == second.size(), "both passes write programs of the same size");
    Check(compiler.Labels().Size() == labels, "the second pass adds no label");
    Check(compiler.Variables().Size() == variables, "the second pass adds no variable");
    Check(compiler.Diagnostics().Size() == 4 * compiler.DiagnosticRecords().size(), "every diagnostic is four lines");
    Check(togetherStatus == secondStatus, "the two-pass call ends as two plain passes");
    Check(together.Output() == second, "the two-pass call writes the program of two plain passes");
    Check(together.LineSpans() == compiler.LineSpans(), "the two-pass call gives the lines' spans of two plain passes");
    Check(together.Diagnostics().Lines() == compiler.Diagnostics().Lines(),
          "the two-pass call reports as two plain passes");

    (void)Disassemble(second);
    ControlParts machine;
    Check(machine.LoadImage(second) == 1, "a compiled program loads");
    ProgramRequest request;
    for (int step = 0; step < 300; ++step) {
        machine.Step(request);
        if (request.code != 0)
            machine.SetVariable(-1, request.argument);
    }
}

}  // namespace wyrmeld::fuzz

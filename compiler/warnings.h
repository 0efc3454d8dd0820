#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "compiler/compiler.h"
#include "compiler/source_outline.h"

namespace wyrmeld {

// What a warning is about. The language accepts each of these in silence;
// a warning tells the programmer, with a hint how to fix it. Warnings never
// change what the compiler writes or reports.
enum class WarningKind {
    UnassignedVariable,
    OperatorInTarget,
    TrailingOperator,
    UnclosedParenthesis,
    EndOfLineComment,
    InvisibleCharacter,
    UnusedLabel,
    UnreachableCode,
    UnclosedBlock,
    UndefinedLabel,
    SharedOutputName,
    DeepExpression,
};

// The short name of a kind, as the JSON output and the docs show it
// ("unassigned-variable").
std::string_view WarningName(WarningKind kind);

struct Warning {
    WarningKind kind;
    std::int32_t line;    // line of the file, from 1
    std::int32_t column;  // byte column in that line, from 1
    std::int32_t length;  // bytes the warning is about (at least 1)
    std::string text;
    std::string hint;
};

// How many values an expression may have pending at once: the depth of the
// machine's expression stack. A deeper expression loses values.
inline constexpr int kExpressionFrames = 32;

// The warnings of a source (its outline), in line and column order. `dictionary` is a
// compiler that has read its dictionary and compiled nothing yet; the
// diagnostics are those of the source's second pass. A non-empty sourcePath
// also checks the other sources in its folder for the same output name.
std::vector<Warning> FindWarnings(const Compiler& dictionary, const SourceOutline& outline,
                                  const std::vector<Diagnostic>& diagnostics, const std::string& sourcePath = {});

// The other sources (*.dna) in the folder of sourcePath whose output file
// name is that of sourcePath, by file name, sorted.
std::vector<std::string> SourcesSharingOutputName(const std::string& sourcePath);

}  // namespace wyrmeld

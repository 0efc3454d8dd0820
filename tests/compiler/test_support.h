#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "compiler/compiler.h"
#include "machine/disassembler.h"
#include "tests/support/directories.h"
#include "tests/support/files.h"

namespace wyrmeld::test_support {

// A dictionary with a word for each construct, a few requests and two
// functions (F: 200 and G: 201).
inline constexpr std::string_view kTestDictionary = "GOTO 1\n"
                                                    "IF 2\n"
                                                    "SHELLSCAN 3\n"
                                                    "ENDSHELLSCAN 5\n"
                                                    "SCAN 6\n"
                                                    "ENDSCAN 8\n"
                                                    "LET 20\n"
                                                    "ELSE 60\n"
                                                    "ENDIF 61\n"
                                                    "PRINT 400\n"
                                                    "FIRE 50\n"
                                                    "PASS 51\n"
                                                    "DRIVE 303\n"
                                                    "@F: 200\n"
                                                    "@G: 201\n"
                                                    "#AREAWIDTH 10200\n";

inline Compiler TestCompiler() { return Compiler(Compiler::DictionaryText{kTestDictionary}); }

// Both passes over the text, as the window runs them; the second pass's result.
inline int CompileTwice(Compiler& compiler, std::string_view source) { return compiler.CompileTextTwice(source); }

// The compiler's variables by number, for listings; a number shows the first
// name it was given.
inline std::map<std::int32_t, std::string> VariableNames(const Compiler& compiler)
{
    std::map<std::int32_t, std::string> names;
    for (const VariableEntry& variable : compiler.Variables())
        names.try_emplace(variable.number, variable.name);
    return names;
}

// A program's exact bytes on one line, every field as stored:
// "Load 2 A; Apply 13 1 2.0; Pop; Request 50; Jump 0".
inline std::string OneLineListing(std::span<const std::uint8_t> bytes)
{
    return wyrmeld::Disassemble(bytes, {.style = ListingStyle::FieldsOnOneLine});
}

// The compiler's output the same way, its variables by name.
inline std::string OneLineListing(const Compiler& compiler)
{
    return wyrmeld::Disassemble(compiler.Output(),
                                {.style = ListingStyle::FieldsOnOneLine, .variables = VariableNames(compiler)});
}

inline std::vector<std::string> Lines(Compiler& compiler) { return compiler.Diagnostics().Lines(); }

// The four lines of one diagnostic.
inline std::vector<std::string> DiagnosticLines(std::int32_t line, std::string_view message, std::string_view note)
{
    return {"LINE:   " + std::to_string(line), "MESSAGE:" + std::string(message), "NOTE:   " + std::string(note), ""};
}

using test_support::ReadBytes;
using test_support::WorkingDirectory;
using test_support::WriteText;

}  // namespace wyrmeld::test_support

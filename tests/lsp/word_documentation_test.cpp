// The hover texts: one for every word of the shipped dictionary, each the
// words of the reference in docs/language.md.
#include <gtest/gtest.h>

#include <string>

#include "compiler/compiler.h"
#include "lsp/word_documentation.h"
#include "tests/support/files.h"

namespace wyrmeld::lsp {
namespace {

TEST(WordDocumentation, EveryDictionaryWordIsDocumented)
{
    const Compiler dictionary(std::string(WYRMELD_DATA_DIR) + "/Tavrin10.GOD");
    for (const CommandEntry& command : dictionary.Commands().Statements())
        EXPECT_NE(FindDocumentation(command.name, WordKind::Statement), nullptr) << command.name;
    for (const CommandEntry& command : dictionary.Commands().Functions())
        EXPECT_NE(FindDocumentation(command.name, WordKind::Function), nullptr) << command.name;
    for (const VariableEntry& variable : dictionary.Variables())
        EXPECT_NE(FindDocumentation(variable.name, WordKind::Variable), nullptr) << variable.name;
}

TEST(WordDocumentation, TextsAreThoseOfTheReference)
{
    const std::string reference = test_support::ReadText(std::string(WYRMELD_SOURCE_DIR) + "/docs/language.md");
    for (const WordDocumentation& entry : Documentation()) {
        SCOPED_TRACE(std::string(entry.word));
        // Each is a cell of a table row: "| text |".
        for (const std::string_view text : {entry.form, entry.summary, entry.details}) {
            if (!text.empty()) {
                EXPECT_NE(reference.find("| " + std::string(text) + " |"), std::string::npos) << text;
            }
        }
    }
}

}  // namespace
}  // namespace wyrmeld::lsp

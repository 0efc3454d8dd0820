#pragma once

#include <span>
#include <string>
#include <string_view>

namespace wyrmeld::lsp {

enum class WordKind { Statement, Function, Variable };

// The player's documentation of one dictionary word. The texts are the cells
// of the tables in docs/language.md (sections 7, 8 and 9), word for word, so
// that the editor says what the reference says; a test holds them to it.
struct WordDocumentation {
    std::string_view word;  // as the dictionary spells it, functions with their ":"
    WordKind kind;
    std::string_view form;     // how it is written
    std::string_view summary;  // statements: what it does; functions: the argument; variables: set by
    std::string_view details;  // what the arena does or what the variable holds; may be empty
};

std::span<const WordDocumentation> Documentation();
// The entry of a word of that kind, or nullptr.
const WordDocumentation* FindDocumentation(std::string_view word, WordKind kind);
// The entry as Markdown, for hovers and completion items.
std::string DocumentationMarkdown(const WordDocumentation& entry);

}  // namespace wyrmeld::lsp

#pragma once

#include <cstdio>
#include <string>
#include <string_view>

#include "compiler/compiler.h"
#include "compiler/messages.h"

namespace wyrmeld::cli {

// One diagnostic on one line, as editors read them:
// SOURCE:LINE: error: MESSAGE (ENGLISH): NOTE
inline void PrintDiagnosticLine(std::FILE* stream, const std::string& source, const Diagnostic& diagnostic)
{
    const std::string_view english = message::EnglishMeaning(diagnostic.message);
    std::fprintf(stream, "%s:%d: error: %.*s (%.*s): %s\n", source.c_str(), static_cast<int>(diagnostic.line),
                 static_cast<int>(diagnostic.message.size()), diagnostic.message.data(),
                 static_cast<int>(english.size()), english.data(), diagnostic.note.c_str());
}

}  // namespace wyrmeld::cli

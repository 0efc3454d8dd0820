#pragma once

#include <cstdio>
#include <string>
#include <string_view>

#include "cli/shown_text.h"
#include "compiler/compiler.h"
#include "compiler/messages.h"
#include "compiler/warnings.h"

namespace wyrmeld::cli {

// One diagnostic on one line, as editors read them:
// SOURCE:LINE: error: MESSAGE (ENGLISH): NOTE
// The name and the note are shown with their control characters escaped.
inline void PrintDiagnosticLine(std::FILE* stream, const std::string& source, const Diagnostic& diagnostic)
{
    const std::string_view english = message::EnglishMeaning(diagnostic.message);
    std::fprintf(stream, "%s:%d: error: %.*s (%.*s): %s\n", Shown(source).c_str(), static_cast<int>(diagnostic.line),
                 static_cast<int>(diagnostic.message.size()), diagnostic.message.data(),
                 static_cast<int>(english.size()), english.data(), Shown(diagnostic.note).c_str());
}

// A warning and its hint, as compilers print them:
// SOURCE:LINE:COLUMN: warning: TEXT [NAME]
// SOURCE:LINE:COLUMN: note: HINT
inline void PrintWarningLines(std::FILE* stream, const std::string& source, const Warning& warning)
{
    const std::string_view name = WarningName(warning.kind);
    const std::string shownSource = Shown(source);
    std::fprintf(stream, "%s:%d:%d: warning: %s [%.*s]\n", shownSource.c_str(), static_cast<int>(warning.line),
                 static_cast<int>(warning.column), Shown(warning.text).c_str(), static_cast<int>(name.size()),
                 name.data());
    std::fprintf(stream, "%s:%d:%d: note: %s\n", shownSource.c_str(), static_cast<int>(warning.line),
                 static_cast<int>(warning.column), Shown(warning.hint).c_str());
}

}  // namespace wyrmeld::cli

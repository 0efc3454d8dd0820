/*
 * Picks each per-program text by testing for Runtime alone, so any other Program value gets the
 * compiler's wording.
 */
#include "resources/texts.h"

namespace wyrmeld {

// The size is passed along because a string_view need not end in a NUL byte.
QString Text(std::string_view utf8) { return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())); }

QString AboutEntryText(Program program)
{
    return Text(program == Program::Runtime ? texts::kRuntimeAboutEntry : texts::kCompilerAboutEntry);
}

QString AboutCaption(Program program)
{
    return Text(program == Program::Runtime ? texts::kRuntimeAboutCaption : texts::kCompilerAboutCaption);
}

QString AboutVersionText(Program program)
{
    return Text(program == Program::Runtime ? texts::kRuntimeAboutVersion : texts::kCompilerAboutVersion);
}

QString ProgramName(Program program)
{
    return Text(program == Program::Runtime ? texts::kRuntimeProgramName : texts::kCompilerProgramName);
}

QString ExecutableName(Program program)
{
    // Lower case, unlike ProgramName's "Tavrin" and "Bexcal", so the two are not interchangeable
    // where case matters.
    return program == Program::Runtime ? QStringLiteral("tavrin") : QStringLiteral("bexcal");
}

}  // namespace wyrmeld

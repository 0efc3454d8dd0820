#pragma once

#include <QString>

#include <string_view>

namespace wyrmeld {

// The two desktop programs share one shell; this tells which one is running.
enum class Program { Runtime, Compiler };

// Fixed user texts of both programs, kept in one place so that windows and tests agree.
namespace texts {

inline constexpr std::string_view kRuntimeCaption = "Wyrmeld Runtime";
inline constexpr std::string_view kCompilerCaption = "Wyrmeld Compiler";

// String 101: the about entry of the system menu.
inline constexpr std::string_view kRuntimeAboutEntry = "バージョン情報(Tavrin) (&A)...";
inline constexpr std::string_view kCompilerAboutEntry = "バージョン情報(Bexcal) (&A)...";

inline constexpr std::string_view kRuntimeAboutCaption = "バージョン情報(Tavrin)";
inline constexpr std::string_view kCompilerAboutCaption = "バージョン情報(Bexcal)";
inline constexpr std::string_view kRuntimeAboutVersion = "Tavrin Version 1.0";
inline constexpr std::string_view kCompilerAboutVersion = "Bexcal Version 1.0";
inline constexpr std::string_view kAboutProject = "Wyrmeld robot battles";
inline constexpr std::string_view kOk = "OK";

inline constexpr std::string_view kTimerShortage = "Not enough timers available for this window.";
inline constexpr std::string_view kTimerShortageCaption = "MDI:Bounce";

inline constexpr std::string_view kStart = "Start";
inline constexpr std::string_view kVersion = "Version";
inline constexpr std::string_view kNoRobot = "なし";  // "none": the empty robot selector entry

inline constexpr std::string_view kCompile = "コンパイル";
inline constexpr std::string_view kExit = "終了";
inline constexpr std::string_view kCompileStart = "コンパイル開始!!";
inline constexpr std::string_view kCompileEnd = "コンパイル終了!!";
inline constexpr std::string_view kCompileClosingLine = " ";

inline constexpr std::string_view kDialogFace = "ＭＳ ゴシック";
inline constexpr std::string_view kRuntimeProgramName = "Tavrin";
inline constexpr std::string_view kCompilerProgramName = "Bexcal";

}  // namespace texts

// Converts one of the UTF-8 texts above.
QString Text(std::string_view utf8);

// String resource 101 of a program (the about entry's text).
QString AboutEntryText(Program program);
QString AboutCaption(Program program);
QString AboutVersionText(Program program);
QString ProgramName(Program program);

// The name of the desktop entry and installed icon of a program ("tavrin", "bexcal").
QString ExecutableName(Program program);

}  // namespace wyrmeld

/*
 * Defines the compiler's message texts as compile-time constants, each paired with an English one.
 * The Japanese text is also the key that EnglishMeaning searches for, so no separate message
 * number links the two.
 */
#pragma once

#include <string_view>

namespace wyrmeld::message {

// Every message the compiler reports, exactly as the window shows it, with
// its English meaning beside it (the gnu output format prints both).
inline constexpr std::string_view kOutputNotOpened = "KVOファイルを開けません";
inline constexpr std::string_view kOutputNotOpenedEnglish = "the compiled program file cannot be opened";
inline constexpr std::string_view kSourceNotOpened = "ソースファイルを開けません";
inline constexpr std::string_view kSourceNotOpenedEnglish = "the source file cannot be opened";
// CompileCall reports this, with the word as its note, when FindFunction returns nullptr.
inline constexpr std::string_view kUndefinedCommand = "未定義のコマンドです";
inline constexpr std::string_view kUndefinedCommandEnglish = "undefined command";
inline constexpr std::string_view kScanDuplicated = "SCANが重複しています";
inline constexpr std::string_view kScanDuplicatedEnglish = "SCAN is duplicated";
inline constexpr std::string_view kNoScan = "SCANが在りません";
inline constexpr std::string_view kNoScanEnglish = "there is no SCAN";
inline constexpr std::string_view kNoIf = "IF文が在りません";
inline constexpr std::string_view kNoIfEnglish = "there is no IF statement";
inline constexpr std::string_view kCharacterError = "文字に誤りがあります";
inline constexpr std::string_view kCharacterErrorEnglish = "there is an error in the characters";
// FinishExpression reports this when the text ends with a level still open, as in "2*(3", where
// the "(" raised the level to 1.
inline constexpr std::string_view kNoMatchingParenthesis = "対応する括弧が在りません";
inline constexpr std::string_view kNoMatchingParenthesisEnglish = "there is no matching parenthesis";
// CompileSign reports this with the run of operators as its note: "2+*3" gives "+*".
inline constexpr std::string_view kNoValueBeforeOperator = "演算子の前に値がありません";
inline constexpr std::string_view kNoValueBeforeOperatorEnglish = "there is no value before the operator";
// Only the wording marks this as a notice, since the constants carry no severity.
inline constexpr std::string_view kVariableDefined = "変数が定義されました（Errorではありません）";
inline constexpr std::string_view kVariableDefinedEnglish = "a variable was defined (this is not an error)";
inline constexpr std::string_view kNoEndIf = "ENDIFが在りません";
inline constexpr std::string_view kNoEndIfEnglish = "there is no ENDIF";
inline constexpr std::string_view kNoEndScan = "ENDSCANが在りません";
inline constexpr std::string_view kNoEndScanEnglish = "there is no ENDSCAN";
// A pair added here also needs a row in kMeanings, or EnglishMeaning returns an empty view for it.
inline constexpr std::string_view kUnresolvedLabel = "未解決のジャンプラベルがあります";
inline constexpr std::string_view kUnresolvedLabelEnglish = "there is an unresolved jump label";

// The English meaning of a message text above; empty for any other text.
std::string_view EnglishMeaning(std::string_view message);

}  // namespace wyrmeld::message

/*
 * Finds a message's English meaning by a linear search through a constant table that pairs the two
 * texts.
 */
#include "compiler/messages.h"

#include <array>
#include <utility>

namespace wyrmeld::message {
namespace {

// The size is written out by hand: a fourteenth pair does not compile until the 13 is raised.
constexpr std::array<std::pair<std::string_view, std::string_view>, 13> kMeanings{{
    {kOutputNotOpened, kOutputNotOpenedEnglish},
    {kSourceNotOpened, kSourceNotOpenedEnglish},
    {kUndefinedCommand, kUndefinedCommandEnglish},
    {kScanDuplicated, kScanDuplicatedEnglish},
    {kNoScan, kNoScanEnglish},
    {kNoIf, kNoIfEnglish},
    {kCharacterError, kCharacterErrorEnglish},
    {kNoMatchingParenthesis, kNoMatchingParenthesisEnglish},
    {kNoValueBeforeOperator, kNoValueBeforeOperatorEnglish},
    {kVariableDefined, kVariableDefinedEnglish},
    {kNoEndIf, kNoEndIfEnglish},
    {kNoEndScan, kNoEndScanEnglish},
    {kUnresolvedLabel, kUnresolvedLabelEnglish},
}};

}  // namespace

std::string_view EnglishMeaning(std::string_view message)
{
    for (const auto& [text, english] : kMeanings) {
        // This compares characters, not addresses, so a copy of a message matches too, but one
        // with a note appended does not.
        if (text == message)
            return english;
    }
    return {};
}

}  // namespace wyrmeld::message

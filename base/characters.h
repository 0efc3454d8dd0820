#pragma once

namespace wyrmeld {

// Character classes of the C locale, written out so that no reader of the
// game's files depends on the process locale or on the sign of char.

// Space, tab, line feed, carriage return, vertical tab and form feed: the
// last five are the codes 9 to 13, tested as one range.
constexpr bool IsSpace(char character) { return character == ' ' || (character >= '\t' && character <= '\r'); }

// Space and tab only.
constexpr bool IsBlank(char character) { return character == ' ' || character == '\t'; }

constexpr bool IsDigit(char character) { return character >= '0' && character <= '9'; }

// The 52 ASCII letters; no byte above 127 is a letter.
constexpr bool IsLetter(char character)
{
    return (character >= 'A' && character <= 'Z') || (character >= 'a' && character <= 'z');
}

// The ASCII letter in upper case; every other byte as it is.
constexpr char ToUpper(char character)
{
    return character >= 'a' && character <= 'z' ? static_cast<char>(character - 'a' + 'A') : character;
}

}  // namespace wyrmeld

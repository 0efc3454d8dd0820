#include "base/characters.h"

#include <gtest/gtest.h>

#include <string>

namespace wyrmeld {
namespace {

// The boundaries of each class (the control codes on either side of those
// that are spaces among them), and bytes above 127 that some locales take
// for letters or spaces (a Latin-1 'ä', a no-break space): the game's readers
// must not change with the process locale.
TEST(Characters, ClassesAreTheCLocaleOnes)
{
    struct Case {
        char character;
        bool space;
        bool blank;
        bool digit;
        bool letter;
        char upper;
    };
    const Case cases[] = {
        {' ', true, true, false, false, ' '},         {'\t', true, true, false, false, '\t'},
        {'\n', true, false, false, false, '\n'},      {'\r', true, false, false, false, '\r'},
        {'\v', true, false, false, false, '\v'},      {'\f', true, false, false, false, '\f'},
        {'\0', false, false, false, false, '\0'},     {'0', false, false, true, false, '0'},
        {'9', false, false, true, false, '9'},        {'/', false, false, false, false, '/'},
        {':', false, false, false, false, ':'},       {'a', false, false, false, true, 'A'},
        {'z', false, false, false, true, 'Z'},        {'A', false, false, false, true, 'A'},
        {'Z', false, false, false, true, 'Z'},        {'@', false, false, false, false, '@'},
        {'[', false, false, false, false, '['},       {'`', false, false, false, false, '`'},
        {'{', false, false, false, false, '{'},       {'\xE4', false, false, false, false, '\xE4'},
        {'\xA0', false, false, false, false, '\xA0'}, {'\xFF', false, false, false, false, '\xFF'},
        {'\b', false, false, false, false, '\b'},     {'\x0E', false, false, false, false, '\x0E'},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(std::to_string(static_cast<unsigned char>(test.character)));
        EXPECT_EQ(IsSpace(test.character), test.space);
        EXPECT_EQ(IsBlank(test.character), test.blank);
        EXPECT_EQ(IsDigit(test.character), test.digit);
        EXPECT_EQ(IsLetter(test.character), test.letter);
        EXPECT_EQ(ToUpper(test.character), test.upper);
    }
}

}  // namespace
}  // namespace wyrmeld

// The dictionary shipped with the game offers the whole language.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "compiler/compiler.h"
#include "machine/instructions.h"

namespace wyrmeld {
namespace {

const std::string kShippedDictionary = std::string(WYRMELD_DATA_DIR) + "/Tavrin10.GOD";

// GoogleTest builds a new fixture for each test, so each one reads the dictionary again and no
// test sees what another did to the compiler.
class ShippedDictionary : public ::testing::Test {
protected:
    Compiler compiler{kShippedDictionary};
};

TEST_F(ShippedDictionary, HasAWordForEveryConstruct)
{
    ASSERT_NE(compiler.FindCommand("IF"), nullptr);
    EXPECT_EQ(compiler.FindCommand("IF")->number, 2);
    ASSERT_NE(compiler.FindCommand("ENDIF"), nullptr);
    EXPECT_EQ(compiler.FindCommand("ENDIF")->number, 61);
    ASSERT_NE(compiler.FindCommand("SCAN"), nullptr);
    ASSERT_NE(compiler.FindCommand("ENDSCAN"), nullptr);
    // Either loop will do for SCAN, but its end word must belong to the same one: 3 with 5, or 6
    // with 8. A mixed pair such as 3 with 8 fails.
    const std::int32_t start = compiler.FindCommand("SCAN")->number;
    const std::int32_t end = compiler.FindCommand("ENDSCAN")->number;
    EXPECT_TRUE((start == 3 && end == 5) || (start == 6 && end == 8));

    std::set<std::int32_t> constructs;
    for (const CommandEntry& entry : compiler.Commands().Statements())
        constructs.insert(entry.number);
    for (const std::int32_t number : {1, 2, 3, 5, 6, 8, 20, 60, 61, 400}) {
        SCOPED_TRACE(number);
        EXPECT_TRUE(constructs.contains(number));
    }
}

TEST_F(ShippedDictionary, StatementWordsAreRequestsOrConstructsAndCanStandInALine)
{
    // The same ten numbers as in the test above. Change both lists together, or the word of a new
    // construct is tested here as a request.
    const std::set<std::int32_t> constructs = {1, 2, 3, 5, 6, 8, 20, 60, 61, 400};
    std::set<std::int32_t> requests;
    for (const CommandEntry& entry : compiler.Commands().Statements()) {
        SCOPED_TRACE(entry.name);
        EXPECT_FALSE(entry.name.empty());
        // A blank, tab or parenthesis ends the statement word, as in FIRE(10), and a leading star
        // makes the line a label, so a name with one of these could not be reached from a source
        // line.
        EXPECT_EQ(entry.name.find_first_of(" \t("), std::string::npos);
        EXPECT_NE(entry.name.front(), '*');
        // Comparing addresses also catches duplicates: of two entries with the same name the
        // lookup can return only one, and the other fails here.
        EXPECT_EQ(compiler.FindCommand(entry.name), &entry);
        if (constructs.contains(entry.number))
            continue;
        EXPECT_TRUE(IsRequestWithArgument(entry.number) || IsRequestWithoutArgument(entry.number));
        requests.insert(entry.number);
    }
    // Every request that acts on the arena has a statement.
    for (const RequestCode code :
         {RequestCode::Fire, RequestCode::ShellScan, RequestCode::RobotScan, RequestCode::SetShield,
          RequestCode::SetCannonPower, RequestCode::SetDashPower, RequestCode::Turn}) {
        SCOPED_TRACE(static_cast<int>(code));
        EXPECT_TRUE(requests.contains(static_cast<std::int32_t>(code)));
    }
}

TEST_F(ShippedDictionary, FunctionWordsAreCallableAndCoverEveryAnsweringRequest)
{
    std::set<std::int32_t> functions;
    for (const CommandEntry& entry : compiler.Commands().Functions()) {
        SCOPED_TRACE(entry.name);
        ASSERT_FALSE(entry.name.empty());
        EXPECT_TRUE(entry.name.front() >= 'A' && entry.name.front() <= 'Z');
        // Function names carry a colon and variable names, in the test below, must not, so the two
        // cannot be mistaken for each other in an expression.
        EXPECT_NE(entry.name.find(':'), std::string::npos);
        EXPECT_EQ(entry.name.find_first_of(" \t\r\n\v\f+-*/()><=![]&|"), std::string::npos);
        EXPECT_EQ(compiler.FindFunction(entry.name), &entry);
        functions.insert(entry.number);
    }
    for (const std::int32_t code :
         {100, 101, 110, 111, 112, 120, 121, 122, 130, 131, 133, 134, 140, 200, 201, 202, 203, 204, 205, 206}) {
        SCOPED_TRACE(code);
        EXPECT_TRUE(functions.contains(code));
    }
}

TEST_F(ShippedDictionary, PredefinesEveryArenaVariableOnce)
{
    // A multiset keeps repeats, so a number defined twice fails the comparison where a set would
    // hide it. Expected are 10 + 8 + 2 = 20 entries, and an extra variable fails as much as a
    // missing one.
    std::multiset<std::int32_t> numbers;
    for (const VariableEntry& variable : compiler.Variables()) {
        SCOPED_TRACE(variable.name);
        EXPECT_TRUE(variable.name.front() >= 'A' && variable.name.front() <= 'Z');
        EXPECT_EQ(variable.name.find_first_of(" \t:+-*/()><=![]&|"), std::string::npos);
        numbers.insert(variable.number);
    }
    std::multiset<std::int32_t> expected;
    for (std::int32_t number = 10000; number <= 10009; ++number)
        expected.insert(number);
    for (std::int32_t number = 10100; number <= 10107; ++number)
        expected.insert(number);
    expected.insert(10200);
    expected.insert(10201);
    EXPECT_EQ(numbers, expected);
}

}  // namespace
}  // namespace wyrmeld

// The compiler's shortcuts against the plain ways they stand in for, over
// generated input: upper case eight bytes at a time against ToUpper on each
// byte, the short-number reader against the full decimal reader,
// the statement word against a cut by the general tokenizer, the counting
// first pass and the line starts kept for the second pass against two plain
// passes, and the name index against a linear search for the first equal
// name.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/decimal_number.h"
#include "compiler/compiler.h"
#include "compiler/operators.h"
#include "compiler/symbol_tables.h"
#include "compiler/tokenizer.h"
#include "compiler/upper_case.h"
#include "tests/compiler/test_support.h"

namespace wyrmeld {
namespace {

using test_support::DiagnosticLines;
using test_support::Lines;
using test_support::TestCompiler;

// Two plain passes over source on byHand, the two-pass call on together:
// the same status, bytes, line spans and diagnostics.
void ExpectTwoPassesAlike(Compiler& byHand, Compiler& together, const std::string& source)
{
    byHand.CompileText(source);
    EXPECT_EQ(together.CompileTextTwice(source), byHand.CompileText(source));
    EXPECT_EQ(together.Output(), byHand.Output());
    EXPECT_EQ(together.LineSpans(), byHand.LineSpans());
    EXPECT_EQ(Lines(together), Lines(byHand));
}

std::string RandomText(std::mt19937& random, std::string_view alphabet, std::size_t longest)
{
    std::string text(std::uniform_int_distribution<std::size_t>(0, longest)(random), ' ');
    for (char& character : text)
        character = alphabet[std::uniform_int_distribution<std::size_t>(0, alphabet.size() - 1)(random)];
    return text;
}

TEST(UpperCase, EightBytesAtATimeChangeWhatToUpperChanges)
{
    // Every byte value at every place of a word, and texts of every length
    // up to a few words (the bytes after the last whole word go one by one).
    std::vector<std::string> texts;
    for (int value = 0; value < 256; ++value) {
        for (std::size_t place = 0; place < 9; ++place) {
            std::string text(9, 'a');
            text[place] = static_cast<char>(value);
            texts.push_back(text);
        }
    }
    std::mt19937 random(13);
    std::string every;
    for (int value = 0; value < 256; ++value)
        every += static_cast<char>(value);
    for (int i = 0; i < 2000; ++i)
        texts.push_back(RandomText(random, every, 40));
    for (std::string text : texts) {
        std::string expected = text;
        for (char& character : expected)
            character = ToUpper(character);
        UpperCaseAscii(text);
        EXPECT_EQ(text, expected);
    }
}

TEST(NumberWords, ShortDecimalsReadAsTheFullReaderReadsThem)
{
    // Near the 15-digit edge of the short reader, with points anywhere and
    // the forms only the full reader handles.
    std::vector<std::string> words = {"0",
                                      "5.",
                                      ".5",
                                      "0.1",
                                      "0.3",
                                      "123456789012345",
                                      "1234567890123456",
                                      "99999999999999.9",
                                      ".000000000000001",
                                      "9007199254740993",
                                      "1.7976931348623157",
                                      "000000000000000000001",
                                      "1..2",
                                      "1E3",
                                      "1.5E-7",
                                      "12AB",
                                      "0X1A"};
    std::mt19937 random(7);
    for (int i = 0; i < 20000; ++i)
        words.push_back(RandomText(random, "0123456789.......E+-A", 18));
    for (const std::string& word : words) {
        if (TokenKind(word) != kNumberToken)
            continue;
        SCOPED_TRACE(word);
        const double full = ReadDecimalPrefix(word).value_or(0.0);
        const double read = NumberValue(word);
        EXPECT_EQ(std::bit_cast<std::uint64_t>(read), std::bit_cast<std::uint64_t>(full));
    }
}

TEST(StatementWords, TheWordIsTheFirstNonEmptyTokenOfTheStatementCut)
{
    // The statement word of a line is named by the diagnostic of an unknown
    // word; it must be the first non-empty token of the cut before blanks,
    // "(" and tabs.
    const std::string alphabet = std::string(" \t((\r\x80\xe9\xffXYZ01*#=+") + '\0';
    std::mt19937 random(11);
    Tokenizer cut(" (\t", "\n");
    for (int i = 0; i < 3000; ++i) {
        std::string line = RandomText(random, alphabet, 24);
        // A zero byte ends the line before the compiler sees it, and a
        // carriage return before the line feed is not part of it.
        line = line.substr(0, line.find('\0'));
        std::string seen = line;
        if (!seen.empty() && seen.back() == '\r')
            seen.pop_back();
        cut.SetText(seen);
        std::string expected;
        do {
            expected = std::string(cut.Token());
        } while (expected.empty() && cut.Next() > 0);
        SCOPED_TRACE(seen);
        Compiler compiler = TestCompiler();
        const int status = compiler.CompileTextTwice(line + "\n");
        if (expected.empty() || expected.front() == '*' || seen.front() == '#') {
            // Blank lines, labels and comments compile to nothing.
            EXPECT_EQ(status, 1);
            continue;
        }
        EXPECT_EQ(status, -1);
        EXPECT_EQ(Lines(compiler), DiagnosticLines(1, message::kUndefinedCommand, expected));
    }
}

// A source of every construct with names and numbers drawn at random, some
// of it wrong on purpose (unknown words, bad expressions, open blocks).
std::string RandomSource(std::mt19937& random, int lines)
{
    const std::vector<std::string> statements = {"LET A = B + 1",
                                                 "LET C=F:(A)*2-(B/3)",
                                                 "IF A > 1",
                                                 "IF (B[2)&(C]1) THEN",
                                                 "ELSE",
                                                 "ENDIF",
                                                 "ENDIF",
                                                 "SCAN",
                                                 "ENDSCAN",
                                                 "SHELLSCAN",
                                                 "ENDSHELLSCAN",
                                                 "FIRE A + 0.5",
                                                 "PRINT G:(A,B) + -5",
                                                 "DRIVE 100",
                                                 "PASS",
                                                 "GOTO TOP",
                                                 "GOTO LATER",
                                                 "*LATER",
                                                 "*TOP",
                                                 "LET D = (A + B",
                                                 "FIRE +",
                                                 "# a comment",
                                                 "",
                                                 "LET E = 1.5E3 / .25",
                                                 "IF AREAWIDTH = 500",
                                                 "LET X",
                                                 "FOO",
                                                 "let lower = a * 3"};
    std::string source;
    std::uniform_int_distribution<std::size_t> pick(0, statements.size() - 1);
    for (int line = 0; line < lines; ++line) {
        source += statements[pick(random)];
        // Fresh names now and then, so the tables grow.
        if (pick(random) < 3)
            source += std::to_string(line);
        source += pick(random) < 2 ? "\r\n" : "\n";
    }
    return source;
}

TEST(Passes, TheCountingFirstPassLeavesWhatTwoPlainPassesLeave)
{
    std::mt19937 random(5);
    for (int round = 0; round < 60; ++round) {
        // Some sources are long enough to grow the output buffer many times.
        const std::string source = RandomSource(random, round % 10 == 0 ? 5000 : 40);
        SCOPED_TRACE(source.substr(0, 200));
        Compiler byHand = TestCompiler();
        Compiler together = TestCompiler();
        ExpectTwoPassesAlike(byHand, together, source);
        // A shorter source on the same compilers, after passes that held
        // more bytes (the tables carry over alike).
        byHand.CompileText("FIRE 1\n");
        EXPECT_EQ(together.CompileTextTwice("FIRE 1\n"), byHand.CompileText("FIRE 1\n"));
        EXPECT_EQ(together.Output(), byHand.Output());
        EXPECT_EQ(Lines(together), Lines(byHand));
    }
}

// Lines whose statement word and argument stand anywhere: behind blanks,
// tabs and "(", in lower case, unknown, as labels and comments, in lines cut
// into 254-character pieces, ended by zero bytes or by carriage returns.
std::string RandomLineStarts(std::mt19937& random, int lines)
{
    const std::vector<std::string> before = {"", "", "  ", "\t", "(", " ( ", "((", "\t(\t"};
    const std::vector<std::string> words = {"LET",     "let",  "IF", "ENDIF", "PRINT", "FIRE", "GOTO", "SCAN",
                                            "ENDSCAN", "PASS", "*L", "*l2",   "#",     "",     "FOO",  "F:"};
    const std::vector<std::string> after = {" ", " ", "(", "\t", "  ", ""};
    const std::vector<std::string> arguments = {"A = B + 1",  "(A)",    "L",     "l2",     "",      "X=1",
                                                "F:(A) * -2", "1 THEN", "H:(1)", "(A + B", "+ * 2", "N1 = N2 * N3"};
    auto pick = [&](const std::vector<std::string>& from) {
        return from[std::uniform_int_distribution<std::size_t>(0, from.size() - 1)(random)];
    };
    std::uniform_int_distribution<int> percent(0, 99);
    std::string source;
    for (int line = 0; line < lines; ++line) {
        std::string text = pick(before) + pick(words) + pick(after) + pick(arguments);
        if (percent(random) < 5)
            text += std::string(std::uniform_int_distribution<std::size_t>(230, 520)(random), ' ') + "FIRE 2";
        if (percent(random) < 5)
            text.insert(std::uniform_int_distribution<std::size_t>(0, text.size())(random), 1, '\0');
        source += text;
        source += percent(random) < 10 ? "\r\n" : percent(random) < 5 ? "\r" : "\n";
    }
    return source;
}

// A source that compiles to its end: blocks and scan loops that close,
// with statements of every form between them, so the addresses after many
// lines of expressions are written into jumps and loop ends.
std::string RandomBalancedSource(std::mt19937& random, int blocks)
{
    const std::vector<std::string> statements = {
        "LET A = B + 1", "LET C=F:(A)*2-(B/3)", "FIRE A + 0.5",        "PRINT G:(A,B) + -5", "DRIVE 100",
        "PASS",          "LET D = (A + B",      "IF (B[2)&(C]1) THEN", "GOTO TOP",           "LET E = 1.5E3 / .25"};
    auto statement = [&] { return statements[std::uniform_int_distribution<std::size_t>(0, 9)(random)] + "\n"; };
    std::uniform_int_distribution<int> form(0, 5);
    std::string source = "*TOP\n";
    for (int block = 0; block < blocks; ++block) {
        const std::string name = "V" + std::to_string(block);
        switch (form(random)) {
        case 0:
            source += "SCAN\n" + statement() + "LET " + name + " = " + name + " + 1\nENDSCAN\n";
            break;
        case 1:
            source += "SHELLSCAN\n" + statement() + "ENDSHELLSCAN\n";
            break;
        case 2:
            source += "IF " + name + " > 1\n" + statement() + "ELSE\n" + statement() + "ENDIF\n";
            break;
        case 3:
            source += "IF A\n  IF B\n" + statement() + "  ENDIF\nENDIF\n";
            break;
        default:
            source += statement() + "GOTO L" + std::to_string(block) + "\n*L" + std::to_string(block) + "\n";
            break;
        }
    }
    return source;
}

TEST(Passes, TheSecondPassTakesEveryLineStartAsItWouldReadIt)
{
    // The two-pass call keeps each line's word, argument and command, and
    // the bytes of its expression, from its first pass; two plain passes
    // work them out twice. Fresh compilers, and
    // two that compile every source in turn, whose tables hold the names of
    // the sources before (the two-pass one must not replay their lines).
    std::mt19937 random(23);
    Compiler longByHand = TestCompiler();
    Compiler longTogether = TestCompiler();
    for (int round = 0; round < 300; ++round) {
        const std::string source =
            round % 3 == 0 ? RandomBalancedSource(random, 1 + round % 40) : RandomLineStarts(random, 1 + round % 30);
        SCOPED_TRACE(testing::PrintToString(source.substr(0, 300)));
        Compiler freshByHand = TestCompiler();
        Compiler freshTogether = TestCompiler();
        const std::pair<Compiler*, Compiler*> pairs[] = {{&freshByHand, &freshTogether}, {&longByHand, &longTogether}};
        for (const auto& [byHand, together] : pairs)
            ExpectTwoPassesAlike(*byHand, *together, source);
        // A plain pass after the two reads its lines itself.
        EXPECT_EQ(freshTogether.CompileText(source), freshByHand.CompileText(source));
        EXPECT_EQ(freshTogether.Output(), freshByHand.Output());
        EXPECT_EQ(Lines(freshTogether), Lines(freshByHand));
    }
}

TEST(Passes, ASourceTooLargeToRememberCompilesAsTwoPlainPasses)
{
    // Just past the size up to which the second pass replays the first;
    // blocks, jumps ahead and fresh variables all the way, and no statement
    // that would end the pass early (the last jumps are left unresolved).
    std::string source;
    for (int block = 0; source.size() <= kMostRememberedSource; ++block) {
        const std::string name = std::to_string(block);
        source += "*L" + name + "\nLET V" + name + " = V" + std::to_string(block / 2) + " * 2 + 1.5\nIF V" + name +
                  " > 3\n  GOTO L" + std::to_string(block + 7) + "\nELSE\n  PRINT F:(V" + name + ")\nENDIF\n";
    }

    Compiler byHand = TestCompiler();
    Compiler together = TestCompiler();
    ExpectTwoPassesAlike(byHand, together, source);
}

struct Named {
    std::string name;
    int order;
};

TEST(FirstMatchTable, FindsTheOldestEntryOfANameAsALinearSearchDoes)
{
    // Names that share their first eight bytes, differ only in length, hold
    // zero bytes or high bytes, and repeat, in numbers that grow the index.
    std::vector<std::string> names = {"",         "A",         std::string(1, '\0'), std::string("A\0", 2),
                                      "ABCDEFGH", "ABCDEFGHI", "ABCDEFGHJ",          "\xe9\xff"};
    std::mt19937 random(3);
    for (int i = 0; i < 3000; ++i)
        names.push_back(RandomText(random, std::string("ABC\xe9") + '\0', 12));
    FirstMatchTable<Named> table;
    std::vector<Named> plain;
    for (std::size_t i = 0; i < names.size(); ++i) {
        table.Append(Named{names[i], static_cast<int>(i)});
        plain.push_back(Named{names[i], static_cast<int>(i)});
    }
    const FirstMatchTable<Named> copy = table;
    const FirstMatchTable<Named>& original = table;
    ASSERT_EQ(table.Size(), plain.size());
    names.push_back("NOT THERE");
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        int expected = -1;
        for (const Named& entry : plain) {
            if (entry.name == name) {
                expected = entry.order;
                break;
            }
        }
        for (const FirstMatchTable<Named>* searched : {&original, &copy}) {
            const Named* found = searched->Find(name);
            EXPECT_EQ(found == nullptr ? -1 : found->order, expected);
        }
    }
    // The copy refers to its own entries.
    EXPECT_NE(copy.Find("A"), table.Find("A"));
}

}  // namespace
}  // namespace wyrmeld

// Golden programs: every tests/data/compiler/NAME.dna is compiled in two
// passes with the shipped dictionary, and its listing and diagnostics are
// compared with NAME.expected.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "compiler/compiler.h"
#include "machine/disassembler.h"
#include "tests/compiler/test_support.h"
#include "tests/support/files.h"

namespace wyrmeld::test_support {
namespace {

namespace fs = std::filesystem;

using test_support::ReadText;

// Compiles each sample program in this directory and compares a text report with the expected file
// beside it. GoldenSources collects the programs, Describe turns one into its result, listing and
// diagnostics, and the test compares that text as a whole, so a change in any of the three parts
// shows up.
const fs::path kGoldenDirectory = fs::path(WYRMELD_TEST_DATA_DIR) / "compiler";

// "result N", the listing, then "diagnostics" and the message lines.
std::string Describe(const fs::path& source)
{
    Compiler compiler(std::string(WYRMELD_DATA_DIR) + "/Tavrin10.GOD");
    // The result of the first pass is dropped; the second must run on the same compiler to find
    // the names the first one defined.
    compiler.CompileToMemory(source.string());
    const int result = compiler.CompileToMemory(source.string());
    std::string text = "result " + std::to_string(result) + "\n";
    text +=
        wyrmeld::Disassemble(compiler.Output(), {.style = ListingStyle::Fields, .variables = VariableNames(compiler)});
    text += "diagnostics\n";
    for (const std::string& line : compiler.Diagnostics().Lines())
        text += line + "\n";
    return text;
}

std::vector<fs::path> GoldenSources()
{
    std::vector<fs::path> sources;
    for (const fs::directory_entry& entry : fs::directory_iterator(kGoldenDirectory)) {
        if (entry.path().extension() == ".dna")
            sources.push_back(entry.path());
    }
    // Directory iteration has no specified order, so sorting keeps the order of failures stable.
    std::sort(sources.begin(), sources.end());
    return sources;
}

TEST(GoldenPrograms, CompileToTheirExpectedListings)
{
    const std::vector<fs::path> sources = GoldenSources();
    // Without this, an empty directory would pass with nothing compared.
    ASSERT_FALSE(sources.empty());
    for (const fs::path& source : sources) {
        SCOPED_TRACE(source.filename().string());
        fs::path expected = source;
        expected.replace_extension(".expected");
        // A program without its expected file ends the test here, while a differing report below
        // lets the remaining programs run.
        ASSERT_TRUE(fs::exists(expected));
        EXPECT_EQ(Describe(source), ReadText(expected));
    }
}

}  // namespace
}  // namespace wyrmeld::test_support

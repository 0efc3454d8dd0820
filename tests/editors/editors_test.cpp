// The editor files in editors/: Kate's highlighter with our definition and
// the VS Code grammar both mark a sample as the compiler reads it (a '#'
// comment only in the first column, labels, statement words, functions,
// the arena's variables, numbers, operators), and the VS Code manifest ties
// the language, its files, its comments and the language server together.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/directories.h"
#include "tests/support/files.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using wyrmeld::test_support::ReadText;

const fs::path kEditors = fs::path(WYRMELD_SOURCE_DIR) / "editors";
const fs::path kData = fs::path(WYRMELD_TEST_DATA_DIR) / "editors";

TEST(KateDefinition, HighlightsTheSampleAsTheCompilerReadsIt)
{
    if (std::system("command -v kate-syntax-highlighter >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "kate-syntax-highlighter is not installed";
    // The highlighter finds definitions under $XDG_DATA_HOME.
    wyrmeld::test_support::TemporaryDirectory home;
    const fs::path syntax = home.Path() / "org.kde.syntax-highlighting" / "syntax";
    fs::create_directories(syntax);
    fs::copy_file(kEditors / "kate" / "wyrmeld.xml", syntax / "wyrmeld.xml");
    const fs::path html = home.Path() / "sample.html";
    const fs::path errors = home.Path() / "errors.txt";
    const std::string command = "XDG_DATA_HOME='" + home.Path().string() +
                                "' kate-syntax-highlighter -s Wyrmeld -t 'Breeze Light' -T sample --stdin <'" +
                                (kData / "sample.dna").string() + "' >'" + html.string() + "' 2>'" + errors.string() +
                                "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << ReadText(errors);
    EXPECT_EQ(ReadText(errors), "");
    EXPECT_EQ(ReadText(html), ReadText(kData / "sample.html"));
}

// A TextMate grammar of "match" rules only, run the way editors run one
// over a line: at each place the rule that matches first wins, ties going to
// the earlier rule. Oniguruma's "(?i)" becomes the icase flag.
struct Rule {
    std::regex pattern;
    std::string name;
    std::vector<std::pair<std::size_t, std::string>> captures;
};

std::vector<Rule> ReadGrammar(const json& grammar)
{
    std::vector<Rule> rules;
    for (const json& entry : grammar.at("patterns")) {
        std::string source = entry.at("match").get<std::string>();
        auto flags = std::regex::ECMAScript;
        if (source.starts_with("(?i)")) {
            source.erase(0, 4);
            flags |= std::regex::icase;
        }
        Rule rule{std::regex(source, flags), entry.value("name", ""), {}};
        if (entry.contains("captures")) {
            for (const auto& [index, capture] : entry.at("captures").items())
                rule.captures.emplace_back(std::stoul(index), capture.at("name").get<std::string>());
        }
        rules.push_back(std::move(rule));
    }
    return rules;
}

// "text=scope" for every marked piece of every line.
std::vector<std::string> Tokenize(const std::vector<Rule>& rules, const std::string& text)
{
    std::vector<std::string> tokens;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        std::size_t position = 0;
        while (position < line.size()) {
            const Rule* best = nullptr;
            std::smatch bestMatch;
            for (const Rule& rule : rules) {
                std::smatch match;
                const auto flags =
                    position == 0 ? std::regex_constants::match_default : std::regex_constants::match_prev_avail;
                if (!std::regex_search(line.cbegin() + static_cast<std::ptrdiff_t>(position), line.cend(), match,
                                       rule.pattern, flags))
                    continue;
                if (best == nullptr || match.position(0) < bestMatch.position(0)) {
                    best = &rule;
                    bestMatch = match;
                }
            }
            if (best == nullptr || bestMatch.length(0) == 0)
                break;
            if (!best->name.empty())
                tokens.push_back(bestMatch.str(0) + "=" + best->name);
            for (const auto& [index, name] : best->captures)
                tokens.push_back(bestMatch.str(index) + "=" + name);
            position += static_cast<std::size_t>(bestMatch.position(0) + bestMatch.length(0));
        }
    }
    return tokens;
}

TEST(VsCodeGrammar, MarksTheSampleAsTheCompilerReadsIt)
{
    const json grammar = json::parse(ReadText(kEditors / "vscode" / "syntaxes" / "wyrmeld.tmLanguage.json"));
    std::vector<std::string> expected;
    std::istringstream golden(ReadText(kData / "sample.tokens"));
    for (std::string line; std::getline(golden, line);)
        expected.push_back(line);
    EXPECT_EQ(Tokenize(ReadGrammar(grammar), ReadText(kData / "sample.dna")), expected);
}

TEST(VsCodeManifest, DeclaresTheLanguageItsFilesCommentsAndServer)
{
    const fs::path folder = kEditors / "vscode";
    const json manifest = json::parse(ReadText(folder / "package.json"));
    const json& language = manifest.at("contributes").at("languages").at(0);
    EXPECT_EQ(language.at("id"), "wyrmeld");
    EXPECT_EQ(language.at("extensions"), json::array({".dna"}));
    const json configuration = json::parse(ReadText(folder / language.at("configuration").get<std::string>()));
    EXPECT_EQ(configuration.at("comments").at("lineComment"), "#");
    for (const char* key : {"increaseIndentPattern", "decreaseIndentPattern"})
        EXPECT_NO_THROW(std::regex(configuration.at("indentationRules").at(key).get<std::string>())) << key;

    const json& grammar = manifest.at("contributes").at("grammars").at(0);
    EXPECT_EQ(grammar.at("language"), "wyrmeld");
    const json rules = json::parse(ReadText(folder / grammar.at("path").get<std::string>()));
    EXPECT_EQ(rules.at("scopeName"), grammar.at("scopeName"));

    // The extension starts `wyrmeld lsp` through the language client.
    EXPECT_EQ(manifest.at("activationEvents"), json::array({"onLanguage:wyrmeld"}));
    EXPECT_TRUE(manifest.at("dependencies").contains("vscode-languageclient"));
    const std::string extension = ReadText(folder / manifest.at("main").get<std::string>());
    EXPECT_NE(extension.find("const args = ['lsp'];"), std::string::npos);
    EXPECT_NE(extension.find("language: 'wyrmeld'"), std::string::npos);
}

}  // namespace

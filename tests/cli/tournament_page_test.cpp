// The tournament's page opened in a real browser (headless Chromium, started
// by the test and stopped by its process id): the DOM it builds shows the
// standings, the duel matrix and the bars that the JSON holds.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <regex>
#include <string>
#include <vector>

#include "tests/support/directories.h"
#include "tests/support/files.h"
#include "tests/support/tool_run.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

using wyrmeld::test_support::ReadText;
using wyrmeld::test_support::RunTool;
using wyrmeld::test_support::TemporaryDirectory;
using wyrmeld::test_support::ToolRun;
using wyrmeld::test_support::WorkingDirectory;

// Plays a small tournament through the command line tool and compares the page it writes with the
// JSON from the same run. The page goes through a real browser, whose dumped DOM comes back as one
// string over a pipe; regular expressions then pull out the standings rows, the duel cells and the
// bars. The expressions spell out attributes in a fixed order, so a change to the page's markup
// has to be made here too. The standings check fills a table of wins by name that the later checks
// of the matrix and the bars read, so it has to run first.
const fs::path kData = WYRMELD_DATA_DIR;

// Tries the two usual paths in turn and takes the first that may be executed; an empty string
// means none was found, and the test is then skipped.
std::string FindChromium()
{
    for (const char* candidate : {"/usr/bin/chromium", "/usr/bin/chromium-browser"}) {
        if (access(candidate, X_OK) == 0)
            return candidate;
    }
    return {};
}

// Runs the browser on the page and returns the DOM it dumps; the browser is
// killed by its process id if it has not finished within a minute.
std::string DumpDom(const std::string& chromium, const fs::path& page)
{
    // A profile directory of its own keeps the run apart from the user's browser settings. It is
    // declared first so that it outlives the child, which is waited for before the function
    // returns.
    const TemporaryDirectory profile;
    std::vector<std::string> words = {chromium,
                                      "--headless",
                                      "--disable-gpu",
                                      "--no-first-run",
                                      "--disable-background-networking",
                                      "--disable-component-update",
                                      "--disable-sync",
                                      "--user-data-dir=" + profile.Path().string(),
                                      "--dump-dom",
                                      "file://" + fs::absolute(page).string()};
    // Chromium refuses to start as root with its sandbox on. The switch goes in behind the program
    // name, which has to stay the first word.
    if (geteuid() == 0)
        words.insert(words.begin() + 1, "--no-sandbox");
    // These pointers lead into the strings of words, so words may not change from here on; that is
    // why the insertion above comes first.
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);

    int out[2];
    // Without a pipe the DOM stays empty, and the caller's search for the standings table fails.
    if (pipe(out) != 0)
        return {};
    const pid_t pid = fork();
    if (pid == 0) {
        // In the child, standard output becomes the pipe's write end, while input and error go to
        // /dev/null so that browser messages stay out of the test's output.
        dup2(out[1], STDOUT_FILENO);
        const int null = open("/dev/null", O_RDWR);
        dup2(null, STDIN_FILENO);
        dup2(null, STDERR_FILENO);
        close(out[0]);
        close(out[1]);
        execv(argv[0], argv.data());
        // Reached only when execv fails. _exit leaves out the exit handlers and buffered output
        // that the child inherited from the test process.
        _exit(127);
    }
    // The parent has to give up its own write end: as long as one is open, read would never report
    // the end of the output.
    close(out[1]);
    std::string dom;
    // One deadline for the whole run, on a clock that does not jump: a browser that keeps writing
    // a little at a time cannot extend it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd ready{out[0], POLLIN, 0};
        // The time left is tested first because a negative timeout would make poll wait forever. A
        // poll result of 0 is a timeout and a negative one an error; both end the run as a
        // failure.
        if (left.count() <= 0 || poll(&ready, 1, static_cast<int>(left.count())) <= 0) {
            ADD_FAILURE() << "the browser did not finish within a minute";
            kill(pid, SIGKILL);
            break;
        }
        char buffer[65536];
        const ssize_t count = read(out[0], buffer, sizeof buffer);
        // 0 is the end of the output and a negative count an error; either way, what was read so
        // far is returned.
        if (count <= 0)
            break;
        dom.append(buffer, static_cast<std::size_t>(count));
    }
    close(out[0]);
    int status = 0;
    // Reaps the child on both ways out of the loop, so no zombie is left. The exit status is not
    // looked at; the DOM's content decides.
    waitpid(pid, &status, 0);
    return dom;
}

// The matches hold iterators into text, not copies, so the string passed in has to outlive the
// result; a temporary would leave them dangling.
std::vector<std::smatch> AllMatches(const std::string& text, const std::regex& pattern)
{
    return {std::sregex_iterator(text.begin(), text.end(), pattern), std::sregex_iterator()};
}

// Formats the mean as the page is expected to show it, for example 1234.56 as "1234.6".
std::string OneDecimal(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", value);
    return text;
}

TEST(TournamentPageTest, TheBrowserShowsWhatTheJsonHolds)
{
    const std::string chromium = FindChromium();
    if (chromium.empty())
        GTEST_SKIP() << "chromium is not installed (tools/setup installs it)";
    WorkingDirectory directory;
    fs::copy_file(kData / "World.Cfg", "World.Cfg");
    fs::copy_file(kData / "Tavrin10.GOD", "Tavrin10.GOD");
    std::vector<std::string> words = {"tournament", "--json", "all.json", "--html", "page.html"};
    for (const char* sample : {"chaser", "dodger", "sitter", "turret", "wallrunner"}) {
        fs::copy_file(kData / "robots" / (std::string(sample) + ".dna"), std::string(sample) + ".dna");
        words.push_back(std::string(sample) + ".dna");
    }
    words.push_back("chaser.dna");  // a second entry of the same file, named apart
    const ToolRun run = RunTool(words);
    ASSERT_EQ(run.status, 0) << run.err;
    const json all = json::parse(ReadText("all.json"));

    // The page needs nothing from elsewhere.
    const std::string page = ReadText("page.html");
    // These checks read the file as the tool wrote it, before a browser has parsed it and written
    // it out in its own way.
    EXPECT_EQ(page.find("<script"), std::string::npos);
    EXPECT_EQ(std::regex_search(page, std::regex(R"((src|href)=)")), false);
    EXPECT_NE(page.find("name=\"viewport\""), std::string::npos);

    const std::string dom = DumpDom(chromium, "page.html");
    ASSERT_NE(dom.find("<table id=\"standings\">"), std::string::npos) << dom.substr(0, 500);

    // One row per standing, in order, each cell as the JSON says.
    const std::regex row(
        R"re(<tr data-name="([^"]*)"><td>(\d+)</td><td class="name" title="([^"]*)">([^<]*)</td>((?:<td>[^<]*</td>){10})</tr>)re");
    // Groups 1 to 3 are the name, the rank and the file in the title; group 5 holds the ten
    // remaining cells as one piece of markup.
    const std::vector<std::smatch> rows = AllMatches(dom, row);
    // Fatal on purpose: the loop below uses one index for both lists.
    ASSERT_EQ(rows.size(), all["standings"].size());
    std::map<std::string, long long> wins;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const json& standing = all["standings"][i];
        SCOPED_TRACE(standing.dump());
        EXPECT_EQ(rows[i][1], standing["name"].get<std::string>());
        EXPECT_EQ(rows[i][2], std::to_string(standing["rank"].get<int>()));
        EXPECT_EQ(rows[i][3], standing["file"].get<std::string>());
        // Rebuilds the ten cells in column order, four counts, the mean and five more counts, to
        // compare them in one go.
        std::string expected;
        for (const char* key : {"battles", "wins", "survivals", "losses"})
            expected += "<td>" + std::to_string(standing[key].get<long long>()) + "</td>";
        expected += "<td>" + OneDecimal(standing["mean_survival_ticks"].get<double>()) + "</td>";
        for (const char* key : {"damage_dealt", "damage_taken", "shots", "hits", "points"})
            expected += "<td>" + std::to_string(standing[key].get<long long>()) + "</td>";
        EXPECT_EQ(rows[i][5], expected);
        wins[standing["name"].get<std::string>()] = standing["wins"].get<long long>();
    }

    // The duel matrix: the row's wins over the column in their duels.
    std::map<std::pair<std::string, std::string>, std::pair<int, int>> duels;  // (row, column) -> wins, battles
    // Battles name their seats by file, not by entry, so a duel can be credited to an entry only
    // if no other entry shares its file.
    std::map<std::string, std::vector<std::string>> namesOfFile;
    for (const json& standing : all["standings"])
        namesOfFile[standing["file"].get<std::string>()].push_back(standing["name"].get<std::string>());
    const bool uniqueFiles = namesOfFile.size() == all["standings"].size();
    const std::regex cell(
        R"re(<rect class="duel" data-row="([^"]*)" data-column="([^"]*)" data-wins="(\d+)" data-battles="(\d+)")re");
    const std::vector<std::smatch> cells = AllMatches(dom, cell);
    // One cell for each ordered pair, the diagonal included: six entries give 36.
    EXPECT_EQ(cells.size(), all["standings"].size() * all["standings"].size());
    std::map<std::pair<std::string, std::string>, std::pair<int, int>> shown;
    for (const std::smatch& match : cells)
        shown[{match[1], match[2]}] = {std::stoi(match[3]), std::stoi(match[4])};
    EXPECT_FALSE(uniqueFiles) << "the fixture holds one file twice";
    // Count duels by file for the entries whose file is theirs alone.
    for (const json& battle : all["battles"]) {
        // A third seat that is taken means a battle of four, which the matrix does not count.
        if (!battle["seats"][2].is_null())
            continue;
        const std::string first = battle["seats"][0];
        const std::string second = battle["seats"][1];
        if (namesOfFile[first].size() != 1 || namesOfFile[second].size() != 1)
            continue;
        const std::string a = namesOfFile[first][0];
        const std::string b = namesOfFile[second][0];
        // Each duel counts as a battle for both directions, but as a win only for the winner's
        // row; winner is a seat number counted from 1. Two duels with one win each leave {1, 2} in
        // both cells.
        ++duels[{a, b}].second;
        ++duels[{b, a}].second;
        if (battle["result"]["winner"] == 1)
            ++duels[{a, b}].first;
        if (battle["result"]["winner"] == 2)
            ++duels[{b, a}].first;
    }
    // Without this, a loop over no duels would pass without comparing anything.
    ASSERT_FALSE(duels.empty());
    for (const auto& [pair, counts] : duels) {
        SCOPED_TRACE(pair.first + " over " + pair.second);
        // A cell missing from the page reads as {0, 0} here and fails, as each counted pair has at
        // least one battle.
        EXPECT_EQ(shown[pair], counts);
    }
    // Duels of an entry against itself do not exist.
    for (const auto& [name, count] : wins)
        EXPECT_EQ(shown[std::make_pair(name, name)], std::make_pair(0, 0));

    // A bar per robot, as long as its wins.
    const std::regex bar(
        R"re(<rect class="bar" data-name="([^"]*)" data-wins="(\d+)" x="\d+" y="\d+" width="(\d+)")re");
    const std::vector<std::smatch> bars = AllMatches(dom, bar);
    ASSERT_EQ(bars.size(), all["standings"].size());
    // Wider than a bar can sensibly be, so the first one passes.
    int previousWidth = 1 << 30;
    for (const std::smatch& match : bars) {
        EXPECT_EQ(std::stoll(match[2]), wins[match[1]]);
        const int width = std::stoi(match[3]);
        EXPECT_LE(width, previousWidth);  // in the order of the standings
        previousWidth = width;
    }
}

}  // namespace

// Checks that the folders of the source tree include one another only as the
// layer table allows, and that the table has no cycle.
//
//   wyrmeld_check_includes SOURCE_ROOT TABLE_FILE
//
// The table is the part of TABLE_FILE between the lines "<!-- layers -->"
// and "<!-- /layers -->": Markdown rows "| folder | dependency, ... |". A
// folder may include its own headers and those of every folder reachable
// through its row. Every problem is one line on standard error that says what
// to change; the exit status is 0 when there is none, 1 when there are, 2
// when the table or the tree cannot be read.

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Both markers are compared with whole trimmed lines: indentation does no harm, but a marker that
// shares its line with other text is not recognised.
constexpr std::string_view kTableStart = "<!-- layers -->";
constexpr std::string_view kTableEnd = "<!-- /layers -->";

using Table = std::map<std::string, std::vector<std::string>>;

// Carriage returns count as blanks here, so a table saved with CRLF line ends still matches the
// markers and its rows.
std::string Trim(std::string_view text)
{
    const auto first = text.find_first_not_of(" \t\r");
    // A text of nothing but blanks has no first character to keep; npos passed on to substr would
    // throw.
    if (first == std::string_view::npos)
        return {};
    const auto last = text.find_last_not_of(" \t\r");
    return std::string(text.substr(first, last - first + 1));
}

// Table cells may write folders as `code`; the quotes are not part of the name.
std::string FolderName(std::string_view cell)
{
    std::string name = Trim(cell);
    // std::remove only moves the kept characters forward; erase then cuts off the leftover tail.
    name.erase(std::remove(name.begin(), name.end(), '`'), name.end());
    return name;
}

// Splits a row at its bars. A cell counts only once a bar closes it: "| a | b |" gives " a " and "
// b ", while "| a | b" gives " a " alone. The row must not be empty, since substr(1) would throw;
// ReadTable passes only rows that start with a bar.
std::vector<std::string> Cells(std::string_view row)
{
    std::vector<std::string> cells;
    std::string_view rest = row.substr(1);  // past the leading "|"
    while (!rest.empty()) {
        const auto bar = rest.find('|');
        if (bar == std::string_view::npos)
            break;
        cells.push_back(std::string(rest.substr(0, bar)));
        rest.remove_prefix(bar + 1);
    }
    return cells;
}

// Adds the marked rows to table. Several marked parts of one file are merged, a folder with two
// rows gets the dependencies of both, and a part that is not closed runs to the end of the file.
bool ReadTable(const fs::path& path, Table& table, std::string& error)
{
    std::ifstream in(path);
    if (!in) {
        error = "cannot read " + path.string();
        return false;
    }
    bool inside = false;
    // Kept apart from inside, which is false again after the end marker and so cannot tell whether
    // a table was seen at all.
    bool found = false;
    std::string line;
    while (std::getline(in, line)) {
        const std::string trimmed = Trim(line);
        if (trimmed == kTableStart) {
            inside = true;
            found = true;
            continue;
        }
        if (trimmed == kTableEnd) {
            inside = false;
            continue;
        }
        if (!inside || trimmed.empty() || trimmed.front() != '|')
            continue;
        const std::vector<std::string> cells = Cells(trimmed);
        if (cells.size() < 2)
            continue;
        // The first cell decides whether the row counts. A separator such as "---" or ":--:" has
        // only dashes, colons and blanks, so the search for another character finds nothing.
        const std::string folder = FolderName(cells[0]);
        // The heading row and the line under it.
        if (folder.empty() || folder == "folder" || folder.find_first_not_of("-: ") == std::string::npos)
            continue;
        // The lookup creates the row even when the dependency cell is blank. A folder that depends
        // on nothing is thus still known, which the later checks tell apart from a folder without
        // a row.
        std::vector<std::string>& dependencies = table[folder];
        std::stringstream list(cells[1]);
        std::string item;
        // Blank items are dropped, so "a, , b" and a trailing comma give no empty names.
        while (std::getline(list, item, ','))
            if (const std::string name = FolderName(item); !name.empty())
                dependencies.push_back(name);
    }
    // A file without the start marker is an error, while a marked part without rows passes as an
    // empty table.
    if (!found) {
        error = path.string() + " has no layer table (a line \"" + std::string(kTableStart) + "\")";
        return false;
    }
    return true;
}

// Every folder reachable from folder through the table, folder itself included.
std::set<std::string> Reachable(const Table& table, const std::string& folder)
{
    // Names enter seen when they are queued, so each is queued once and the loop ends even on a
    // table with a cycle. That matters because main goes on to call this after reporting one.
    std::set<std::string> seen{folder};
    std::vector<std::string> pending{folder};
    while (!pending.empty()) {
        const std::string current = pending.back();
        pending.pop_back();
        const auto row = table.find(current);
        // A dependency without a row of its own stays in the result but leads no further.
        if (row == table.end())
            continue;
        for (const std::string& next : row->second)
            if (seen.insert(next).second)
                pending.push_back(next);
    }
    return seen;
}

// A cycle of the table as "a -> b -> a", or empty when there is none.
std::string FindCycle(const Table& table)
{
    // OnPath marks a folder whose visit has not finished, so an edge back to it closes a cycle.
    // Done marks one explored without finding any, so two ways to the same folder (a to b to d, a
    // to c to d) are not taken for a cycle. Unvisited must stay first: looking up a new folder in
    // marks yields the zero value.
    enum class Mark { Unvisited, OnPath, Done };
    std::map<std::string, Mark> marks;
    std::vector<std::string> path;
    std::string cycle;
    // A lambda cannot name itself while it is being initialised, so it receives itself as self.
    auto visit = [&](auto&& self, const std::string& folder) -> bool {
        marks[folder] = Mark::OnPath;
        path.push_back(folder);
        if (const auto row = table.find(folder); row != table.end()) {
            for (const std::string& next : row->second) {
                if (marks[next] == Mark::OnPath) {
                    // Only the part of the path from the repeated folder on belongs to the cycle:
                    // with the path a, b, c and an edge from c to b the text is "b -> c -> b",
                    // without a.
                    const auto start = std::find(path.begin(), path.end(), next);
                    for (auto it = start; it != path.end(); ++it)
                        cycle += *it + " -> ";
                    cycle += next;
                    return true;
                }
                if (marks[next] == Mark::Unvisited && self(self, next))
                    return true;
            }
        }
        // Reached only when nothing below closed a cycle; otherwise the search returns early and
        // path and marks are not used again.
        path.pop_back();
        marks[folder] = Mark::Done;
        return false;
    };
    // Each folder is tried as a start, because a cycle need not be reachable from the first one.
    // The search stops at the first cycle.
    for (const auto& [folder, dependencies] : table)
        if (marks[folder] == Mark::Unvisited && visit(visit, folder))
            return cycle;
    return {};
}

bool IsSource(const fs::path& path)
{
    // extension() includes the dot, and the comparison respects case, so "a.H" does not count.
    const std::string extension = path.extension().string();
    return extension == ".h" || extension == ".hpp" || extension == ".cpp" || extension == ".cc";
}

// Build trees, version control and installed packages hold no sources of ours.
bool IsSkippedDirectory(const fs::path& name)
{
    // Expects a single path component. The rfind at position 0 tests for a prefix, so
    // "build-debug" is skipped as well as "build".
    const std::string text = name.string();
    return text.empty() || text.front() == '.' || text.rfind("build", 0) == 0 || text == "node_modules";
}

// The quoted include names of a file: #include "folder/file.h".
std::vector<std::string> QuotedIncludes(const fs::path& path)
{
    // Lines are matched as text without running the preprocessor, so an include in an inactive #if
    // branch counts too.
    std::vector<std::string> names;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        std::string_view rest = line;
        const auto hash = rest.find_first_not_of(" \t");
        if (hash == std::string_view::npos || rest[hash] != '#')
            continue;
        rest.remove_prefix(hash + 1);
        // When only blanks are left the search returns npos; the minimum turns that into the whole
        // length, as removing more than the view holds is undefined.
        rest.remove_prefix(std::min(rest.size(), rest.find_first_not_of(" \t")));
        if (rest.substr(0, 7) != "include")
            continue;
        rest.remove_prefix(7);
        rest.remove_prefix(std::min(rest.size(), rest.find_first_not_of(" \t")));
        if (rest.empty() || rest.front() != '"')
            continue;
        // The search starts behind the opening quote. For "a/b.h" in quotes, close is 6 and the
        // name is the 5 characters from position 1.
        const auto close = rest.find('"', 1);
        if (close == std::string_view::npos)
            continue;
        names.emplace_back(rest.substr(1, close - 1));
    }
    return names;
}

std::string Join(const std::set<std::string>& names)
{
    std::string text;
    for (const std::string& name : names)
        text += (text.empty() ? "" : ", ") + name;
    return text;
}

// Writes the row as it would read with added at its end: folder a, dependencies b and c, and added
// d give "| a | b, c, d |". An empty added leaves the row as it is.
std::string RowText(const std::string& folder, const std::vector<std::string>& dependencies, const std::string& added)
{
    std::string row = "| " + folder + " | ";
    bool first = true;
    for (const std::string& dependency : dependencies) {
        row += (first ? "" : ", ") + dependency;
        first = false;
    }
    if (!added.empty())
        row += (first ? "" : ", ") + added;
    return row + " |";
}

}  // namespace

// Reads the table, checks the table itself, collects the includes of the tree, then compares the
// two. Problems are gathered and printed at the end, so one run shows them together.
int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: wyrmeld_check_includes SOURCE_ROOT TABLE_FILE\n");
        return 2;
    }
    const fs::path root = argv[1];
    const fs::path tablePath = argv[2];
    // Messages name the table relative to the source root, with forward slashes on every platform.
    const std::string tableName = fs::relative(tablePath, root).generic_string();
    Table table;
    std::string error;
    if (!ReadTable(tablePath, table, error)) {
        std::fprintf(stderr, "include layers: %s\n", error.c_str());
        return 2;
    }

    std::vector<std::string> problems;
    if (const std::string cycle = FindCycle(table); !cycle.empty())
        problems.push_back("the layer table in " + tableName + " has a cycle: " + cycle +
                           "; a folder may only depend on folders below it");
    for (const auto& [folder, dependencies] : table) {
        if (!fs::is_directory(root / folder))
            problems.push_back("the layer table in " + tableName + " has a row for " + folder +
                               ", which is not a folder of the tree");
        for (const std::string& dependency : dependencies)
            if (table.find(dependency) == table.end())
                problems.push_back("the row of " + folder + " in " + tableName + " names " + dependency +
                                   ", which has no row of its own");
    }

    // What each folder includes from other folders, and from which file first.
    std::map<std::string, std::map<std::string, std::string>> uses;
    // The error code overload reports a root that cannot be opened here instead of throwing.
    std::error_code walkError;
    fs::recursive_directory_iterator walk(root, walkError);
    if (walkError) {
        std::fprintf(stderr, "include layers: cannot read %s: %s\n", root.string().c_str(),
                     walkError.message().c_str());
        return 2;
    }
    // Written out because a range-based for would advance with the throwing operator and give no
    // access to the iterator, which skipping a directory needs.
    for (auto it = walk; it != fs::recursive_directory_iterator(); it.increment(walkError)) {
        if (walkError)
            break;
        if (it->is_directory() && IsSkippedDirectory(it->path().filename())) {
            // Must come before the next increment, which would otherwise descend into this
            // directory. The root itself is not an entry of the walk, so its own name is not
            // tested.
            it.disable_recursion_pending();
            continue;
        }
        if (!it->is_regular_file() || !IsSource(it->path()))
            continue;
        const fs::path relative = fs::relative(it->path(), root);
        // The folder is the whole parent path: a file a/b/c.cpp belongs to "a/b" and needs a row
        // of that name, not of "a". Files directly in the root have no folder and are not checked.
        const std::string folder = relative.parent_path().generic_string();
        if (folder.empty())
            continue;
        for (const std::string& name : QuotedIncludes(it->path())) {
            const std::string included = fs::path(name).parent_path().generic_string();
            // A name without a folder is beside the file; one whose folder is
            // not in the tree (a generated or a system header) is not ours.
            if (included.empty() || included == folder || !fs::is_directory(root / included))
                continue;
            // emplace keeps an existing entry, so each pair of folders is reported once, with the
            // first file the walk met.
            uses[folder].emplace(included, relative.generic_string() + " includes \"" + name + "\"");
        }
    }

    for (const auto& [folder, included] : uses) {
        const auto row = table.find(folder);
        // A folder without a row gets a single problem, whose proposed row lists everything it
        // includes. begin() is valid because an entry of uses is only created together with an
        // include.
        if (row == table.end()) {
            std::set<std::string> names;
            for (const auto& [name, where] : included)
                names.insert(name);
            problems.push_back(included.begin()->second + ", but " + folder + " has no row in the layer table of " +
                               tableName + ": add the row \"| " + folder + " | " + Join(names) + " |\"");
            continue;
        }
        // Dependencies carry through: with the rows "a | b" and "b | c", a may include headers of
        // c.
        const std::set<std::string> allowed = Reachable(table, folder);
        for (const auto& [name, where] : included) {
            if (allowed.count(name) != 0)
                continue;
            std::string problem = where + ", but " + name + " is not below " + folder + " in the layer table of " +
                                  tableName + ": if " + folder + " is meant to depend on " + name +
                                  ", make its row \"" + RowText(folder, row->second, name) +
                                  "\" and link the target to " + name + "'s";
            // If the included folder already reaches this one, the proposed row would close a
            // cycle, so the message advises against it.
            if (Reachable(table, name).count(folder) != 0)
                problem += " (but " + name + " already depends on " + folder +
                           ", so that would be a cycle: move the shared part down instead)";
            problems.push_back(problem);
        }
    }

    for (const std::string& problem : problems)
        std::fprintf(stderr, "include layers: %s\n", problem.c_str());
    return problems.empty() ? 0 : 1;
}

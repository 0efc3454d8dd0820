/*
 * Runs the built tool as a separate process on small source trees and checks its exit status and
 * error text. IncludeTree writes a tree that passes; a test then adds files or replaces the table
 * and calls Check last, since the tool reads what is on disk at that moment. Status 0 stands for a
 * tree that follows its table, 1 for a fault in an include or in the table, and 2 for a document
 * that holds no table at all.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/directories.h"
#include "tests/support/files.h"
#include "tests/support/tool_run.h"

namespace wyrmeld {
namespace {

using test_support::RunTool;
using test_support::TemporaryDirectory;
using test_support::ToolRun;
using test_support::WriteText;

// A small tree of three folders and a layer table, written fresh for each case.
class IncludeTree {
public:
    IncludeTree()
    {
        // The includes and the rows agree, top on mid and mid on low, so the tree passes as it
        // stands and a fault in a test comes from what that test changes.
        Write("low/low.h", "#pragma once\n");
        Write("mid/mid.h", "#pragma once\n#include \"low/low.h\"\n");
        Write("top/top.cpp", "#include \"top/top.h\"\n#include \"mid/mid.h\"\n#include <vector>\n");
        Write("top/top.h", "#pragma once\n");
        Table("| low | |\n| mid | low |\n| top | mid |\n");
    }

    void Write(const std::string& name, const std::string& text)
    {
        std::filesystem::create_directories((directory_.Path() / name).parent_path());
        WriteText(directory_.Path() / name, text);
    }

    void Table(const std::string& rows)
    {
        // This replaces the whole document, so a second call swaps the constructor's rows for new
        // ones. The closing marker follows the rows directly, so the last row has to bring its own
        // line feed.
        Write("docs/layers.md", "# Layers\n\n<!-- layers -->\n| folder | may include from |\n| --- | --- |\n" + rows +
                                    "<!-- /layers -->\n");
    }

    ToolRun Check() const
    {
        return RunTool({directory_.Path().string(), (directory_.Path() / "docs/layers.md").string()});
    }

private:
    TemporaryDirectory directory_;
};

TEST(CheckIncludes, ATreeThatFollowsItsTablePasses)
{
    IncludeTree tree;
    // Includes of the folder's own files, of files beside it and of headers
    // outside the tree are always allowed; so are folders further down.
    tree.Write("top/deep.cpp", "#include \"low/low.h\"\n#include \"beside.h\"\n#include \"gtest/gtest.h\"\n");
    // The table has no row for build, and an include from a folder without a row is a fault (see
    // the case of new below), so status 0 here means that the tool passes over build.
    tree.Write("build/top/wrong.cpp", "#include \"top/top.h\"\n");
    const ToolRun run = tree.Check();
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
}

TEST(CheckIncludes, EachFaultNamesTheFileAndTheRowToWrite)
{
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> files;
        std::string rows;
        std::string message;
    };
    const std::string table = "the layer table of docs/layers.md";
    const Case cases[] = {
        {"an include from a folder above",
         {{"low/low.cpp", "#include \"mid/mid.h\"\n"}},
         "| low | |\n| mid | low |\n| top | mid |\n",
         "include layers: low/low.cpp includes \"mid/mid.h\", but mid is not below low in " + table +
             ": if low is meant to depend on mid, make its row \"| low | mid |\" and link the target to mid's"
             " (but mid already depends on low, so that would be a cycle: move the shared part down instead)\n"},
        {"an include from a folder beside",
         {{"side/side.h", "#pragma once\n"}, {"mid/use.cpp", "#include \"side/side.h\"\n"}},
         "| low | |\n| mid | low |\n| top | mid |\n| side | |\n",
         "include layers: mid/use.cpp includes \"side/side.h\", but side is not below mid in " + table +
             ": if mid is meant to depend on side, make its row \"| mid | low, side |\" and link the target to"
             " side's\n"},
        {"a folder without a row",
         {{"new/new.cpp", "#include \"mid/mid.h\"\n#include \"low/low.h\"\n"}},
         "| low | |\n| mid | low |\n| top | mid |\n",
         "include layers: new/new.cpp includes \"low/low.h\", but new has no row in " + table +
             ": add the row \"| new | low, mid |\"\n"},
        {"a cycle in the table",
         {},
         "| low | top |\n| mid | low |\n| top | mid |\n",
         "include layers: the layer table in docs/layers.md has a cycle: low -> top -> mid -> low; a folder may"
         " only depend on folders below it\n"},
        {"a row naming a folder without a row",
         {},
         "| low | |\n| mid | low, gone |\n| top | mid |\n",
         "include layers: the row of mid in docs/layers.md names gone, which has no row of its own\n"},
        {"a row for a folder that is not there",
         {},
         "| low | |\n| mid | low |\n| top | mid |\n| gone | |\n",
         "include layers: the layer table in docs/layers.md has a row for gone, which is not a folder of the tree\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        IncludeTree tree;
        // With no files listed the base tree stays as it was, and the fault lies in the rows
        // alone.
        for (const auto& [name, text] : c.files)
            tree.Write(name, text);
        tree.Table(c.rows);
        const ToolRun run = tree.Check();
        EXPECT_EQ(run.status, 1);
        // The whole text is compared, so a case must give exactly one message. new.cpp includes
        // mid first and low second, yet one message names low/low.h and proposes a row with both
        // folders.
        EXPECT_EQ(run.err, c.message);
    }
}

TEST(CheckIncludes, AFileWithoutATableIsAnError)
{
    IncludeTree tree;
    // Overwrites the constructor's document, so the file exists but has no layer markers.
    tree.Write("docs/layers.md", "# Layers\n\nNo table here.\n");
    const ToolRun run = tree.Check();
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("has no layer table"), std::string::npos) << run.err;
}

}  // namespace
}  // namespace wyrmeld

#include "base/cursor_list.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace wyrmeld {
namespace {

using List = CursorList<int>;

std::vector<std::string> Names(const List& list)
{
    std::vector<std::string> names;
    list.ForEach([&](std::string_view name, int) { names.emplace_back(name); });
    return names;
}

// A list holding the given names in order, with values 0, 1, 2 ..., and the
// cursor on the node at index cursor.
void Fill(List& list, const std::vector<std::string>& names, int cursor)
{
    int value = 0;
    for (const std::string& name : names)
        list.Insert(value++, name);
    list.First();
    for (int index = 0; index < cursor; ++index)
        list.Next();
}

std::vector<std::string> Strings(std::initializer_list<const char*> names) { return {names.begin(), names.end()}; }

TEST(CursorList, EmptyListAnswersMinusOneAndChangesNothing)
{
    List list;
    EXPECT_TRUE(list.IsEmpty());
    EXPECT_EQ(list.First(), -1);
    EXPECT_EQ(list.Last(), -1);
    EXPECT_EQ(list.Next(), -1);
    EXPECT_EQ(list.RemoveCurrent(), -1);
    EXPECT_EQ(list.Find("A"), -1);
    EXPECT_EQ(list.SetData(3), -1);
    EXPECT_EQ(list.Data(), nullptr);
    EXPECT_EQ(list.Name(), "");
    list.SaveCursor();
    EXPECT_EQ(list.SavedCount(), 0);
    list.RestoreCursor();
    EXPECT_TRUE(list.IsEmpty());
}

TEST(CursorList, InsertThenRemoveLeavesItEmpty)
{
    List list;
    EXPECT_EQ(list.Insert(7, "A"), 1);
    ASSERT_NE(list.Data(), nullptr);
    EXPECT_EQ(*list.Data(), 7);
    EXPECT_EQ(list.Name(), "A");
    EXPECT_EQ(list.RemoveCurrent(), 1);
    EXPECT_TRUE(list.IsEmpty());
    EXPECT_EQ(list.Data(), nullptr);
    EXPECT_EQ(list.Size(), 0u);
}

TEST(CursorList, InsertGoesRightAfterTheCursorAndMovesOntoTheNewNode)
{
    struct Case {
        int cursor;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {0, Strings({"A", "N", "B", "C"})},
        {1, Strings({"A", "B", "N", "C"})},
        {2, Strings({"A", "B", "C", "N"})},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.cursor);
        List list;
        Fill(list, Strings({"A", "B", "C"}), test.cursor);
        list.Insert(9, "N");
        EXPECT_EQ(Names(list), test.expected);
        EXPECT_EQ(list.Name(), "N");
    }
}

TEST(CursorList, RemoveMovesToTheSuccessorElseThePredecessor)
{
    struct Case {
        int cursor;
        std::vector<std::string> remaining;
        std::string after;
    };
    const Case cases[] = {
        {0, Strings({"B", "C"}), "B"},
        {1, Strings({"A", "C"}), "C"},
        {2, Strings({"A", "B"}), "B"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.cursor);
        List list;
        Fill(list, Strings({"A", "B", "C"}), test.cursor);
        EXPECT_EQ(list.RemoveCurrent(), 1);
        EXPECT_EQ(Names(list), test.remaining);
        EXPECT_EQ(list.Name(), test.after);
    }
}

TEST(CursorList, EmptyingFromAnyCursorRemovesEveryNode)
{
    for (int cursor = 0; cursor < 4; ++cursor) {
        SCOPED_TRACE(cursor);
        List list;
        Fill(list, Strings({"A", "B", "C", "D"}), cursor);
        list.Clear();
        EXPECT_TRUE(list.IsEmpty());
        EXPECT_EQ(list.Size(), 0u);
        // Nodes reused after a clear behave as new ones.
        list.Insert(1, "E");
        EXPECT_EQ(Names(list), Strings({"E"}));
    }
}

TEST(CursorList, WalkFirstLastNext)
{
    List list;
    Fill(list, Strings({"A", "B", "C"}), 1);
    EXPECT_EQ(list.Last(), 1);
    EXPECT_EQ(list.Name(), "C");
    EXPECT_EQ(list.Next(), -1);
    EXPECT_EQ(list.Name(), "C");
    EXPECT_EQ(list.First(), 1);
    EXPECT_EQ(list.Name(), "A");
    EXPECT_EQ(list.Next(), 1);
    EXPECT_EQ(list.Name(), "B");
}

TEST(CursorList, FindTakesTheFirstExactMatchAndStaysPutOnFailure)
{
    List list;
    Fill(list, Strings({"A", "B", "B", "a"}), 3);
    EXPECT_EQ(list.Find("B"), 1);
    EXPECT_EQ(*list.Data(), 1);  // the B nearer the first node
    list.Last();
    EXPECT_EQ(list.Find("b"), -1);  // names compare case-sensitively
    EXPECT_EQ(*list.Data(), 3);
    EXPECT_EQ(list.Find("A"), 1);
    EXPECT_EQ(*list.Data(), 0);
    EXPECT_EQ(list.Find(std::string("a")), 1);
    EXPECT_EQ(*list.Data(), 3);
}

TEST(CursorList, SetDataReplacesTheCurrentValue)
{
    List list;
    Fill(list, Strings({"A", "B"}), 0);
    EXPECT_EQ(list.SetData(42), 1);
    list.Find("A");
    EXPECT_EQ(*list.Data(), 42);
    list.Find("B");
    EXPECT_EQ(*list.Data(), 1);
}

TEST(CursorList, SaveMovesToTheFirstNodeAndRestoreReturns)
{
    List list;
    Fill(list, Strings({"A", "B", "C"}), 1);
    list.SaveCursor();
    EXPECT_EQ(list.Name(), "A");
    list.Next();
    list.Next();
    EXPECT_EQ(list.Name(), "C");
    list.RestoreCursor();
    EXPECT_EQ(list.Name(), "B");
    EXPECT_EQ(list.SavedCount(), 0);
}

TEST(CursorList, SavesNestLastInFirstOut)
{
    List list;
    Fill(list, Strings({"A", "B", "C"}), 2);
    list.SaveCursor();  // C
    list.Next();
    list.SaveCursor();  // B
    list.RestoreCursor();
    EXPECT_EQ(list.Name(), "B");
    list.RestoreCursor();
    EXPECT_EQ(list.Name(), "C");
}

TEST(CursorList, RestoreOfARemovedNodeEndsOnTheFirstNode)
{
    List list;
    Fill(list, Strings({"A", "B", "C"}), 1);
    list.SaveCursor();
    list.Find("B");
    list.RemoveCurrent();
    // The freed node is reused for the next insert; the restore must not
    // mistake the new node for the saved one.
    list.Insert(9, "D");
    list.Last();
    list.RestoreCursor();
    EXPECT_EQ(list.Name(), "A");
}

TEST(CursorList, EleventhSaveIsIgnored)
{
    List list;
    Fill(list, Strings({"A", "B", "C"}), 0);
    for (int index = 0; index < 10; ++index) {
        list.Last();
        list.SaveCursor();
    }
    EXPECT_EQ(list.SavedCount(), 10);
    list.Last();
    list.SaveCursor();
    EXPECT_EQ(list.SavedCount(), 10);
    EXPECT_EQ(list.Name(), "C");  // an ignored save does not move the cursor either
    list.First();
    for (int index = 0; index < 10; ++index)
        list.RestoreCursor();
    EXPECT_EQ(list.Name(), "C");
    EXPECT_EQ(list.SavedCount(), 0);
    list.First();
    list.RestoreCursor();  // nothing saved: nothing happens
    EXPECT_EQ(list.Name(), "A");
}

TEST(CursorList, ForEachLeavesTheCursorAlone)
{
    List list;
    Fill(list, Strings({"A", "B", "C"}), 1);
    int sum = 0;
    list.ForEach([&](std::string_view, int value) { sum += value; });
    EXPECT_EQ(sum, 3);
    EXPECT_EQ(list.Name(), "B");
}

// The walk the world uses to drop shells that left the arena, destroyed
// robots and finished figures: every node is visited exactly once, in order,
// whichever of them are removed.
TEST(CursorList, RemoveWhileWalkingVisitsEveryNodeOnce)
{
    struct Case {
        std::vector<std::string> names;
        std::string removed;  // the names removed when visited, as letters
        std::vector<std::string> left;
    };
    const Case cases[] = {
        {Strings({"A", "B", "C"}), "", Strings({"A", "B", "C"})},
        {Strings({"A", "B", "C"}), "A", Strings({"B", "C"})},
        {Strings({"A", "B", "C"}), "B", Strings({"A", "C"})},
        {Strings({"A", "B", "C"}), "C", Strings({"A", "B"})},
        {Strings({"A", "B", "C"}), "AC", Strings({"B"})},
        {Strings({"A", "B", "C"}), "BC", Strings({"A"})},
        {Strings({"A", "B", "C"}), "ABC", {}},
        {Strings({"A"}), "A", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.removed);
        List list;
        Fill(list, c.names, 0);
        std::string visited;
        ASSERT_EQ(list.First(), 1);
        for (;;) {
            const std::string name(list.Name());
            visited += name;
            if (c.removed.find(name) != std::string::npos) {
                if (list.RemoveCurrentAndContinue() != 1)
                    break;
                continue;
            }
            if (list.Next() != 1)
                break;
        }
        std::string all;
        for (const std::string& name : c.names)
            all += name;
        EXPECT_EQ(visited, all);
        EXPECT_EQ(Names(list), c.left);
        EXPECT_EQ(list.Size(), c.left.size());
    }
    List empty;
    EXPECT_EQ(empty.RemoveCurrentAndContinue(), -1);
}

// Nodes that leave go to the spare list and come back with the next insert,
// whose name is written over the old one: every length must read back
// exactly, in short, inline and long texts, growing and shrinking, and the
// old name's tail must not show through.
TEST(CursorList, ReusedNodesReadBackNamesOfEveryLength)
{
    const std::vector<std::size_t> lengths = {5, 0, 1, 2, 3, 4, 7, 8, 9, 15, 16, 17, 31, 40, 16, 8, 3, 0, 12, 1, 33, 2};
    List list;
    std::vector<std::string> model;
    for (std::size_t step = 0; step < lengths.size(); ++step) {
        std::string name;
        for (std::size_t at = 0; at < lengths[step]; ++at)
            name += static_cast<char>('a' + (step + at) % 26);
        // Two nodes in the list: the older leaves and its node comes back.
        if (model.size() == 2) {
            list.First();
            list.RemoveCurrent();
            model.erase(model.begin());
        }
        list.Last();
        list.Insert(static_cast<int>(step), name);
        model.push_back(name);
        SCOPED_TRACE("step " + std::to_string(step) + ", length " + std::to_string(name.size()));
        EXPECT_EQ(list.Name(), name);
        EXPECT_EQ(Names(list), model);
        ASSERT_EQ(list.Find(name), 1);
        EXPECT_EQ(*list.Data(), static_cast<int>(step));
        EXPECT_EQ(list.Find(name + "a"), -1);
        EXPECT_EQ(list.Find(name + std::string(1, '\0')), -1);
        List copy;
        copy.CopyFrom(list);
        EXPECT_EQ(Names(copy), model);
    }
}

// The compiler's message lines are a cursor list of strings, and a compiler
// is copied whole: a copy must not share nodes with its original.
TEST(CursorList, ACopyHasItsOwnNodesCursorAndSavedPositions)
{
    CursorList<std::string> original;
    original.Insert("one", "A");
    original.Insert("two", "B");
    original.Insert("three", "C");
    original.Find("B");
    original.SaveCursor();
    original.Find("C");

    CursorList<std::string> copy = original;
    EXPECT_EQ(copy.Name(), "C");
    EXPECT_EQ(copy.Size(), 3u);
    copy.RestoreCursor();
    EXPECT_EQ(copy.Name(), "B");
    copy.SetData("changed");
    copy.RemoveCurrent();
    EXPECT_EQ(original.Name(), "C");
    original.Find("B");
    EXPECT_EQ(*original.Data(), "two");
    EXPECT_EQ(original.Size(), 3u);
    EXPECT_EQ(copy.Size(), 2u);

    CursorList<std::string> assigned;
    assigned.Insert("old", "X");
    assigned = copy;
    EXPECT_EQ(assigned.Find("X"), -1);
    EXPECT_EQ(assigned.Name(), "C");

    CursorList<std::string> moved = std::move(assigned);
    EXPECT_EQ(moved.Name(), "C");
    EXPECT_TRUE(assigned.IsEmpty());  // NOLINT(bugprone-use-after-move): a moved-from list is empty
    assigned.Insert("again", "D");
    EXPECT_EQ(assigned.Size(), 1u);
    moved = std::move(assigned);
    EXPECT_EQ(moved.Name(), "D");
    EXPECT_EQ(moved.Size(), 1u);
}

// An index kept beside a list trusts it while its count of changes stays:
// every operation that changes the nodes or a value through the list must
// move the count on, to a count the list never had, and the walks, finds
// and cursor moves must leave it.
TEST(CursorList, TheCountOfChangesMovesOnWithEveryChangeAndOnlyThen)
{
    struct Case {
        const char* name;
        void (*operation)(List& list, List& other);
        bool changes;
    };
    const Case cases[] = {
        {"Insert", [](List& list, List&) { list.Insert(9, "Z"); }, true},
        {"RemoveCurrent", [](List& list, List&) { list.RemoveCurrent(); }, true},
        {"RemoveCurrentAndContinue", [](List& list, List&) { list.RemoveCurrentAndContinue(); }, true},
        {"SetData", [](List& list, List&) { list.SetData(7); }, true},
        {"Clear", [](List& list, List&) { list.Clear(); }, true},
        {"CopyFrom", [](List& list, List& other) { list.CopyFrom(other); }, true},
        {"copy assignment", [](List& list, List& other) { list = other; }, true},
        {"move assignment", [](List& list, List& other) { list = std::move(other); }, true},
        {"First, Last, Next", [](List& list, List&) { list.First(), list.Last(), list.First(), list.Next(); }, false},
        {"Find", [](List& list, List&) { list.Find("C"), list.Find("nothing"); }, false},
        {"FindValue", [](List& list, List&) { list.FindValue([](std::string_view, int value) { return value == 1; }); },
         false},
        {"SaveCursor, RestoreCursor", [](List& list, List&) { list.SaveCursor(), list.RestoreCursor(); }, false},
        {"ForEach", [](List& list, List&) { list.ForEach([](std::string_view, int) {}); }, false},
        {"MoveTo", [](List& list, List&) { list.MoveTo(list.CurrentPosition()); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        List list;
        Fill(list, Strings({"A", "B", "C"}), 1);
        // The other list has seen fewer changes, so that a copy or a move
        // of its count would take the list's count back.
        List other;
        Fill(other, Strings({"X"}), 0);
        const std::uint64_t before = list.Changes();
        const std::uint64_t otherBefore = other.Changes();
        c.operation(list, other);
        if (c.changes)
            EXPECT_GT(list.Changes(), before);
        else
            EXPECT_EQ(list.Changes(), before);
        EXPECT_GE(other.Changes(), otherBefore);
    }

    // A list moved from has changed too: it holds nothing now.
    List from;
    Fill(from, Strings({"A"}), 0);
    const std::uint64_t before = from.Changes();
    List to = std::move(from);
    EXPECT_GT(from.Changes(), before);  // NOLINT(bugprone-use-after-move): a moved-from list is empty
}

}  // namespace
}  // namespace wyrmeld

/*
 * Checks the display figures through the text lines that a recording context takes down, then the
 * keyed list that owns such figures. Animated figures change with each drawing, so their tests
 * draw a set number of times and compare the whole sequence. The list tests revolve around a
 * cursor, which Add, Find, Remove, Replace and PurgeFinished can move and Current reads, so the
 * order of calls within a test matters. Two random tests come last: one runs the list beside a
 * plain vector, the other runs a list of bare figures beside a list of wrapped ones, and both
 * compare after every operation.
 */
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "tests/world/recording_context.h"
#include "world/display_list.h"
#include "world/display_objects.h"

namespace wyrmeld {
namespace {

using test_support::RecordingContext;

// Builds the text expected for a filled square from its centre and half-width: Fill(100, 50, 36,
// {224, 0, 0}) gives "fill 64 14 136 86 (224,0,0)". The text has to match the recorded form to the
// last space.
std::string Fill(int x, int y, int half, Colour colour)
{
    return "fill " + std::to_string(x - half) + " " + std::to_string(y - half) + " " + std::to_string(x + half) + " " +
           std::to_string(y + half) + " (" + std::to_string(colour.red) + "," + std::to_string(colour.green) + "," +
           std::to_string(colour.blue) + ")";
}

// Draws the object n times and returns what each drawing drew.
std::vector<std::string> DrawTimes(DisplayObject& object, int times)
{
    // One context collects all the drawings, so the result is a flat list without a mark between
    // one drawing and the next.
    RecordingContext context;
    for (int i = 0; i < times; ++i)
        object.Draw(context);
    return context.Take();
}

TEST(ShellBoomTest, ShrinksAndDarkensOverSevenDrawings)
{
    struct Case {
        double size;
        std::vector<int> halves;
    };
    // The half-widths fit a start of 3 times the size, but at least 7, divided by the number of
    // the drawing and truncated. Size 12 starts at 36, so the fifth drawing has 36 / 5 = 7 and the
    // seventh 36 / 7 = 5.
    const Case cases[] = {
        {12.0, {36, 18, 12, 9, 7, 6, 5}},  // a power-100 shell
        {2.0, {7, 3, 2, 1, 1, 1, 1}},      // a power-16 shell: 3 x 2 < 7
        {0.0, {7, 3, 2, 1, 1, 1, 1}},
        {2.5, {7, 3, 2, 1, 1, 1, 1}},  // 3 x 2.5 = 7.5 truncates to 7
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        ShellBoom boom;
        // The fractions show that coordinates are truncated, not rounded: 100.7 has to be drawn at
        // 100.
        boom.SetPosition(100.7, 50.2);
        boom.SetSize(c.size, c.size);
        RecordingContext context;
        for (int drawing = 0; drawing < 7; ++drawing) {
            EXPECT_EQ(boom.IsFinished(), 0);
            boom.Draw(context);
            // Red falls from 224 to 224 - 32 * 6 = 32, so the value stays within a byte and the
            // last drawing is still not black.
            const auto red = static_cast<std::uint8_t>(224 - 32 * drawing);
            // The expected value holds a single entry, so Take must return just what was drawn
            // since the previous Take.
            EXPECT_EQ(context.Take(), std::vector<std::string>{Fill(100, 50, c.halves[drawing], {red, 0, 0})});
        }
        EXPECT_EQ(boom.IsFinished(), 1);
    }
}

TEST(TankBoomTest, GrowsFifteenTimesShrinksFifteenTimesThenFinishes)
{
    TankBoom boom;
    boom.SetPosition(200.0, 300.0);
    std::vector<std::string> expected;
    // Sixteen sizes with half-widths 3 to 48, then fourteen from 45 down to 6, make up the 30
    // drawings of the loop below. The peak is drawn once, and the explosion finishes without going
    // back to 3.
    for (int phase = 1; phase <= 16; ++phase)
        expected.push_back(Fill(200, 300, 3 * phase, {255, 0, 0}));
    for (int phase = 15; phase >= 2; --phase)
        expected.push_back(Fill(200, 300, 3 * phase, {255, 0, 0}));
    RecordingContext context;
    for (int drawing = 0; drawing < 30; ++drawing) {
        EXPECT_EQ(boom.IsFinished(), 0) << "before drawing " << drawing + 1;
        boom.Draw(context);
    }
    EXPECT_EQ(boom.IsFinished(), 1);
    EXPECT_EQ(context.Take(), expected);
}

TEST(ShellFigureTest, BlinksBrightTwiceThenDimInTheOwnersColour)
{
    struct Case {
        int owner;
        Colour bright;
        Colour dim;
    };
    const Case cases[] = {
        {1, {128, 128, 128}, {64, 64, 64}},
        {2, {0, 255, 0}, {0, 200, 0}},
        {3, {0, 0, 255}, {0, 0, 200}},
        {4, {255, 0, 255}, {200, 0, 200}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.owner);
        ShellFigure figure;
        EXPECT_EQ(figure.SetAttribute(kShellColourAttribute, c.owner), 1);
        figure.SetPosition(10.9, 20.1);
        // The pattern has a period of three drawings, bright, bright, dim. Six drawings cover it
        // twice, which shows that the count starts over after the dim one.
        const std::vector<std::string> expected = {Fill(10, 20, 2, c.bright), Fill(10, 20, 2, c.bright),
                                                   Fill(10, 20, 2, c.dim),    Fill(10, 20, 2, c.bright),
                                                   Fill(10, 20, 2, c.bright), Fill(10, 20, 2, c.dim)};
        EXPECT_EQ(DrawTimes(figure, 6), expected);
        EXPECT_EQ(figure.IsFinished(), 0);
    }
}

TEST(TankFigureTest, DrawsTheBodySquareAndTheShieldDiscOnlyWhenShielded)
{
    struct Case {
        int number;
        int shield;
        Colour colour;
    };
    const Case cases[] = {
        {1, 0, {128, 128, 128}}, {2, 1, {0, 255, 0}},   {3, 100, {0, 0, 255}},
        {4, 0, {255, 0, 255}},   {4, 7, {255, 0, 255}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "robot " << c.number << " shield " << c.shield);
        TankFigure figure;
        figure.SetSize(15.0, 15.0);
        figure.SetAttribute(kTankColourAttribute, c.number);
        figure.SetAttribute(kShieldAttribute, c.shield);
        figure.SetPosition(20.0, 480.0);
        std::vector<std::string> expected;
        // The disc reaches 11 from the centre, 20 - 11 = 9 and 480 + 11 = 491, whether the shield
        // is 1, 7 or 100. It comes before the body in the expected order, so the square is painted
        // over it and stays visible.
        if (c.shield > 0)
            expected.push_back("ellipse 9 469 31 491");
        expected.push_back(Fill(20, 480, 7, c.colour));
        EXPECT_EQ(DrawTimes(figure, 1), expected);
        EXPECT_EQ(figure.Phase(), 0);
    }
}

TEST(TankFigureTest, TakesOnlyItsTwoAttributes)
{
    TankFigure figure;
    // A tank answers 1 even for an attribute it does not take and leaves shield and colour as they
    // were, while both explosions answer -1. The tank's result therefore does not tell a caller
    // whether the value was used.
    EXPECT_EQ(figure.SetAttribute(3, 9), 1);
    EXPECT_EQ(figure.Shield(), 0);
    EXPECT_EQ(figure.ColourNumber(), 0);
    ShellBoom shellBoom;
    TankBoom tankBoom;
    EXPECT_EQ(shellBoom.SetAttribute(1, 2), -1);
    EXPECT_EQ(tankBoom.SetAttribute(1, 2), -1);
}

TEST(DisplayObjectTest, SetPositionTracksMovesAndKeepsThePreviousPositionWhenUnchanged)
{
    ShellBoom object;
    object.SetPosition(5.0, 6.0);
    EXPECT_EQ(object.HasMoved(), 1);
    object.SetPosition(7.0, 6.0);
    EXPECT_EQ(object.PreviousPosition(), (DisplayPair{5.0, 6.0}));
    // Setting the same position again clears the moved flag but must not copy the current position
    // over the previous one; otherwise PreviousPosition would become 7, 6 and the last real move
    // would be lost.
    object.SetPosition(7.0, 6.0);
    EXPECT_EQ(object.HasMoved(), 0);
    EXPECT_EQ(object.Position(), (DisplayPair{7.0, 6.0}));
    EXPECT_EQ(object.PreviousPosition(), (DisplayPair{5.0, 6.0}));
    object.SetSize(3.0, 4.0);
    // The second size differs from the first, so the first one moves into PreviousSize.
    object.SetSize(8.0, 9.0);
    EXPECT_EQ(object.PreviousSize(), (DisplayPair{3.0, 4.0}));
    EXPECT_EQ(object.Size(), (DisplayPair{8.0, 9.0}));
}

// A figure that counts how often it is asked whether it is finished.
class Probe final : public DisplayObject {
public:
    Probe(int id, bool done, std::vector<int>& asked) : id_(id), asked_(asked) { finished_ = done ? 1 : 0; }
    int IsFinished() const override
    {
        // The method is const but may still append, because the vector lies outside the object and
        // is reached through a reference.
        asked_.push_back(id_);
        return finished_;
    }
    // The id serves as all four coordinates, so a recorded "fill 2 2 2 2" tells which probe was
    // drawn.
    void Draw(DrawingContext& context) override { context.FillRectangle(id_, id_, id_, id_, {}); }
    std::unique_ptr<DisplayObject> Clone() const override { return std::make_unique<Probe>(*this); }

private:
    int id_;
    // Belongs to the test and must outlive any call of IsFinished. A clone refers to the same
    // vector.
    std::vector<int>& asked_;
};

// Copies the keys in the order ForEach visits them. The copies are needed because the visitor gets
// just a view of each key, while the result has to outlast the walk.
std::vector<std::string> Keys(const DisplayList& list)
{
    std::vector<std::string> keys;
    list.ForEach([&](std::string_view key, const DisplayObject&) { keys.emplace_back(key); });
    return keys;
}

TEST(DisplayListTest, AddRefusesATakenKeyAndAppendsOtherwise)
{
    DisplayList list;
    EXPECT_EQ(list.Add("SH5", std::make_unique<ShellFigure>()), 1);
    EXPECT_EQ(list.Add("SH6", std::make_unique<ShellFigure>()), 1);
    // The comma operator runs Find first, for its effect on the cursor, and drops its result;
    // Current then gives the object under "SH5". Add had left the cursor on "SH6".
    DisplayObject* first = (list.Find("SH5"), list.Current());
    EXPECT_EQ(list.Add("SH5", std::make_unique<ShellBoom>()), -1);
    EXPECT_EQ(Keys(list), (std::vector<std::string>{"SH5", "SH6"}));
    ASSERT_EQ(list.Find("SH5"), 1);
    EXPECT_EQ(list.Current(), first);
    // A new entry goes to the end even when the cursor stands earlier.
    EXPECT_EQ(list.Add("TankBoom1", std::make_unique<TankBoom>()), 1);
    EXPECT_EQ(Keys(list), (std::vector<std::string>{"SH5", "SH6", "TankBoom1"}));
}

TEST(DisplayListTest, FindRemoveAndCurrent)
{
    DisplayList list;
    EXPECT_EQ(list.Current(), nullptr);
    EXPECT_EQ(list.Remove("1"), -1);
    list.Add("1", std::make_unique<TankFigure>());
    list.Add("2", std::make_unique<TankFigure>());
    // Add leaves the cursor on the object it has just appended, so this is the figure under "2".
    DisplayObject* second = list.Current();
    EXPECT_EQ(list.Find("9"), -1);
    EXPECT_EQ(list.Current(), second);
    EXPECT_EQ(list.Remove("1"), 1);
    EXPECT_EQ(Keys(list), (std::vector<std::string>{"2"}));
    // A handle finds its figure in its own list only; an empty one nothing.
    const DisplayList::Handle handle = list.CurrentHandle();
    DisplayList other;
    // The other list gets the same key on purpose: a handle that was looked up by its key alone
    // would be found here.
    other.Add("2", std::make_unique<TankFigure>());
    EXPECT_EQ(other.Find(handle), -1);
    EXPECT_EQ(list.Find(DisplayList::Handle{}), -1);
    EXPECT_EQ(list.Find(handle), 1);
    EXPECT_EQ(list.Current(), second);
    list.RemoveAll();
    EXPECT_EQ(list.Find(handle), -1);
    EXPECT_TRUE(list.IsEmpty());
    EXPECT_EQ(list.Current(), nullptr);
    // The handle of the empty list stands on no object, neither then nor
    // once the list has objects again; a failed find leaves the cursor.
    const DisplayList::Handle none = list.CurrentHandle();
    EXPECT_EQ(list.Find(none), -1);
    EXPECT_EQ(list.Current(), nullptr);
    list.Add("3", std::make_unique<TankFigure>());
    DisplayObject* third = list.Current();
    EXPECT_EQ(list.Find(none), -1);
    EXPECT_EQ(list.Current(), third);
}

// A list long enough to be searched through its key index: every way out
// of the list (Remove, PurgeFinished, RemoveAll) must leave the index in step.
TEST(DisplayListTest, LongListFindsEveryKeyAfterRemovalsAndPurges)
{
    std::vector<int> asked;
    DisplayList list;
    std::vector<DisplayObject*> figures;
    for (int i = 0; i < 40; ++i) {
        ASSERT_EQ(list.Add("SH" + std::to_string(i), std::make_unique<Probe>(i, i % 5 == 0, asked)), 1);
        // Relies on Add having put the cursor on the new probe. The pointers are later used to
        // check that a key leads to its own object and not merely to some object.
        figures.push_back(list.Current());
    }
    // Removes 1, 8, 15, 22, 29 and 36 by key. The purge then takes the multiples of 5 still there,
    // which no longer include 15, so 13 of the 40 are gone and 27 are left.
    for (int i = 1; i < 40; i += 7)
        EXPECT_EQ(list.Remove("SH" + std::to_string(i)), 1);
    list.PurgeFinished();
    // Records where the purge left the cursor. The loop updates it after each successful search,
    // so every failed one can be checked against the position before it.
    DisplayObject* cursor = list.Current();
    for (int i = 0; i < 40; ++i) {
        SCOPED_TRACE(i);
        const bool gone = i % 5 == 0 || i % 7 == 1;
        const std::string key = "SH" + std::to_string(i);
        if (gone) {
            EXPECT_EQ(list.Find(key), -1);
            EXPECT_EQ(list.Current(), cursor);  // a failed search leaves the cursor
            EXPECT_EQ(list.Remove(key), -1);
            continue;
        }
        ASSERT_EQ(list.Find(key), 1);
        EXPECT_EQ(list.Current(), figures[static_cast<std::size_t>(i)]);
        cursor = list.Current();
    }
    // A key that left the list may be added again, at the end.
    ASSERT_EQ(list.Add("SH0", std::make_unique<ShellFigure>()), 1);
    DisplayObject* again = list.Current();
    EXPECT_EQ(Keys(list).back(), "SH0");
    ASSERT_EQ(list.Find("SH0"), 1);
    EXPECT_EQ(list.Current(), again);
    // Number 2 is neither a multiple of 5 nor among the removed ones, so its key is still taken.
    // After RemoveAll the same key has to be free again.
    EXPECT_EQ(list.Add("SH2", std::make_unique<ShellFigure>()), -1);
    list.RemoveAll();
    EXPECT_EQ(list.Find("SH2"), -1);
    EXPECT_EQ(list.Add("SH2", std::make_unique<ShellFigure>()), 1);
}

TEST(DisplayListTest, PurgeFinishedAsksEveryObjectOnceAndKeepsTheOrderOfTheRest)
{
    struct Case {
        std::vector<bool> finished;
        std::vector<std::string> left;
    };
    // The finished objects stand at the tail, at the head, throughout the list and between objects
    // that stay. The last case purges an empty list, where nothing may be asked.
    const Case cases[] = {
        {{false, false, true}, {"0", "1"}},
        {{true, false, false}, {"1", "2"}},
        {{true, true, true}, {}},
        {{false, true, false, true}, {"0", "2"}},
        {{true}, {}},
        {{}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.finished.size());
        std::vector<int> asked;
        DisplayList list;
        for (std::size_t i = 0; i < c.finished.size(); ++i)
            list.Add(std::to_string(i), std::make_unique<Probe>(static_cast<int>(i), c.finished[i], asked));
        list.PurgeFinished();
        EXPECT_EQ(Keys(list), c.left);
        std::vector<int> everyOnce;
        for (std::size_t i = 0; i < c.finished.size(); ++i)
            everyOnce.push_back(static_cast<int>(i));
        // Compares the order as well as the count: an object skipped after a removal, or asked
        // twice, would show up here even if the right keys were left.
        EXPECT_EQ(asked, everyOnce);
    }
}

TEST(DisplayListTest, DrawAllDrawsInListOrderInsideTheArenaOutline)
{
    std::vector<int> asked;
    DisplayList list;
    RecordingContext context;
    // An empty list draws nothing at all, not even the size and clip calls that surround the
    // figures otherwise.
    list.DrawAll(context);
    EXPECT_TRUE(context.Take().empty());
    // "b" goes in before "a", so a list that drew by sorted key would record the two fills the
    // other way round.
    list.Add("b", std::make_unique<Probe>(2, false, asked));
    list.Add("a", std::make_unique<Probe>(1, false, asked));
    list.DrawAll(context);
    // The clip from 1 to 499 lies one unit inside the frame from 0 to 500 that ClearArena draws,
    // so figures cannot paint over the outline.
    EXPECT_EQ(context.Take(), (std::vector<std::string>{"size 500 500", "clip 1 1 499 499", "fill 2 2 2 2 (0,0,0)",
                                                        "fill 1 1 1 1 (0,0,0)", "unclip"}));
    list.ClearArena(context);
    EXPECT_EQ(context.Take(), (std::vector<std::string>{"size 500 500", "frame 0 0 500 500"}));
}

// A picture nobody sees only steps the animations on: after any number of
// skipped pictures each figure is where as many drawings would have left
// it, and its next drawing paints the same.
TEST(DisplayListTest, AdvanceAllLeavesEveryFigureAsDrawingWould)
{
    // Builds one figure of each kind. It is called once for each list because a list owns its
    // figures, and both have to start from the same state.
    const auto fill = [](DisplayList& list) {
        auto shell = std::make_unique<ShellFigure>();
        shell->SetAttribute(kShellColourAttribute, 2);
        shell->SetPosition(40.0, 50.0);
        list.Add("SH1", std::move(shell));
        auto boom = std::make_unique<ShellBoom>();
        boom->SetPosition(60.0, 70.0);
        boom->SetSize(5.0, 5.0);
        list.Add("SH2", std::move(boom));
        auto tankBoom = std::make_unique<TankBoom>();
        tankBoom->SetPosition(80.0, 90.0);
        list.Add("TankBoom3", std::move(tankBoom));
        auto tank = std::make_unique<TankFigure>();
        tank->SetSize(20.0, 20.0);
        tank->SetPosition(100.0, 110.0);
        tank->SetAttribute(kShieldAttribute, 5);
        list.Add("4", std::move(tank));
    };
    // Past the end of every animation: the explosions finish and stay so.
    for (int pictures = 0; pictures <= 40; ++pictures) {
        SCOPED_TRACE(pictures);
        // New lists for each count keep the closing DrawAll, which moves the animations on as
        // well, from disturbing the next count.
        DisplayList drawn;
        DisplayList skipped;
        fill(drawn);
        fill(skipped);
        NullDrawingContext nothing;
        for (int picture = 0; picture < pictures; ++picture) {
            drawn.DrawAll(nothing);
            skipped.AdvanceAll();
        }
        std::vector<std::string> drawnStates;
        std::vector<std::string> skippedStates;
        // Returns a visitor for ForEach that writes into the given vector, so both lists are
        // described by the same code.
        const auto state = [](std::vector<std::string>& states) {
            return [&states](std::string_view key, const DisplayObject& object) {
                // The direction matters for this explosion because it passes through the same
                // sizes while growing and while shrinking. Figures of other types get -1.
                const auto* tankBoom = dynamic_cast<const TankBoom*>(&object);
                states.push_back(std::string(key) + " " + std::to_string(object.Phase()) + " " +
                                 std::to_string(object.IsFinished()) + " " +
                                 std::to_string(tankBoom != nullptr ? tankBoom->Shrinking() : -1));
            };
        };
        drawn.ForEach(state(drawnStates));
        skipped.ForEach(state(skippedStates));
        EXPECT_EQ(skippedStates, drawnStates);
        RecordingContext drawnPicture;
        RecordingContext skippedPicture;
        drawn.DrawAll(drawnPicture);
        skipped.DrawAll(skippedPicture);
        EXPECT_EQ(skippedPicture.Take(), drawnPicture.Take());
    }
}

TEST(DisplayListTest, ReplaceAppendsTheNewObjectInPlaceOfTheOld)
{
    DisplayList list;
    list.Add("SH1", std::make_unique<ShellFigure>());
    list.Add("SH2", std::make_unique<ShellFigure>());
    list.Add("SH3", std::make_unique<ShellFigure>());
    auto boom = std::make_unique<ShellBoom>();
    // The pointer has to be taken before the move, which leaves boom empty.
    DisplayObject* replacement = boom.get();
    EXPECT_EQ(list.Replace("SH2", std::move(boom)), 1);
    EXPECT_EQ(Keys(list), (std::vector<std::string>{"SH1", "SH3", "SH2"}));
    EXPECT_EQ(list.Current(), replacement);
    ASSERT_EQ(list.Find("SH2"), 1);
    EXPECT_EQ(list.Current(), replacement);
    // A key that is not there is simply added.
    EXPECT_EQ(list.Replace("TankBoom1", std::make_unique<TankBoom>()), 1);
    EXPECT_EQ(Keys(list), (std::vector<std::string>{"SH1", "SH3", "SH2", "TankBoom1"}));
    // The last object replaced stays the last.
    EXPECT_EQ(list.Replace("TankBoom1", std::make_unique<TankBoom>()), 1);
    // An append straight after replacing the last object shows whether the list knows its new end:
    // "SH4" has to land behind the new "TankBoom1".
    EXPECT_EQ(list.Add("SH4", std::make_unique<ShellFigure>()), 1);
    EXPECT_EQ(Keys(list), (std::vector<std::string>{"SH1", "SH3", "SH2", "TankBoom1", "SH4"}));
}

// A figure that carries its number and can be told to finish.
class Numbered final : public DisplayObject {
public:
    explicit Numbered(int number) : number_(number) {}
    void Draw(DrawingContext&) override {}
    std::unique_ptr<DisplayObject> Clone() const override { return std::make_unique<Numbered>(*this); }
    // Sets the flag of the base class. IsFinished is not overridden here, so a purge sees the
    // change through the base.
    void Finish() { finished_ = 1; }
    // Tells figures apart where the key cannot, for example after Replace has put a new figure
    // under an old key.
    int Number() const { return number_; }

private:
    int number_;
};

// The list against a plain vector through random traffic: the order seen by
// the pictures, the cursor (Current) after every operation, and appending at
// the end whatever was removed before, the last node included. Handles taken
// along the way must find their figure exactly while it is in the list, as
// its key would, and nothing after a copy has replaced the nodes.
TEST(DisplayListTest, AgreesWithAPlainListThroughRandomTraffic)
{
    struct Entry {
        std::string key;
        int number;
        bool finished = false;
    };
    for (std::uint32_t seed = 1; seed <= 30; ++seed) {
        SCOPED_TRACE(seed);
        std::mt19937 random(seed);
        DisplayList list;
        std::vector<Entry> model;
        int cursor = -1;  // index into model, -1 for none
        int nextNumber = 0;
        struct Kept {
            DisplayList::Handle handle;
            int number;  // of the figure it was taken at, -1 when it must find nothing
        };
        std::vector<Kept> handles;
        // A generator of its own, so that picking handles does not shift the sequence that chooses
        // keys and operations.
        std::mt19937 handlePicks(seed + 1000);
        const auto find = [&](const std::string& key) {
            for (std::size_t i = 0; i < model.size(); ++i) {
                if (model[i].key == key)
                    return static_cast<int>(i);
            }
            return -1;
        };
        // States the cursor rule for a removal: it goes to the entry that moved up, or to the new
        // last entry if the last was removed. With three entries, removing index 1 leaves 1 and
        // removing index 2 leaves 1; removing a sole entry leaves -1.
        const auto removeAt = [&](int at) {
            model.erase(model.begin() + at);
            cursor = at < static_cast<int>(model.size()) ? at : at - 1;
        };
        for (int operation = 0; operation < 3000; ++operation) {
            // Two prefixes with 40 numbers each give 80 possible keys, few enough for 3000
            // operations to meet taken and free keys often.
            const std::string key = (random() % 2 == 0 ? "SH" : "TankBoom") + std::to_string(random() % 40);
            const int at = find(key);
            switch (random() % 7) {
            case 0:
            case 1: {
                // The number is used up even when Add refuses the figure, so no two figures of one
                // seed share a number.
                const int number = nextNumber++;
                const int added = list.Add(key, std::make_unique<Numbered>(number));
                ASSERT_EQ(added, at < 0 ? 1 : -1);
                if (at < 0) {
                    model.push_back({key, number});
                    cursor = static_cast<int>(model.size()) - 1;
                } else {
                    // A refused Add still moves the cursor, to the entry that holds the key.
                    cursor = at;
                }
                break;
            }
            case 2:
                ASSERT_EQ(list.Remove(key), at < 0 ? -1 : 1);
                if (at >= 0)
                    removeAt(at);
                break;
            case 3: {
                const int number = nextNumber++;
                // Replace answers 1 whether or not the key was there. In the model it is a removal
                // followed by an append, so the cursor ends on the new last entry.
                ASSERT_EQ(list.Replace(key, std::make_unique<Numbered>(number)), 1);
                if (at >= 0)
                    removeAt(at);
                model.push_back({key, number});
                cursor = static_cast<int>(model.size()) - 1;
                break;
            }
            case 4:
                ASSERT_EQ(list.Find(key), at < 0 ? -1 : 1);
                if (at >= 0)
                    cursor = at;
                break;
            case 5:
                // Mark the figure under the key finished, now and then purge.
                if (at >= 0 && list.Find(key) == 1) {
                    // The cast is valid because this test puts nothing but Numbered figures into
                    // the list.
                    static_cast<Numbered*>(list.Current())->Finish();
                    model[static_cast<std::size_t>(at)].finished = true;
                    cursor = at;
                }
                if (random() % 4 == 0) {
                    // Finished figures stay in the list and can be found, replaced or removed
                    // until a purge comes. The purge also runs when the key of this round was not
                    // found.
                    list.PurgeFinished();
                    std::erase_if(model, [](const Entry& entry) { return entry.finished; });
                    // The walk ends on the last node that is left.
                    cursor = static_cast<int>(model.size()) - 1;
                }
                break;
            case 6:
                if (random() % 8 == 0) {
                    // A copy carries on as the original would.
                    DisplayList copy;
                    // The model and its cursor are left alone here, so the trip through the copy
                    // has to preserve keys, order, finished flags and the position of the cursor.
                    copy.CopyFrom(list);
                    list.RemoveAll();
                    list.CopyFrom(copy);
                    // The old handles stay in the pool with -1, so later rounds keep checking that
                    // they match none of the new nodes.
                    for (Kept& kept : handles)
                        kept.number = -1;
                }
                break;
            }
            if (cursor >= 0 && handlePicks() % 2 == 0) {
                const auto* at = static_cast<const Numbered*>(list.Current());
                ASSERT_NE(at, nullptr);
                handles.push_back({list.CurrentHandle(), at->Number()});
            }
            if (!handles.empty()) {
                const Kept& kept = handles[handlePicks() % handles.size()];
                // Looks for the number, not the key. If a handle was taken at figure 10 under
                // "SH3" and Replace then put figure 50 there, the handle must find nothing
                // although the key exists.
                int in = -1;
                for (std::size_t i = 0; i < model.size(); ++i) {
                    if (kept.number >= 0 && model[i].number == kept.number)
                        in = static_cast<int>(i);
                }
                ASSERT_EQ(list.Find(kept.handle), in < 0 ? -1 : 1);
                // Finding by handle moves the cursor just as finding by key does, and a failed
                // search leaves it.
                if (in >= 0)
                    cursor = in;
            }
            std::vector<std::string> keys;
            std::vector<int> numbers;
            list.ForEach([&](std::string_view name, const DisplayObject& object) {
                keys.emplace_back(name);
                numbers.push_back(static_cast<const Numbered&>(object).Number());
            });
            std::vector<std::string> modelKeys;
            std::vector<int> modelNumbers;
            for (const Entry& entry : model) {
                modelKeys.push_back(entry.key);
                modelNumbers.push_back(entry.number);
            }
            // A fatal check stops at the first operation where list and model part; later
            // differences would merely follow from that one.
            ASSERT_EQ(keys, modelKeys);
            ASSERT_EQ(numbers, modelNumbers);
            const auto* current = static_cast<const Numbered*>(list.Current());
            ASSERT_EQ(current == nullptr ? -1 : current->Number(),
                      cursor < 0 ? -1 : model[static_cast<std::size_t>(cursor)].number);
        }
    }
}

// A real figure behind a wrapper that promises nothing about its motion, so
// that a list holding it takes the walks of AdvanceAll and PurgeFinished
// that a list of the bare figures may skip.
class Unpromised final : public DisplayObject {
public:
    explicit Unpromised(std::unique_ptr<DisplayObject> inner) : inner_(std::move(inner)) {}
    // Calls are passed on to the inner figure, whose state is the one that counts. The wrapper
    // never sets its own finished flag and does not forward Phase, which is why ListState reads
    // through Inner.
    int IsFinished() const override { return inner_->IsFinished(); }
    void Draw(DrawingContext& context) override { inner_->Draw(context); }
    void Advance() override { inner_->Advance(); }
    // Clones the inner figure as well, so a copied list shares no figure with its source and is
    // still made of wrappers.
    std::unique_ptr<DisplayObject> Clone() const override { return std::make_unique<Unpromised>(inner_->Clone()); }
    const DisplayObject& Inner() const { return *inner_; }

private:
    std::unique_ptr<DisplayObject> inner_;
};

// What a figure shows of itself, and the key under the cursor.
std::vector<std::string> ListState(DisplayList& list, bool wrapped)
{
    std::vector<std::string> state;
    const DisplayObject* current = list.Current();
    list.ForEach([&](std::string_view key, const DisplayObject& object) {
        // The cast is unchecked: wrapped may be true only for a list that holds nothing but
        // Unpromised objects.
        const DisplayObject& figure = wrapped ? static_cast<const Unpromised&>(object).Inner() : object;
        const auto* tankBoom = dynamic_cast<const TankBoom*>(&figure);
        // The cursor mark compares the address of the listed object, not of the inner figure,
        // because Current returns the wrapper.
        state.push_back(
            std::string(key) + " " + std::to_string(figure.Phase()) + " " + std::to_string(figure.IsFinished()) + " " +
            std::to_string(tankBoom != nullptr ? tankBoom->Shrinking() : -1) + (&object == current ? " <" : ""));
    });
    return state;
}

// Lists of robots' and shells' figures may skip the walks that their
// figures' types promise to leave idle; through random traffic they must
// stay exactly as lists of the same figures that take every walk: the same
// figures in the same order and state, the cursor on the same key, and the
// same pictures.
TEST(DisplayListTest, SkippedWalksLeaveTheListAsTheWalksWould)
{
    const auto make = [](std::uint32_t kind) -> std::unique_ptr<DisplayObject> {
        switch (kind % 4) {
        case 0: {
            auto tank = std::make_unique<TankFigure>();
            tank->SetSize(20.0, 20.0);
            return tank;
        }
        case 1:
            return std::make_unique<ShellFigure>();
        case 2:
            return std::make_unique<ShellBoom>();
        default:
            return std::make_unique<TankBoom>();
        }
    };
    for (std::uint32_t seed = 1; seed <= 40; ++seed) {
        SCOPED_TRACE(seed);
        std::mt19937 random(seed);
        // Most seeds keep to robots and shells, whose lists skip the most.
        const std::uint32_t kinds = seed % 4 == 0 ? 4 : seed % 4 == 1 ? 1 : 2;
        DisplayList bare;
        DisplayList walked;
        for (int operation = 0; operation < 400; ++operation) {
            // Twelve keys over 400 operations make taken keys common, so Add is often refused and
            // Replace often has something to replace.
            const std::string key = std::to_string(random() % 12);
            // With kinds at 1 this gives robots alone, with 2 robots and shells, with 4 the
            // explosions too. Seed 4 mixes all four types, seed 5 has robots only, and seeds 6 and
            // 7 have robots and shells.
            const std::uint32_t kind = random() % kinds;
            const std::uint32_t choice = random() % 10;
            SCOPED_TRACE(std::to_string(operation) + " " + std::to_string(choice) + " " + key);
            switch (choice) {
            case 0:
                // The same kind is made twice, once bare and once wrapped, so the lists differ in
                // nothing but the wrapper. The results are compared with each other, since whether
                // the key is taken is not tracked here.
                ASSERT_EQ(bare.Add(key, make(kind)), walked.Add(key, std::make_unique<Unpromised>(make(kind))));
                break;
            case 1:
                ASSERT_EQ(bare.Replace(key, make(kind)), walked.Replace(key, std::make_unique<Unpromised>(make(kind))));
                break;
            case 2:
                ASSERT_EQ(bare.Remove(key), walked.Remove(key));
                break;
            case 3:
                ASSERT_EQ(bare.Find(key), walked.Find(key));
                break;
            case 4:
            case 5:
                bare.AdvanceAll();
                walked.AdvanceAll();
                break;
            case 6: {
                RecordingContext barePicture;
                RecordingContext walkedPicture;
                // Drawing also moves the animations on, so both lists have to be drawn, and the
                // state check after the switch covers that step as well.
                bare.DrawAll(barePicture);
                walked.DrawAll(walkedPicture);
                ASSERT_EQ(barePicture.Take(), walkedPicture.Take());
                break;
            }
            case 7:
            case 8:
                bare.PurgeFinished();
                walked.PurgeFinished();
                break;
            default:
                // One round in four of this choice sends both lists through a copy and back; of
                // the others, one in eight empties both. Emptying is kept rare so that the lists
                // have time to fill.
                if (random() % 4 == 0) {
                    DisplayList bareCopy;
                    DisplayList walkedCopy;
                    bareCopy.CopyFrom(bare);
                    walkedCopy.CopyFrom(walked);
                    bare.RemoveAll();
                    walked.RemoveAll();
                    bare.CopyFrom(bareCopy);
                    walked.CopyFrom(walkedCopy);
                } else if (random() % 8 == 0) {
                    bare.RemoveAll();
                    walked.RemoveAll();
                }
                break;
            }
            // Runs after each operation, so a failure belongs to the operation, choice and key
            // named in the trace above.
            ASSERT_EQ(ListState(bare, false), ListState(walked, true));
        }
    }
}

}  // namespace
}  // namespace wyrmeld

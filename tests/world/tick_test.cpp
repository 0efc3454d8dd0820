/*
 * Drives a World one tick at a time and checks what reaches the display lists it is handed.
 * UpdateRobots ticks the robots and keeps one figure per robot, keyed by its number; UpdateShells
 * moves the shells, applies hits, takes destroyed robots off the roster and keeps shell figures
 * and explosions. The tests place robots and shells by hand, call the updates in a chosen order
 * and then compare keys, positions and damage. A shell moves 10 per UpdateShells call, so the
 * expected positions count the calls made so far, whichever list was passed.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "tests/world/world_fixture.h"
#include "world/display_list.h"
#include "world/world.h"

namespace wyrmeld {
namespace {

using test_support::AddEmptySlot;
using test_support::AddProgram;
using test_support::IdleProgram;
using test_support::Names;
using test_support::Place;

// Returns the keys in list order, so comparing the result checks the order of the figures as well
// as their presence. Each key is copied into a string because ForEach hands out only a view.
std::vector<std::string> Keys(const DisplayList& list)
{
    std::vector<std::string> keys;
    list.ForEach([&](std::string_view key, const DisplayObject&) { keys.emplace_back(key); });
    return keys;
}

// Find leaves the list's cursor on the entry it found, and Current reads it from there, so a
// lookup moves the cursor and needs a non-const list. A missing key gives nullptr; the list keeps
// ownership of the figure.
const DisplayObject* Figure(DisplayList& list, std::string_view key)
{
    return list.Find(key) == 1 ? list.Current() : nullptr;
}

// Relies on Fire leaving the new shell as the current one, since the bounds are set through
// Current straight afterwards. The ASSERT returns from this helper only, so the calling test runs
// on after a failed shot.
void FireShell(World& world, double x, double y, std::int32_t heading, std::int32_t owner, std::int32_t power)
{
    EnergyStore shot(power);
    ASSERT_EQ(world.shells.Fire(x, y, shot, heading, owner), 1);
    world.shells.Current()->SetBounds(Shell::kBoundLow, Shell::kBoundHigh);
}

TEST(UpdateRobotsTest, CreatesOneFigurePerRobotAndKeepsItOnTheDrive)
{
    World world;
    DisplayList robots;
    // The empty slot uses up number 1, so the robots are 2 and 3 and a key taken from the roster
    // position instead of the number would show.
    AddEmptySlot(world);
    Tank* second = AddProgram(world, IdleProgram());
    Tank* third = AddProgram(world, IdleProgram());
    second->Dash().SetTankX(20.0);
    second->Dash().SetTankY(480.0);
    world.UpdateRobots(robots);
    EXPECT_EQ(Keys(robots), (std::vector<std::string>{"2", "3"}));
    const auto* figure = dynamic_cast<const TankFigure*>(Figure(robots, "2"));
    ASSERT_NE(figure, nullptr);
    EXPECT_EQ(figure->Size(), (DisplayPair{15.0, 15.0}));
    EXPECT_EQ(figure->ColourNumber(), 2);
    EXPECT_EQ(figure->Position(), (DisplayPair{20.0, 480.0}));
    EXPECT_EQ(figure->Shield(), 0);
    EXPECT_EQ(second->X(), 20.0);  // the body followed in the tick

    // The shield shows its power only while it is active.
    third->Shield().SetPower(30);
    third->Shield().On();
    third->Shield().Buffer().Store().Set(100);
    second->Shield().SetPower(30);  // off: no disc
    second->Dash().SetTankX(40.0);
    world.UpdateRobots(robots);
    EXPECT_EQ(Keys(robots), (std::vector<std::string>{"2", "3"}));
    EXPECT_EQ(dynamic_cast<const TankFigure*>(Figure(robots, "3"))->Shield(), 30);
    EXPECT_EQ(dynamic_cast<const TankFigure*>(Figure(robots, "2"))->Shield(), 0);
    EXPECT_EQ(Figure(robots, "2")->Position(), (DisplayPair{40.0, 480.0}));
    // The previous position is where the first update put the figure, so the second update moved
    // that same figure instead of replacing it.
    EXPECT_EQ(Figure(robots, "2")->PreviousPosition(), (DisplayPair{20.0, 480.0}));
}

// A figure of another kind under a robot's key is placed and set as any
// figure is: through SetAttribute, on the first update and on later ones
// that find it by its kept place in the list.
TEST(UpdateRobotsTest, AForeignFigureUnderARobotsKeyTakesTheShieldThroughItsAttribute)
{
    // Records each SetAttribute call in order. The list owns the recorder, so the record lives in
    // a vector of the test, which can be read without reaching into the list.
    class Recorder final : public DisplayObject {
    public:
        explicit Recorder(std::vector<std::pair<int, int>>& set) : set_(set) {}
        void Draw(DrawingContext&) override {}
        // The copy shares the reference, so a clone would write into the same vector as its
        // source.
        std::unique_ptr<DisplayObject> Clone() const override { return std::make_unique<Recorder>(*this); }
        int SetAttribute(int attribute, int value) override
        {
            set_.emplace_back(attribute, value);
            return 1;
        }

    private:
        std::vector<std::pair<int, int>>& set_;
    };
    World world;
    DisplayList robots;
    Tank* robot = AddProgram(world, IdleProgram());
    Tank* other = AddProgram(world, IdleProgram());
    std::vector<std::pair<int, int>> set;
    // Added before the first update, so that the world finds key "1" taken and uses this figure
    // instead of making a TankFigure.
    ASSERT_EQ(robots.Add("1", std::make_unique<Recorder>(set)), 1);
    robot->Dash().SetTankX(40.0);
    robot->Dash().SetTankY(60.0);
    robot->Shield().SetPower(30);
    robot->Shield().On();
    robot->Shield().Buffer().Store().Set(100);
    other->Shield().SetPower(20);
    other->Shield().On();
    other->Shield().Buffer().Store().Set(100);
    world.UpdateRobots(robots);
    world.UpdateRobots(robots);
    // Only the third update sees the shield off, so the record should be power, power, 0: one call
    // per update, even when the value has not changed.
    robot->Shield().Off();
    world.UpdateRobots(robots);
    // Read after Off, so the comparison also needs switching off to leave the power setting itself
    // as it was.
    const int power = robot->Shield().Power();
    EXPECT_EQ(set, (std::vector<std::pair<int, int>>{
                       {kShieldAttribute, power}, {kShieldAttribute, power}, {kShieldAttribute, 0}}));
    EXPECT_EQ(Figure(robots, "1")->Position(), (DisplayPair{40.0, 60.0}));
    // The robot's own figure beside it takes its shield as well.
    const auto* figure = dynamic_cast<const TankFigure*>(Figure(robots, "2"));
    ASSERT_NE(figure, nullptr);
    EXPECT_EQ(figure->Shield(), other->Shield().Power());
}

// The shell starts at 492 and moves 10 along x. The first update leaves it at 502, still in
// flight; the second takes out the shell and its figure and leaves no explosion behind. No robot
// is needed: owner 1 only gives the figure its colour number.
TEST(UpdateShellsTest, AShellLeavesAtTheWallWithItsFigure)
{
    World world;
    DisplayList effects;
    FireShell(world, 492.0, 100.0, 0, 1, 50);
    world.UpdateShells(effects);
    ASSERT_EQ(Keys(effects), (std::vector<std::string>{"SH0"}));
    const auto* figure = dynamic_cast<const ShellFigure*>(Figure(effects, "SH0"));
    ASSERT_NE(figure, nullptr);
    EXPECT_EQ(figure->ColourNumber(), 1);
    EXPECT_NEAR(figure->Position().x, 502.0, 1e-9);
    world.UpdateShells(effects);
    EXPECT_TRUE(world.shells.inFlight.IsEmpty());
    EXPECT_TRUE(effects.IsEmpty());
}

// Removing a shell in the middle of the walk must neither skip the next shell nor move it twice.
// The cases let the last, the first, a middle and finally every shell leave.
TEST(UpdateShellsTest, EveryShellMovesOnceWhenOthersLeave)
{
    struct Case {
        std::vector<double> startX;  // heading 0 each; those at 505 leave
        std::vector<std::string> left;
        // Name under the list's cursor after the update. It is the last shell still in flight,
        // also when the shell that left was the last one, as in the first case.
        std::string cursor;
    };
    // Shells are named by firing order from 0. In the second case shell 0 leaves from 505, while
    // shells 1 and 2 go from 200 and 300 to 210 and 310.
    const Case cases[] = {
        {{100.0, 200.0, 505.0}, {"0", "1"}, "1"},
        {{505.0, 200.0, 300.0}, {"1", "2"}, "2"},
        {{100.0, 505.0, 300.0}, {"0", "2"}, "2"},
        {{505.0, 505.0}, {}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.startX.size());
        World world;
        DisplayList effects;
        for (const double x : c.startX)
            FireShell(world, x, 100.0, 0, 1, 50);
        world.UpdateShells(effects);
        EXPECT_EQ(Names(world.shells.inFlight), c.left);
        EXPECT_EQ(world.shells.inFlight.Name(), c.cursor);
        world.shells.inFlight.ForEach([&](std::string_view name, const std::unique_ptr<Shell>& shell) {
            // The name doubles as the index into startX. A skipped shell would still be at its
            // start, and one moved twice would be 20 further on.
            const double start = c.startX[static_cast<std::size_t>(std::stoi(std::string(name)))];
            EXPECT_NEAR(shell->X(), start + 10.0, 1e-9) << name;
        });
        std::vector<std::string> figures;
        for (const std::string& name : c.left)
            figures.push_back("SH" + name);
        EXPECT_EQ(Keys(effects), figures);
    }
}

// Robot 1 is the owner of the shells and stands well away from the target. The first two shells
// end their step close to robot 2 at (200, 200); the third only reaches (60, 300) and flies on.
TEST(UpdateShellsTest, TwoShellsHitOneRobotAsOneHitWithTwoExplosions)
{
    World world;
    DisplayList effects;
    AddProgram(world, IdleProgram());
    Tank* target = AddProgram(world, IdleProgram());
    Place(*world.FindRobot(1), 20.0, 20.0);
    Place(*target, 200.0, 200.0);
    FireShell(world, 200.0, 200.0, 0, 1, 50);
    FireShell(world, 201.0, 201.0, 0, 1, 50);
    FireShell(world, 50.0, 300.0, 0, 1, 50);  // misses
    world.UpdateShells(effects);
    EXPECT_EQ(Names(world.shells.inFlight), (std::vector<std::string>{"2"}));
    // An explosion takes over the key of its shell but stands behind the figure of the shell still
    // flying, hence SH2 first.
    EXPECT_EQ(Keys(effects), (std::vector<std::string>{"SH2", "SH0", "SH1"}));
    const DisplayObject* boom = Figure(effects, "SH0");
    ASSERT_NE(dynamic_cast<const ShellBoom*>(boom), nullptr);
    EXPECT_EQ(boom->Size(), (DisplayPair{6.0, 6.0}));  // 50 / 8
    // The explosion stands where the shell was after its step, 200 + 10, not at the centre of the
    // robot.
    EXPECT_NEAR(boom->Position().x, 210.0, 1e-9);
    // 2 x 50 twice, no shield power: a tenth of 200.
    EXPECT_EQ(target->Damage(), 20);
    // Each pushes (50 / 10) x the step, about 50 along x.
    EXPECT_NEAR(target->Dash().PushX(), 100.0, 1e-3);
    EXPECT_NEAR(target->Dash().PushY(), 0.0, 1e-2);
}

// Integer division decides all three results for a power of 9: the hit energy 18 gives 18 / 10 = 1
// damage, the push factor 9 / 10 is 0, and the explosion size 9 / 8 is 1.
TEST(UpdateShellsTest, AWeakShellDamagesWithoutPushing)
{
    World world;
    DisplayList effects;
    AddProgram(world, IdleProgram());
    Tank* target = AddProgram(world, IdleProgram());
    Place(*target, 200.0, 200.0);
    FireShell(world, 200.0, 200.0, 90, 1, 9);
    world.UpdateShells(effects);
    EXPECT_EQ(target->Damage(), 1);  // hit energy 18
    EXPECT_EQ(target->Dash().PushX(), 0.0);
    EXPECT_EQ(target->Dash().PushY(), 0.0);
    EXPECT_EQ(Figure(effects, "SH0")->Size(), (DisplayPair{1.0, 1.0}));
}

// Robots 2 and 4 start at damage 100 and leave in the same pass, on either side of robot 3 in the
// roster. Taking out robot 2 must not make the walk skip robot 3, whose hit of 2 x 50 costs it 10,
// nor robot 4 after it.
TEST(UpdateShellsTest, RobotsDestroyedInOnePassLeaveAndEveryOtherRobotIsStillTested)
{
    World world;
    DisplayList effects;
    AddEmptySlot(world);
    Tank* second = AddProgram(world, IdleProgram());
    Tank* third = AddProgram(world, IdleProgram());
    Tank* fourth = AddProgram(world, IdleProgram());
    Place(*second, 20.0, 480.0);
    Place(*third, 480.0, 20.0);
    Place(*fourth, 480.0, 480.0);
    second->SetDamage(100);
    fourth->SetDamage(100);
    FireShell(world, 480.0, 20.0, 0, 2, 50);  // hits robot 3
    world.UpdateShells(effects);
    EXPECT_EQ(Names(world.roster), (std::vector<std::string>{"3"}));
    EXPECT_EQ(third->Damage(), 10);
    // The records hold number, damage and battery by value, as the robots are no longer on the
    // roster. The size is asserted first because the next lines index into the vector.
    ASSERT_EQ(world.destroyed.size(), 2u);
    EXPECT_EQ(world.destroyed[0].number, 2);
    EXPECT_EQ(world.destroyed[0].damage, 100);
    EXPECT_EQ(world.destroyed[0].battery, 59900);
    EXPECT_EQ(world.destroyed[1].number, 4);
    // The effects come in roster order: the wreck of 2, the shell that exploded on 3, then the
    // wreck of 4.
    EXPECT_EQ(Keys(effects), (std::vector<std::string>{"TankBoom2", "SH0", "TankBoom4"}));
    EXPECT_EQ(Figure(effects, "TankBoom4")->Position(), (DisplayPair{480.0, 480.0}));
    int count = 0;
    EXPECT_TRUE(world.IsBattleOver(count));
    EXPECT_EQ(count, 1);
}

// There are no shells here, so the check for destroyed robots has to run even when nothing is in
// flight.
TEST(UpdateShellsTest, ARobotWithAnEmptyBatteryIsDestroyedWithoutAHit)
{
    World world;
    DisplayList effects;
    DisplayList robots;
    Tank* robot = AddProgram(world, IdleProgram());
    AddProgram(world, IdleProgram());
    Place(*robot, 100.0, 100.0);
    // Draws robot 1 once while it is still on the roster; without this there would be no figure
    // for the wreck to keep.
    world.UpdateRobots(robots);
    robot->Battery().SetTotalPower(0);
    world.UpdateShells(effects);
    EXPECT_EQ(Names(world.roster), (std::vector<std::string>{"2"}));
    EXPECT_EQ(Keys(effects), (std::vector<std::string>{"TankBoom1"}));
    // The wreck keeps its figure where it was last drawn.
    world.FindRobot(2)->Dash().SetTankX(300.0);
    // Robot 2 moves and is updated, while the figure under "1" has no robot any more and must be
    // neither moved nor removed.
    world.UpdateRobots(robots);
    EXPECT_EQ(Keys(robots), (std::vector<std::string>{"1", "2"}));
    EXPECT_EQ(Figure(robots, "1")->Position(), (DisplayPair{100.0, 100.0}));
}

// A robot that no shell hits still takes a hit of 0 in every check, and a
// shield store below the exhausted marker turns that hit into damage (once:
// the store is exhausted after it), with or without shells in flight.
TEST(UpdateShellsTest, AnOverdrawnShieldStoreTurnsTheEmptyHitIntoDamage)
{
    // Both rounds expect the same result, so the empty hit may not depend on whether there are
    // shells to test. The shell only reaches (110, 400), far from both robots.
    for (const bool shellInFlight : {false, true}) {
        SCOPED_TRACE(shellInFlight ? "a shell elsewhere" : "no shell");
        World world;
        DisplayList effects;
        Tank* first = AddProgram(world, IdleProgram());
        Tank* second = AddProgram(world, IdleProgram());
        Place(*first, 100.0, 100.0);
        Place(*second, 300.0, 300.0);
        if (shellInFlight)
            FireShell(world, 100.0, 400.0, 0, 1, 50);
        // The two stores set the rule apart: -50 costs 5 damage and -1 costs none, yet both read
        // kExhausted afterwards.
        first->Shield().Buffer().Store().Set(-50);
        second->Shield().Buffer().Store().Set(-1);
        world.UpdateShells(effects);
        EXPECT_EQ(first->Damage(), 5);  // a tenth of the 50 it held
        EXPECT_EQ(first->Shield().Buffer().Amount(), EnergyStore::kExhausted);
        EXPECT_EQ(second->Damage(), 0);
        EXPECT_EQ(second->Shield().Buffer().Amount(), EnergyStore::kExhausted);
        // A second check finds the store exhausted and must not charge the 5 again.
        world.UpdateShells(effects);
        EXPECT_EQ(first->Damage(), 5);
        // Damage nobody's shell did is nobody's.
        for (const ShotTally& tally : world.tallies)
            EXPECT_EQ(tally.damageDealt, 0);
    }
}

// The world remembers where each figure stood in the list it was handed
// last; a figure in another list, or in a copy of that list, must be found
// there by its key, and the list left behind must not move.
TEST(UpdateShellsTest, FiguresFollowTheListTheyAreHanded)
{
    World world;
    DisplayList robots;
    DisplayList effects;
    Tank* robot = AddProgram(world, IdleProgram());
    Place(*robot, 100.0, 100.0);
    FireShell(world, 200.0, 300.0, 0, 1, 50);
    world.UpdateRobots(robots);
    world.UpdateShells(effects);

    // The copies hold the same keys in figures of their own. The world last worked on the
    // originals, so a place remembered from there would move the wrong figure.
    DisplayList robotCopy;
    DisplayList effectCopy;
    robotCopy.CopyFrom(robots);
    effectCopy.CopyFrom(effects);
    robot->Dash().SetTankX(150.0);
    world.UpdateRobots(robotCopy);
    world.UpdateShells(effectCopy);
    EXPECT_EQ(Figure(robotCopy, "1")->Position(), (DisplayPair{150.0, 100.0}));
    EXPECT_EQ(Figure(robots, "1")->Position(), (DisplayPair{100.0, 100.0}));
    // The second shell update went to the copy: its figure is at 200 + 2 x 10, while the original
    // stays at 210 from the first.
    EXPECT_NEAR(Figure(effectCopy, "SH0")->Position().x, 220.0, 1e-9);
    EXPECT_NEAR(Figure(effects, "SH0")->Position().x, 210.0, 1e-9);

    // A list that does not hold the figures gets new ones.
    DisplayList freshRobots;
    DisplayList freshEffects;
    world.UpdateRobots(freshRobots);
    world.UpdateShells(freshEffects);
    EXPECT_EQ(Keys(freshRobots), (std::vector<std::string>{"1"}));
    EXPECT_EQ(Keys(freshEffects), (std::vector<std::string>{"SH0"}));
    EXPECT_NEAR(Figure(freshEffects, "SH0")->Position().x, 230.0, 1e-9);

    // The lists last handed, emptied and copied over from lists of other
    // figures: the copies reuse the nodes that held the world's figures.
    world.UpdateRobots(robots);
    world.UpdateShells(effects);
    DisplayList otherRobots;
    DisplayList otherEffects;
    // Figures the world has no robot or explosion for. They keep their default position, so any
    // change to it shows that a stale place was used.
    otherRobots.Add("7", std::make_unique<TankFigure>());
    otherEffects.Add("TankBoom7", std::make_unique<TankBoom>());
    robots.RemoveAll();
    robots.CopyFrom(otherRobots);
    effects.RemoveAll();
    effects.CopyFrom(otherEffects);
    world.UpdateRobots(robots);
    world.UpdateShells(effects);
    // The foreign figure stays first and the world's own is added behind it, having been looked up
    // by key and not found.
    EXPECT_EQ(Keys(robots), (std::vector<std::string>{"7", "1"}));
    EXPECT_EQ(Keys(effects), (std::vector<std::string>{"TankBoom7", "SH0"}));
    EXPECT_EQ(Figure(robots, "7")->Position(), (DisplayPair{}));
    EXPECT_EQ(Figure(effects, "TankBoom7")->Position(), (DisplayPair{}));
    // The fifth shell update of this test: 200 + 5 x 10. The shell itself kept moving through all
    // the changes of list.
    EXPECT_NEAR(Figure(effects, "SH0")->Position().x, 250.0, 1e-9);

    // A figure removed behind the world's back is made again.
    ASSERT_EQ(effects.Remove("SH0"), 1);
    ASSERT_EQ(robots.Remove("1"), 1);
    world.UpdateRobots(robots);
    world.UpdateShells(effects);
    EXPECT_EQ(Keys(robots), (std::vector<std::string>{"7", "1"}));
    EXPECT_EQ(Keys(effects), (std::vector<std::string>{"TankBoom7", "SH0"}));
    EXPECT_NEAR(Figure(effects, "SH0")->Position().x, 260.0, 1e-9);
}

// With no robots and no shells each step must return without adding a figure or relying on a
// current entry in an empty list.
TEST(UpdateShellsTest, NothingHappensInAnEmptyWorld)
{
    World world;
    DisplayList effects;
    DisplayList robots;
    world.StepPrograms();
    world.UpdateShells(effects);
    world.UpdateRobots(robots);
    EXPECT_TRUE(effects.IsEmpty());
    EXPECT_TRUE(robots.IsEmpty());
}

}  // namespace
}  // namespace wyrmeld

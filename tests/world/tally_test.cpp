// The shot tallies: what each robot's shells did, kept beside the battle
// without changing it.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/world/world_fixture.h"
#include "world/battle_driver.h"
#include "world/display_list.h"
#include "world/world.h"

namespace wyrmeld {
namespace {

using test_support::AddProgram;
using test_support::FixtureConfig;
using test_support::IdleProgram;
using test_support::Place;

struct Shot {
    std::int32_t owner;
    std::int32_t power;
};

TEST(ShotTallyTest, HitsAreCountedAndTheirDamageSharedByEnergy)
{
    struct Case {
        const char* name;
        std::int32_t damageBefore;
        std::vector<Shot> shots;
        std::int32_t damageAfter;
        std::array<std::int32_t, 4> hits;
        std::array<std::int64_t, 4> dealt;
    };
    const Case cases[] = {
        {"one owner, two shells", 0, {{1, 50}, {1, 50}}, 20, {2, 0, 0, 0}, {20, 0, 0, 0}},
        {"two owners of equal energy", 0, {{1, 50}, {3, 50}}, 20, {1, 0, 1, 0}, {10, 0, 10, 0}},
        {"shares follow the energy", 0, {{1, 60}, {4, 30}}, 18, {1, 0, 0, 1}, {12, 0, 0, 6}},
        // 6 points over energies 20 and 46: 1 and 4, the point left goes to the larger.
        {"the rounding's rest goes to the most energy", 0, {{1, 10}, {3, 23}}, 6, {1, 0, 1, 0}, {1, 0, 5, 0}},
        // 5 points over 26 and 26: 2 and 2, the rest to the lower number.
        {"a tie leaves the rest to the lower number", 0, {{3, 13}, {1, 13}}, 5, {1, 0, 1, 0}, {3, 0, 2, 0}},
        {"only the points the body still had count", 95, {{1, 50}}, 100, {1, 0, 0, 0}, {5, 0, 0, 0}},
        {"a shell of an owner past four counts for nobody", 0, {{5, 50}}, 10, {0, 0, 0, 0}, {0, 0, 0, 0}},
        {"a shell too weak to damage still hits", 0, {{1, 2}}, 0, {1, 0, 0, 0}, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        World world;
        DisplayList effects;
        AddProgram(world, IdleProgram());
        Tank* target = AddProgram(world, IdleProgram());
        Place(*world.FindRobot(1), 20.0, 20.0);
        Place(*target, 200.0, 200.0);
        target->SetDamage(c.damageBefore);
        for (const Shot& shot : c.shots) {
            EnergyStore energy(shot.power);
            ASSERT_EQ(world.shells.Fire(200.0, 200.0, energy, 0, shot.owner), 1);
            world.shells.Current()->SetBounds(Shell::kBoundLow, Shell::kBoundHigh);
        }
        world.UpdateShells(effects);
        // A robot that reaches 100 leaves the roster and is freed.
        const Tank* left = world.FindRobot(2);
        EXPECT_EQ(left != nullptr ? left->Damage() : world.destroyed.at(0).damage, c.damageAfter);
        for (std::size_t owner = 0; owner < 4; ++owner) {
            SCOPED_TRACE(testing::Message() << "robot " << owner + 1);
            EXPECT_EQ(world.tallies[owner].hits, c.hits[owner]);
            EXPECT_EQ(world.tallies[owner].damageDealt, c.dealt[owner]);
            EXPECT_EQ(world.tallies[owner].shots, 0);  // fired by hand, not by a program
        }
    }
}

// A whole battle of the fixtures: the shooter's shells destroy the talker,
// so all the talker's damage is the shooter's, and it fired at least the
// shells that hit. A fresh start clears the tallies.
TEST(ShotTallyTest, ABattleTalliesTheShotsOfItsRobotsAndAStartClearsThem)
{
    const std::string fixtures = WYRMELD_TEST_DATA_DIR "/world/";
    const std::vector<RobotProgram> duel = {{fixtures + "shooter.kvo", std::nullopt},
                                            {fixtures + "talker.kvo", std::nullopt}};
    BattleHooks hooks;
    BattleDriver driver(hooks);
    driver.Start(FixtureConfig(), duel);
    std::int32_t talkerDamage = -1;
    while (driver.Running() != BattleTimer::None) {
        for (const DestroyedRobot& destroyed : driver.RunNextEvent().destroyed) {
            if (destroyed.number == 2)
                talkerDamage = destroyed.damage;
        }
    }
    const std::array<ShotTally, 4>& tallies = driver.GetWorld().tallies;
    ASSERT_EQ(talkerDamage, 100);
    EXPECT_EQ(tallies[0].damageDealt, 100);
    EXPECT_GT(tallies[0].hits, 0);
    EXPECT_GE(tallies[0].shots, tallies[0].hits);
    EXPECT_EQ(tallies[1], ShotTally{});

    driver.Start(FixtureConfig(), std::vector<RobotProgram>{});
    for (const ShotTally& tally : driver.GetWorld().tallies)
        EXPECT_EQ(tally, ShotTally{});
}

}  // namespace
}  // namespace wyrmeld

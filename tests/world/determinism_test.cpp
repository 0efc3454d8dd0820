/*
 * Runs one fixed battle twice in the same process, compares the two digests, then holds the first
 * against stored values. Each event the driver runs becomes one record line, and the bytes of that
 * line are folded into a running hash in order. The line count, the decision time and the winner
 * are compared as well, so a failure shows more than two unequal hashes.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/world/fixture_programs.h"
#include "tests/world/world_fixture.h"
#include "world/battle_driver.h"
#include "world/battle_record.h"

namespace wyrmeld {
namespace {

struct RecordDigest {
    std::uint64_t hash = 14695981039346656037ull;  // FNV-1a, 64 bits
    std::int64_t lines = 0;
    std::int64_t decidedAt = 0;
    int winner = 0;
};

// Four hunters fight to the end; the record of every event goes into the
// hash.
RecordDigest RunHunters()
{
    BattleHooks hooks;
    BattleDriver driver(hooks);
    const std::vector<std::uint8_t> hunter = test_support::HunterProgram().Bytes();
    const std::vector<RobotProgram> slots(4, RobotProgram{"hunter.kvo", hunter});
    driver.Start(test_support::FixtureConfig(), slots);
    RecordDigest digest;
    std::string line;
    // The cap ends the loop even if the battle never stops; the expected battle takes 227 lines.
    while (driver.Running() != BattleTimer::None && digest.lines < 100000) {
        const EventReport& report = driver.RunNextEvent();
        if (!report.ran)
            break;
        line.clear();
        AppendRecordLine(line, report, driver.GetWorld());
        for (const char c : line) {
            // Without the cast a negative char would be sign-extended and flip the upper bits of
            // the hash.
            digest.hash ^= static_cast<unsigned char>(c);
            digest.hash *= 1099511628211ull;
        }
        ++digest.lines;
    }
    digest.decidedAt = driver.DecidedAt();
    digest.winner = driver.Winner();
    return digest;
}

TEST(DeterminismTest, AFixedBattleRecordsTheSameEveryTime)
{
    const RecordDigest first = RunHunters();
    const RecordDigest second = RunHunters();
    EXPECT_EQ(first.hash, second.hash);
    EXPECT_EQ(first.lines, second.lines);
    EXPECT_EQ(first.lines, 227);
    EXPECT_EQ(first.decidedAt, 178);
    EXPECT_EQ(first.winner, 4);
    // Changes with any change of the rules, the fixture parts or the record.
    EXPECT_EQ(first.hash, 13580114416878186459u) << first.hash;
}

}  // namespace
}  // namespace wyrmeld

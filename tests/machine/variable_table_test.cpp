/*
 * Checks a table of doubles keyed by 32-bit numbers. One case pins what an unwritten number reads
 * as. The other sends the same random writes to the table and to a std::map, then compares size,
 * lookups and visiting order.
 */
#include "machine/variable_table.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <map>
#include <random>
#include <vector>

namespace wyrmeld {
namespace {

TEST(VariableTable, NeverWrittenReadsZero)
{
    VariableTable table;
    EXPECT_EQ(table.Get(0), 0.0);
    EXPECT_FALSE(table.Contains(0));
    // A write to a neighbouring number must not make 0 count as written.
    table.Set(1, 2.0);
    EXPECT_EQ(table.Get(0), 0.0);
    EXPECT_FALSE(table.Contains(0));
}

TEST(VariableTable, AgreesWithAMapThroughGrowth)
{
    // Numbers from every corner of the range, including the compiler's 0, 1,
    // 2 ... and the arena's 10000 ..., written and rewritten in random order.
    std::mt19937 random(11);
    // The edges of the ranges kept in a plain array (0 to 255, 10000 to
    // 10255) and their neighbours, which go through the hash.
    std::vector<std::int32_t> numbers = {0,
                                         -1,
                                         std::numeric_limits<std::int32_t>::min(),
                                         std::numeric_limits<std::int32_t>::max(),
                                         255,
                                         256,
                                         9999,
                                         10255,
                                         10256,
                                         -10000};
    for (std::int32_t number = 1; number < 300; ++number)
        numbers.push_back(number);
    for (std::int32_t number = 10000; number < 10210; ++number)
        numbers.push_back(number);
    for (int index = 0; index < 2000; ++index)
        numbers.push_back(static_cast<std::int32_t>(random()));
    VariableTable table;
    std::map<std::int32_t, double> reference;
    // Numbers in the order of their first write; a rewrite adds nothing here, so ForEach must not
    // move a rewritten number.
    std::vector<std::int32_t> order;
    for (int round = 0; round < 3; ++round) {
        for (std::size_t index = 0; index < numbers.size(); ++index) {
            // The list has 2519 entries and shares no factor with 7919, so each round reaches
            // every entry once. In round 0, index 1 lands on entry 362, which is 10053.
            const std::int32_t number = numbers[(index * 7919 + static_cast<std::size_t>(round)) % numbers.size()];
            const double value = static_cast<double>(random());
            // Must come before the write to reference below, which would make every number look
            // old.
            if (reference.count(number) == 0)
                order.push_back(number);
            table.Set(number, value);
            reference[number] = value;
        }
    }
    EXPECT_EQ(table.Size(), reference.size());
    for (const auto& [number, value] : reference) {
        ASSERT_TRUE(table.Contains(number)) << number;
        ASSERT_EQ(table.Get(number), value) << number;
    }
    std::vector<std::int32_t> visited;
    table.ForEach([&](std::int32_t number, double value) {
        visited.push_back(number);
        EXPECT_EQ(value, reference[number]);
    });
    EXPECT_EQ(visited, order);
}

}  // namespace
}  // namespace wyrmeld

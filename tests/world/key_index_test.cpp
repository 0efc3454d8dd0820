// The display list's key index against a plain map: random additions and
// removals from a small pool of keys, so that probe runs collide, wrap round
// the table's end and are shifted back on removal.
#include "world/key_index.h"

#include <gtest/gtest.h>

#include <limits>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace wyrmeld {
namespace {

TEST(KeyIndex, AgreesWithAMapThroughRandomTraffic)
{
    // Keys live in stable storage, as they do in the list's nodes.
    std::vector<std::unique_ptr<std::string>> keys;
    for (int number = 0; number < 120; ++number)
        keys.push_back(std::make_unique<std::string>((number % 3 == 0 ? "TankBoom" : "SH") + std::to_string(number)));
    // Keys of every length around the two packed words, some alike but for
    // their last byte or a trailing NUL, and longer ones compared as text.
    for (std::size_t length = 0; length <= 20; ++length) {
        keys.push_back(std::make_unique<std::string>(length, 'k'));
        keys.push_back(std::make_unique<std::string>(std::string(length, 'k') + '\0'));
        if (length > 0)
            keys.push_back(std::make_unique<std::string>(std::string(length - 1, 'k') + 'q'));
    }
    keys.push_back(std::make_unique<std::string>("a much longer key than any figure has, 1"));
    keys.push_back(std::make_unique<std::string>("a much longer key than any figure has, 2"));
    for (std::uint32_t seed = 1; seed <= 20; ++seed) {
        SCOPED_TRACE(seed);
        std::mt19937 random(seed);
        KeyIndex<int*> index;
        std::map<std::string, int*> model;
        std::vector<int> positions(keys.size());
        // Fill up to a size that the seed picks, so that both small and
        // grown tables are worked on.
        const std::size_t limit = 8 + random() % 100;
        for (int operation = 0; operation < 4000; ++operation) {
            const std::size_t pick = random() % keys.size();
            const std::string& key = *keys[pick];
            const bool present = model.count(key) == 1;
            if (!present && model.size() < limit && random() % 2 == 0) {
                index.Insert(key, &positions[pick]);
                model[key] = &positions[pick];
            } else if (present && random() % 3 == 0) {
                index.Erase(key);
                model.erase(key);
            } else if (!present) {
                index.Erase(key);  // erasing a missing key changes nothing
            }
            ASSERT_EQ(index.Size(), model.size());
            const auto found = model.find(key);
            ASSERT_EQ(index.Find(key), found == model.end() ? nullptr : found->second) << key;
        }
        for (const auto& key : keys) {
            const auto found = model.find(*key);
            ASSERT_EQ(index.Find(*key), found == model.end() ? nullptr : found->second) << *key;
        }
        index.Clear();
        EXPECT_EQ(index.Size(), 0u);
        EXPECT_EQ(index.Find(*keys[0]), nullptr);
    }
}

// A short key is its text, packed as the index packs any text; a number is
// written in decimal, the extremes of int64 included.
TEST(ShortKey, HoldsItsTextAndItsPackedForm)
{
    struct Case {
        ShortKey key;
        std::string text;
    };
    const Case cases[] = {
        {ShortKey(), ""},
        {ShortKey("SH", "1042"), "SH1042"},
        {ShortKey("", 3), "3"},
        {ShortKey("TankBoom", 4), "TankBoom4"},
        {ShortKey("SH", std::numeric_limits<std::int64_t>::min()), "SH-9223372036854775808"},
        {ShortKey("TankBoom", std::numeric_limits<std::int64_t>::max()), "TankBoom9223372036854775807"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.key.View(), c.text);
        const PackedKey expected = PackedKey::Of(c.text);
        EXPECT_EQ(c.key.Packed().low, expected.low);
        EXPECT_EQ(c.key.Packed().high, expected.high);
        EXPECT_EQ(c.key.Packed().length, expected.length);
        EXPECT_EQ(c.key.Packed().hash, expected.hash);
    }
    // Text past the capacity is cut.
    const std::string longText(40, 'x');
    EXPECT_EQ(ShortKey(longText, "tail").View(), longText.substr(0, ShortKey::kCapacity));
}

}  // namespace
}  // namespace wyrmeld

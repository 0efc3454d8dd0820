#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <new>
#include <set>
#include <thread>
#include <vector>

#include "base/recycled.h"

namespace wyrmeld {
namespace {

// A recycled class that shows whether its constructor ran on the block.
struct Piece : Recycled<Piece> {
    explicit Piece(int value) : value(value) {}
    virtual ~Piece() = default;

    int value;
    double payload[4] = {1.0, 2.0, 3.0, 4.0};
};

// Larger than its base: its blocks are not the base's.
struct LargerPiece final : Piece {
    LargerPiece() : Piece(-1) {}

    char extra[64] = {};
};

TEST(Recycled, AFreedBlockIsHandedToTheNextObjectAndConstructedAfresh)
{
    auto first = std::make_unique<Piece>(1);
    first->payload[0] = 99.0;
    const void* block = first.get();
    first.reset();
    auto second = std::make_unique<Piece>(2);
    EXPECT_EQ(second.get(), block);
    EXPECT_EQ(second->value, 2);
    EXPECT_EQ(second->payload[0], 1.0);

    // The form that does not throw takes kept blocks too.
    second.reset();
    Piece* third = new (std::nothrow) Piece(3);
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(third, block);
    delete third;
}

TEST(Recycled, ObjectsOfADerivedSizeNeitherTakeNorKeepBlocks)
{
    auto piece = std::make_unique<Piece>(1);
    const void* block = piece.get();
    piece.reset();
    // Deleted through the base, as display lists delete their figures.
    std::unique_ptr<Piece> larger = std::make_unique<LargerPiece>();
    EXPECT_NE(static_cast<const void*>(larger.get()), block);
    EXPECT_EQ(larger->value, -1);
    larger.reset();
    auto again = std::make_unique<Piece>(2);
    EXPECT_EQ(again.get(), block);
}

// Many objects alive at once, some freed and more made, round after round:
// every object gets a block of its own, never one still in use.
TEST(Recycled, LiveObjectsNeverShareABlock)
{
    std::vector<std::unique_ptr<Piece>> pieces;
    std::vector<int> values;
    int next = 0;
    for (int round = 0; round < 3; ++round) {
        for (int i = 0; i < 1500; ++i) {
            pieces.push_back(std::make_unique<Piece>(next));
            values.push_back(next++);
        }
        std::set<const void*> blocks;
        for (const auto& piece : pieces)
            EXPECT_TRUE(blocks.insert(piece.get()).second);
        for (std::size_t i = 0; i < pieces.size(); i += 2) {
            pieces[i].reset();
            values[i] = -1;
        }
        std::erase(pieces, nullptr);
        std::erase(values, -1);
    }
    ASSERT_EQ(pieces.size(), values.size());
    for (std::size_t i = 0; i < pieces.size(); ++i)
        EXPECT_EQ(pieces[i]->value, values[i]) << i;
}

// Each thread keeps its own blocks and frees them when it ends (the
// sanitizer build reports any it leaves); an object made on one thread may be
// freed on another, whose next object then takes its block.
TEST(Recycled, ThreadsKeepTheirOwnBlocksAndFreeThemWhenTheyEnd)
{
    std::unique_ptr<Piece> handed;
    std::thread maker([&] {
        auto piece = std::make_unique<Piece>(7);
        const void* block = piece.get();
        piece.reset();
        handed = std::make_unique<Piece>(8);
        EXPECT_EQ(handed.get(), block);
        auto kept = std::make_unique<Piece>(9);
    });
    maker.join();
    ASSERT_NE(handed, nullptr);
    EXPECT_EQ(handed->value, 8);
    std::thread taker([&] {
        const void* block = handed.get();
        handed.reset();
        auto piece = std::make_unique<Piece>(10);
        EXPECT_EQ(piece.get(), block);
        EXPECT_EQ(piece->value, 10);
    });
    taker.join();
}

}  // namespace
}  // namespace wyrmeld

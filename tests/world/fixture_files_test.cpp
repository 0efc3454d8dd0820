#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/files.h"
#include "tests/world/fixture_programs.h"

namespace wyrmeld {
namespace {

// The .kvo fixtures of tests/data/world/ hold exactly the bytes of their
// programs. Run with WYRMELD_UPDATE_FIXTURES=1 to write them afresh.
TEST(FixtureFilesTest, HoldTheirProgramsBytes)
{
    const std::filesystem::path directory = std::filesystem::path(WYRMELD_TEST_DATA_DIR) / "world";
    const bool update = std::getenv("WYRMELD_UPDATE_FIXTURES") != nullptr;
    for (const test_support::FixtureFile& fixture : test_support::FixtureFiles()) {
        SCOPED_TRACE(fixture.name);
        const std::filesystem::path path = directory / fixture.name;
        if (update) {
            ASSERT_EQ(fixture.program.WriteFile(path.string()), 1);
        }
        EXPECT_EQ(test_support::ReadBytes(path), fixture.program.Bytes());
    }
}

}  // namespace
}  // namespace wyrmeld

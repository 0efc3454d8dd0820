/*
 * Checks that drawing a battle to a GIF in memory gives the same bytes as the command-line tool
 * does from the same battle saved to a file. The options are set twice, once as FrameOptions and
 * once as words of a command, and must stay in step. A range that starts past the battle's end
 * must fail with a reason.
 */
#include "replay/battle_gif.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/replay/battles.h"
#include "tests/support/directories.h"
#include "tests/support/files.h"
#include "tests/support/tool_run.h"

namespace wyrmeld {
namespace {

using test_support::BattleOfSources;
using test_support::SampleSource;

// The viewer's export and the command-line tool draw the same battle into the
// same bytes, for the whole battle and for a range with a scale.
TEST(BattleGif, IsTheRenderCommandsPicture)
{
    test_support::TemporaryDirectory folder;
    const BattleFile battle = BattleOfSources({SampleSource("chaser"), SampleSource("sitter")}, 400);
    const std::string battlePath = (folder.Path() / "duel.wyb").string();
    std::string reason;
    ASSERT_TRUE(WriteBattleFile(battlePath, battle, reason)) << reason;
    struct Case {
        std::int64_t from;
        std::optional<std::int64_t> to;
        int scale;
    };
    for (const Case& entry : {Case{1, std::nullopt, 1}, Case{3, 40, 2}}) {
        SCOPED_TRACE(entry.from);
        FrameOptions options;
        options.from = entry.from;
        // An entry without an end keeps the default end of FrameOptions, just as the command then
        // gets no --to.
        options.to = entry.to.value_or(options.to);
        options.scale = entry.scale;
        const std::optional<std::vector<std::uint8_t>> bytes = RenderBattleGif(battle, options, reason);
        ASSERT_TRUE(bytes) << reason;
        const std::string gifPath = (folder.Path() / "duel.gif").string();
        std::vector<std::string> words = {
            "render", "--from",  std::to_string(entry.from), "--scale", std::to_string(entry.scale), "-o",
            gifPath,  battlePath};
        // The option goes in right behind the command word, ahead of the file names.
        if (entry.to)
            words.insert(words.begin() + 1, {"--to", std::to_string(*entry.to)});
        const test_support::ToolRun run = test_support::RunTool(words);
        ASSERT_EQ(run.status, 0) << run.err;
        // Compared inside EXPECT_TRUE, so a difference does not print the bytes of both pictures.
        EXPECT_TRUE(test_support::ReadBytes(gifPath) == *bytes);
    }
}

TEST(BattleGif, ARangeAfterTheEndIsRefused)
{
    const BattleFile battle = BattleOfSources({std::string(test_support::kCounterSource)}, 30);
    FrameOptions options;
    // The battle is limited to 30 ticks, so 31 is the first tick that cannot exist.
    options.from = 31;
    std::string reason;
    EXPECT_FALSE(RenderBattleGif(battle, options, reason));
    EXPECT_NE(reason.find("no tick to draw"), std::string::npos) << reason;
}

}  // namespace
}  // namespace wyrmeld

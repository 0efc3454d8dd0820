// `wyrmeld render`: a battle drawn into an animated GIF that decodes with
// the right frames, or into PNG files; bad arguments refused with one line.
#include <gtest/gtest.h>

#include <gif_lib.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/directories.h"
#include "tests/support/files.h"
#include "tests/support/tool_run.h"

namespace {

namespace fs = std::filesystem;

using wyrmeld::test_support::ReadText;
using wyrmeld::test_support::RunTool;
using wyrmeld::test_support::ToolRun;
using wyrmeld::test_support::WorkingDirectory;

const fs::path kFixtures = fs::path(WYRMELD_TEST_DATA_DIR) / "world";

// Gives each test its own copies of the robots and World.Cfg. The tests use relative names such as
// duel.gif, so they rely on directory_ being the current directory while the fixture lives.
class RenderCommandTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Copies keep the shared fixtures out of reach: one refused command names shooter.kvo
        // itself as its output.
        for (const char* name : {"shooter.kvo", "talker.kvo"})
            fs::copy_file(kFixtures / name, directory_.Path() / name);
        fs::copy_file(kFixtures / "World.Cfg", directory_.Path() / "World.Cfg");
    }

    WorkingDirectory directory_;
};

struct Decoded {
    // Stays -1 when the file cannot be opened or decoded, which no expected count can equal.
    int frames = -1;
    int width = 0;
    // One entry per picture, in hundredths of a second, the unit GIF stores.
    std::vector<int> delays;
};

Decoded Decode(const std::string& path)
{
    Decoded decoded;
    int error = 0;
    GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
    if (gif == nullptr)
        return decoded;
    // Slurping reads the whole file, so ImageCount and the saved extension blocks are filled in
    // only after it succeeds.
    if (DGifSlurp(gif) == GIF_OK) {
        decoded.frames = gif->ImageCount;
        decoded.width = gif->SWidth;
        for (int index = 0; index < gif->ImageCount; ++index) {
            GraphicsControlBlock control;
            DGifSavedExtensionToGCB(gif, index, &control);
            decoded.delays.push_back(control.DelayTime);
        }
    }
    // Reached after a failed slurp too, so the handle is released either way.
    DGifCloseFile(gif, &error);
    return decoded;
}

TEST_F(RenderCommandTest, TheGifHoldsOnePictureATickAtTheWindowsPace)
{
    // The duel is decided at tick 45 and lingers to tick 94.
    struct Case {
        std::vector<std::string> range;
        // Ticks of the range that fall within 1 to 4; each is drawn as two pictures with a delay
        // of 50.
        int startupTicks;
        // Ticks of the range from 5 on, each drawn as one picture with a delay of 10.
        int battleTicks;
        int width;
    };
    // For --from 3 --to 6, ticks 3 and 4 give two pictures each and 5 and 6 one each: 6 frames,
    // with delays 50 four times and then 10 twice. The full battle gives 2 * 4 + 90 = 98 frames.
    const std::vector<Case> cases = {
        {{}, 4, 90, 500},
        {{"--from", "3", "--to", "6"}, 2, 2, 500},
        {{"--from", "10", "--to", "19", "--scale", "2"}, 0, 10, 1000},
        {{"--from", "93"}, 0, 2, 500},
    };
    // The counts above depend on the battle ending at tick 94, so that is settled first; a changed
    // ending fails here and not as a puzzling frame count.
    const ToolRun battle = RunTool({"battle", "--json", "--quiet", "shooter.kvo", "talker.kvo"});
    ASSERT_NE(battle.out.find("\"ticks\":94"), std::string::npos) << battle.out;
    for (const Case& test : cases) {
        std::vector<std::string> words = {"render", "-o", "duel.gif"};
        words.insert(words.end(), test.range.begin(), test.range.end());
        words.insert(words.end(), {"shooter.kvo", "talker.kvo"});
        // The word count tells the cases apart: 5, 9, 11 and 7.
        SCOPED_TRACE(words.size());
        const ToolRun run = RunTool(words);
        // Every case writes the same duel.gif, so going on after a failed run could decode the
        // picture of the case before.
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out + run.err, "");
        const Decoded gif = Decode("duel.gif");
        EXPECT_EQ(gif.frames, 2 * test.startupTicks + test.battleTicks);
        EXPECT_EQ(gif.width, test.width);
        std::vector<int> delays(static_cast<std::size_t>(2 * test.startupTicks), 50);
        delays.insert(delays.end(), static_cast<std::size_t>(test.battleTicks), 10);
        EXPECT_EQ(gif.delays, delays);
    }
}

// Files are numbered by picture from 1, not by tick: tick 4 gives two pictures and ticks 5 and 6
// one each, hence four files.
TEST_F(RenderCommandTest, PngWritesOneFileAPicture)
{
    const ToolRun run =
        RunTool({"render", "--png", "out/frames", "--from", "4", "--to", "6", "shooter.kvo", "talker.kvo"});
    ASSERT_EQ(run.status, 0) << run.err;
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator("out/frames"))
        names.push_back(entry.path().filename().string());
    // A directory iterator promises no order; the zero-padded names sort into picture order.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"frame-000001.png", "frame-000002.png", "frame-000003.png",
                                               "frame-000004.png"}));
    const std::string png = ReadText("out/frames/frame-000004.png");
    // The size fields read below occupy bytes 16 to 23, after the 8-byte signature and the header
    // chunk's length and type.
    ASSERT_GT(png.size(), 24u);
    EXPECT_EQ(png.substr(0, 8), "\x89PNG\r\n\x1a\n");
    // The header's width and height, big-endian: 500 by 500.
    EXPECT_EQ(png.substr(16, 8), std::string("\0\0\x01\xf4\0\0\x01\xf4", 8));
}

TEST_F(RenderCommandTest, BadArgumentsAreRefusedWithOneLine)
{
    // A folder under the output's name gives a path that exists but cannot be written as a file.
    fs::create_directories("folder.gif");
    struct Case {
        std::vector<std::string> words;
        // Only the start of the expected message; the tool may add more on the same line.
        std::string error;
        int status;
    };
    const std::vector<Case> cases = {
        {{"shooter.kvo"}, "wyrmeld render: give one of -o FILE.gif and --png DIR", 2},
        {{"-o", "a.gif", "--png", "d", "shooter.kvo"}, "wyrmeld render: give one of -o FILE.gif and --png DIR", 2},
        {{"-o", "a.gif"}, "wyrmeld render: no SLOT given", 2},
        {{"-o"}, "wyrmeld render: -o needs a file name", 2},
        {{"-o", "a.gif", "--scale", "9", "shooter.kvo"}, "wyrmeld render: --scale needs a whole number from 1 to 8", 2},
        {{"-o", "a.gif", "--scale", "0", "shooter.kvo"}, "wyrmeld render: --scale needs a whole number from 1 to 8", 2},
        {{"-o", "a.gif", "--from", "0", "shooter.kvo"}, "wyrmeld render: --from needs a whole number of 1 or more", 2},
        {{"-o", "a.gif", "--to", "x", "shooter.kvo"}, "wyrmeld render: --to needs a whole number of 1 or more", 2},
        {{"-o", "a.gif", "--from", "5", "--to", "4", "shooter.kvo"}, "wyrmeld render: --to is before --from", 2},
        {{"-o", "a.gif", "--bogus", "shooter.kvo"}, "wyrmeld render: unknown option '--bogus'", 2},
        {{"-o", "a.gif", "missing.kvo"}, "wyrmeld render: cannot read robot program 'missing.kvo'", 2},
        {{"-o", "a.gif", "missing.wyb"}, "wyrmeld render: cannot read battle file 'missing.wyb'", 2},
        {{"-o", "shooter.kvo", "shooter.kvo"}, "wyrmeld render: cannot write 'shooter.kvo'", 2},
        {{"-o", "folder.gif", "--to", "5", "shooter.kvo"}, "wyrmeld render: cannot write 'folder.gif'", 2},
        {{"-o", "no/such/a.gif", "--to", "5", "shooter.kvo"}, "wyrmeld render: cannot write 'no/such/a.gif'", 1},
        {{"-o", "a.gif", "--from", "95", "shooter.kvo", "talker.kvo"},
         "wyrmeld render: no tick to draw: the battle ended at tick 94, before --from 95",
         2},
        {{"--png", "shooter.kvo", "shooter.kvo"}, "wyrmeld render: cannot make folder 'shooter.kvo'", 2},
    };
    // Kept to show at the end that no refused command changed the robot program, though two of
    // them name it as output.
    const std::string program = ReadText("shooter.kvo");
    for (const Case& test : cases) {
        std::vector<std::string> words = {"render"};
        words.insert(words.end(), test.words.begin(), test.words.end());
        SCOPED_TRACE(test.error);
        const ToolRun run = RunTool(words);
        EXPECT_EQ(run.status, test.status);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err.rfind(test.error, 0), 0u) << run.err;
        // The first newline must be the last character, so there is exactly one line. Empty output
        // would pass this check, as npos equals size() - 1 there, but the prefix check above
        // catches it.
        EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
        // Holds for the --from 95 case too, where the message already knows the battle's last
        // tick.
        EXPECT_FALSE(fs::exists("a.gif"));
    }
    EXPECT_EQ(ReadText("shooter.kvo"), program);
}

}  // namespace

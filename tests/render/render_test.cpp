// The headless painter: a battle's pictures show every robot in its colour
// where the battle has it, and the figures keep the window's shapes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <gif_lib.h>

#include "base/integer.h"
#include "compiler/compiler.h"
#include "render/battle_frames.h"
#include "render/image_files.h"
#include "render/raster_context.h"
#include "robot/tank.h"
#include "world/display_objects.h"

namespace wyrmeld {
namespace {

namespace fs = std::filesystem;

// Compiles four of the shipped robots against the shipped dictionary, afresh on each call. The
// order of the names is the order of the slots handed to the driver.
std::vector<RobotProgram> Samples()
{
    const fs::path data = WYRMELD_DATA_DIR;
    std::vector<RobotProgram> slots;
    for (const char* name : {"chaser", "dodger", "wallrunner", "turret"}) {
        const CompileResult result =
            CompileSource((data / "robots" / (std::string(name) + ".dna")).string(), (data / "Tavrin10.GOD").string());
        slots.push_back(RobotProgram{name, result.program});
    }
    return slots;
}

// True when an effect (a shell, an explosion) or another robot with its
// shield lies near enough to cover the robot's centre.
bool FigureNear(const BattleDriver& driver, const Tank& robot)
{
    // Nearness is a box, not a circle: both the x and the y distance must be below the limit.
    // Another robot counts within 30 units and an effect within 60, so an effect at (50, 50) from
    // the robot hides it, while one at (0, 60) does not.
    const double x = robot.X();
    const double y = robot.Y();
    bool near = false;
    // The robot is itself in the roster, at distance 0, so without the address comparison it would
    // count as its own neighbour and no pixel would ever be checked.
    driver.GetWorld().roster.ForEach([&](std::string_view, const std::unique_ptr<Tank>& other) {
        if (other.get() != &robot && std::abs(other->X() - x) < 30 && std::abs(other->Y() - y) < 30)
            near = true;
    });
    // The driver comes in const, but Effects() is called on a non-const one, hence the cast; the
    // loop only reads positions.
    const_cast<BattleDriver&>(driver).Effects().ForEach([&](std::string_view, const DisplayObject& figure) {
        const DisplayPair at = figure.Position();
        if (std::abs(at.x - x) < 60 && std::abs(at.y - y) < 60)
            near = true;
    });
    return near;
}

TEST(Render, EveryFrameShowsEachRobotInItsColourWhereTheBattleHasIt)
{
    for (const int scale : {1, 2}) {
        SCOPED_TRACE("scale " + std::to_string(scale));
        // The painter must exist before the driver that takes it, yet its callback has to look
        // into that driver. The pointer closes the circle: it is set after the driver is built and
        // before Start, so it is valid once pictures arrive.
        BattleDriver* running = nullptr;
        int checked = 0;
        int frames = 0;
        FrameOptions options;
        options.scale = scale;
        FramePainter painter(options, [&](const RasterImage& frame, int delay, std::int64_t tick) {
            ++frames;
            EXPECT_EQ(frame.width, 500 * scale);
            EXPECT_EQ(frame.height, 500 * scale);
            // The arena's outline is black, its inside white where nothing is.
            EXPECT_EQ(frame.At(0, 0), (Colour{0, 0, 0}));
            EXPECT_EQ(frame.At(frame.width - 1, frame.height / 2), (Colour{0, 0, 0}));
            // Only the second picture of a start-up tick and the battle's show robots.
            const bool startup = delay == kStartupHalfDelay;
            // Pictures are counted from 1 and a start-up tick gives two, so the first of each pair
            // has an odd number. It counts as a frame but has no robots to check; returning true
            // lets the painting go on.
            if (startup && frames % 2 == 1)
                return true;
            running->GetWorld().roster.ForEach([&](std::string_view, const std::unique_ptr<Tank>& robot) {
                if (FigureNear(*running, *robot))
                    return;
                // The position becomes an integer before it is scaled, so at scale 2 the pixel
                // looked at has even coordinates.
                const int x = ToInt32(robot->X()) * scale;
                const int y = ToInt32(robot->Y()) * scale;
                ++checked;
                EXPECT_EQ(frame.At(x, y), RobotColour(robot->Number()))
                    << "robot " << robot->Number() << " at tick " << tick << " (" << robot->X() << ", " << robot->Y()
                    << ")";
            });
            return true;
        });
        BattleDriver driver(painter);
        running = &driver;
        driver.Start((fs::path(WYRMELD_DATA_DIR) / "World.Cfg").string(), Samples());
        // Ends when the battle has no timer left, after 700 events, or when an event did not run;
        // the cap keeps the test short.
        while (driver.Running() != BattleTimer::None && driver.EventsRun() < 700 && driver.RunNextEvent().ran) {
        }
        // A start-up event gives two pictures and a battle event one, so the total is twice the
        // start-up events plus the events run after them.
        EXPECT_EQ(frames, 2 * BattleDriver::kStartupEvents + (driver.EventsRun() - BattleDriver::kStartupEvents));
        // Most robots of most frames lie clear of shells: the check was not empty.
        EXPECT_GT(checked, frames);
    }
}

TEST(Render, FiguresKeepTheWindowsShapes)
{
    RasterImage image(100, 100);
    RasterContext context(image);
    context.SetLogicalSize(50, 50);  // two pixels per unit
    context.OutlinedRectangle(0, 0, 50, 50);
    // The four numbers are two corners: units 10 to 20 become pixels 20 to 39. So (20, 30) and
    // (39, 30) are the outline's leftmost and rightmost points, and (21, 21) lies in the box's
    // corner outside the curve.
    context.Ellipse(10, 10, 20, 20);
    // Units 30 to 32 by 30 to 31 cover pixels 60 to 63 by 60 to 61.
    context.FillRectangle(30, 30, 32, 31, Colour{0, 0, 255});
    context.SetClip(1, 1, 40, 40);
    // Unclipped this would fill pixels 76 to 89; the clip ends at unit 40, so only 76 to 79 turn
    // red.
    context.FillRectangle(38, 38, 45, 45, Colour{255, 0, 0});
    context.ResetClip();
    struct Case {
        int x;
        int y;
        Colour colour;
    };
    const Colour black{0, 0, 0};
    const Colour white{255, 255, 255};
    const Colour blue{0, 0, 255};
    const Colour red{255, 0, 0};
    const Case cases[] = {
        {0, 0, black},   {99, 99, black}, {50, 0, black},  {1, 1, white},    // the arena's outline
        {30, 30, white}, {20, 30, black}, {39, 30, black}, {30, 20, black},  // the ellipse: outline and fill
        {21, 21, white}, {60, 60, blue},  {63, 61, blue},  {64, 60, white},  // a filled rectangle, end excluded
        {60, 62, white}, {79, 79, red},   {80, 80, white}, {76, 76, red},    // clipped at the clip's end
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(std::to_string(test.x) + ", " + std::to_string(test.y));
        EXPECT_EQ(image.At(test.x, test.y), test.colour);
    }
}

TEST(Render, AGifHoldsItsFramesWithTheirDelays)
{
    RasterImage first(20, 10);
    RasterImage second(20, 10, Colour{0, 255, 0});
    GifAnimation animation(20, 10);
    ASSERT_TRUE(animation.AddFrame(first, 50));
    ASSERT_TRUE(animation.AddFrame(second, 10));
    // A frame of another size is refused, and the refusal sticks: Finish then fails with its
    // reason, although two good frames were added before. That is why the rest of the test needs a
    // new animation.
    EXPECT_FALSE(animation.AddFrame(RasterImage(5, 5), 10));
    std::string reason;
    EXPECT_FALSE(animation.Finish(reason));
    EXPECT_EQ(reason, "a frame is not the size of the animation");

    GifAnimation good(20, 10);
    ASSERT_TRUE(good.AddFrame(first, 50));
    ASSERT_TRUE(good.AddFrame(second, 10));
    std::optional<std::vector<std::uint8_t>> bytes = good.Finish(reason);
    ASSERT_TRUE(bytes) << reason;
    struct Reader {
        const std::vector<std::uint8_t>* bytes;
        std::size_t at = 0;
    } reader{&*bytes};
    int error = 0;
    // giflib takes a plain function pointer, so the lambda captures nothing and finds the reader
    // through UserData.
    GifFileType* gif = DGifOpen(
        &reader,
        [](GifFileType* file, GifByteType* out, int length) {
            auto* state = static_cast<Reader*>(file->UserData);
            // Near the end fewer bytes are left than giflib asks for; the copy is cut to what
            // remains and the smaller count tells giflib so.
            const std::size_t count =
                std::min<std::size_t>(static_cast<std::size_t>(length), state->bytes->size() - state->at);
            std::copy_n(state->bytes->data() + state->at, count, out);
            state->at += count;
            return static_cast<int>(count);
        },
        &error);
    ASSERT_NE(gif, nullptr);
    ASSERT_EQ(DGifSlurp(gif), GIF_OK);
    ASSERT_EQ(gif->ImageCount, 2);
    EXPECT_EQ(gif->SWidth, 20);
    EXPECT_EQ(gif->SHeight, 10);
    const int delays[] = {50, 10};
    const Colour colours[] = {{255, 255, 255}, {0, 255, 0}};
    for (int index = 0; index < 2; ++index) {
        GraphicsControlBlock control;
        ASSERT_EQ(DGifSavedExtensionToGCB(gif, index, &control), GIF_OK);
        EXPECT_EQ(control.DelayTime, delays[index]);
        // With rows of 20 pixels, index 37 is column 17 of row 1. Both frames are of one colour,
        // so any pixel would serve.
        const GifColorType colour = gif->SColorMap->Colors[gif->SavedImages[index].RasterBits[37]];
        EXPECT_EQ((Colour{colour.Red, colour.Green, colour.Blue}), colours[index]);
    }
    DGifCloseFile(gif, &error);
}

}  // namespace
}  // namespace wyrmeld

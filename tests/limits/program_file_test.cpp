// Program files a hostile player could hand the runtime: sizes that a 32-bit
// size would wrap to something harmless-looking, paths that are no regular
// file, and paths far longer than any buffer.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "machine/control_parts.h"
#include "machine/program_builder.h"
#include "tests/limits/limits_support.h"
#include "world/world.h"

namespace wyrmeld::test_support {
namespace {

const std::string kShippedConfiguration = WYRMELD_DATA_DIR "/World.Cfg";

// Loads the path into the machine and returns what the load printed.
std::string LoadPrinting(ControlParts& machine, const std::string& path, int& result)
{
    ::testing::internal::CaptureStdout();
    result = machine.LoadTCL(path);
    return ::testing::internal::GetCapturedStdout();
}

// A file of the given size that holds a valid program at its start and
// nothing on disk beyond it.
bool MakeSparseFile(const std::string& path, std::uintmax_t size)
{
    ProgramBuilder program;
    program.Load(5.0).Store(3).Jump(0);
    if (program.WriteFile(path) != 1)
        return false;
    std::error_code error;
    std::filesystem::resize_file(path, size, error);
    return !error;
}

std::vector<std::uint8_t> SmallProgram()
{
    ProgramBuilder program;
    program.Load(1.0).Jump(0);
    return program.Bytes();
}

TEST(ProgramFileLimits, SizesBeyondTheCounterFailWithoutWrapping)
{
    // Each size, taken modulo 2^32, would look like an image that loads: an
    // empty one, the 32-byte program at the file's start, or a tiny one.
    struct Case {
        const char* name;
        std::uintmax_t size;
    };
    const Case cases[] = {
        {"2^31 + 8", (std::uintmax_t{1} << 31) + 8},
        {"2^32", std::uintmax_t{1} << 32},
        {"2^32 + 32", (std::uintmax_t{1} << 32) + 32},
        {"2^33 + 1", (std::uintmax_t{1} << 33) + 1},
    };
    ScratchDirectory directory;
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        const std::string path = directory.File("huge.kvo");
        if (!MakeSparseFile(path, test.size))
            GTEST_SKIP() << "no sparse files here";
        ControlParts machine;
        ASSERT_EQ(machine.LoadImage(SmallProgram()), 1);
        int result = 0;
        EXPECT_EQ(LoadPrinting(machine, path, result), "ControlParts::LoadTCL can not malloc\n");
        EXPECT_EQ(result, -1);
        // The machine keeps the program it had.
        EXPECT_EQ(machine.Image(), SmallProgram());
        EXPECT_EQ(machine.Counter().upper, 23);
        std::filesystem::remove(path);
    }
}

TEST(ProgramFileLimits, PathsThatAreNoRegularFileFailToOpen)
{
    ScratchDirectory directory;
    std::filesystem::create_directories(directory.Path() / "robot.kvo");
    // A path through a file, a directory, a device that never ends, and a
    // path far longer than any path buffer.
    const std::string notAFile = directory.Write("plain", "x");
    const std::string paths[] = {
        directory.File("robot.kvo"),
        notAFile + "/robot.kvo",
        "/dev/zero",
        directory.File(std::string(5000, 'n') + ".kvo"),
        "",
    };
    for (const std::string& path : paths) {
        SCOPED_TRACE(path.substr(0, 80));
        ControlParts machine;
        int result = 0;
        EXPECT_EQ(LoadPrinting(machine, path, result), "ControlParts::LoadTCL can not open " + path + "\n");
        EXPECT_EQ(result, -1);
        EXPECT_TRUE(machine.Image().empty());
    }
}

TEST(ProgramFileLimits, ARobotWhoseProgramCannotBeLoadedStaysOutAndUsesUpItsNumber)
{
    ScratchDirectory directory;
    const std::string huge = directory.File("huge.kvo");
    if (!MakeSparseFile(huge, (std::uintmax_t{1} << 32) + 32))
        GTEST_SKIP() << "no sparse files here";
    std::filesystem::create_directories(directory.Path() / "folder.kvo");
    ProgramBuilder program;
    program.Label("idle").Jump("idle");
    const std::string good = directory.File("good.kvo");
    ASSERT_EQ(program.WriteFile(good), 1);

    World world;
    ::testing::internal::CaptureStdout();
    world.AddRobot(kShippedConfiguration, huge);
    world.AddRobot(kShippedConfiguration, directory.File("folder.kvo"));
    world.AddRobot(kShippedConfiguration, directory.File("missing.kvo"));
    world.AddRobot(kShippedConfiguration, good);
    const std::string printed = ::testing::internal::GetCapturedStdout();

    EXPECT_EQ(printed, "ControlParts::LoadTCL can not malloc\n"
                       "ControlParts::LoadTCL can not open " +
                           directory.File("folder.kvo") +
                           "\n"
                           "ControlParts::LoadTCL can not open " +
                           directory.File("missing.kvo") + "\n");
    EXPECT_EQ(world.nextNumber, 5);
    EXPECT_EQ(world.FindRobot(1), nullptr);
    EXPECT_EQ(world.FindRobot(2), nullptr);
    EXPECT_EQ(world.FindRobot(3), nullptr);
    EXPECT_NE(world.FindRobot(4), nullptr);
    EXPECT_TRUE(world.messages.IsEmpty());
}

}  // namespace
}  // namespace wyrmeld::test_support

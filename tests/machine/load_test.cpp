/*
 * Checks loading a program from a file with ControlParts::LoadTCL: the result code, the line
 * reported on failure, and the image and counter left in the machine. The fixture gives each test
 * a temporary directory and captures standard output around the load. Failures are provoked with
 * real file system objects, such as a directory, a pipe and a sparse file, and tests that depend
 * on the host skip themselves where it cannot provide them.
 */
#include "machine/control_parts.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include "machine/program_builder.h"
#include "tests/support/directories.h"

namespace wyrmeld {
namespace {

namespace fs = std::filesystem;

class LoadTCL : public ::testing::Test {
protected:
    // Only forms the path; the file exists once a test creates it.
    std::string PathOf(const std::string& name) const { return (directory_.Path() / name).string(); }

    // Loads the path and returns what the load printed.
    std::string Load(ControlParts& machine, const std::string& path, int expected)
    {
        ::testing::internal::CaptureStdout();
        // The load must run between starting and ending the capture. Its result is checked
        // afterwards with EXPECT, since ASSERT cannot be used in a function that returns a value.
        const int result = machine.LoadTCL(path);
        const std::string output = ::testing::internal::GetCapturedStdout();
        EXPECT_EQ(result, expected);
        return output;
    }

    test_support::TemporaryDirectory directory_;
};

TEST_F(LoadTCL, LoadsAFileAsTheWholeImage)
{
    ProgramBuilder program;
    program.Load(5.0).Store(3).Jump(0);
    const std::string path = PathOf("robot.kvo");
    ASSERT_EQ(program.WriteFile(path), 1);
    ControlParts machine;
    EXPECT_EQ(Load(machine, path, 1), "");
    EXPECT_EQ(machine.Image(), program.Bytes());
    EXPECT_EQ(machine.Counter().value, 0);
    // The upper bound is the offset of the last byte: 16 + 8 + 8 bytes give 31.
    EXPECT_EQ(machine.Counter().upper, 31);
    ProgramRequest request;
    // One step each for Load, Store and Jump; the Store is what puts 5.0 into variable 3.
    for (int step = 0; step < 3; ++step)
        machine.Step(request);
    EXPECT_EQ(machine.Variable(3), 5.0);
}

TEST_F(LoadTCL, LoadsAnEmptyFile)
{
    const std::string path = PathOf("empty.kvo");
    ASSERT_EQ(ProgramBuilder().WriteFile(path), 1);
    ControlParts machine;
    EXPECT_EQ(Load(machine, path, 1), "");
    // An empty image is a valid program whose upper bound is size minus one, so -1. Stepping it
    // makes no request and leaves the counter at 0.
    EXPECT_EQ(machine.Counter().upper, -1);
    ProgramRequest request;
    machine.Step(request);
    EXPECT_EQ(request.code, 0);
    EXPECT_EQ(machine.Counter().value, 0);
}

TEST_F(LoadTCL, MissingFileCanNotOpen)
{
    const std::string path = PathOf("missing.kvo");
    ControlParts machine;
    EXPECT_EQ(Load(machine, path, -1), "ControlParts::LoadTCL can not open " + path + "\n");
}

TEST_F(LoadTCL, DirectoryCanNotOpen)
{
    ControlParts machine;
    const std::string path = directory_.Path().string();
    EXPECT_EQ(Load(machine, path, -1), "ControlParts::LoadTCL can not open " + path + "\n");
}

TEST_F(LoadTCL, PipeCanNotOpenAndDoesNotBlock)
{
    const std::string path = PathOf("pipe.kvo");
    // Opening a pipe for reading normally waits for a writer, and there is none here, so a load
    // that blocked would hang this test instead of failing it.
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    ControlParts machine;
    EXPECT_EQ(Load(machine, path, -1), "ControlParts::LoadTCL can not open " + path + "\n");
}

TEST_F(LoadTCL, FileShorterThanItsSizeCanNotRead)
{
    // Kernel attribute files report a size of a page and read much less.
    const char* candidates[] = {"/sys/kernel/mm/transparent_hugepage/enabled", "/sys/power/state",
                                "/sys/kernel/profiling"};
    for (const char* path : candidates) {
        std::error_code error;
        // On an error file_size returns the largest value, which also differs from 4096, so a
        // missing candidate is passed over.
        if (fs::file_size(path, error) != 4096 || error || ::access(path, R_OK) != 0)
            continue;
        // The first usable candidate decides the test; this message carries no path.
        ControlParts machine;
        EXPECT_EQ(Load(machine, path, -1), "ControlParts::LoadTCL can not read\n");
        return;
    }
    GTEST_SKIP() << "no file here reads shorter than its size";
}

TEST_F(LoadTCL, FileTooLargeForTheCounterCanNotMalloc)
{
    // A sparse file one byte past the largest image: refused before any allocation.
    const std::string path = PathOf("huge.kvo");
    ASSERT_EQ(ProgramBuilder().WriteFile(path), 1);
    std::error_code error;
    // The largest image is 2^31 bytes, whose upper bound 2^31 - 1 still fits a signed 32-bit
    // counter. The shift is done in uintmax_t because it would overflow an int.
    fs::resize_file(path, (std::uintmax_t{1} << 31) + 1, error);
    if (error)
        GTEST_SKIP() << "cannot make a sparse file here: " << error.message();
    ControlParts machine;
    EXPECT_EQ(Load(machine, path, -1), "ControlParts::LoadTCL can not malloc\n");
}

// A program that keeps standard output for its results takes the reports
// itself: the same lines, none of them on standard output.
std::string received;
// The receiver is a plain function without a context argument, so it collects into a variable at
// namespace scope. The line arrives with its newline.
void Receive(std::string_view line) { received += line; }

TEST_F(LoadTCL, AReceiverTakesTheReportsInsteadOfStandardOutput)
{
    const std::string path = PathOf("missing.kvo");
    // The string outlives a single test, so text from an earlier run has to go first.
    received.clear();
    SetLoadReportReceiver(Receive);
    ControlParts machine;
    const std::string printed = Load(machine, path, -1);
    // Restored before the checks, so that later loads report to standard output again whatever the
    // checks find.
    SetLoadReportReceiver(nullptr);
    EXPECT_EQ(printed, "");
    EXPECT_EQ(received, "ControlParts::LoadTCL can not open " + path + "\n");
    // Back to the default.
    EXPECT_EQ(Load(machine, path, -1), "ControlParts::LoadTCL can not open " + path + "\n");
}

TEST_F(LoadTCL, FailedLoadKeepsThePreviousProgram)
{
    ProgramBuilder program;
    program.Load(1.0).Jump(0);
    ControlParts machine;
    ASSERT_EQ(machine.LoadImage(program.Bytes()), 1);
    Load(machine, PathOf("missing.kvo"), -1);
    EXPECT_EQ(machine.Image(), program.Bytes());
    // Still the bound of the 24-byte program loaded first, so the failed load changed neither the
    // image nor its limits.
    EXPECT_EQ(machine.Counter().upper, 23);
}

}  // namespace
}  // namespace wyrmeld

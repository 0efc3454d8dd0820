// How the tool treats files and failures: inputs are never outputs, outputs
// are whole or not there, read and write errors are errors, and every exit
// status tells the truth. Checked by running the built tool, with real pipes,
// FIFOs, a full file system and injected read errors.
#include <gtest/gtest.h>

#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "compiler/compiler.h"
#include "tests/support/directories.h"
#include "tests/support/files.h"
#include "tests/support/tool_run.h"

namespace {

namespace fs = std::filesystem;

using wyrmeld::test_support::ReadText;
using wyrmeld::test_support::ShellQuoted;
using wyrmeld::test_support::ToolRun;
using wyrmeld::test_support::WorkingDirectory;
using wyrmeld::test_support::WriteText;

const fs::path kDataDirectory = WYRMELD_DATA_DIR;
const fs::path kShippedDictionary = kDataDirectory / "Tavrin10.GOD";
const fs::path kShippedConfiguration = kDataDirectory / "World.Cfg";

// Runs a shell command line in which $W stands for the tool; its output and
// errors are caught outside the working directory.
ToolRun RunShell(const std::string& script)
{
    const std::string capture = (fs::temp_directory_path() / ("wyrmeld-shell-" + std::to_string(::getpid()))).string();
    // LeakSanitizer cannot run under ptrace, so the tool goes without it when
    // strace starts it (sanitizer builds only; elsewhere the variable is unused).
    const std::string command = "W=" + ShellQuoted(WYRMELD_BINARY) +
                                "; strace() { ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0\" "
                                "command strace \"$@\"; }; (" +
                                script + ") >" + ShellQuoted(capture + ".out") + " 2>" + ShellQuoted(capture + ".err") +
                                " </dev/null";
    const int raw = std::system(command.c_str());
    ToolRun run;
    run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    run.out = ReadText(capture + ".out");
    run.err = ReadText(capture + ".err");
    std::error_code ignored;
    fs::remove(capture + ".out", ignored);
    fs::remove(capture + ".err", ignored);
    return run;
}

// The sanitizers reserve far more address space than any memory limit lets
// a program have.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kMemoryLimitsWork = false;
#else
constexpr bool kMemoryLimitsWork = true;
#endif

bool HaveStrace() { return std::system("strace -V >/dev/null 2>&1") == 0; }

// One line on standard error, naming the command, holding every piece.
void ExpectOneErrorLine(const ToolRun& run, std::string_view command, const std::vector<std::string>& pieces)
{
    ASSERT_FALSE(run.err.empty());
    EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
    EXPECT_EQ(run.err.rfind("wyrmeld " + std::string(command) + ": ", 0), 0u) << run.err;
    for (const std::string& piece : pieces)
        EXPECT_NE(run.err.find(piece), std::string::npos) << "'" << piece << "' not in: " << run.err;
}

// No temporary file is left beside the outputs.
void ExpectNoTemporaryFiles(const fs::path& folder)
{
    for (const fs::directory_entry& entry : fs::directory_iterator(folder))
        EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << entry.path();
}

// A small tmpfs of 8 KiB, mounted for the test's life where mounting is
// allowed.
class FullDisk {
public:
    explicit FullDisk(const fs::path& at) : path_(at)
    {
        fs::create_directories(at);
        mounted_ = ::mount("tmpfs", at.c_str(), "tmpfs", 0, "size=8k") == 0;
        if (!mounted_)
            reason_ = std::strerror(errno);
    }
    FullDisk(const FullDisk&) = delete;
    FullDisk& operator=(const FullDisk&) = delete;
    ~FullDisk()
    {
        if (mounted_)
            ::umount(path_.c_str());
    }
    bool Mounted() const { return mounted_; }
    const std::string& Reason() const { return reason_; }

private:
    fs::path path_;
    bool mounted_ = false;
    std::string reason_;
};

// A source of many lines whose program is far larger than 8 KiB.
std::string LongSource(int lines)
{
    std::string text;
    for (int line = 0; line < lines; ++line)
        text += "LET A" + std::to_string(line % 50) + " = " + std::to_string(line) + "+1\n";
    return text;
}

class FilesAndFailures : public ::testing::Test {
protected:
    void SetUp() override
    {
        fs::copy_file(kShippedDictionary, Path("Tavrin10.GOD"));
        fs::copy_file(kShippedConfiguration, Path("World.Cfg"));
        fs::copy_file(kDataDirectory / "robots" / "chaser.dna", Path("chaser.dna"));
        fs::copy_file(kDataDirectory / "robots" / "turret.dna", Path("turret.dna"));
        ASSERT_EQ(RunShell("$W compile chaser.dna && $W compile turret.dna").status, 0);
    }

    fs::path Path(std::string_view name) const { return directory_.Path() / name; }

    WorkingDirectory directory_;
};

// The bytes of two passes over files, as the compiler window makes them.
std::string TwoFilePasses(const fs::path& source, const fs::path& dictionary, const fs::path& output)
{
    wyrmeld::Compiler compiler(dictionary.string());
    compiler.Compile(source.string(), output.string());
    compiler.Compile(source.string(), output.string());
    return ReadText(output);
}

// Reading the source once into memory gives the bytes and diagnostics of two
// passes over the file, for every sample and every compiler golden program.
TEST_F(FilesAndFailures, OneReadGivesTheBytesOfTwoFilePasses)
{
    std::vector<fs::path> sources;
    for (const fs::path& folder : {kDataDirectory / "robots", fs::path(WYRMELD_TEST_DATA_DIR) / "compiler"}) {
        for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
            if (entry.path().extension() == ".dna")
                sources.push_back(entry.path());
        }
    }
    ASSERT_FALSE(sources.empty());
    for (const fs::path& source : sources) {
        SCOPED_TRACE(source.string());
        const std::string expected = TwoFilePasses(source, kShippedDictionary, Path("window.kvo"));
        wyrmeld::Compiler window(kShippedDictionary.string());
        window.Compile(source.string(), Path("window.kvo").string());
        window.Compile(source.string(), Path("window.kvo").string());
        std::string expectedLines;
        for (const std::string& line : window.Diagnostics().Lines())
            expectedLines += line + "\n";

        const std::string dictionary = ShellQuoted(kShippedDictionary.string());
        const ToolRun fromFile =
            RunShell("$W compile --dictionary " + dictionary + " -o tool.kvo " + ShellQuoted(source.string()));
        EXPECT_EQ(ReadText(Path("tool.kvo")), expected);
        EXPECT_EQ(fromFile.out, expectedLines);
        const ToolRun fromPipe = RunShell("cat " + ShellQuoted(source.string()) + " | $W compile --dictionary " +
                                          dictionary + " -o piped.kvo /dev/stdin");
        EXPECT_EQ(ReadText(Path("piped.kvo")), expected);
        EXPECT_EQ(fromPipe.out, expectedLines);
        EXPECT_EQ(fromPipe.status, fromFile.status);
    }
}

// A FIFO is opened once and read whole; a device that never ends is refused
// at once instead of read for ever.
TEST_F(FilesAndFailures, SourcesThatCanBeReadOnlyOnce)
{
    ASSERT_EQ(::mkfifo(Path("fifo.dna").c_str(), 0600), 0);
    const ToolRun fifo = RunShell("cat chaser.dna > fifo.dna & $W compile -o fifo.kvo fifo.dna; status=$?; wait; "
                                  "exit $status");
    EXPECT_EQ(fifo.status, 0) << fifo.err;
    EXPECT_EQ(ReadText(Path("fifo.kvo")), ReadText(Path("chaser.kvo")));

    const ToolRun zero = RunShell("$W compile -o zero.kvo /dev/zero");
    EXPECT_EQ(zero.status, 2);
    ExpectOneErrorLine(zero, "compile", {"/dev/zero", "not a regular file"});
    EXPECT_FALSE(fs::exists(Path("zero.kvo")));
}

// Outputs that would destroy an input, or that are not regular files, are
// refused before anything is read or written.
TEST_F(FilesAndFailures, CompileRefusesOutputsThatAreInputsOrNotFiles)
{
    fs::create_directories(Path("robots"));
    fs::create_symlink("../chaser.dna", Path("robots/link.dna"));
    fs::create_hard_link(Path("chaser.dna"), Path("hard.dna"));
    fs::create_hard_link(Path("Tavrin10.GOD"), Path("words.god"));
    ASSERT_EQ(::mkfifo(Path("fifo.kvo").c_str(), 0600), 0);
    struct Case {
        std::string args;
        std::vector<std::string> mentions;
        std::string protectedFile;  // left as it was
    };
    const std::vector<Case> cases = {
        {"-o Tavrin10.GOD chaser.dna", {"Tavrin10.GOD"}, "Tavrin10.GOD"},
        {"-o ./robots/../Tavrin10.GOD chaser.dna", {"Tavrin10.GOD"}, "Tavrin10.GOD"},
        {"--dictionary words.god -o Tavrin10.GOD chaser.dna", {"Tavrin10.GOD", "words.god"}, "Tavrin10.GOD"},
        {"-o robots/link.dna chaser.dna", {"robots/link.dna"}, "chaser.dna"},
        {"-o hard.dna chaser.dna", {"hard.dna"}, "chaser.dna"},
        {"-o fifo.kvo chaser.dna", {"fifo.kvo", "not a regular file"}, ""},
        {"-o /dev/full chaser.dna", {"/dev/full", "not a regular file"}, ""},
        {"-o robots chaser.dna", {"robots", "Is a directory"}, ""},
    };
    const std::string dictionaryBefore = ReadText(Path("Tavrin10.GOD"));
    const std::string sourceBefore = ReadText(Path("chaser.dna"));
    for (const Case& test : cases) {
        SCOPED_TRACE(test.args);
        const ToolRun run = RunShell("$W compile " + test.args);
        EXPECT_EQ(run.status, 2);
        ExpectOneErrorLine(run, "compile", test.mentions);
        EXPECT_EQ(ReadText(Path("Tavrin10.GOD")), dictionaryBefore);
        EXPECT_EQ(ReadText(Path("chaser.dna")), sourceBefore);
    }
    ExpectNoTemporaryFiles(directory_.Path());
}

// Read errors are errors, not the end of the file: the injected EIO of the
// nth read of one file stops the compile with status 2 and leaves the
// previous output as it was.
TEST_F(FilesAndFailures, CompileReadErrorsAreReported)
{
    if (!HaveStrace())
        GTEST_SKIP() << "strace is not installed";
    WriteText(Path("long.dna"), LongSource(20000));
    struct Case {
        std::string file;  // the file whose read fails
        std::string read;  // which of its reads
        std::string what;
    };
    const std::vector<Case> cases = {
        {"long.dna", "2", "source"},
        {"long.dna", "1", "source"},
        {"Tavrin10.GOD", "1", "dictionary"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.file + " read " + test.read);
        WriteText(Path("long.kvo"), "previous");
        const ToolRun run =
            RunShell("strace -o /dev/null -P " + test.file +
                     " -e trace=read -e inject=read:error=EIO:when=" + test.read + " $W compile -o long.kvo long.dna");
        EXPECT_EQ(run.status, 2);
        EXPECT_NE(
            run.err.find("wyrmeld compile: cannot read " + test.what + " '" + test.file + "': Input/output error\n"),
            std::string::npos)
            << run.err;
        EXPECT_EQ(ReadText(Path("long.kvo")), "previous");
    }
}

// A full disk is a write error: status 1, one line with the reason, and the
// previous file left whole.
TEST_F(FilesAndFailures, CompileOnAFullDiskLeavesThePreviousFile)
{
    FullDisk disk(Path("small"));
    if (!disk.Mounted())
        GTEST_SKIP() << "cannot mount an 8 KiB tmpfs here: " << disk.Reason();
    WriteText(Path("long.dna"), LongSource(3000));
    WriteText(Path("small/long.kvo"), "previous");
    const ToolRun run = RunShell("$W compile -o small/long.kvo long.dna");
    EXPECT_EQ(run.status, 1);
    ExpectOneErrorLine(run, "compile", {"cannot write 'small/long.kvo'", "No space left on device"});
    EXPECT_EQ(ReadText(Path("small/long.kvo")), "previous");
    ExpectNoTemporaryFiles(Path("small"));

    // A program that fits is written in full.
    const ToolRun fits = RunShell("$W compile -o small/chaser.kvo chaser.dna");
    EXPECT_EQ(fits.status, 0) << fits.err;
    EXPECT_EQ(ReadText(Path("small/chaser.kvo")), ReadText(Path("chaser.kvo")));
}

// Results that cannot reach standard output make the status non-zero, for
// both commands, whether the output is full or closed.
TEST_F(FilesAndFailures, StandardOutputErrorsAreFailures)
{
    WriteText(Path("bad.dna"), "LET A = -B\n");
    struct Case {
        std::string command;
        std::string redirect;
        int status;
        std::string reason;
    };
    const std::vector<Case> cases = {
        {"battle --quiet chaser.kvo turret.kvo", ">/dev/full", 1, "No space left on device"},
        {"battle --quiet chaser.kvo turret.kvo", ">&-", 1, "Bad file descriptor"},
        {"battle --json --quiet chaser.kvo turret.kvo", ">/dev/full", 1, "No space left on device"},
        {"battle --max-ticks 3000 chaser.dna turret.dna", ">/dev/full", 1, "No space left on device"},
        {"compile -o bad.kvo bad.dna", ">/dev/full", 1, "No space left on device"},
        {"compile -o bad.kvo bad.dna", ">&-", 1, "Bad file descriptor"},
        {"compile --help", ">/dev/full", 1, "No space left on device"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.command + " " + test.redirect);
        const ToolRun run = RunShell("$W " + test.command + " " + test.redirect);
        EXPECT_EQ(run.status, test.status);
        EXPECT_NE(run.err.find("cannot write standard output: " + test.reason + "\n"), std::string::npos) << run.err;
    }
    // With standard output closed, nothing meant for it lands in a file the
    // tool writes.
    const ToolRun closed = RunShell("$W battle --quiet --record run.jsonl chaser.kvo turret.kvo >&-");
    EXPECT_EQ(closed.status, 1);
    EXPECT_EQ(ReadText(Path("run.jsonl")).find("winner"), std::string::npos);
}

// A record is never written over an input of the battle, under any name:
// refused with status 2 before anything is read, every input left whole.
TEST_F(FilesAndFailures, BattleRefusesARecordThatIsAnInput)
{
    fs::copy_file(Path("chaser.dna"), Path("mine.dna"));
    fs::copy_file(Path("chaser.kvo"), Path("mine.kvo"));
    fs::create_directories(Path("robots"));
    fs::create_symlink("../mine.kvo", Path("robots/link.kvo"));
    fs::create_hard_link(Path("World.Cfg"), Path("hard.cfg"));
    ASSERT_EQ(::mkfifo(Path("fifo.jsonl").c_str(), 0600), 0);
    struct Case {
        std::string args;
        std::string record;
        std::string mentions;
    };
    const std::vector<Case> cases = {
        {"mine.dna turret.kvo", "mine.dna", "mine.dna"},
        {"mine.kvo turret.kvo", "mine.kvo", "mine.kvo"},
        {"mine.kvo turret.kvo", "./robots/../mine.kvo", "mine.kvo"},
        {"mine.kvo turret.kvo", "robots/link.kvo", "mine.kvo"},
        {"chaser.kvo turret.kvo", "World.Cfg", "World.Cfg"},
        {"chaser.kvo turret.kvo", "hard.cfg", "World.Cfg"},
        {"--config hard.cfg chaser.kvo turret.kvo", "World.Cfg", "hard.cfg"},
        {"mine.dna turret.kvo", "Tavrin10.GOD", "Tavrin10.GOD"},
        {"chaser.kvo turret.kvo", "fifo.jsonl", "not a regular file"},
        {"chaser.kvo turret.kvo", "/dev/null", "not a regular file"},
    };
    const std::vector<std::string> kept = {"mine.dna", "mine.kvo", "World.Cfg", "Tavrin10.GOD"};
    std::vector<std::string> before;
    for (const std::string& name : kept)
        before.push_back(ReadText(Path(name)));
    for (const Case& test : cases) {
        SCOPED_TRACE(test.record + " with " + test.args);
        const ToolRun run = RunShell("$W battle --quiet --record " + test.record + " " + test.args);
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.out, "");
        EXPECT_NE(run.err.find("wyrmeld battle: cannot write record '" + test.record + "': "), std::string::npos)
            << run.err;
        EXPECT_NE(run.err.find(test.mentions), std::string::npos) << run.err;
        for (std::size_t i = 0; i < kept.size(); ++i)
            EXPECT_EQ(ReadText(Path(kept[i])), before[i]) << kept[i];
    }
    ExpectNoTemporaryFiles(directory_.Path());
}

// Inputs the battle cannot use as asked stop it with status 2 and one line on
// standard error, and standard output stays empty (no result of another
// battle than the one asked for).
TEST_F(FilesAndFailures, BattleInputsThatCannotBeUsedAreStatusTwo)
{
    WriteText(Path("negative.dna"), "LET A = -B\n");
    // A sparse program of 1 GiB, far more than the memory limit lets the robot load.
    WriteText(Path("big.kvo"), "");
    fs::resize_file(Path("big.kvo"), std::uintmax_t{1} << 30);
    struct Case {
        std::string name;
        std::string command;
        std::vector<std::string> pieces;
        bool needsStrace = false;
        bool needsMemoryLimit = false;
    };
    const std::vector<Case> cases = {
        {"a source with a diagnostic",
         "$W battle --quiet negative.dna turret.kvo",
         {"negative.dna:1: error: ", "wyrmeld battle: cannot use robot source 'negative.dna'"}},
        {"a program too large for the memory left",
         "ulimit -v 1000000; $W battle --json --quiet big.kvo chaser.kvo",
         {"wyrmeld battle: cannot load robot program 'big.kvo': ControlParts::LoadTCL can not malloc"},
         false,
         true},
        {"a read error in the configuration",
         "strace -o /dev/null -P World.Cfg -e trace=read -e inject=read:error=EIO:when=1 "
         "$W battle --quiet chaser.kvo turret.kvo",
         {"wyrmeld battle: cannot read configuration 'World.Cfg': Input/output error"},
         true},
        {"a read error in a program",
         "strace -o /dev/null -P chaser.kvo -e trace=read -e inject=read:error=EIO:when=1 "
         "$W battle --quiet chaser.kvo turret.kvo",
         {"wyrmeld battle: cannot load robot program 'chaser.kvo': ControlParts::LoadTCL can not read"},
         true},
        {"a read error in a source",
         "strace -o /dev/null -P chaser.dna -e trace=read -e inject=read:error=EIO:when=1 "
         "$W battle --quiet chaser.dna turret.kvo",
         {"wyrmeld battle: cannot read robot source 'chaser.dna': Input/output error"},
         true},
        {"a read error in the dictionary",
         "strace -o /dev/null -P Tavrin10.GOD -e trace=read -e inject=read:error=EIO:when=1 "
         "$W battle --quiet chaser.dna turret.kvo",
         {"wyrmeld battle: cannot read dictionary 'Tavrin10.GOD': Input/output error"},
         true},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        if (test.needsStrace && !HaveStrace()) {
            std::printf("skipped '%s': strace is not installed\n", test.name.c_str());
            continue;
        }
        if (test.needsMemoryLimit && !kMemoryLimitsWork) {
            std::printf("skipped '%s': no memory limit under the sanitizers\n", test.name.c_str());
            continue;
        }
        const ToolRun run = RunShell(test.command + " 2>errors; status=$?; grep -v '^strace: ' errors >&2; "
                                                    "exit $status");
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.out, "");
        for (const std::string& piece : test.pieces)
            EXPECT_NE(run.err.find(piece), std::string::npos) << run.err;
    }
}

// A record is written whole or not at all: a full disk is status 1 with the
// reason and leaves the previous record; a record that reaches its limit
// stops the battle with status 1, keeping the lines within the limit.
TEST_F(FilesAndFailures, BattleRecordsAreWholeOrReported)
{
    const ToolRun limited = RunShell("$W battle --quiet --record limited.jsonl --max-record-bytes 20000 "
                                     "chaser.kvo turret.kvo");
    EXPECT_EQ(limited.status, 1);
    EXPECT_EQ(limited.out, "");
    ExpectOneErrorLine(limited, "battle", {"'limited.jsonl' reached the limit of 20000 bytes", "--max-record-bytes"});
    const std::string record = ReadText(Path("limited.jsonl"));
    EXPECT_LE(record.size(), 20000u);
    ASSERT_FALSE(record.empty());
    EXPECT_EQ(record.back(), '\n');
    EXPECT_EQ(record.rfind("{\"tick\":1,", 0), 0u);

    FullDisk disk(Path("small"));
    if (!disk.Mounted())
        GTEST_SKIP() << "cannot mount an 8 KiB tmpfs here: " << disk.Reason();
    // A whole battle fails in its first block; forty ticks (about 34 KiB)
    // fail in the last lines, which are handed over at the end.
    for (const std::string ticks : {"", "--max-ticks 40 "}) {
        SCOPED_TRACE(ticks);
        WriteText(Path("small/run.jsonl"), "previous");
        const ToolRun full = RunShell("$W battle --quiet " + ticks + "--record small/run.jsonl chaser.kvo turret.kvo");
        EXPECT_EQ(full.status, 1);
        EXPECT_EQ(full.out, "");
        ExpectOneErrorLine(full, "battle", {"cannot write record 'small/run.jsonl'", "No space left on device"});
        EXPECT_EQ(ReadText(Path("small/run.jsonl")), "previous");
        ExpectNoTemporaryFiles(Path("small"));
    }
}

// A record stopped by its limit holds exactly the whole lines of the full
// record that fit: the lines are handed to the file in blocks of 64 KiB, so
// the limits fall before, inside and after the first block, on a line's end
// (that line is kept) and one byte short of it (that line is not).
TEST_F(FilesAndFailures, LimitedRecordsAreTheFullRecordsFirstLines)
{
    const ToolRun whole = RunShell("$W battle --quiet --record whole.jsonl chaser.kvo turret.kvo");
    ASSERT_EQ(whole.status, 0) << whole.err;
    const std::string full = ReadText(Path("whole.jsonl"));
    // The ends of the lines: the limits below need the record to run past a
    // block and a half.
    std::vector<std::size_t> ends;
    for (std::size_t at = full.find('\n'); at != std::string::npos; at = full.find('\n', at + 1))
        ends.push_back(at + 1);
    ASSERT_GT(full.size(), 100000u);
    const auto firstEndPast = [&](std::size_t bytes) {
        for (const std::size_t end : ends) {
            if (end > bytes)
                return end;
        }
        return full.size();
    };
    const std::size_t pastBlock = firstEndPast(65536);
    const std::size_t limits[] = {1000, 65535, 65536, 65537, pastBlock - 1, pastBlock, pastBlock + 1, 100000};
    for (const std::size_t limit : limits) {
        SCOPED_TRACE("limit " + std::to_string(limit));
        const ToolRun limited = RunShell("$W battle --quiet --record limited.jsonl --max-record-bytes " +
                                         std::to_string(limit) + " chaser.kvo turret.kvo");
        EXPECT_EQ(limited.status, 1) << limited.err;
        std::size_t kept = 0;
        for (const std::size_t end : ends) {
            if (end <= limit)
                kept = end;
        }
        EXPECT_EQ(ReadText(Path("limited.jsonl")), full.substr(0, kept));
    }
}

// Names and source text reach a terminal with their control characters
// escaped, and JSON output is valid UTF-8 whatever bytes a file name holds.
TEST_F(FilesAndFailures, OutputTextIsSafeToShow)
{
    const std::string escape = "esc\x1b]0;title\x07.kvo";
    const std::string latin = "bad\xff.kvo";
    fs::copy_file(Path("chaser.kvo"), Path(escape));
    fs::copy_file(Path("chaser.kvo"), Path(latin));
    WriteText(Path("note.dna"), "\x1b[2J\n");
    struct Case {
        std::string command;
        std::string shows;
        std::string never;
    };
    const std::vector<Case> cases = {
        {"$W battle --quiet --max-ticks 10 " + ShellQuoted(escape) + " turret.kvo",
         "robot 1: esc\\x1b]0;title\\x07.kvo, survived", "\x1b"},
        {"$W battle --json --quiet --max-ticks 10 " + ShellQuoted(latin) + " turret.kvo", "\"file\":\"bad\\ufffd.kvo\"",
         "\xff"},
        {"$W battle --json --quiet --max-ticks 10 " + ShellQuoted(escape) + " turret.kvo",
         "\"file\":\"esc\\u001b]0;title\\u0007.kvo\"", "\x1b"},
        {"$W compile --format gnu note.dna", "(undefined command): \\x1b[2J\n", "\x1b"},
        {"$W compile note.dna", "NOTE:   \\x1b[2J\n", "\x1b"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.command);
        const ToolRun run = RunShell(test.command);
        EXPECT_NE(run.out.find(test.shows), std::string::npos) << run.out;
        EXPECT_EQ(run.out.find(test.never), std::string::npos) << run.out;
    }
}

// Memory that runs out is a failure said in one line, with status 1, and a
// previous output stays as it was; never an abort that leaves an empty file.
TEST_F(FilesAndFailures, RunningOutOfMemoryIsAClearFailure)
{
    if (!kMemoryLimitsWork)
        GTEST_SKIP() << "no memory limit under the sanitizers";
    ASSERT_EQ(::mkfifo(Path("endless.dna").c_str(), 0600), 0);
    WriteText(Path("endless.kvo"), "previous");
    // Some 400 MB of source, more than the 300 MB the tool may have.
    const std::string feed = "yes 'LET A = 1' | head -c 400000000";
    struct Case {
        std::string command;
        std::string error;
    };
    const std::vector<Case> cases = {
        {feed + " | (ulimit -v 300000; $W compile -o endless.kvo /dev/stdin)", "wyrmeld compile: out of memory\n"},
        // A writer still waiting for a reader is let go at the end.
        {"(" + feed +
             " > endless.dna &); (ulimit -v 300000; $W battle --quiet endless.dna turret.kvo); status=$?; "
             "dd if=endless.dna iflag=nonblock of=/dev/null 2>/dev/null; exit $status",
         "wyrmeld battle: out of memory\n"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.command);
        const ToolRun run = RunShell(test.command);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, test.error);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(ReadText(Path("endless.kvo")), "previous");
    }
}

}  // namespace

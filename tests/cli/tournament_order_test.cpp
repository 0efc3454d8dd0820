// The order in which a tournament's workers start its battles: which
// programs can fire, the battles that go first, and results that stay the
// same, each at its battle's place, whatever the order they ran in.

#include <gtest/gtest.h>

#include <atomic>
#include <bit>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "cli/battle_run.h"
#include "cli/tournament.h"
#include "machine/disassembler.h"
#include "machine/instructions.h"
#include "machine/program_builder.h"

namespace {

using wyrmeld::kCallFrame;
using wyrmeld::kOperatorFrame;
using wyrmeld::Operator;
using wyrmeld::ProgramBuilder;
using wyrmeld::RequestCode;
using namespace wyrmeld::cli;

// Hand-built and random program images go through CanFire, and its answers are checked first
// against fixed expectations, then against a second reading taken from the disassembler's listing.
// Small tables of entries and seats then pin the order RunOrder gives, as indexes into the job
// list. The last test joins both parts: it schedules real samples, fights each battle alone for a
// baseline, and compares RunJobs' results with it by job index. The fire code is held as a signed
// 32-bit number so that it can be written as any word of an image and compared with words read
// back.
constexpr auto kFireCode = static_cast<std::int32_t>(RequestCode::Fire);

TEST(CanFireTest, FindsTheFireRequestAmongTheInstructions)
{
    struct Case {
        const char* what;
        std::vector<std::uint8_t> image;
        bool fires;
    };
    // The fire code counts in two places only: as an instruction's opcode, or as the code word of
    // a pushed call frame. The same number as an operator, a variable, a jump target or part of a
    // constant must not count. The truncated frame ends after its kind word, so there is no code
    // left to find.
    const Case cases[] = {
        {"an empty image", {}, false},
        {"the request instruction", ProgramBuilder().Load(90.0).Request(RequestCode::Fire).Jump(0).Bytes(), true},
        {"a call frame of the request, raised by its Pop",
         ProgramBuilder().Call(RequestCode::Fire).Load(90.0).Pop().Bytes(), true},
        {"other requests only",
         ProgramBuilder().Load(50.0).Request(RequestCode::SetShield).Request(RequestCode::Turn).Jump(0).Bytes(), false},
        {"a call frame of another request", ProgramBuilder().Call(RequestCode::Turn).Load(50.0).Pop().Bytes(), false},
        {"the code as an operator frame's operator", ProgramBuilder().Push(kOperatorFrame, kFireCode).Pop().Bytes(),
         false},
        {"the code as operands",
         ProgramBuilder()
             .Store(kFireCode)
             .LoadVariable(kFireCode)
             .Apply(kFireCode, 1.0)
             .Trace(kFireCode)
             .JumpIfZero(kFireCode)
             .Jump(0)
             .Bytes(),
         false},
        // A search for the word in the bytes would find it here.
        {"the code's bytes inside a constant",
         ProgramBuilder().Load(std::bit_cast<double>(std::uint64_t{kFireCode})).Apply(Operator::Add, 1.0).Bytes(),
         false},
        {"a truncated call frame of the request at the end",
         ProgramBuilder().Op(wyrmeld::Opcode::Push).Word(kCallFrame).Bytes(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(CanFire(c.image), c.fires);
    }
}

// What the disassembler's listing says: a listed instruction that is the
// request, or a call frame of it.
bool ListingFires(std::span<const std::uint8_t> image)
{
    // Words are little-endian, and bytes past the end of the image count as zero, so a cut
    // instruction can be read without leaving the span. If only the bytes 01 02 remain, the word
    // is 0x0201, or 513.
    auto word = [image](std::size_t offset) {
        std::uint32_t value = 0;
        for (std::size_t byte = 0; byte < 4; ++byte)
            value |= offset + byte < image.size() ? std::uint32_t{image[offset + byte]} << (8 * byte) : 0;
        return static_cast<std::int32_t>(value);
    };
    // Only offsets the listing names as instruction starts are looked at, so a fire code inside an
    // operand is passed over.
    for (const wyrmeld::ListedInstruction& instruction : wyrmeld::ListInstructions(image)) {
        const std::int32_t opcode = word(instruction.offset);
        // A push holds its opcode at offset 0, the frame kind at 4 and the code at 8. The kind
        // must be tested too, since an operator frame may carry the same number as its operator.
        if (opcode == kFireCode ||
            (opcode == static_cast<std::int32_t>(wyrmeld::Opcode::Push) && word(instruction.offset + 4) == kCallFrame &&
             word(instruction.offset + 8) == kFireCode))
            return true;
    }
    return false;
}

// Images of every instruction with operands that often are the request's
// code or a value kind, cut anywhere: the walk must step exactly as the
// listing does, or a code inside an operand would count, or one be missed.
TEST(CanFireTest, StepsThroughTheImageAsTheDisassemblerLists)
{
    // The fixed seed makes a failing round come back on the next run of the same build.
    std::mt19937 random(20261220);
    const std::int32_t words[] = {kFireCode, kCallFrame, kOperatorFrame, 1, 2, 3, 0, 4, 20, 25, 26, 27, 28, 400};
    auto pick = [&random, &words]() { return words[random() % std::size(words)]; };
    int firing = 0;
    for (int round = 0; round < 3000; ++round) {
        ProgramBuilder program;
        const int count = 1 + static_cast<int>(random() % 12);
        for (int i = 0; i < count; ++i) {
            switch (random() % 7) {
            case 0:
                program.Word(pick());  // an opcode (or none) of the table above
                break;
            case 1:
                program.Apply(pick(), 1.5);
                break;
            case 2:
                program.ApplyVariable(pick(), pick());
                break;
            case 3:
                // Raw words after the opcode, in place of a real constant, let the fire code and
                // the frame kinds turn up among Load's operand bytes.
                program.Op(wyrmeld::Opcode::Load).Word(pick()).Word(pick()).Word(pick());
                break;
            case 4:
                program.Push(pick(), pick());
                break;
            case 5:
                program.Op(wyrmeld::Opcode::Jump).Word(pick());
                break;
            default:
                // A single byte shifts all that follows, so later words no longer start at
                // multiples of four.
                program.Byte(static_cast<std::uint8_t>(pick()));
                break;
            }
        }
        std::vector<std::uint8_t> image = program.Bytes();
        // The new length runs from 0 to the full size, both included: an image of 24 bytes keeps 0
        // to 24. The cut may fall inside a word, and some images stay whole.
        image.resize(random() % (image.size() + 1));
        SCOPED_TRACE(wyrmeld::Disassemble(image));
        const bool fires = ListingFires(image);
        EXPECT_EQ(CanFire(image), fires);
        firing += fires ? 1 : 0;
    }
    // Both answers came up often enough to mean something.
    EXPECT_GT(firing, 50);
    // With 3000 rounds the two bounds demand at least 51 images that fire and at least 51 that do
    // not.
    EXPECT_LT(firing, 2950);
}

TEST(CanFireTest, OfTheSamplesOnlyTheSitterCannotFire)
{
    for (const std::string sample : {"chaser", "dodger", "sitter", "turret", "wallrunner"}) {
        SCOPED_TRACE(sample);
        wyrmeld::RobotProgram program;
        // The result tests false on success. The assertion has to come first because the image is
        // dereferenced below.
        ASSERT_FALSE(PrepareSlot("test", std::string(WYRMELD_DATA_DIR "/robots/") + sample + ".dna",
                                 ProgramLoading::InMemory, program));
        EXPECT_EQ(CanFire(*program.image), sample != "sitter");
    }
}

// Entries that fire ('F'), that cannot ('q'), or whose robot loads its
// program itself ('L').
std::vector<TournamentEntry> Entries(std::string_view kinds)
{
    std::vector<TournamentEntry> entries;
    for (const char kind : kinds) {
        TournamentEntry& entry = entries.emplace_back();
        // The size already includes the new entry, so numbering starts at 1: "Fq" gives F1.kvo and
        // q2.kvo.
        entry.file = std::string(1, kind) + std::to_string(entries.size()) + ".kvo";
        // An 'L' entry gets a file name but no image, so there are no instructions from which to
        // tell whether it fires.
        if (kind == 'F')
            entry.program.image = ProgramBuilder().Load(0.0).Request(RequestCode::Fire).Jump(0).Bytes();
        else if (kind == 'q')
            entry.program.image = ProgramBuilder().Load(50.0).Request(RequestCode::SetShield).Jump(0).Bytes();
        else
            entry.program.file = entry.file;
    }
    return entries;
}

std::vector<TournamentJob> Jobs(const std::vector<std::array<int, 4>>& seats)
{
    // Each seat holds an index into the entries, or -1 when empty. Job numbers start at 1, while
    // the orders expected below use indexes from 0.
    std::vector<TournamentJob> jobs;
    for (const std::array<int, 4>& seat : seats)
        jobs.push_back({static_cast<std::int64_t>(jobs.size() + 1), seat});
    return jobs;
}

TEST(RunOrderTest, BattlesNobodyCanFireInGoFirst)
{
    struct Case {
        const char* what;
        std::string kinds;
        std::vector<std::array<int, 4>> seats;
        std::vector<std::size_t> order;
    };
    // Within each group the schedule's order is kept. In the quiet duel case entry 0 is the only
    // one that fires; jobs 3 and 4 seat only entries 1 and 2, so they move ahead and 0, 1, 2
    // follow unchanged.
    const Case cases[] = {
        {"no jobs", "Fq", {}, {}},
        {"everyone can fire: the schedule's order", "FF", {{0, 1, -1, -1}, {1, 0, -1, -1}}, {0, 1}},
        {"a quiet duel late in the schedule",
         "Fqq",
         {{0, 1, -1, -1}, {0, 2, -1, -1}, {1, 0, -1, -1}, {1, 2, -1, -1}, {2, 1, -1, -1}},
         {3, 4, 0, 1, 2}},
        {"one robot that fires is enough to keep a battle's place",
         "qqqF",
         {{0, 1, 2, 3}, {3, 0, 1, 2}, {0, 1, 2, -1}},
         {2, 0, 1}},
        {"empty seats count for nothing", "Fq", {{0, -1, -1, -1}, {-1, 1, -1, -1}, {1, -1, 0, -1}}, {1, 0, 2}},
        {"a program the robot loads itself counts as one that fires", "Lq", {{0, 1, -1, -1}, {1, 1, -1, -1}}, {1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(RunOrder(Entries(c.kinds), Jobs(c.seats)), c.order);
    }
}

// A battle's outcome in full: its result object and each robot's shots.
std::string Described(const BattleOutcome& outcome)
{
    std::string text;
    AppendBattleJson(text, outcome);
    for (const RobotOutcome& robot : outcome.robots)
        text += " " + std::to_string(robot.number) + ":" + std::to_string(robot.tally.shots) + "/" +
                std::to_string(robot.tally.hits) + "/" + std::to_string(robot.tally.damageDealt);
    return text;
}

// The two sitters' duels, which run longest, start first; every outcome is
// still the one of its own seats, as a battle run alone gives it.
TEST(RunOrderTest, EachResultStaysAtItsBattlesPlace)
{
    // The sitter is entered twice, as entries 0 and 2, so that the schedule holds duels in which
    // nobody can fire.
    std::vector<TournamentEntry> entries;
    for (const char* sample : {"sitter", "chaser", "sitter", "turret"}) {
        TournamentEntry& entry = entries.emplace_back();
        entry.file = std::string(WYRMELD_DATA_DIR "/robots/") + sample + ".dna";
        ASSERT_FALSE(PrepareSlot("test", entry.file, ProgramLoading::InMemory, entry.program));
    }
    const std::vector<TournamentJob> jobs = *ScheduleJobs(entries.size(), true, true, std::nullopt, 0);
    const std::vector<std::size_t> order = RunOrder(entries, jobs);
    // If these two duels were not at the front, the comparison below would no longer test what it
    // is meant to, so the test stops here.
    ASSERT_EQ(jobs[order[0]].seats, (std::array<int, 4>{0, 2, -1, -1}));
    ASSERT_EQ(jobs[order[1]].seats, (std::array<int, 4>{2, 0, -1, -1}));

    std::ifstream file(WYRMELD_DATA_DIR "/World.Cfg", std::ios::binary);
    const std::string configuration{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    // A file that cannot be opened reads as an empty string, which this catches before any battle
    // is fought.
    ASSERT_FALSE(configuration.empty());

    std::vector<std::string> alone;
    for (const TournamentJob& job : jobs) {
        // All four places are filled for each battle; an empty seat keeps a default program and
        // the name "-".
        std::vector<wyrmeld::RobotProgram> programs(4);
        std::vector<std::string> names(4, "-");
        for (std::size_t seat = 0; seat < 4; ++seat) {
            // The sign must be tested before the cast, which would turn -1 into a huge index.
            if (job.seats[seat] < 0)
                continue;
            programs[seat] = entries[static_cast<std::size_t>(job.seats[seat])].program;
            names[seat] = entries[static_cast<std::size_t>(job.seats[seat])].file;
        }
        // Hooks, driver and carry are new for each battle, so no baseline can depend on the battle
        // fought before it.
        wyrmeld::BattleHooks hooks;
        wyrmeld::BattleDriver driver(hooks);
        wyrmeld::ConfigurationCarry carry;
        alone.push_back(
            Described(FightBattle(driver, {std::string(), &configuration, &carry}, programs, names, kDefaultMaxTicks)));
    }
    // One worker takes the battles one after another; three run side by side and may finish in any
    // order. Both must match the same baseline.
    for (const unsigned workers : {1u, 3u}) {
        SCOPED_TRACE(workers);
        // The stop flag stays false throughout, so every job is expected to be done.
        const std::atomic<bool> stop{false};
        std::atomic<std::size_t> finished{0};
        std::vector<TournamentResult> results;
        RunJobs(entries, configuration, jobs, kDefaultMaxTicks, workers, results, stop, finished);
        ASSERT_EQ(results.size(), jobs.size());
        EXPECT_EQ(finished.load(), jobs.size());
        for (std::size_t index = 0; index < jobs.size(); ++index) {
            SCOPED_TRACE(index);
            ASSERT_TRUE(results[index].done);
            // The index is the job's place in the schedule, not its turn in the run order. A
            // result stored by turn would be compared with another battle's baseline.
            EXPECT_EQ(Described(results[index].outcome), alone[index]);
        }
    }
}

}  // namespace

#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/cursor_list.h"
#include "base/integer.h"
#include "machine/instructions.h"
#include "machine/variable_table.h"

namespace wyrmeld {

// The largest image whose last offset still fits the 32-bit program counter;
// a larger one cannot load, and the tools refuse it before they try.
inline constexpr std::uintmax_t kLargestImageSize = std::uintmax_t{1} << 31;

// Where the loaders' one-line reports go ("ControlParts::LoadTCL can not
// malloc" and the like, line end included). Standard output by default, as
// the game always had them; a program that keeps standard output for its
// results (the command-line tool) takes them itself. nullptr sets the
// default back. The receiver may be called from any thread that loads.
using LoadReportReceiver = void (*)(std::string_view line);
void SetLoadReportReceiver(LoadReportReceiver receiver);

// A bounded byte-offset counter: value, lower and upper bound, and the size
// of the last item read.
struct ProgramCounter {
    std::int32_t value = 0;
    std::int32_t lower = 0;
    std::int32_t upper = 0;
    std::int32_t step = 1;

    // Past the upper bound the counter wraps to the lower bound; otherwise it
    // moves on by the size of the last item read (wrapping at 2^31, so that
    // even an image near the 32-bit limit never overflows the counter).
    void Advance() { value = value > upper ? lower : WrapAdd(value, step); }
    // A jump: taken only when lower <= offset <= upper.
    void Set(std::int32_t offset)
    {
        if (offset >= lower && offset <= upper)
            value = offset;
    }
};

// What one machine step hands to the arena. Only the fields of the code are
// meaningful (the others are reset every step); name views the current scan
// entry and stays valid until the machine's scan lists change.
struct ProgramRequest {
    std::int32_t code = 0;
    double argument = 0.0;
    std::int32_t line = 0;
    std::int32_t flag = 0;
    std::string_view name;
};

// A robot's program machine: holds one compiled program and executes it one
// instruction per Step, handing requests to the caller, which answers before
// the next Step (SetVariable with -1 writes the answer into the accumulator).
//
// Malformed images never fault: bytes past the end of the image read as
// zero, a Push onto a full stack (a 33rd frame) is ignored once its operands
// are read, and a Pop of an empty stack does nothing.
class ControlParts {
public:
    static constexpr int kMaxDepth = 32;

    struct Frame {
        double value = 0.0;
        std::int32_t kind = 0;
        std::int32_t op = 0;
    };

    ControlParts() = default;
    ControlParts(const ControlParts&) = delete;
    ControlParts& operator=(const ControlParts&) = delete;

    // Makes this machine an exact copy of other, program and scan cursors
    // included, so that it steps on as other would (battle snapshots).
    void CopyFrom(const ControlParts& other);

    // Loads the file as the code image. 1 on success, -1 on failure, with a
    // one-line report on standard output. A failed load leaves the machine as
    // it was.
    int LoadTCL(const std::string& path);
    // Loads a copy of an image held in memory (a program compiled in memory,
    // a test fixture, a fuzz input). Same effect as a successful LoadTCL; -1,
    // reported as LoadTCL does, when the image is too large for the 32-bit
    // program counter or its copy cannot be allocated.
    int LoadImage(std::span<const std::uint8_t> image);

    // Executes exactly one instruction and fills the request (code 0: none).
    void Step(ProgramRequest& request);
    // Executes instructions until one raises a request or budget of them
    // are done, and returns how many it executed (0 for a budget below 1).
    // The machine and the request end exactly as after that many Steps: a
    // step that raises nothing touches nothing outside the machine, so the
    // caller loses nothing by answering only the last one.
    int Run(int budget, ProgramRequest& request);
    // One step by the reference path, every operand read checked and nothing
    // cached: what Step and Run must match, step for step (tests compare them).
    void StepReference(ProgramRequest& request);

    // Number -1 writes the accumulator; any other number writes that variable.
    void SetVariable(std::int32_t number, std::int32_t value);
    void SetVariable(std::int32_t number, double value);
    // The entry of a variable (not the accumulator's -1) for SetVariableAt,
    // reserved when it has none. A reserved entry is no variable until it is
    // written, and it stays the variable's for the machine's life, in its
    // copies too, so a caller may keep it.
    std::int32_t ReserveVariable(std::int32_t number) { return variables_.Reserve(number); }
    // The same as SetVariable of the entry's number, without looking it up.
    void SetVariableAt(std::int32_t entry, double value) { variables_.SetAt(entry, value); }
    // SetVariableAt of an entry whose variable has been written before, for a
    // caller that knows it: the value alone changes.
    void SetWrittenVariableAt(std::int32_t entry, double value) { variables_.SetWrittenAt(entry, value); }

    void ClearShellEntries();
    void AddShellEntry(std::string_view text);
    void ClearRobotEntries();
    void AddRobotEntry(std::int32_t number);
    // The robot scan list that ClearRobotEntries and an AddRobotEntry of each
    // number make: the same entries in that order, the cursor on the last.
    // A list that holds exactly those entries already is kept and only its
    // cursor moved, without making its texts again.
    void SetRobotEntries(std::span<const std::int32_t> numbers);

    // Inspection, for the arena, tests and tools.
    double Variable(std::int32_t number) const { return variables_.Get(number); }  // 0.0 when never stored
    const VariableTable& Variables() const { return variables_; }
    double Accumulator() const { return accumulator_; }
    const ProgramCounter& Counter() const { return counter_; }
    int Depth() const { return depth_; }
    // The frames on the expression stack, the oldest first.
    std::span<const Frame> Stack() const { return {stack_, static_cast<std::size_t>(depth_)}; }
    const std::vector<std::uint8_t>& Image() const { return image_; }
    const CursorList<std::string>& ShellEntries() const { return shellEntries_; }
    const CursorList<std::string>& RobotEntries() const { return robotEntries_; }

    // Images up to this size get decoded instructions: a table of one 16-byte
    // entry per four bytes of image, so a huge hostile image cannot make it
    // grow without bound. Larger images step by the plain reads.
    static constexpr std::size_t kLargestDecodedImage = std::size_t{1} << 20;

private:
    // What the decoded path does for an instruction, worked out from its
    // bytes once, on its first execution. Every image byte it depends on is
    // fixed once loaded, and so are the counter's bounds, which decide where
    // a jump goes; only the accumulator, the stack, the variables and the
    // scan lists change between executions, and those are read as it runs.
    enum class Action : std::uint8_t {
        Undecoded,       // not executed yet
        Checked,         // left to the checked path (the instruction runs past the readable end)
        Goto,            // go to next (jumps, no-operations, Apply without an operation)
        JumpIfZero,      // go to word[0] if ToInt32(acc) == 0, else to next
        ShellScanFirst,  // shell cursor to its first entry
        RobotScanFirst,  // robot cursor to its first entry
        ShellScanItem,   // an entry: raise ShellDetails, go to next; none: go to word[0]
        ShellScanNext,   // the cursor moved: go to word[0]; else to next
        RobotScanItem,   // as ShellScanItem, raising RobotDetails
        RobotScanNext,   // as ShellScanNext
        Store,           // variable entry word[0] := acc
        LoadConstant,    // acc := constant
        LoadVariable,    // acc := variable entry word[0]
        // acc := acc (op) constant, one action per operator with an
        // operation, in the order of their codes.
        AddConstant,
        SubtractConstant,
        MultiplyConstant,
        DivideConstant,
        EqualConstant,
        NotEqualConstant,
        GreaterConstant,
        LessConstant,
        GreaterEqualConstant,
        LessEqualConstant,
        AndConstant,
        OrConstant,
        // acc := acc (op) variable entry word[0], in the same order.
        AddVariable,
        SubtractVariable,
        MultiplyVariable,
        DivideVariable,
        EqualVariable,
        NotEqualVariable,
        GreaterVariable,
        LessVariable,
        GreaterEqualVariable,
        LessEqualVariable,
        AndVariable,
        OrVariable,
        Push,                    // push {acc, word[0], word[1]}
        Pop,                     // pop a frame
        Trace,                   // raise Trace, line word[0]
        RequestWithArgument,     // raise request word[0] with acc
        RequestWithoutArgument,  // raise request word[0]
        // Two steps in one entry: the first instruction's action on this
        // entry, then the second's on the entry after it, which is decoded
        // as that instruction and keeps its own action for the steps that
        // reach it otherwise. A run whose budget ends after the first step
        // stops there.
        LoadVariableApplyConstant,  // then the second entry's operation with a constant
        LoadVariableApplyVariable,  // then the second entry's operation with a variable
        LoadVariableAddConstant,
        LoadVariableStore,
        PushLoadVariable,
        PushLoadConstant,
        StoreLoadVariable,
        PopJumpIfZero,
        JumpIfZeroLoadVariable,
    };
    // Each action ends with the counter on the entry next (a jump taken:
    // on the entry word[0]), with step as its last item size. Both name an
    // entry by its distance from this one, the difference of their byte
    // offsets in the table, so a copied table needs no change. A variable
    // entry word[0] is named by its byte offset, its VariableTable::OffsetOf.
    //
    // A straight action always goes on to its entry next and can raise
    // nothing but a call frame's request, and fault only where a store
    // would create its variable. The entries of a straight line are
    // decoded together, up to the first one that is not straight, and each
    // knows how many steps are left to that one: a run with more steps of
    // budget than that takes them all without testing the budget.
    struct Decoded {
        std::int32_t next = 0;  // the distance to the entry after the step (a jump: not taken)
        Action action = Action::Undecoded;
        std::uint8_t step = 4;  // the counter's last item size after the step
        // One more than the steps of straight actions from this entry on
        // (the entry's own included), up to the first entry that is not
        // straight: 1 for an entry that is not straight itself.
        std::uint8_t stretch = 1;
        // Keeps the first eight bytes free of padding, so that a new table
        // is filled by whole words.
        std::uint8_t spare = 0;
        union {
            double constant;
            std::int32_t word[2];
        };
        Decoded() : word{0, 0} {}
    };
    static_assert(sizeof(Decoded) == 16);
    // The longest stretch an entry can hold; a straight line longer than
    // that leaves an entry to the checked path, which ends the line there.
    static constexpr int kLongestStretch = 255;
    static constexpr bool IsStraight(Action action)
    {
        switch (action) {
        case Action::ShellScanFirst:
        case Action::RobotScanFirst:
        case Action::Store:
        case Action::LoadConstant:
        case Action::LoadVariable:
        case Action::AddConstant:
        case Action::SubtractConstant:
        case Action::MultiplyConstant:
        case Action::DivideConstant:
        case Action::EqualConstant:
        case Action::NotEqualConstant:
        case Action::GreaterConstant:
        case Action::LessConstant:
        case Action::GreaterEqualConstant:
        case Action::LessEqualConstant:
        case Action::AndConstant:
        case Action::OrConstant:
        case Action::AddVariable:
        case Action::SubtractVariable:
        case Action::MultiplyVariable:
        case Action::DivideVariable:
        case Action::EqualVariable:
        case Action::NotEqualVariable:
        case Action::GreaterVariable:
        case Action::LessVariable:
        case Action::GreaterEqualVariable:
        case Action::LessEqualVariable:
        case Action::AndVariable:
        case Action::OrVariable:
        case Action::Push:
        case Action::Pop:
        case Action::LoadVariableApplyConstant:
        case Action::LoadVariableApplyVariable:
        case Action::LoadVariableAddConstant:
        case Action::LoadVariableStore:
        case Action::PushLoadVariable:
        case Action::PushLoadConstant:
        case Action::StoreLoadVariable:
            return true;
        default:
            return false;
        }
    }

    Decoded DecodeOffsets(std::int32_t offset);
    Decoded DecodeEntry(std::int32_t offset);
    // Decodes the entry at the index and the undecoded entries of the
    // straight line after it, and pairs each of them with the entry after
    // it where the two make a two-step action.
    [[gnu::noinline]] void Decode(std::uint32_t index);
    // The decoded steps of Run from the counter on, with the request reset
    // and remaining steps of budget left. It calls nothing: at a step that
    // it leaves to the other paths it hands the run over to RunSlowly
    // (kNested false) or, for RunSlowly itself (kNested true), returns
    // ~remaining with the machine's fields up to date.
    template <bool kNested>
    int RunDecoded(int budget, int remaining, ProgramRequest& request);
    // The rest of a run whose next step is not a decoded one.
    [[gnu::noinline]] int RunSlowly(int budget, int remaining, ProgramRequest& request);
    // Whether the decoded path takes the step of an entry: a store that
    // would create its variable is left to the checked path, so that the
    // decoded path makes no call.
    bool RunsDecoded(const Decoded& entry) const
    {
        return entry.action != Action::Undecoded && entry.action != Action::Checked &&
               ((entry.action != Action::Store && entry.action != Action::StoreLoadVariable) ||
                variables_.WrittenAtOffset(static_cast<std::uint32_t>(entry.word[0])));
    }
    // The step of an offset without a decoded entry, with the request reset.
    [[gnu::noinline]] void StepUndecoded(ProgramRequest& request);
    bool StepInside(ProgramRequest& request);
    void StepScan(Opcode opcode, ProgramRequest& request);
    // Kept out of line so that the plain path's step stays small.
    [[gnu::noinline]] void StepChecked(ProgramRequest& request);
    std::int32_t PeekWord() const;
    std::int32_t ReadWord();
    double ReadDouble();
    double ReadValue();
    void JumpIf(bool taken);
    void ScanItem(CursorList<std::string>& entries, ProgramRequest& request, std::int32_t code);
    void ScanNext(CursorList<std::string>& entries);
    void PushFrame();
    void PopFrame(ProgramRequest& request);
    int TakeImage(std::vector<std::uint8_t>& image);

    VariableTable variables_;
    CursorList<std::string> shellEntries_;
    CursorList<std::string> robotEntries_;
    ProgramCounter counter_;
    std::vector<std::uint8_t> image_;
    Frame stack_[kMaxDepth]{};
    int depth_ = 0;
    // The end of the bytes StepInside reads with plain loads (0: none).
    std::int32_t insideEnd_ = 0;
    // The offsets at which StepInside can read an opcode: 0 to insideEnd_ - 4.
    std::uint32_t insideOpcodes_ = 0;
    // The decoded instructions by offset / 4, for the offsets that are a
    // multiple of 4 and at which StepInside can read an opcode; empty for an
    // image larger than kLargestDecodedImage.
    std::vector<Decoded> decoded_;
    // decoded_.size(), for a run's first test without a division.
    std::uint32_t decodedEntries_ = 0;
    double accumulator_ = 0.0;
    // The numbers of the robot scan list as SetRobotEntries last made or
    // kept it, good while the list's count of changes is listedAt_ (the
    // largest count: none). A scan finds the same robots scan after scan,
    // and comparing numbers costs less than comparing the list's texts.
    // CopyFrom leaves them: the copied list's count has moved on.
    std::array<std::int32_t, 8> listedNumbers_{};
    std::size_t listedCount_ = 0;
    std::uint64_t listedAt_ = std::numeric_limits<std::uint64_t>::max();
};

}  // namespace wyrmeld

#include "machine/control_parts.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <new>

#include "base/little_endian.h"
#include "machine/operations.h"

namespace wyrmeld {

namespace {

// Reads count little-endian bytes at offset. Bytes outside the image read as
// zero, so a truncated or hand-made image can never make a read overrun.
std::uint64_t ReadBytes(const std::vector<std::uint8_t>& image, std::int32_t offset, int count)
{
    const std::size_t size = image.size();
    const auto start = static_cast<std::size_t>(offset);
    const auto length = static_cast<std::size_t>(count);
    if (offset >= 0 && start <= size && length <= size - start && std::endian::native == std::endian::little) {
        std::uint64_t bits = 0;
        std::memcpy(&bits, image.data() + start, length);
        return bits;
    }
    return ReadLittleEndian(image, offset, count);
}

// The plain path tests for requests only above Pop.
static_assert([] {
    for (std::int32_t opcode = 0; opcode <= static_cast<std::int32_t>(Opcode::Pop); ++opcode) {
        if (IsRequestWithArgument(opcode) || IsRequestWithoutArgument(opcode))
            return false;
    }
    return true;
}());

std::atomic<LoadReportReceiver> loadReportReceiver{nullptr};

// Load failures are reported as one line, on standard output unless a
// receiver was set.
void Report(std::string_view line)
{
    if (const LoadReportReceiver receiver = loadReportReceiver.load()) {
        receiver(line);
        return;
    }
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
}

void ReportOpenFailure(const std::string& path) { Report("ControlParts::LoadTCL can not open " + path + "\n"); }

}  // namespace

void SetLoadReportReceiver(LoadReportReceiver receiver) { loadReportReceiver.store(receiver); }

inline std::int32_t ControlParts::PeekWord() const
{
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(ReadBytes(image_, counter_.value, 4)));
}

inline std::int32_t ControlParts::ReadWord()
{
    const std::int32_t word = PeekWord();
    counter_.step = 4;
    counter_.Advance();
    return word;
}

inline double ControlParts::ReadDouble()
{
    const double value = std::bit_cast<double>(ReadBytes(image_, counter_.value, 8));
    counter_.step = 8;
    counter_.Advance();
    return value;
}

// A kind word, then a variable number (kind 2) or a double constant (any other kind).
inline double ControlParts::ReadValue()
{
    if (ReadWord() == static_cast<std::int32_t>(ValueKind::Variable))
        return variables_.Get(ReadWord());
    return ReadDouble();
}

// Jumps read their target word in place. Not taken, the counter moves past
// it; taken, the counter goes to the target if it is valid and otherwise
// stays on the target word, which the next step then reads as an opcode.
inline void ControlParts::JumpIf(bool taken)
{
    const std::int32_t target = PeekWord();
    counter_.step = 4;
    if (!taken) {
        counter_.Advance();
        return;
    }
    counter_.Set(target);
}

// An entry under the cursor raises the request and goes on; no entry jumps.
inline void ControlParts::ScanItem(CursorList<std::string>& entries, ProgramRequest& request, std::int32_t code)
{
    const bool empty = entries.IsEmpty();
    JumpIf(empty);
    if (empty)
        return;
    request.code = code;
    request.name = entries.Name();
    if (code == static_cast<std::int32_t>(RequestCode::ShellDetails))
        request.flag = 1;
}

// Moving to the next entry jumps back into the loop; at the last entry the loop ends.
inline void ControlParts::ScanNext(CursorList<std::string>& entries) { JumpIf(entries.Next() == 1); }

inline void ControlParts::PushFrame()
{
    const std::int32_t kind = ReadWord();
    const std::int32_t op = ReadWord();
    // A push onto a full stack is ignored once its operands are read.
    if (depth_ >= kMaxDepth)
        return;
    stack_[depth_++] = {accumulator_, kind, op};
    accumulator_ = 0.0;
}

inline void ControlParts::PopFrame(ProgramRequest& request)
{
    // A pop on an empty stack does nothing.
    if (depth_ == 0)
        return;
    const Frame frame = stack_[--depth_];
    if (frame.kind == kCallFrame) {
        // A call carries only its argument, whatever its request code.
        request.code = frame.op;
        request.argument = accumulator_;
        return;
    }
    accumulator_ = PopOperation(frame.op, frame.value, accumulator_);
}

// The plain path's helpers are part of one step; left to itself the
// compiler may keep one out of line, which costs a call in every step.
#define WYRMELD_INLINE __attribute__((always_inline))

// The step of an instruction that lies wholly inside the image: every
// operand is a plain load and the counter moves without wrapping. Each case
// does exactly what the checked path does for the same bytes, down to the
// counter's last item size. An instruction that runs past the end of the
// image is left to the checked path; nothing has changed when it is.
[[gnu::always_inline]] inline bool ControlParts::StepInside(ProgramRequest& request)
{
    const std::uint8_t* const code = image_.data();
    std::int32_t at = counter_.value;
    const auto load = [&](auto& item) WYRMELD_INLINE {
        std::memcpy(&item, code + at, sizeof item);
        at += static_cast<std::int32_t>(sizeof item);
    };
    const auto fits = [&](std::int32_t bytes) WYRMELD_INLINE { return bytes <= insideEnd_ - at; };
    // The bytes of a value operand: its kind word and a variable number or a constant.
    const auto valueSize = [&](std::int32_t offset) WYRMELD_INLINE {
        std::int32_t kind;
        std::memcpy(&kind, code + at + offset, sizeof kind);
        return kind == static_cast<std::int32_t>(ValueKind::Variable) ? 8 : 12;
    };
    // A value operand: its last item is the variable number (4 bytes) or the constant (8).
    const auto value = [&](std::int32_t& last) WYRMELD_INLINE {
        std::int32_t kind;
        load(kind);
        if (kind == static_cast<std::int32_t>(ValueKind::Variable)) {
            std::int32_t number;
            load(number);
            last = 4;
            return variables_.Get(number);
        }
        double constant;
        load(constant);
        last = 8;
        return constant;
    };
    // A jump whose target word is at `at`: taken to a valid target, or left on the target word.
    const auto jump = [&](bool taken) WYRMELD_INLINE {
        std::int32_t target;
        std::memcpy(&target, code + at, sizeof target);
        counter_.step = 4;
        if (!taken) {
            counter_.value = at + 4;
            return;
        }
        counter_.value = at;
        counter_.Set(target);
    };
    std::int32_t opcode;
    load(opcode);
    // Trace and the request instructions lie above the other opcodes; testing
    // for them first keeps the switch a dense table of small codes.
    if (static_cast<std::uint32_t>(opcode) > static_cast<std::uint32_t>(Opcode::Pop)) {
        if (opcode == static_cast<std::int32_t>(Opcode::Trace)) {
            if (!fits(4))
                return false;
            request.code = opcode;
            load(request.line);
            request.argument = accumulator_;
        } else if (IsRequestWithArgument(opcode)) {
            request.code = opcode;
            request.argument = accumulator_;
        } else if (IsRequestWithoutArgument(opcode)) {
            request.code = opcode;
        }
        counter_.value = at;
        counter_.step = 4;
        return true;
    }
    std::int32_t last = 4;
    switch (static_cast<Opcode>(opcode)) {
    case Opcode::Jump:
        if (!fits(4))
            return false;
        jump(true);
        return true;
    case Opcode::JumpIfZero:
        if (!fits(4))
            return false;
        jump(ToInt32(accumulator_) == 0);
        return true;
    case Opcode::ShellScanFirst:
        shellEntries_.First();
        break;
    case Opcode::ShellScanItem:
    case Opcode::ShellScanNext:
    case Opcode::RobotScanItem:
    case Opcode::RobotScanNext:
        // Rare enough to share the checked path's code, which reads the same bytes.
        counter_.value = at;
        counter_.step = 4;
        StepScan(static_cast<Opcode>(opcode), request);
        return true;
    case Opcode::RobotScanFirst:
        robotEntries_.First();
        break;
    case Opcode::Store: {
        if (!fits(4))
            return false;
        std::int32_t number;
        load(number);
        variables_.Set(number, accumulator_);
        break;
    }
    case Opcode::Apply: {
        if (!fits(8) || !fits(4 + valueSize(4)))
            return false;
        std::int32_t op;
        load(op);
        const double right = value(last);
        accumulator_ = ApplyOperation(op, accumulator_, right);
        break;
    }
    case Opcode::Load:
        if (!fits(4) || !fits(valueSize(0)))
            return false;
        accumulator_ = value(last);
        break;
    case Opcode::Push: {
        if (!fits(8))
            return false;
        std::int32_t kind;
        std::int32_t op;
        load(kind);
        load(op);
        if (depth_ < kMaxDepth) {
            stack_[depth_++] = {accumulator_, kind, op};
            accumulator_ = 0.0;
        }
        break;
    }
    case Opcode::Pop:
        PopFrame(request);
        break;
    default:
        // Every other word up to Pop is a no-operation (no request lies there).
        break;
    }
    counter_.value = at;
    counter_.step = last;
    return true;
}

#undef WYRMELD_INLINE

// The scan instructions, with the counter on their target word.
void ControlParts::StepScan(Opcode opcode, ProgramRequest& request)
{
    switch (opcode) {
    case Opcode::ShellScanItem:
        ScanItem(shellEntries_, request, static_cast<std::int32_t>(RequestCode::ShellDetails));
        return;
    case Opcode::ShellScanNext:
        ScanNext(shellEntries_);
        return;
    case Opcode::RobotScanItem:
        ScanItem(robotEntries_, request, static_cast<std::int32_t>(RequestCode::RobotDetails));
        return;
    case Opcode::RobotScanNext:
        ScanNext(robotEntries_);
        return;
    default:
        return;
    }
}

void ControlParts::Step(ProgramRequest& request) { Run(1, request); }

void ControlParts::StepReference(ProgramRequest& request)
{
    request = ProgramRequest{};
    StepChecked(request);
}

void ControlParts::StepUndecoded(ProgramRequest& request)
{
    // One unsigned test for 0 <= value <= insideEnd_ - 4: a negative counter
    // reads as a huge offset.
    if (static_cast<std::uint32_t>(counter_.value) < insideOpcodes_ && StepInside(request))
        return;
    StepChecked(request);
}

// Reads the instruction at offset as StepInside would and records what it
// does, with the counter's next values as offsets. The offset is one at
// which StepInside can read an opcode.
ControlParts::Decoded ControlParts::DecodeOffsets(std::int32_t offset)
{
    const std::uint8_t* const code = image_.data();
    const auto word = [&](std::int32_t position) {
        std::int32_t item;
        std::memcpy(&item, code + position, sizeof item);
        return item;
    };
    // After the opcode, as StepInside's at.
    const std::int32_t at = offset + 4;
    const auto fits = [&](std::int32_t bytes) { return bytes <= insideEnd_ - at; };
    const auto valid = [&](std::int32_t target) { return target >= counter_.lower && target <= counter_.upper; };
    const auto isVariable = [](std::int32_t kind) { return kind == static_cast<std::int32_t>(ValueKind::Variable); };
    // A variable's entry as the decoded path reaches it: by its byte offset.
    // A decoded image names fewer variables than its bytes, and the arena's
    // answers a few more, so the offset fits the word.
    const auto variableAt = [&](std::int32_t number) {
        return static_cast<std::int32_t>(VariableTable::OffsetOf(variables_.Reserve(number)));
    };
    const std::int32_t opcode = word(offset);
    Decoded decoded;
    decoded.next = at;
    decoded.action = Action::Goto;
    Decoded checked;
    checked.action = Action::Checked;
    if (static_cast<std::uint32_t>(opcode) > static_cast<std::uint32_t>(Opcode::Pop)) {
        if (opcode == static_cast<std::int32_t>(Opcode::Trace)) {
            if (!fits(4))
                return checked;
            decoded.action = Action::Trace;
            decoded.word[0] = word(at);
            decoded.next = at + 4;
        } else if (IsRequestWithArgument(opcode)) {
            decoded.action = Action::RequestWithArgument;
            decoded.word[0] = opcode;
        } else if (IsRequestWithoutArgument(opcode)) {
            decoded.action = Action::RequestWithoutArgument;
            decoded.word[0] = opcode;
        }
        return decoded;
    }
    switch (static_cast<Opcode>(opcode)) {
    case Opcode::Jump: {
        if (!fits(4))
            return checked;
        // A jump to an invalid target stays on its target word.
        const std::int32_t target = word(at);
        decoded.next = valid(target) ? target : at;
        return decoded;
    }
    case Opcode::JumpIfZero: {
        if (!fits(4))
            return checked;
        const std::int32_t target = word(at);
        decoded.action = Action::JumpIfZero;
        decoded.word[0] = valid(target) ? target : at;
        decoded.next = at + 4;
        return decoded;
    }
    case Opcode::ShellScanFirst:
        decoded.action = Action::ShellScanFirst;
        return decoded;
    case Opcode::RobotScanFirst:
        decoded.action = Action::RobotScanFirst;
        return decoded;
    case Opcode::ShellScanItem:
    case Opcode::ShellScanNext:
    case Opcode::RobotScanItem:
    case Opcode::RobotScanNext: {
        // Their target word is read as a jump's is: taken to a valid
        // target or left on the target word, not taken past it.
        if (!fits(4))
            return checked;
        const std::int32_t target = word(at);
        decoded.action = opcode == static_cast<std::int32_t>(Opcode::ShellScanItem)   ? Action::ShellScanItem
                         : opcode == static_cast<std::int32_t>(Opcode::ShellScanNext) ? Action::ShellScanNext
                         : opcode == static_cast<std::int32_t>(Opcode::RobotScanItem) ? Action::RobotScanItem
                                                                                      : Action::RobotScanNext;
        decoded.word[0] = valid(target) ? target : at;
        decoded.next = at + 4;
        return decoded;
    }
    case Opcode::Store:
        if (!fits(4))
            return checked;
        decoded.action = Action::Store;
        decoded.word[0] = variableAt(word(at));
        decoded.next = at + 4;
        return decoded;
    case Opcode::Apply: {
        if (!fits(8) || !fits(4 + (isVariable(word(at + 4)) ? 8 : 12)))
            return checked;
        const std::int32_t op = word(at);
        const bool variable = isVariable(word(at + 4));
        decoded.next = at + (variable ? 12 : 16);
        decoded.step = variable ? 4 : 8;
        // An operator without an operation leaves the accumulator as it is:
        // only the counter moves.
        if (op < static_cast<std::int32_t>(Operator::Add) || op > static_cast<std::int32_t>(Operator::Or) ||
            op == static_cast<std::int32_t>(Operator::OpenGroup) ||
            op == static_cast<std::int32_t>(Operator::CloseGroup))
            return decoded;
        // Each operator has an action of its own, in the order of the
        // codes without the two group operators.
        static_assert(static_cast<int>(Action::OrConstant) - static_cast<int>(Action::AddConstant) ==
                      static_cast<int>(Operator::Or) - static_cast<int>(Operator::Add) - 2);
        static_assert(static_cast<int>(Action::OrVariable) - static_cast<int>(Action::AddVariable) ==
                      static_cast<int>(Operator::Or) - static_cast<int>(Operator::Add) - 2);
        const std::int32_t order = op - static_cast<std::int32_t>(Operator::Add) -
                                   (op > static_cast<std::int32_t>(Operator::CloseGroup) ? 2 : 0);
        const auto first = static_cast<std::int32_t>(variable ? Action::AddVariable : Action::AddConstant);
        decoded.action = static_cast<Action>(first + order);
        if (variable) {
            decoded.word[0] = variableAt(word(at + 8));
            return decoded;
        }
        std::memcpy(&decoded.constant, code + at + 8, sizeof decoded.constant);
        return decoded;
    }
    case Opcode::Load:
        if (!fits(4) || !fits(isVariable(word(at)) ? 8 : 12))
            return checked;
        if (isVariable(word(at))) {
            decoded.action = Action::LoadVariable;
            decoded.word[0] = variableAt(word(at + 4));
            decoded.next = at + 8;
            return decoded;
        }
        decoded.action = Action::LoadConstant;
        std::memcpy(&decoded.constant, code + at + 4, sizeof decoded.constant);
        decoded.next = at + 12;
        decoded.step = 8;
        return decoded;
    case Opcode::Push:
        if (!fits(8))
            return checked;
        decoded.action = Action::Push;
        decoded.word[0] = word(at);
        decoded.word[1] = word(at + 4);
        decoded.next = at + 8;
        return decoded;
    case Opcode::Pop:
        decoded.action = Action::Pop;
        return decoded;
    default:
        // Every other word up to Pop is a no-operation.
        return decoded;
    }
}

// The entry for offset. The decoded path goes from entry to entry without
// looking at the counter again, so an instruction after which the counter
// could stand outside the table is left to the checked path as a whole.
ControlParts::Decoded ControlParts::DecodeEntry(std::int32_t offset)
{
    Decoded decoded = DecodeOffsets(offset);
    if (decoded.action == Action::Checked)
        return decoded;
    // An offset becomes the distance to its entry: the difference of the
    // two entries' byte offsets in the table.
    const auto toPosition = [&](std::int32_t& target) {
        const std::uint32_t index = std::rotr(static_cast<std::uint32_t>(target), 2);
        if (index >= decoded_.size())
            return false;
        target = (static_cast<std::int32_t>(index) - offset / 4) * static_cast<std::int32_t>(sizeof(Decoded));
        return true;
    };
    Decoded checked;
    checked.action = Action::Checked;
    if (!toPosition(decoded.next))
        return checked;
    const bool jumps = decoded.action == Action::JumpIfZero || decoded.action == Action::ShellScanItem ||
                       decoded.action == Action::ShellScanNext || decoded.action == Action::RobotScanItem ||
                       decoded.action == Action::RobotScanNext;
    if (jumps && !toPosition(decoded.word[0]))
        return checked;
    return decoded;
}

void ControlParts::Decode(std::uint32_t index)
{
    // For the first action of each pair, how many entries on the second lies
    // (the instruction's size in words); kNoPair for the other actions.
    constexpr std::int32_t kNoPair = 0;
    const auto stride = [](Action action) -> std::int32_t {
        switch (action) {
        case Action::LoadVariable:
        case Action::Push:
            return 3;
        case Action::Store:
        case Action::JumpIfZero:
            return 2;
        case Action::Pop:
            return 1;
        default:
            return kNoPair;
        }
    };
    // An entry keeps the first action of its pair as its own.
    const auto single = [](Action action) {
        switch (action) {
        case Action::LoadVariableApplyConstant:
        case Action::LoadVariableApplyVariable:
        case Action::LoadVariableAddConstant:
        case Action::LoadVariableStore:
            return Action::LoadVariable;
        case Action::PushLoadVariable:
        case Action::PushLoadConstant:
            return Action::Push;
        case Action::StoreLoadVariable:
            return Action::Store;
        case Action::PopJumpIfZero:
            return Action::Pop;
        case Action::JumpIfZeroLoadVariable:
            return Action::JumpIfZero;
        default:
            return action;
        }
    };
    const auto pair = [](Action first, Action second) {
        const auto is = [&](Action a, Action b) { return first == a && second == b; };
        const auto between = [](Action action, Action low, Action high) { return action >= low && action <= high; };
        if (is(Action::LoadVariable, Action::AddConstant))
            return Action::LoadVariableAddConstant;
        if (first == Action::LoadVariable && between(second, Action::AddConstant, Action::OrConstant))
            return Action::LoadVariableApplyConstant;
        if (first == Action::LoadVariable && between(second, Action::AddVariable, Action::OrVariable))
            return Action::LoadVariableApplyVariable;
        if (is(Action::LoadVariable, Action::Store))
            return Action::LoadVariableStore;
        if (is(Action::Push, Action::LoadVariable))
            return Action::PushLoadVariable;
        if (is(Action::Push, Action::LoadConstant))
            return Action::PushLoadConstant;
        if (is(Action::Store, Action::LoadVariable))
            return Action::StoreLoadVariable;
        if (is(Action::Pop, Action::JumpIfZero))
            return Action::PopJumpIfZero;
        if (is(Action::JumpIfZero, Action::LoadVariable))
            return Action::JumpIfZeroLoadVariable;
        return first;
    };
    // The straight line is decoded first, so that each of its entries finds
    // the one after it decoded: it ends at the first entry that is not
    // straight or was decoded before, so every straight entry has the entry
    // after it decoded, and its stretch, counted from that one's, never
    // changes again. A line is at most one stretch long: an entry that
    // would make it longer is left to the checked path.
    std::uint32_t line[kLongestStretch];
    int length = 0;
    // A distance is a whole number of entries, so the shift divides it
    // exactly, negative ones included.
    static_assert(sizeof(Decoded) == 16);
    const auto nextOf = [&](std::uint32_t at) { return at + static_cast<std::uint32_t>(decoded_[at].next >> 4); };
    decoded_[index] = DecodeEntry(static_cast<std::int32_t>(index * 4));
    line[length++] = index;
    while (IsStraight(decoded_[line[length - 1]].action)) {
        const std::uint32_t next = nextOf(line[length - 1]);
        if (decoded_[next].action != Action::Undecoded)
            break;
        if (length == kLongestStretch - 1) {
            decoded_[line[length - 1]] = Decoded{};
            decoded_[line[length - 1]].action = Action::Checked;
            break;
        }
        decoded_[next] = DecodeEntry(static_cast<std::int32_t>(next * 4));
        line[length++] = next;
    }
    // The stretch of each entry from the last on, with `stretch` the one of
    // the entry after it; false where it would not fit.
    const auto countStretches = [&] {
        for (int at = length - 1; at >= 0; --at) {
            Decoded& entry = decoded_[line[at]];
            if (!IsStraight(entry.action)) {
                entry.stretch = 1;
                continue;
            }
            const int stretch = decoded_[nextOf(line[at])].stretch + 1;
            if (stretch > kLongestStretch) {
                entry = Decoded{};
                entry.action = Action::Checked;
                continue;
            }
            entry.stretch = static_cast<std::uint8_t>(stretch);
        }
    };
    // Pairing only makes entries shorter or ends a stretch (a pop and its
    // jump), so stretches that fit before it fit after it. The first count
    // only matters where one may not fit: no entry's stretch exceeds the
    // line's length and the stretch of the entry after the line.
    const Decoded& last = decoded_[line[length - 1]];
    const int after = IsStraight(last.action) ? decoded_[nextOf(line[length - 1])].stretch : 0;
    if (length + after > kLongestStretch)
        countStretches();
    for (int at = 0; at < length; ++at) {
        Decoded& entry = decoded_[line[at]];
        const std::int32_t words = stride(entry.action);
        if (words == kNoPair)
            continue;
        const std::uint32_t next = nextOf(line[at]);
        // The pair's code reaches the second entry by the first one's size.
        if (next == line[at] + static_cast<std::uint32_t>(words))
            entry.action = pair(entry.action, single(decoded_[next].action));
    }
    countStretches();
}

// Runs until a request is raised or the budget is spent. Most steps are
// decoded ones: the accumulator lives in a local meanwhile, and the counter
// is the entry the run stands on. Each action does what StepInside does for
// the same bytes, which Decode read as StepInside reads them, and each
// entry's step is the counter's last item size after it, so the machine
// after a decoded step is the machine after a plain one. The other steps
// (offsets without an entry, instructions that run past the readable end,
// entries not decoded yet, stores that create their variable) are taken
// by RunSlowly one at a time, by the plain or the checked path, with the
// machine's own fields up to date; the run then goes on decoded.
//
// Each action ends by going straight to the code of the next entry's action
// through a table of label addresses (a compiler extension that GCC and
// Clang share), so a step costs one indirect jump and no bounds test: the
// actions are only ever written by Decode and the table's constructor.
// The decoded steps make no call, so the function that takes them keeps
// everything in registers that need no saving, and a run that raises its
// request soon costs little more than its steps.
int ControlParts::Run(int budget, ProgramRequest& request)
{
    request = ProgramRequest{};
    if (budget <= 0)
        return 0;
    return RunDecoded<false>(budget, budget, request);
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpedantic"
template <bool kNested>
int ControlParts::RunDecoded(int budget, int remaining, ProgramRequest& request)
{
    // The code of each action twice: as a counted step, which tests the
    // budget after it, and as a step of a stretch that the budget covers
    // whole, which does not. An action that is not straight has only the
    // counted code; it enters the stretch of the entry it goes on to.
    constexpr std::size_t kActions = static_cast<std::size_t>(Action::JumpIfZeroLoadVariable) + 1;
    static const void* const kActionCode[] = {
        // Counted.
        &&undecoded,
        &&checked,
        &&gotoNext,
        &&jumpIfZero,
        &&shellScanFirst,
        &&robotScanFirst,
        &&shellScanItem,
        &&shellScanNext,
        &&robotScanItem,
        &&robotScanNext,
        &&store,
        &&loadConstant,
        &&loadVariable,
        &&addConstant,
        &&subtractConstant,
        &&multiplyConstant,
        &&divideConstant,
        &&equalConstant,
        &&notEqualConstant,
        &&greaterConstant,
        &&lessConstant,
        &&greaterEqualConstant,
        &&lessEqualConstant,
        &&andConstant,
        &&orConstant,
        &&addVariable,
        &&subtractVariable,
        &&multiplyVariable,
        &&divideVariable,
        &&equalVariable,
        &&notEqualVariable,
        &&greaterVariable,
        &&lessVariable,
        &&greaterEqualVariable,
        &&lessEqualVariable,
        &&andVariable,
        &&orVariable,
        &&push,
        &&pop,
        &&trace,
        &&requestWithArgument,
        &&requestWithoutArgument,
        &&loadVariableApplyConstant,
        &&loadVariableApplyVariable,
        &&loadVariableAddConstant,
        &&loadVariableStore,
        &&pushLoadVariable,
        &&pushLoadConstant,
        &&storeLoadVariable,
        &&popJumpIfZero,
        &&jumpIfZeroLoadVariable,
        // Inside a stretch (IsStraight says which actions have code of their own here).
        &&undecoded,
        &&checked,
        &&gotoNext,
        &&jumpIfZero,
        &&shellScanFirstInside,
        &&robotScanFirstInside,
        &&shellScanItem,
        &&shellScanNext,
        &&robotScanItem,
        &&robotScanNext,
        &&storeInside,
        &&loadConstantInside,
        &&loadVariableInside,
        &&addConstantInside,
        &&subtractConstantInside,
        &&multiplyConstantInside,
        &&divideConstantInside,
        &&equalConstantInside,
        &&notEqualConstantInside,
        &&greaterConstantInside,
        &&lessConstantInside,
        &&greaterEqualConstantInside,
        &&lessEqualConstantInside,
        &&andConstantInside,
        &&orConstantInside,
        &&addVariableInside,
        &&subtractVariableInside,
        &&multiplyVariableInside,
        &&divideVariableInside,
        &&equalVariableInside,
        &&notEqualVariableInside,
        &&greaterVariableInside,
        &&lessVariableInside,
        &&greaterEqualVariableInside,
        &&lessEqualVariableInside,
        &&andVariableInside,
        &&orVariableInside,
        &&pushInside,
        &&popInside,
        &&trace,
        &&requestWithArgument,
        &&requestWithoutArgument,
        &&loadVariableApplyConstantInside,
        &&loadVariableApplyVariableInside,
        &&loadVariableAddConstantInside,
        &&loadVariableStoreInside,
        &&pushLoadVariableInside,
        &&pushLoadConstantInside,
        &&storeLoadVariableInside,
        &&popJumpIfZero,
        &&jumpIfZeroLoadVariable,
    };
    static_assert(std::size(kActionCode) == 2 * kActions);
    // The entry at a distance that Decode gave from the one the run stands
    // on: one load and an add take a step to the entry after it.
    const auto on = [](Decoded* entry, std::int32_t distance) {
        return reinterpret_cast<Decoded*>(reinterpret_cast<std::byte*>(entry) + distance);
    };
    // The counter's offset of an entry: an entry per four bytes. The steps
    // need no table, so the table is read again where a run ends (the
    // empty statement says that memory may have changed), and no register
    // holds it meanwhile.
    const auto offsetOf = [this](const Decoded* entry) {
        asm volatile("" ::: "memory");
        return static_cast<std::int32_t>(entry - decoded_.data()) * 4;
    };
    double accumulator = 0.0;
    // The variables' entries: the table gains none while the decoded steps
    // run, since a store that would create a variable leaves them.
    std::byte* const values = variables_.EntryBytes();
    const auto variable = [values](std::int32_t offset) {
        return VariableTable::ValueAtOffset(values, static_cast<std::uint32_t>(offset));
    };
    const std::uint32_t index = std::rotr(static_cast<std::uint32_t>(counter_.value), 2);
    Decoded* decoded = nullptr;
    // The counter's last item size for a run that ends on the entry it went on to.
    std::uint8_t lastStep = 4;
    if (index >= decodedEntries_)
        goto slowly;
    accumulator = accumulator_;
    decoded = decoded_.data() + index;
// Inside a stretch the budget is counted ahead: remaining holds the steps
// left after the stretch, so before an entry of it the steps left are
// remaining + stretch - 1. A step that leaves the stretch early (a store
// that creates its variable, a pop that raises a call's request) adds the
// difference back.
#define WYRMELD_REAL_REMAINING() (remaining += decoded->stretch - 1)
    // The first entry's action: the whole stretch from it on when the
    // budget covers it and a step beyond, counted steps otherwise.
    remaining -= decoded->stretch - 1;
    if (remaining > 0) [[likely]]
        goto* kActionCode[kActions + static_cast<std::uint8_t>(decoded->action)];
    remaining += decoded->stretch - 1;
    goto* kActionCode[static_cast<std::uint8_t>(decoded->action)];
// After a counted step whose last item size is step: the run ends with
// the budget, or goes on to the entry at position (the entry next, or for
// a jump taken the entry word[0]) and enters its stretch. One subtraction
// tests both: the step taken and the stretch ahead.
#define WYRMELD_STEP_TO(position, step)                                                                                \
    do {                                                                                                               \
        decoded = on(decoded, position);                                                                               \
        if ((remaining -= decoded->stretch) > 0) [[likely]]                                                            \
            goto* kActionCode[kActions + static_cast<std::uint8_t>(decoded->action)];                                  \
        remaining += decoded->stretch - 1;                                                                             \
        if (remaining == 0) {                                                                                          \
            lastStep = (step);                                                                                         \
            goto lastOn;                                                                                               \
        }                                                                                                              \
        goto* kActionCode[static_cast<std::uint8_t>(decoded->action)];                                                 \
    } while (false)
// The actions that are not straight other than Goto end with the counter's
// last item size 4.
#define WYRMELD_NEXT() WYRMELD_STEP_TO(decoded->next, 4)
#define WYRMELD_TAKEN() WYRMELD_STEP_TO(decoded->word[0], 4)
// Counted steps of a stretch the budget ends in.
#define WYRMELD_COUNTED_NEXT()                                                                                         \
    do {                                                                                                               \
        if (--remaining == 0)                                                                                          \
            goto last;                                                                                                 \
        decoded = on(decoded, decoded->next);                                                                          \
        goto* kActionCode[static_cast<std::uint8_t>(decoded->action)];                                                 \
    } while (false)
// The first step of a pair: the run ends after it when the budget does,
// and otherwise goes on to the second entry, the given number of entries on.
#define WYRMELD_ON(entries)                                                                                            \
    do {                                                                                                               \
        if (--remaining == 0)                                                                                          \
            goto last;                                                                                                 \
        decoded += (entries);                                                                                          \
    } while (false)
// A step inside a stretch: on to the entry next, which is inside it too or
// ends it, without a test.
#define WYRMELD_INSIDE_NEXT()                                                                                          \
    do {                                                                                                               \
        decoded = on(decoded, decoded->next);                                                                          \
        goto* kActionCode[kActions + static_cast<std::uint8_t>(decoded->action)];                                      \
    } while (false)
// The bodies the two codes of an action share.
#define WYRMELD_PUSH()                                                                                                 \
    do {                                                                                                               \
        /* A push onto a full stack is ignored once its operands are read. */                                          \
        if (depth_ < kMaxDepth) {                                                                                      \
            stack_[depth_++] = {accumulator, decoded->word[0], decoded->word[1]};                                      \
            accumulator = 0.0;                                                                                         \
        }                                                                                                              \
    } while (false)
#define WYRMELD_STORE_OR(create)                                                                                       \
    do {                                                                                                               \
        if (!VariableTable::WrittenAtOffset(values, static_cast<std::uint32_t>(decoded->word[0]))) [[unlikely]] {      \
            create;                                                                                                    \
            goto checked;                                                                                              \
        }                                                                                                              \
        VariableTable::ValueAtOffset(values, static_cast<std::uint32_t>(decoded->word[0])) = accumulator;              \
    } while (false)
// The other paths take this step, from the machine's own fields.
undecoded:
checked:
    accumulator_ = accumulator;
    counter_.value = offsetOf(decoded);
    goto slowly;
gotoNext:
    // The only action that is not straight whose last item may be a constant.
    lastStep = decoded->step;
    WYRMELD_STEP_TO(decoded->next, lastStep);
jumpIfZero:
    if (ToInt32(accumulator) == 0)
        WYRMELD_TAKEN();
    WYRMELD_NEXT();
// An entry under the cursor raises the request and goes on; no entry jumps.
shellScanItem:
    if (shellEntries_.IsEmpty())
        WYRMELD_TAKEN();
    request.code = static_cast<std::int32_t>(RequestCode::ShellDetails);
    request.name = shellEntries_.Name();
    request.flag = 1;
    goto raised;
robotScanItem:
    if (robotEntries_.IsEmpty())
        WYRMELD_TAKEN();
    request.code = static_cast<std::int32_t>(RequestCode::RobotDetails);
    request.name = robotEntries_.Name();
    goto raised;
// Moving to the next entry jumps back into the loop; at the last entry the loop ends.
shellScanNext:
    if (shellEntries_.Next() == 1)
        WYRMELD_TAKEN();
    WYRMELD_NEXT();
robotScanNext:
    if (robotEntries_.Next() == 1)
        WYRMELD_TAKEN();
    WYRMELD_NEXT();
shellScanFirst:
    shellEntries_.First();
    WYRMELD_COUNTED_NEXT();
shellScanFirstInside:
    shellEntries_.First();
    WYRMELD_INSIDE_NEXT();
robotScanFirst:
    robotEntries_.First();
    WYRMELD_COUNTED_NEXT();
robotScanFirstInside:
    robotEntries_.First();
    WYRMELD_INSIDE_NEXT();
store:
    WYRMELD_STORE_OR((void)0);
    WYRMELD_COUNTED_NEXT();
storeInside:
    WYRMELD_STORE_OR(WYRMELD_REAL_REMAINING());
    WYRMELD_INSIDE_NEXT();
loadConstant:
    accumulator = decoded->constant;
    WYRMELD_COUNTED_NEXT();
loadConstantInside:
    accumulator = decoded->constant;
    WYRMELD_INSIDE_NEXT();
loadVariable:
    accumulator = variable(decoded->word[0]);
    WYRMELD_COUNTED_NEXT();
loadVariableInside:
    accumulator = variable(decoded->word[0]);
    WYRMELD_INSIDE_NEXT();
// The operations, each as ApplyOperation does it for its operator.
#define WYRMELD_OPERATION(name, op)                                                                                    \
    name##Constant : accumulator =                                                                                     \
                         ApplyOperation(static_cast<std::int32_t>(Operator::op), accumulator, decoded->constant);      \
    WYRMELD_COUNTED_NEXT();                                                                                            \
    name##ConstantInside                                                                                               \
        : accumulator = ApplyOperation(static_cast<std::int32_t>(Operator::op), accumulator, decoded->constant);       \
    WYRMELD_INSIDE_NEXT();                                                                                             \
    name##Variable : accumulator = ApplyOperation(static_cast<std::int32_t>(Operator::op), accumulator,                \
                                                  variable(decoded->word[0]));                                         \
    WYRMELD_COUNTED_NEXT();                                                                                            \
    name##VariableInside : accumulator = ApplyOperation(static_cast<std::int32_t>(Operator::op), accumulator,          \
                                                        variable(decoded->word[0]));                                   \
    WYRMELD_INSIDE_NEXT();
    WYRMELD_OPERATION(add, Add)
    WYRMELD_OPERATION(subtract, Subtract)
    WYRMELD_OPERATION(multiply, Multiply)
    WYRMELD_OPERATION(divide, Divide)
    WYRMELD_OPERATION(equal, Equal)
    WYRMELD_OPERATION(notEqual, NotEqual)
    WYRMELD_OPERATION(greater, Greater)
    WYRMELD_OPERATION(less, Less)
    WYRMELD_OPERATION(greaterEqual, GreaterEqual)
    WYRMELD_OPERATION(lessEqual, LessEqual)
    WYRMELD_OPERATION(and, And)
    WYRMELD_OPERATION(or, Or)
#undef WYRMELD_OPERATION
push:
    WYRMELD_PUSH();
    WYRMELD_COUNTED_NEXT();
pushInside:
    WYRMELD_PUSH();
    WYRMELD_INSIDE_NEXT();
pop : {
    // A pop on an empty stack does nothing.
    if (depth_ == 0)
        WYRMELD_COUNTED_NEXT();
    const Frame& frame = stack_[--depth_];
    if (frame.kind != kCallFrame) {
        accumulator = PopOperation(frame.op, frame.value, accumulator);
        WYRMELD_COUNTED_NEXT();
    }
    // A call carries only its argument, whatever its request code.
    // Code 0 raises nothing: its argument stays in the request only
    // when it is the run's last step, as after a single Step.
    if (frame.op == 0) {
        if (remaining == 1)
            request.argument = accumulator;
        WYRMELD_COUNTED_NEXT();
    }
    request.code = frame.op;
    request.argument = accumulator;
    goto raised;
}
popInside : {
    if (depth_ == 0)
        WYRMELD_INSIDE_NEXT();
    const Frame& frame = stack_[--depth_];
    if (frame.kind != kCallFrame) {
        accumulator = PopOperation(frame.op, frame.value, accumulator);
        WYRMELD_INSIDE_NEXT();
    }
    // Inside a stretch a step is never the run's last, so a call of code 0
    // leaves nothing in the request.
    if (frame.op == 0)
        WYRMELD_INSIDE_NEXT();
    request.code = frame.op;
    request.argument = accumulator;
    WYRMELD_REAL_REMAINING();
    goto raised;
}
trace:
    request.code = static_cast<std::int32_t>(Opcode::Trace);
    request.line = decoded->word[0];
    request.argument = accumulator;
    goto raised;
requestWithArgument:
    request.code = decoded->word[0];
    request.argument = accumulator;
    goto raised;
requestWithoutArgument:
    request.code = decoded->word[0];
    goto raised;
// The pairs: each step as its single action above does it.
// A load and an operation: the operation is the second entry's own action.
loadVariableApplyConstant:
loadVariableApplyVariable:
    accumulator = variable(decoded->word[0]);
    WYRMELD_ON(3);
    goto* kActionCode[static_cast<std::uint8_t>(decoded->action)];
loadVariableApplyConstantInside:
loadVariableApplyVariableInside:
    accumulator = variable(decoded->word[0]);
    decoded += 3;
    goto* kActionCode[kActions + static_cast<std::uint8_t>(decoded->action)];
loadVariableAddConstant:
    accumulator = variable(decoded->word[0]);
    WYRMELD_ON(3);
    accumulator = accumulator + decoded->constant;
    WYRMELD_COUNTED_NEXT();
loadVariableAddConstantInside:
    accumulator = variable(decoded->word[0]);
    decoded += 3;
    accumulator = accumulator + decoded->constant;
    WYRMELD_INSIDE_NEXT();
loadVariableStore:
    accumulator = variable(decoded->word[0]);
    WYRMELD_ON(3);
    goto store;
loadVariableStoreInside:
    accumulator = variable(decoded->word[0]);
    decoded += 3;
    goto storeInside;
pushLoadVariable:
    WYRMELD_PUSH();
    WYRMELD_ON(3);
    accumulator = variable(decoded->word[0]);
    WYRMELD_COUNTED_NEXT();
pushLoadVariableInside:
    WYRMELD_PUSH();
    decoded += 3;
    accumulator = variable(decoded->word[0]);
    WYRMELD_INSIDE_NEXT();
pushLoadConstant:
    WYRMELD_PUSH();
    WYRMELD_ON(3);
    accumulator = decoded->constant;
    WYRMELD_COUNTED_NEXT();
pushLoadConstantInside:
    WYRMELD_PUSH();
    decoded += 3;
    accumulator = decoded->constant;
    WYRMELD_INSIDE_NEXT();
storeLoadVariable:
    WYRMELD_STORE_OR((void)0);
    WYRMELD_ON(2);
    accumulator = variable(decoded->word[0]);
    WYRMELD_COUNTED_NEXT();
storeLoadVariableInside:
    WYRMELD_STORE_OR(WYRMELD_REAL_REMAINING());
    decoded += 2;
    accumulator = variable(decoded->word[0]);
    WYRMELD_INSIDE_NEXT();
popJumpIfZero:
    // An empty stack and a call frame take the single Pop's way.
    if (depth_ == 0 || stack_[depth_ - 1].kind == kCallFrame)
        goto pop;
    --depth_;
    // The frame of a condition's "&", the commonest, is settled inline:
    // PopOperation's result, 1.0 or 0.0, and the jump it makes, taken
    // exactly when the result is 0.0.
    if (stack_[depth_].op == static_cast<std::int32_t>(Operator::And)) {
        const bool both = ToInt32(stack_[depth_].value) != 0 && ToInt32(accumulator) != 0;
        accumulator = both ? 1.0 : 0.0;
        WYRMELD_ON(1);
        if (!both)
            WYRMELD_TAKEN();
        WYRMELD_NEXT();
    }
    accumulator = PopOperation(stack_[depth_].op, stack_[depth_].value, accumulator);
    WYRMELD_ON(1);
    if (ToInt32(accumulator) == 0)
        WYRMELD_TAKEN();
    WYRMELD_NEXT();
jumpIfZeroLoadVariable:
    if (ToInt32(accumulator) == 0)
        WYRMELD_TAKEN();
    WYRMELD_ON(2);
    accumulator = variable(decoded->word[0]);
    WYRMELD_NEXT();
#undef WYRMELD_STORE_OR
#undef WYRMELD_PUSH
#undef WYRMELD_INSIDE_NEXT
#undef WYRMELD_ON
#undef WYRMELD_COUNTED_NEXT
#undef WYRMELD_TAKEN
#undef WYRMELD_NEXT
#undef WYRMELD_STEP_TO
#undef WYRMELD_REAL_REMAINING
raised:
    --remaining;
last:
    counter_.step = decoded->step;
    counter_.value = offsetOf(on(decoded, decoded->next));
    accumulator_ = accumulator;
    return budget - remaining;
lastOn:
    // The run's last step went on to this entry.
    counter_.step = lastStep;
    counter_.value = offsetOf(decoded);
    accumulator_ = accumulator;
    return budget;
slowly:
    if constexpr (kNested)
        return ~remaining;
    else
        return RunSlowly(budget, remaining, request);
}
#pragma GCC diagnostic pop

int ControlParts::RunSlowly(int budget, int remaining, ProgramRequest& request)
{
    while (true) {
        const std::uint32_t index = std::rotr(static_cast<std::uint32_t>(counter_.value), 2);
        if (index >= decoded_.size()) {
            StepUndecoded(request);
        } else if (const Decoded& entry = decoded_[index]; entry.action == Action::Undecoded) {
            Decode(index);
            continue;
        } else if (RunsDecoded(entry)) {
            const int result = RunDecoded<true>(budget, remaining, request);
            if (result >= 0)
                return result;
            remaining = ~result;
            continue;
        } else {
            StepChecked(request);
        }
        if (--remaining == 0 || request.code != 0)
            return budget - remaining;
        // A call frame of code 0 hands over its argument without a request;
        // the next step starts from a reset request again.
        request.argument = 0.0;
    }
}

// Every operand read checked: the step near or past the end of the image.
void ControlParts::StepChecked(ProgramRequest& request)
{
    // Past the end of the image: one idle step, then the program restarts at offset 0.
    if (counter_.value > counter_.upper) {
        counter_.value = counter_.lower;
        return;
    }
    const std::int32_t opcode = ReadWord();
    switch (static_cast<Opcode>(opcode)) {
    case Opcode::Jump:
        JumpIf(true);
        return;
    case Opcode::JumpIfZero:
        JumpIf(ToInt32(accumulator_) == 0);
        return;
    case Opcode::ShellScanFirst:
        shellEntries_.First();
        return;
    case Opcode::RobotScanFirst:
        robotEntries_.First();
        return;
    case Opcode::ShellScanItem:
    case Opcode::ShellScanNext:
    case Opcode::RobotScanItem:
    case Opcode::RobotScanNext:
        StepScan(static_cast<Opcode>(opcode), request);
        return;
    case Opcode::Store:
        variables_.Set(ReadWord(), accumulator_);
        return;
    case Opcode::Apply: {
        const std::int32_t op = ReadWord();
        const double right = ReadValue();
        accumulator_ = ApplyOperation(op, accumulator_, right);
        return;
    }
    case Opcode::Load:
        accumulator_ = ReadValue();
        return;
    case Opcode::Push:
        PushFrame();
        return;
    case Opcode::Pop:
        PopFrame(request);
        return;
    case Opcode::Trace:
        request.code = opcode;
        request.line = ReadWord();
        request.argument = accumulator_;
        return;
    default:
        break;
    }
    // Request instructions; any other word is a no-operation.
    if (IsRequestWithArgument(opcode)) {
        request.code = opcode;
        request.argument = accumulator_;
        return;
    }
    if (IsRequestWithoutArgument(opcode))
        request.code = opcode;
}

void ControlParts::SetVariable(std::int32_t number, std::int32_t value)
{
    SetVariable(number, static_cast<double>(value));
}

void ControlParts::SetVariable(std::int32_t number, double value)
{
    if (number == arena_variable::kAccumulator) {
        accumulator_ = value;
        return;
    }
    variables_.Set(number, value);
}

void ControlParts::ClearShellEntries() { shellEntries_.Clear(); }

void ControlParts::AddShellEntry(std::string_view text)
{
    // The entry is a C text: it ends at the first NUL.
    text = text.substr(0, text.find('\0'));
    shellEntries_.Insert(std::string(text), text);
}

void ControlParts::ClearRobotEntries() { robotEntries_.Clear(); }

void ControlParts::AddRobotEntry(std::int32_t number)
{
    char text[16];
    const auto end = std::to_chars(text, text + sizeof text, number).ptr;
    const std::string_view name(text, static_cast<std::size_t>(end - text));
    robotEntries_.Insert(std::string(name), name);
}

void ControlParts::SetRobotEntries(std::span<const std::int32_t> numbers)
{
    const bool fits = numbers.size() <= listedNumbers_.size();
    if (fits && robotEntries_.Changes() == listedAt_ && numbers.size() == listedCount_) {
        // A loop of its own: std::equal calls memcmp for a few numbers.
        std::size_t same = 0;
        while (same < numbers.size() && numbers[same] == listedNumbers_[same])
            ++same;
        if (same == numbers.size()) {
            robotEntries_.Last();
            return;
        }
    }
    // The numbers the list will hold, whichever way below makes it.
    const auto note = [&] {
        if (!fits) {
            listedAt_ = std::numeric_limits<std::uint64_t>::max();
            return;
        }
        std::copy(numbers.begin(), numbers.end(), listedNumbers_.begin());
        listedCount_ = numbers.size();
        listedAt_ = robotEntries_.Changes();
    };
    // AddRobotEntry is the only writer of the list and gives every entry its
    // text as its name as well, so the names tell the whole list.
    std::size_t index = 0;
    bool same = robotEntries_.Size() == numbers.size();
    robotEntries_.ForEach([&](std::string_view name, const std::string&) {
        if (!same)
            return;
        // Robots of a battle have one-digit numbers, whose text is that digit.
        if (const std::int32_t number = numbers[index]; number >= 0 && number <= 9) {
            ++index;
            same = name.size() == 1 && name.front() == static_cast<char>('0' + number);
            return;
        }
        char digits[16];
        const char* const end = std::to_chars(digits, digits + sizeof digits, numbers[index++]).ptr;
        const auto length = static_cast<std::size_t>(end - digits);
        same = name.size() == length;
        for (std::size_t at = 0; same && at < length; ++at)
            same = name[at] == digits[at];
    });
    if (same) {
        robotEntries_.Last();
        note();
        return;
    }
    robotEntries_.Clear();
    for (const std::int32_t number : numbers)
        AddRobotEntry(number);
    note();
}

int ControlParts::LoadTCL(const std::string& path)
{
    // Only a regular file has a size; a missing path, a directory or a device
    // fails here, before anything is opened.
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) {
        ReportOpenFailure(path);
        return -1;
    }
    const auto size = static_cast<std::uintmax_t>(status.st_size);
    if (size > kLargestImageSize) {
        Report("ControlParts::LoadTCL can not malloc\n");
        return -1;
    }
    std::vector<std::uint8_t> image;
    try {
        image.resize(static_cast<std::size_t>(size));
    } catch (const std::bad_alloc&) {
        Report("ControlParts::LoadTCL can not malloc\n");
        return -1;
    }
    // Read through the descriptor into the image: a stream would set up a
    // buffer of its own for a file read once, whole.
    const int file = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (file < 0) {
        ReportOpenFailure(path);
        return -1;
    }
    std::size_t read = 0;
    while (read < image.size()) {
        const ssize_t got = ::read(file, image.data() + read, image.size() - read);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        read += static_cast<std::size_t>(got);
    }
    ::close(file);
    if (read != image.size()) {
        Report("ControlParts::LoadTCL can not read\n");
        return -1;
    }
    return TakeImage(image);
}

int ControlParts::LoadImage(std::span<const std::uint8_t> image)
{
    if (image.size() > kLargestImageSize) {
        Report("ControlParts::LoadTCL can not malloc\n");
        return -1;
    }
    std::vector<std::uint8_t> copy;
    try {
        copy.assign(image.begin(), image.end());
    } catch (const std::bad_alloc&) {
        Report("ControlParts::LoadTCL can not malloc\n");
        return -1;
    }
    return TakeImage(copy);
}

int ControlParts::TakeImage(std::vector<std::uint8_t>& image)
{
    image_ = std::move(image);
    counter_.upper = static_cast<std::int32_t>(static_cast<std::int64_t>(image_.size()) - 1);
    // Short of the counter's 2^31 limit, so that the plain path never wraps it.
    const std::int64_t usable = std::min<std::int64_t>(static_cast<std::int64_t>(image_.size()), INT32_MAX - 32);
    insideEnd_ = std::endian::native == std::endian::little ? static_cast<std::int32_t>(usable) : 0;
    insideOpcodes_ = insideEnd_ >= 4 ? static_cast<std::uint32_t>(insideEnd_ - 3) : 0;
    // Without room for the table the image steps by the plain reads, as a
    // large one does.
    decoded_.clear();
    if (image_.size() <= kLargestDecodedImage) {
        try {
            decoded_.assign((insideOpcodes_ + 3) / 4, Decoded{});
        } catch (const std::bad_alloc&) {
            decoded_.clear();
        }
    }
    decodedEntries_ = static_cast<std::uint32_t>(decoded_.size());
    if (counter_.upper >= 0 && counter_.lower <= 0)
        counter_.value = 0;
    return 1;
}

void ControlParts::CopyFrom(const ControlParts& other)
{
    if (&other == this)
        return;
    variables_ = other.variables_;
    shellEntries_.CopyFrom(other.shellEntries_);
    robotEntries_.CopyFrom(other.robotEntries_);
    counter_ = other.counter_;
    image_ = other.image_;
    std::copy(std::begin(other.stack_), std::end(other.stack_), std::begin(stack_));
    depth_ = other.depth_;
    insideEnd_ = other.insideEnd_;
    insideOpcodes_ = other.insideOpcodes_;
    // The decoded entries name variables by entry index, which the copied
    // table shares.
    decoded_ = other.decoded_;
    decodedEntries_ = other.decodedEntries_;
    accumulator_ = other.accumulator_;
}

}  // namespace wyrmeld

#include "machine/control_parts.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <charconv>
#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <new>
#include <system_error>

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

void ControlParts::Step(ProgramRequest& request)
{
    request = ProgramRequest{};
    // One unsigned test for 0 <= value <= insideEnd_ - 4: a negative counter
    // reads as a huge offset.
    if (static_cast<std::uint32_t>(counter_.value) < insideOpcodes_ && StepInside(request))
        return;
    StepChecked(request);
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
    case Opcode::ShellScanItem:
        ScanItem(shellEntries_, request, static_cast<std::int32_t>(RequestCode::ShellDetails));
        return;
    case Opcode::ShellScanNext:
        ScanNext(shellEntries_);
        return;
    case Opcode::RobotScanFirst:
        robotEntries_.First();
        return;
    case Opcode::RobotScanItem:
        ScanItem(robotEntries_, request, static_cast<std::int32_t>(RequestCode::RobotDetails));
        return;
    case Opcode::RobotScanNext:
        ScanNext(robotEntries_);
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

int ControlParts::LoadTCL(const std::string& path)
{
    // Only a regular file has a size; a missing path, a directory or a device
    // fails here, before anything is opened.
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    if (error) {
        ReportOpenFailure(path);
        return -1;
    }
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
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        ReportOpenFailure(path);
        return -1;
    }
    const std::size_t read = image.empty() ? 0 : std::fread(image.data(), 1, image.size(), file);
    std::fclose(file);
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
    accumulator_ = other.accumulator_;
}

}  // namespace wyrmeld

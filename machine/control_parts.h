#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "machine/instructions.h"
#include "robot/cursor_list.h"

namespace wyrmeld {

// A bounded byte-offset counter: value, lower and upper bound, and the size
// of the last item read.
struct ProgramCounter {
    std::int32_t value = 0;
    std::int32_t lower = 0;
    std::int32_t upper = 0;
    std::int32_t step = 1;

    // Past the upper bound the counter wraps to the lower bound; otherwise it
    // moves on by the size of the last item read.
    void Advance();
    // A jump: taken only when lower <= offset <= upper.
    void Set(std::int32_t offset);
};

// What one machine step hands to the arena. Only the fields of the code are
// meaningful; name views the current scan entry and stays valid until the
// machine's scan lists change.
struct ProgramRequest {
    std::int32_t code = 0;
    double argument = 0.0;
    std::int32_t line = 0;
    std::int32_t flag = 0;
    std::string_view name;
};

// A robot's program machine: holds one compiled program and executes it one
// instruction per Step, handing requests to the caller.
class ControlParts {
public:
    static constexpr int kMaxDepth = 32;

    ControlParts() = default;
    ControlParts(const ControlParts&) = delete;
    ControlParts& operator=(const ControlParts&) = delete;

    // Loads the file as the code image. 1 on success, -1 on failure, with a
    // one-line report on standard output.
    int LoadTCL(const std::string& path);
    // Loads an image held in memory (a program compiled in memory, a test
    // fixture, a fuzz input). Same effect as a successful LoadTCL; -1 when the
    // image is too large for the 32-bit program counter.
    int LoadImage(std::vector<std::uint8_t> image);

    // Executes exactly one instruction and fills the request (code 0: none).
    void Step(ProgramRequest& request);

    // Number -1 writes the accumulator; any other number writes that variable.
    void SetVariable(std::int32_t number, std::int32_t value);
    void SetVariable(std::int32_t number, double value);

    void ClearShellEntries();
    void AddShellEntry(std::string_view text);
    void ClearRobotEntries();
    void AddRobotEntry(std::int32_t number);

    // Inspection, for the arena, tests and tools.
    double Variable(std::int32_t number) const;  // 0.0 when never stored
    double Accumulator() const { return accumulator_; }
    const ProgramCounter& Counter() const { return counter_; }
    int Depth() const { return depth_; }
    const std::vector<std::uint8_t>& Image() const { return image_; }

private:
    struct Frame {
        double value = 0.0;
        std::int32_t kind = 0;
        std::int32_t op = 0;
    };

    std::int32_t ReadWord();
    double ReadDouble();
    double ReadValue();
    double* FindVariable(std::int32_t number);
    const double* FindVariable(std::int32_t number) const;
    void WriteVariable(std::int32_t number, double value);

    // Variables: a small flat table searched linearly, in creation order.
    struct Variable_ {
        std::int32_t number;
        double value;
    };
    std::vector<Variable_> variables_;
    CursorList<std::string> shellEntries_;
    CursorList<std::string> robotEntries_;
    ProgramCounter counter_;
    std::vector<std::uint8_t> image_;
    Frame stack_[kMaxDepth]{};
    int depth_ = 0;
    double accumulator_ = 0.0;
};

}  // namespace wyrmeld

#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace wyrmeld {

// The compiled program format (*.kvo): no header, the whole file is the code
// image. Words are 32-bit little-endian signed integers, constants 8-byte
// little-endian doubles, without alignment. Execution starts at offset 0.
//
//   opcode  name            operands          effect
//   1       Jump            target            counter := target if it is valid
//   2       JumpIfZero      target            if ToInt32(acc) == 0: jump like Jump
//   3       ShellScanFirst  -                 shell scan cursor to its first entry
//   4       ShellScanItem   target            entry: raise request 4 {flag 1, name}; none: jump
//   5       ShellScanNext   target            cursor moved: jump; no next entry: continue
//   6       RobotScanFirst  -                 as 3, robot scan list
//   7       RobotScanItem   target            as 4, raises request 7 {name}
//   8       RobotScanNext   target            as 5, robot scan list
//   20      Store           variable          variable := acc
//   25      Apply           operator, value   acc := acc (operator) value, Apply table
//   26      Load            value             acc := value
//   27      Push            kind, operator    push {acc, kind, operator}; acc := 0.0
//   28      Pop             -                 call frame (kind 3): raise request (operator);
//                                             else acc := frame.value (operator) acc, Pop table
//   400     Trace           line              raise request 400 {line, acc}
//   50, 52, 53, 150, 200-206, 300-306         raise that request with acc as argument
//   51, 100, 101, 110-112, 120-122, 130-134, 140   raise that request without argument
//   any other                                 no operation; only the opcode word is read
//
// A value operand is a kind word, then a variable number (kind 2, 4 bytes)
// or a double constant (any other kind, 8 bytes; the compiler writes kind 1).
enum class Opcode : std::int32_t {
    Jump = 1,
    JumpIfZero = 2,
    ShellScanFirst = 3,
    ShellScanItem = 4,
    ShellScanNext = 5,
    RobotScanFirst = 6,
    RobotScanItem = 7,
    RobotScanNext = 8,
    Store = 20,
    Apply = 25,
    Load = 26,
    Push = 27,
    Pop = 28,
    Trace = 400,
};

// Names of the opcodes, for the disassembler and diagnostics.
struct OpcodeName {
    Opcode opcode;
    std::string_view name;
};
inline constexpr std::array<OpcodeName, 14> kOpcodeNames = {{
    {Opcode::Jump, "Jump"},
    {Opcode::JumpIfZero, "JumpIfZero"},
    {Opcode::ShellScanFirst, "ShellScanFirst"},
    {Opcode::ShellScanItem, "ShellScanItem"},
    {Opcode::ShellScanNext, "ShellScanNext"},
    {Opcode::RobotScanFirst, "RobotScanFirst"},
    {Opcode::RobotScanItem, "RobotScanItem"},
    {Opcode::RobotScanNext, "RobotScanNext"},
    {Opcode::Store, "Store"},
    {Opcode::Apply, "Apply"},
    {Opcode::Load, "Load"},
    {Opcode::Push, "Push"},
    {Opcode::Pop, "Pop"},
    {Opcode::Trace, "Trace"},
}};

// The position of each opcode in kOpcodeNames. The switch has no default, so
// -Wswitch flags an opcode added to the enum but not here.
constexpr int OpcodeOrdinal(Opcode opcode)
{
    switch (opcode) {
    case Opcode::Jump: return 0;
    case Opcode::JumpIfZero: return 1;
    case Opcode::ShellScanFirst: return 2;
    case Opcode::ShellScanItem: return 3;
    case Opcode::ShellScanNext: return 4;
    case Opcode::RobotScanFirst: return 5;
    case Opcode::RobotScanItem: return 6;
    case Opcode::RobotScanNext: return 7;
    case Opcode::Store: return 8;
    case Opcode::Apply: return 9;
    case Opcode::Load: return 10;
    case Opcode::Push: return 11;
    case Opcode::Pop: return 12;
    case Opcode::Trace: return 13;
    }
    return -1;
}

constexpr bool NamesCoverEveryOpcode()
{
    for (std::size_t index = 0; index < kOpcodeNames.size(); ++index) {
        if (OpcodeOrdinal(kOpcodeNames[index].opcode) != static_cast<int>(index) || kOpcodeNames[index].name.empty())
            return false;
    }
    return true;
}
static_assert(NamesCoverEveryOpcode(), "kOpcodeNames must name every opcode once, in OpcodeOrdinal order");

// The opcode's name, or an empty text for a word that is not an opcode of
// the table above (a request code or a no-operation).
constexpr std::string_view NameOfOpcode(std::int32_t word)
{
    for (const OpcodeName& entry : kOpcodeNames) {
        if (static_cast<std::int32_t>(entry.opcode) == word)
            return entry.name;
    }
    return {};
}

// Operator codes of Apply and of the operator frames of Push and Pop.
enum class Operator : std::int32_t {
    Add = 11,
    Subtract = 12,
    Multiply = 13,
    Divide = 14,
    OpenGroup = 15,   // no operation
    CloseGroup = 16,  // no operation
    Equal = 17,
    NotEqual = 18,
    Greater = 19,
    Less = 20,
    GreaterEqual = 21,
    LessEqual = 22,
    And = 23,
    Or = 24,
};

// Kind words of value operands and of Push frames.
enum class ValueKind : std::int32_t {
    Constant = 1,
    Variable = 2,
};
inline constexpr std::int32_t kCallFrame = 3;      // Push kind of a function call
inline constexpr std::int32_t kOperatorFrame = 255;  // Push kind the compiler writes for a pending operator

// Request codes: what a step hands to the arena.
enum class RequestCode : std::int32_t {
    None = 0,
    ShellDetails = 4,
    RobotDetails = 7,
    Fire = 50,
    Unused51 = 51,
    ShellScan = 52,
    RobotScan = 53,
    BatteryLevel = 100,
    BatteryLevel2 = 101,
    ShieldPower = 110,
    ShieldDamage = 111,
    ShieldBuffer = 112,
    DashPower = 120,
    DashDamage = 121,
    DashBuffer = 122,
    CannonPower = 130,
    CannonDamage = 131,
    Unused132 = 132,
    CannonBuffer = 133,
    CannonShots = 134,
    OwnNumber = 140,
    Unused150 = 150,
    RobotX = 200,
    RobotY = 201,
    RobotSpeed = 202,
    RobotHeading = 203,
    RobotDistance = 204,
    RobotBearing = 205,
    RobotDamage = 206,
    SetShield = 300,
    SetCannonPower = 301,
    Unused302 = 302,
    SetDashPower = 303,
    Turn = 304,
    Unused305 = 305,
    Unused306 = 306,
    Trace = 400,
};

// Opcodes that raise their own number as a request with the accumulator as argument.
constexpr bool IsRequestWithArgument(std::int32_t opcode)
{
    return opcode == 50 || opcode == 52 || opcode == 53 || opcode == 150 || (opcode >= 200 && opcode <= 206) ||
           (opcode >= 300 && opcode <= 306);
}

// Opcodes that raise their own number as a request without an argument.
constexpr bool IsRequestWithoutArgument(std::int32_t opcode)
{
    return opcode == 51 || opcode == 100 || opcode == 101 || (opcode >= 110 && opcode <= 112) ||
           (opcode >= 120 && opcode <= 122) || (opcode >= 130 && opcode <= 134) || opcode == 140;
}

// Arena variables through which the world answers (see the world's request handling).
namespace arena_variable {
inline constexpr std::int32_t kDetailResult = 10000;
inline constexpr std::int32_t kRobotX = 10001;
inline constexpr std::int32_t kRobotY = 10002;
inline constexpr std::int32_t kRobotHeading = 10003;
inline constexpr std::int32_t kRobotSpeed = 10004;
inline constexpr std::int32_t kRobotDistance = 10005;
inline constexpr std::int32_t kRobotBearing = 10006;
inline constexpr std::int32_t kRobotCount = 10007;
inline constexpr std::int32_t kRobotNumber = 10008;
inline constexpr std::int32_t kRobotDamage = 10009;
inline constexpr std::int32_t kShellX = 10100;
inline constexpr std::int32_t kShellY = 10101;
inline constexpr std::int32_t kShellHeading = 10102;
inline constexpr std::int32_t kShellSpeed = 10103;
inline constexpr std::int32_t kShellDistance = 10104;
inline constexpr std::int32_t kShellBearing = 10105;
inline constexpr std::int32_t kShellPower = 10106;
inline constexpr std::int32_t kShellCount = 10107;
inline constexpr std::int32_t kAreaWidth = 10200;
inline constexpr std::int32_t kAreaHeight = 10201;
inline constexpr std::int32_t kAccumulator = -1;  // SetVariable's number for the accumulator
}  // namespace arena_variable

}  // namespace wyrmeld

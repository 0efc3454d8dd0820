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
//   a request code of kRequests (below)       raise that request, with acc as argument
//                                             when its form is WithArgument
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
    case Opcode::Jump:
        return 0;
    case Opcode::JumpIfZero:
        return 1;
    case Opcode::ShellScanFirst:
        return 2;
    case Opcode::ShellScanItem:
        return 3;
    case Opcode::ShellScanNext:
        return 4;
    case Opcode::RobotScanFirst:
        return 5;
    case Opcode::RobotScanItem:
        return 6;
    case Opcode::RobotScanNext:
        return 7;
    case Opcode::Store:
        return 8;
    case Opcode::Apply:
        return 9;
    case Opcode::Load:
        return 10;
    case Opcode::Push:
        return 11;
    case Opcode::Pop:
        return 12;
    case Opcode::Trace:
        return 13;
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
inline constexpr std::int32_t kCallFrame = 3;        // Push kind of a function call
inline constexpr std::int32_t kOperatorFrame = 255;  // Push kind the compiler writes for a pending operator

// Where an instruction's value operand starts, counted from its opcode word
// (Apply: after its operator word; Load: at once); 0 when it has none.
constexpr std::size_t ValueOperandOffset(std::int32_t opcode)
{
    switch (static_cast<Opcode>(opcode)) {
    case Opcode::Apply:
        return 8;
    case Opcode::Load:
        return 4;
    default:
        return 0;
    }
}

// The bytes an instruction takes in the image, opcode word included, as the
// table above lays them out. valueKind is the kind word at
// ValueOperandOffset; it is not looked at for an instruction without a value.
constexpr std::size_t InstructionSize(std::int32_t opcode, std::int32_t valueKind)
{
    const std::size_t value = valueKind == static_cast<std::int32_t>(ValueKind::Variable) ? 8 : 12;
    switch (static_cast<Opcode>(opcode)) {
    case Opcode::Jump:
    case Opcode::JumpIfZero:
    case Opcode::ShellScanItem:
    case Opcode::ShellScanNext:
    case Opcode::RobotScanItem:
    case Opcode::RobotScanNext:
    case Opcode::Store:
    case Opcode::Trace:
        return 8;
    case Opcode::Apply:
        return 8 + value;
    case Opcode::Load:
        return 4 + value;
    case Opcode::Push:
        return 12;
    default:
        return 4;
    }
}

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

// How an instruction raises a request.
enum class RequestForm : std::int32_t {
    Scan,             // raised by ShellScanItem and RobotScanItem with the entry's name
    WithArgument,     // an opcode of this number raises it with acc as argument
    WithoutArgument,  // an opcode of this number raises it without an argument
    Trace,            // the Trace instruction, with its line and acc
};

struct RequestInfo {
    RequestCode code;
    std::string_view name;
    RequestForm form;
};

// Every request, in ascending code: the one table behind the predicates
// below, the disassembler's names and the world's answers. The unused codes
// are raised and answered by nothing, as a program may still use them.
inline constexpr std::array<RequestInfo, 36> kRequests = {{
    {RequestCode::ShellDetails, "ShellDetails", RequestForm::Scan},
    {RequestCode::RobotDetails, "RobotDetails", RequestForm::Scan},
    {RequestCode::Fire, "Fire", RequestForm::WithArgument},
    {RequestCode::Unused51, "Unused51", RequestForm::WithoutArgument},
    {RequestCode::ShellScan, "ShellScan", RequestForm::WithArgument},
    {RequestCode::RobotScan, "RobotScan", RequestForm::WithArgument},
    {RequestCode::BatteryLevel, "BatteryLevel", RequestForm::WithoutArgument},
    {RequestCode::BatteryLevel2, "BatteryLevel2", RequestForm::WithoutArgument},
    {RequestCode::ShieldPower, "ShieldPower", RequestForm::WithoutArgument},
    {RequestCode::ShieldDamage, "ShieldDamage", RequestForm::WithoutArgument},
    {RequestCode::ShieldBuffer, "ShieldBuffer", RequestForm::WithoutArgument},
    {RequestCode::DashPower, "DashPower", RequestForm::WithoutArgument},
    {RequestCode::DashDamage, "DashDamage", RequestForm::WithoutArgument},
    {RequestCode::DashBuffer, "DashBuffer", RequestForm::WithoutArgument},
    {RequestCode::CannonPower, "CannonPower", RequestForm::WithoutArgument},
    {RequestCode::CannonDamage, "CannonDamage", RequestForm::WithoutArgument},
    {RequestCode::Unused132, "Unused132", RequestForm::WithoutArgument},
    {RequestCode::CannonBuffer, "CannonBuffer", RequestForm::WithoutArgument},
    {RequestCode::CannonShots, "CannonShots", RequestForm::WithoutArgument},
    {RequestCode::OwnNumber, "OwnNumber", RequestForm::WithoutArgument},
    {RequestCode::Unused150, "Unused150", RequestForm::WithArgument},
    {RequestCode::RobotX, "RobotX", RequestForm::WithArgument},
    {RequestCode::RobotY, "RobotY", RequestForm::WithArgument},
    {RequestCode::RobotSpeed, "RobotSpeed", RequestForm::WithArgument},
    {RequestCode::RobotHeading, "RobotHeading", RequestForm::WithArgument},
    {RequestCode::RobotDistance, "RobotDistance", RequestForm::WithArgument},
    {RequestCode::RobotBearing, "RobotBearing", RequestForm::WithArgument},
    {RequestCode::RobotDamage, "RobotDamage", RequestForm::WithArgument},
    {RequestCode::SetShield, "SetShield", RequestForm::WithArgument},
    {RequestCode::SetCannonPower, "SetCannonPower", RequestForm::WithArgument},
    {RequestCode::Unused302, "Unused302", RequestForm::WithArgument},
    {RequestCode::SetDashPower, "SetDashPower", RequestForm::WithArgument},
    {RequestCode::Turn, "Turn", RequestForm::WithArgument},
    {RequestCode::Unused305, "Unused305", RequestForm::WithArgument},
    {RequestCode::Unused306, "Unused306", RequestForm::WithArgument},
    {RequestCode::Trace, "Trace", RequestForm::Trace},
}};

// The position of each request in kRequests. The switch has no default, so
// -Wswitch flags a code added to the enum but not here.
constexpr int RequestOrdinal(RequestCode code)
{
    switch (code) {
    case RequestCode::None:
        return -1;
    case RequestCode::ShellDetails:
        return 0;
    case RequestCode::RobotDetails:
        return 1;
    case RequestCode::Fire:
        return 2;
    case RequestCode::Unused51:
        return 3;
    case RequestCode::ShellScan:
        return 4;
    case RequestCode::RobotScan:
        return 5;
    case RequestCode::BatteryLevel:
        return 6;
    case RequestCode::BatteryLevel2:
        return 7;
    case RequestCode::ShieldPower:
        return 8;
    case RequestCode::ShieldDamage:
        return 9;
    case RequestCode::ShieldBuffer:
        return 10;
    case RequestCode::DashPower:
        return 11;
    case RequestCode::DashDamage:
        return 12;
    case RequestCode::DashBuffer:
        return 13;
    case RequestCode::CannonPower:
        return 14;
    case RequestCode::CannonDamage:
        return 15;
    case RequestCode::Unused132:
        return 16;
    case RequestCode::CannonBuffer:
        return 17;
    case RequestCode::CannonShots:
        return 18;
    case RequestCode::OwnNumber:
        return 19;
    case RequestCode::Unused150:
        return 20;
    case RequestCode::RobotX:
        return 21;
    case RequestCode::RobotY:
        return 22;
    case RequestCode::RobotSpeed:
        return 23;
    case RequestCode::RobotHeading:
        return 24;
    case RequestCode::RobotDistance:
        return 25;
    case RequestCode::RobotBearing:
        return 26;
    case RequestCode::RobotDamage:
        return 27;
    case RequestCode::SetShield:
        return 28;
    case RequestCode::SetCannonPower:
        return 29;
    case RequestCode::Unused302:
        return 30;
    case RequestCode::SetDashPower:
        return 31;
    case RequestCode::Turn:
        return 32;
    case RequestCode::Unused305:
        return 33;
    case RequestCode::Unused306:
        return 34;
    case RequestCode::Trace:
        return 35;
    }
    return -1;
}

// The highest request code: the requests' forms are looked up by code.
inline constexpr std::int32_t kHighestRequestCode = static_cast<std::int32_t>(RequestCode::Trace);

constexpr bool RequestsCoverEveryCode()
{
    for (std::size_t index = 0; index < kRequests.size(); ++index) {
        const RequestInfo& entry = kRequests[index];
        if (RequestOrdinal(entry.code) != static_cast<int>(index) || entry.name.empty())
            return false;
        const auto code = static_cast<std::int32_t>(entry.code);
        if (code <= 0 || code > kHighestRequestCode)
            return false;
        if (index > 0 && static_cast<std::int32_t>(kRequests[index - 1].code) >= code)
            return false;
        // The scan requests share their numbers with the scan instructions.
        if ((entry.form == RequestForm::Scan) != (code == static_cast<std::int32_t>(Opcode::ShellScanItem) ||
                                                  code == static_cast<std::int32_t>(Opcode::RobotScanItem)))
            return false;
        if ((entry.form == RequestForm::Trace) != (code == static_cast<std::int32_t>(Opcode::Trace)))
            return false;
    }
    return true;
}
static_assert(RequestsCoverEveryCode(),
              "kRequests must hold every request code once, ascending, in RequestOrdinal order");

namespace detail {
// Request forms by code, so that a step decides with one look-up; codes that
// are no request have none.
struct RequestFormByCode {
    std::array<bool, kHighestRequestCode + 1> withArgument{};
    std::array<bool, kHighestRequestCode + 1> withoutArgument{};
};
constexpr RequestFormByCode MakeRequestFormByCode()
{
    RequestFormByCode forms;
    for (const RequestInfo& entry : kRequests) {
        const auto code = static_cast<std::size_t>(entry.code);
        forms.withArgument[code] = entry.form == RequestForm::WithArgument;
        forms.withoutArgument[code] = entry.form == RequestForm::WithoutArgument;
    }
    return forms;
}
inline constexpr RequestFormByCode kRequestFormByCode = MakeRequestFormByCode();
}  // namespace detail

// Opcodes that raise their own number as a request with the accumulator as argument.
constexpr bool IsRequestWithArgument(std::int32_t opcode)
{
    return opcode >= 0 && opcode <= kHighestRequestCode &&
           detail::kRequestFormByCode.withArgument[static_cast<std::size_t>(opcode)];
}

// Opcodes that raise their own number as a request without an argument.
constexpr bool IsRequestWithoutArgument(std::int32_t opcode)
{
    return opcode >= 0 && opcode <= kHighestRequestCode &&
           detail::kRequestFormByCode.withoutArgument[static_cast<std::size_t>(opcode)];
}

// The request's name, or an empty text for a code that is no request.
constexpr std::string_view NameOfRequestCode(std::int32_t code)
{
    for (const RequestInfo& entry : kRequests) {
        if (static_cast<std::int32_t>(entry.code) == code)
            return entry.name;
    }
    return {};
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

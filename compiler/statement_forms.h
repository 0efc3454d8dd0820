#pragma once

#include <cstdint>
#include <string_view>

namespace wyrmeld {

// Dictionary numbers of the compiler's constructs; every other number is a
// request statement. The translator and the source outline share them.
inline constexpr std::int32_t kJumpStatement = 1;
inline constexpr std::int32_t kIfStatement = 2;
inline constexpr std::int32_t kShellScanStart = 3;
inline constexpr std::int32_t kShellScanEnd = 5;
inline constexpr std::int32_t kRobotScanStart = 6;
inline constexpr std::int32_t kRobotScanEnd = 8;
inline constexpr std::int32_t kAssignmentStatement = 20;
inline constexpr std::int32_t kElseStatement = 60;
inline constexpr std::int32_t kEndIfStatement = 61;
inline constexpr std::int32_t kTraceStatement = 400;

// The condition of an IF: its argument without a final word THEN, which
// counts only as the whole argument or after a blank, a tab or ")".
std::string_view IfCondition(std::string_view argument);

}  // namespace wyrmeld

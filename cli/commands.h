#pragma once

#include <span>
#include <string_view>

namespace wyrmeld::cli {

// Exit statuses of every subcommand.
inline constexpr int kDone = 0;      // the job was done
inline constexpr int kFailed = 1;    // the job ran and failed
inline constexpr int kBadUsage = 2;  // bad usage or an input that could not be used

// Each subcommand takes the words after its name.
int RunCompile(std::span<const std::string_view> args);
int RunBattle(std::span<const std::string_view> args);
int RunRender(std::span<const std::string_view> args);
int RunLsp(std::span<const std::string_view> args);
int RunDisasm(std::span<const std::string_view> args);
int RunTournament(std::span<const std::string_view> args);

}  // namespace wyrmeld::cli

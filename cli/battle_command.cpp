#include "cli/commands.h"

#include <cstdio>

namespace wyrmeld::cli {

int RunBattle(std::span<const std::string_view>)
{
    std::fputs("wyrmeld battle: not built yet\n", stderr);
    return kBadUsage;
}

}  // namespace wyrmeld::cli

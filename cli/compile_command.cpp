#include "cli/commands.h"

#include <cstdio>

namespace wyrmeld::cli {

int RunCompile(std::span<const std::string_view>)
{
    std::fputs("wyrmeld compile: not built yet\n", stderr);
    return kBadUsage;
}

}  // namespace wyrmeld::cli

#include "compiler/symbol_tables.h"

#include <cstring>
#include <utility>

namespace wyrmeld {

std::uint64_t NameHash(std::string_view name)
{
    constexpr std::uint64_t kMultiplier = 0x9E3779B97F4A7C15u;
    std::uint64_t hash = name.size() * kMultiplier;
    std::size_t at = 0;
    for (; at + 8 <= name.size(); at += 8) {
        std::uint64_t chunk = 0;
        std::memcpy(&chunk, name.data() + at, 8);
        hash = (hash ^ chunk) * kMultiplier;
        hash ^= hash >> 29;
    }
    if (at < name.size()) {
        std::uint64_t chunk = 0;
        std::memcpy(&chunk, name.data() + at, name.size() - at);
        hash = (hash ^ chunk) * kMultiplier;
        hash ^= hash >> 29;
    }
    // The index takes the low bits: fold the well-mixed high bits down.
    return hash ^ (hash >> 32);
}

void CommandList::Append(std::int32_t kind, std::string name, std::int32_t number)
{
    FirstMatchTable<CommandEntry>& table = kind == kFunctionWord ? functions_ : statements_;
    table.Append(CommandEntry{kind, std::move(name), number});
}

const CommandEntry* CommandList::Find(std::int32_t kind, std::string_view name) const
{
    return kind == kFunctionWord ? functions_.Find(name) : statements_.Find(name);
}

}  // namespace wyrmeld

#include "compiler/symbol_tables.h"

#include <bit>
#include <cstring>
#include <utility>

namespace wyrmeld {

std::uint64_t NameHash(std::string_view name)
{
    constexpr std::uint64_t kMultiplier = 0x9E3779B97F4A7C15u;
    std::uint64_t hash = name.size();
    std::size_t at = 0;
    for (; at + 8 <= name.size(); at += 8) {
        std::uint64_t chunk = 0;
        std::memcpy(&chunk, name.data() + at, 8);
        hash = std::rotl((hash ^ chunk) * kMultiplier, 29);
    }
    if (at < name.size()) {
        std::uint64_t chunk = 0;
        for (std::size_t index = at; index < name.size(); ++index)
            chunk |= std::uint64_t{static_cast<unsigned char>(name[index])} << (8 * (index - at));
        hash = std::rotl((hash ^ chunk) * kMultiplier, 29);
    }
    // A multiplication carries a byte's difference only upwards, and the
    // index takes the low bits: the finish brings every bit down to them.
    hash ^= hash >> 33;
    hash *= 0xFF51AFD7ED558CCDu;
    hash ^= hash >> 33;
    hash *= 0xC4CEB9FE1A85EC53u;
    hash ^= hash >> 33;
    return hash;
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

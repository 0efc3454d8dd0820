#include "compiler/symbol_tables.h"

#include <bit>
#include <cstring>
#include <utility>

namespace wyrmeld {

namespace {

std::uint64_t Load64(const char* bytes)
{
    std::uint64_t value = 0;
    std::memcpy(&value, bytes, sizeof value);
    return value;
}

std::uint64_t Load32(const char* bytes)
{
    std::uint32_t value = 0;
    std::memcpy(&value, bytes, sizeof value);
    return value;
}

}  // namespace

std::uint64_t NameHash(std::string_view name)
{
    constexpr std::uint64_t kMultiplier = 0x9E3779B97F4A7C15u;
    const char* const bytes = name.data();
    const std::size_t size = name.size();
    std::uint64_t hash = size;
    auto mix = [&](std::uint64_t chunk) { hash = std::rotl((hash ^ chunk) * kMultiplier, 29); };
    // Whole words, the last one read so that it ends with the name (it may
    // overlap the one before); a short name is read in two overlapping
    // halves or three single bytes. Equal names read alike, which is all
    // the index needs; the size mixed in keeps short names apart.
    if (size >= 8) {
        for (std::size_t at = 0; at + 8 < size; at += 8)
            mix(Load64(bytes + at));
        mix(Load64(bytes + size - 8));
    } else if (size >= 4) {
        mix(Load32(bytes) | Load32(bytes + size - 4) << 32);
    } else if (size > 0) {
        mix(std::uint64_t{static_cast<unsigned char>(bytes[0])} |
            std::uint64_t{static_cast<unsigned char>(bytes[size / 2])} << 8 |
            std::uint64_t{static_cast<unsigned char>(bytes[size - 1])} << 16);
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

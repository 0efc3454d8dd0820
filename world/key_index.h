#pragma once

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace wyrmeld {

// A key's first 16 bytes in two words (zero beyond its end), its length and
// its hash. Two keys of up to 16 bytes are equal exactly when their words and
// lengths are; longer keys are hashed byte by byte and compared as text.
struct PackedKey {
    static constexpr std::size_t kPackedLength = 16;

    std::uint64_t low = 0;
    std::uint64_t high = 0;
    std::uint64_t length = 0;
    std::uint64_t hash = 0;

    static PackedKey Of(std::string_view key)
    {
        PackedKey packed;
        packed.length = key.size();
        if (key.size() > kPackedLength) {
            // FNV-1a over the whole text.
            std::uint64_t hash = 14695981039346656037ull;
            for (const char c : key) {
                hash ^= static_cast<unsigned char>(c);
                hash *= 1099511628211ull;
            }
            packed.hash = hash;
            return packed;
        }
        for (std::size_t at = 0; at < key.size(); ++at) {
            const std::uint64_t byte = static_cast<unsigned char>(key[at]);
            if (at < 8)
                packed.low |= byte << (8 * at);
            else
                packed.high |= byte << (8 * (at - 8));
        }
        // Multiplications carry every byte into the upper bits; the shift
        // brings them down to the bits that pick the home slot.
        std::uint64_t hash =
            (packed.low ^ (packed.high * 0xC2B2AE3D27D4EB4Full) ^ packed.length) * 0x9E3779B97F4A7C15ull;
        hash ^= hash >> 32;
        packed.hash = hash;
        return packed;
    }
};

// A short key built on the stack with its packed form worked out once, so
// that the tick paths format keys without allocating and look one key up
// several times at the price of one packing. Text beyond kCapacity bytes is
// cut; the keys of the world are far shorter.
class ShortKey {
public:
    static constexpr std::size_t kCapacity = 32;

    ShortKey() : packed_(PackedKey::Of({})) {}
    ShortKey(std::string_view prefix, std::string_view suffix)
    {
        Append(prefix);
        Append(suffix);
        packed_ = PackedKey::Of(View());
    }
    ShortKey(std::string_view prefix, std::int64_t number)
    {
        Append(prefix);
        const auto [end, error] = std::to_chars(text_ + length_, text_ + sizeof text_, number);
        if (error == std::errc())
            length_ = static_cast<std::size_t>(end - text_);
        packed_ = PackedKey::Of(View());
    }

    std::string_view View() const { return {text_, length_}; }
    const PackedKey& Packed() const { return packed_; }

private:
    // A plain loop: the parts are a few characters, shorter than the call
    // that memcpy of a variable length becomes.
    void Append(std::string_view part)
    {
        for (const char c : part) {
            if (length_ == sizeof text_)
                return;
            text_[length_++] = c;
        }
    }

    char text_[kCapacity];
    std::size_t length_ = 0;
    PackedKey packed_;
};

// A hash index from unique text keys to list positions, kept beside a list
// that owns the keys: the views must stay valid while their entries are in
// the index. Open addressing with linear probing, at most half full, and
// removal by shifting the followers back, so lookups never walk tombstones
// and steady traffic (keys added and removed every tick) never allocates
// once the table has grown to its working size. The keys of the tick paths
// are short ("SH1042", "TankBoom3", "2"): packed, a probe compares two words
// instead of calling memcmp.
template <typename Position>
class KeyIndex {
public:
    // The position under the key, or nullptr.
    Position Find(std::string_view key) const { return Find(key, PackedKey::Of(key)); }
    // The same with the key's packed form (PackedKey::Of(key)) at hand.
    Position Find(std::string_view key, const PackedKey& packed) const
    {
        if (slots_.empty())
            return nullptr;
        for (std::size_t index = Home(packed.hash);; index = (index + 1) & Mask()) {
            const Slot& slot = slots_[index];
            if (slot.position == nullptr)
                return nullptr;
            if (Matches(slot, packed, key))
                return slot.position;
        }
    }

    // Adds a key that is not in the index.
    void Insert(std::string_view key, Position position) { Insert(key, PackedKey::Of(key), position); }
    void Insert(std::string_view key, const PackedKey& packed, Position position)
    {
        if (2 * (count_ + 1) > slots_.size())
            Grow();
        Place({packed, key, position});
        ++count_;
    }

    // Removes the key when it is there.
    void Erase(std::string_view key) { Erase(key, PackedKey::Of(key)); }
    void Erase(std::string_view key, const PackedKey& packed)
    {
        if (slots_.empty())
            return;
        std::size_t index = Home(packed.hash);
        while (slots_[index].position != nullptr && !Matches(slots_[index], packed, key))
            index = (index + 1) & Mask();
        if (slots_[index].position == nullptr)
            return;
        // Shift back every follower of the probe run that may move into the hole.
        std::size_t hole = index;
        for (std::size_t next = (hole + 1) & Mask(); slots_[next].position != nullptr; next = (next + 1) & Mask()) {
            const std::size_t home = Home(slots_[next].packed.hash);
            // The follower stays when its home lies cyclically in (hole, next].
            const bool stays = hole <= next ? (hole < home && home <= next) : (hole < home || home <= next);
            if (stays)
                continue;
            slots_[hole] = slots_[next];
            hole = next;
        }
        slots_[hole] = Slot{};
        --count_;
    }

    void Clear()
    {
        for (Slot& slot : slots_)
            slot = Slot{};
        count_ = 0;
    }

    std::size_t Size() const { return count_; }

private:
    struct Slot {
        PackedKey packed;
        std::string_view key;
        Position position = nullptr;
    };

    static bool Matches(const Slot& slot, const PackedKey& packed, std::string_view key)
    {
        if (slot.packed.hash != packed.hash || slot.packed.length != packed.length)
            return false;
        if (packed.length > PackedKey::kPackedLength)
            return slot.key == key;
        return slot.packed.low == packed.low && slot.packed.high == packed.high;
    }

    std::size_t Mask() const { return mask_; }
    std::size_t Home(std::uint64_t hash) const { return static_cast<std::size_t>(hash ^ (hash >> 29)) & Mask(); }

    void Place(const Slot& entry)
    {
        std::size_t index = Home(entry.packed.hash);
        while (slots_[index].position != nullptr)
            index = (index + 1) & Mask();
        slots_[index] = entry;
    }

    void Grow()
    {
        std::vector<Slot> old(slots_.empty() ? kInitialCapacity : 2 * slots_.size());
        old.swap(slots_);
        mask_ = slots_.size() - 1;
        for (const Slot& slot : old) {
            if (slot.position != nullptr)
                Place(slot);
        }
    }

    static constexpr std::size_t kInitialCapacity = 64;

    std::vector<Slot> slots_;
    // The table's size less one (a power of two less one), kept beside it.
    std::size_t mask_ = 0;
    std::size_t count_ = 0;
};

}  // namespace wyrmeld

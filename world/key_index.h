#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace wyrmeld {

// A hash index from unique text keys to list positions, kept beside a list
// that owns the keys: the views must stay valid while their entries are in
// the index. Open addressing with linear probing, at most half full, and
// removal by shifting the followers back, so lookups never walk tombstones
// and steady traffic (keys added and removed every tick) never allocates
// once the table has grown to its working size.
template <typename Position>
class KeyIndex {
public:
    // The position under the key, or nullptr.
    Position Find(std::string_view key) const
    {
        if (slots_.empty())
            return nullptr;
        const std::uint64_t hash = Hash(key);
        for (std::size_t index = Home(hash);; index = (index + 1) & Mask()) {
            const Slot& slot = slots_[index];
            if (slot.position == nullptr)
                return nullptr;
            if (slot.hash == hash && slot.key == key)
                return slot.position;
        }
    }

    // Adds a key that is not in the index.
    void Insert(std::string_view key, Position position)
    {
        if (2 * (count_ + 1) > slots_.size())
            Grow();
        Place({key, Hash(key), position});
        ++count_;
    }

    // Removes the key when it is there.
    void Erase(std::string_view key)
    {
        if (slots_.empty())
            return;
        const std::uint64_t hash = Hash(key);
        std::size_t index = Home(hash);
        while (slots_[index].position != nullptr && !(slots_[index].hash == hash && slots_[index].key == key))
            index = (index + 1) & Mask();
        if (slots_[index].position == nullptr)
            return;
        // Shift back every follower of the probe run that may move into the hole.
        std::size_t hole = index;
        for (std::size_t next = (hole + 1) & Mask(); slots_[next].position != nullptr; next = (next + 1) & Mask()) {
            const std::size_t home = Home(slots_[next].hash);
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
        std::string_view key;
        std::uint64_t hash = 0;
        Position position = nullptr;
    };

    // FNV-1a: keys are short texts ("SH1042", "TankBoom3").
    static std::uint64_t Hash(std::string_view key)
    {
        std::uint64_t hash = 14695981039346656037ull;
        for (const char c : key) {
            hash ^= static_cast<unsigned char>(c);
            hash *= 1099511628211ull;
        }
        return hash;
    }

    std::size_t Mask() const { return slots_.size() - 1; }
    std::size_t Home(std::uint64_t hash) const { return static_cast<std::size_t>(hash ^ (hash >> 29)) & Mask(); }

    void Place(const Slot& entry)
    {
        std::size_t index = Home(entry.hash);
        while (slots_[index].position != nullptr)
            index = (index + 1) & Mask();
        slots_[index] = entry;
    }

    void Grow()
    {
        std::vector<Slot> old(slots_.empty() ? kInitialCapacity : 2 * slots_.size());
        old.swap(slots_);
        for (const Slot& slot : old) {
            if (slot.position != nullptr)
                Place(slot);
        }
    }

    static constexpr std::size_t kInitialCapacity = 64;

    std::vector<Slot> slots_;
    std::size_t count_ = 0;
};

}  // namespace wyrmeld

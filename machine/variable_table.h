#pragma once

#include <array>
#include <bit>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace wyrmeld {

// A program's numbered variables: a map from a 32-bit variable number to a
// double. A variable that was never written reads as 0.0. Variables are
// never removed.
//
// The values live in a dense array of entries, one per number the table has
// seen; a plain array for the usual numbers and, for the others, an
// open-addressing hash (linear probing, a power-of-two table at most half
// full, so a lookup touches one or two slots) map a number to its entry. Since nothing is ever removed, an entry's
// index stays valid for the table's whole life: the machine's decoded instructions keep the index and reach the value
// without hashing. An entry can be reserved before its variable is written; it then reads 0.0 and is not yet part of
// the table (Contains, Size and ForEach do not see it) until its first write.
class VariableTable {
public:
    // The variable's value, or 0.0 when it was never written.
    double Get(std::int32_t number) const
    {
        const std::int32_t index = Find(number);
        return index >= 0 ? entries_[static_cast<std::size_t>(index)].value : 0.0;
    }

    // Whether the variable has been written.
    bool Contains(std::int32_t number) const
    {
        const std::int32_t index = Find(number);
        return index >= 0 && entries_[static_cast<std::size_t>(index)].written;
    }

    // Writes the variable, creating it when it does not exist yet. Inlined:
    // the arena writes its answers here, several for some requests.
    [[gnu::always_inline]] void Set(std::int32_t number, double value)
    {
        std::int32_t index = Find(number);
        if (index < 0)
            index = Add(number);
        SetAt(index, value);
    }

    // The index of the number's entry, reserving one when there is none.
    // Reserving creates no variable: only a write does.
    std::int32_t Reserve(std::int32_t number)
    {
        const std::int32_t index = Find(number);
        return index >= 0 ? index : Add(number);
    }

    // Reading and writing through an index from Reserve: the same as Get and
    // Set of its number.
    double GetAt(std::int32_t index) const { return entries_[static_cast<std::size_t>(index)].value; }
    void SetAt(std::int32_t index, double value)
    {
        Entry& entry = entries_[static_cast<std::size_t>(index)];
        entry.value = value;
        if (!entry.written) [[unlikely]]
            Create(index);
    }
    // Whether the entry's variable has been written.
    bool WrittenAt(std::int32_t index) const { return entries_[static_cast<std::size_t>(index)].written; }
    // SetAt of an entry whose variable has been written before: only the
    // value changes, which is all SetAt would do.
    void SetWrittenAt(std::int32_t index, double value)
    {
        assert(entries_[static_cast<std::size_t>(index)].written);
        entries_[static_cast<std::size_t>(index)].value = value;
    }

    // The entries by byte offset, the index times the entry size, for a
    // caller that keeps offsets in place of indexes to reach a value with
    // one load. An offset stays valid as long as its index does.
    static std::uint32_t OffsetOf(std::int32_t index)
    {
        return static_cast<std::uint32_t>(index) * static_cast<std::uint32_t>(sizeof(Entry));
    }
    // Whether the variable of the entry at the offset has been written.
    bool WrittenAtOffset(std::uint32_t offset) const { return EntryAtOffset(offset).written; }

    // The entries' bytes, for a caller that reaches many values by offset
    // while the table gains no entry (Reserve and a first write may move
    // them): the value of the entry at an offset, which a caller may write
    // once the entry's variable has been written, and whether it has been.
    std::byte* EntryBytes() { return reinterpret_cast<std::byte*>(entries_.data()); }
    static double& ValueAtOffset(std::byte* bytes, std::uint32_t offset)
    {
        return reinterpret_cast<Entry*>(bytes + offset)->value;
    }
    static bool WrittenAtOffset(const std::byte* bytes, std::uint32_t offset)
    {
        return reinterpret_cast<const Entry*>(bytes + offset)->written;
    }

    std::size_t Size() const { return order_.size(); }

    // Visits every variable as (number, value), in the order of creation.
    template <typename Visit>
    void ForEach(Visit&& visit) const
    {
        for (std::int32_t index : order_) {
            const Entry& entry = entries_[static_cast<std::size_t>(index)];
            visit(entry.number, entry.value);
        }
    }

private:
    struct Entry {
        double value = 0.0;
        std::int32_t number = 0;
        bool written = false;
    };

    const Entry& EntryAtOffset(std::uint32_t offset) const
    {
        assert(offset % sizeof(Entry) == 0 && offset / sizeof(Entry) < entries_.size());
        return *reinterpret_cast<const Entry*>(reinterpret_cast<const std::byte*>(entries_.data()) + offset);
    }

    // A hash slot: the number and its entry's index plus one (0: free).
    struct Slot {
        std::int32_t number = 0;
        std::int32_t entry = 0;
    };

    // Out of line: a variable is created once and then read and written many
    // times, and the step's code stays small without it.
    [[gnu::noinline]] void Create(std::int32_t index)
    {
        entries_[static_cast<std::size_t>(index)].written = true;
        order_.push_back(index);
    }

    [[gnu::noinline]] std::int32_t Add(std::int32_t number)
    {
        const auto index = static_cast<std::int32_t>(entries_.size());
        if (const std::size_t direct = DirectIndex(number); direct != kNotDirect) {
            entries_.push_back({0.0, number, false});
            direct_[direct] = index + 1;
            return index;
        }
        if (2 * (hashed_ + 1) > slots_.size())
            Grow();
        entries_.push_back({0.0, number, false});
        slots_[Probe(number)] = {number, index + 1};
        ++hashed_;
        return index;
    }

    // Fibonacci hashing spreads consecutive numbers (0, 1, 2 ... and the
    // arena's 10000 ... 10201) over the whole table.
    std::size_t Home(std::int32_t number) const
    {
        const std::uint32_t hash = static_cast<std::uint32_t>(number) * 2654435769u;
        return static_cast<std::size_t>(hash >> shift_);
    }

    // The slot that holds the number, or the free slot where it belongs.
    std::size_t Probe(std::int32_t number) const
    {
        const std::size_t mask = slots_.size() - 1;
        std::size_t index = Home(number);
        while (slots_[index].entry != 0 && slots_[index].number != number)
            index = (index + 1) & mask;
        return index;
    }

    // The number's entry index, or -1 when it has none.
    std::int32_t Find(std::int32_t number) const
    {
        if (const std::size_t direct = DirectIndex(number); direct != kNotDirect)
            return direct_[direct] - 1;
        if (slots_.empty())
            return -1;
        return slots_[Probe(number)].entry - 1;
    }

    // The compiler numbers a program's variables from 0 and the arena
    // answers through 10000 and up: numbers in those two ranges find their
    // entry in a plain array (the index plus one, 0: none) without hashing,
    // and never enter the hash.
    static constexpr std::uint32_t kDirectRange = 256;
    static constexpr std::uint32_t kArenaStart = 10000;
    static constexpr std::size_t kNotDirect = 2 * kDirectRange;
    static std::size_t DirectIndex(std::int32_t number)
    {
        const auto value = static_cast<std::uint32_t>(number);
        if (value < kDirectRange)
            return value;
        if (value - kArenaStart < kDirectRange)
            return kDirectRange + (value - kArenaStart);
        return kNotDirect;
    }

    void Grow()
    {
        const std::size_t capacity = slots_.empty() ? kInitialCapacity : 2 * slots_.size();
        std::vector<Slot> old(capacity);
        old.swap(slots_);
        shift_ = 32 - std::countr_zero(capacity);
        for (const Slot& slot : old) {
            if (slot.entry != 0)
                slots_[Probe(slot.number)] = slot;
        }
    }

    static constexpr std::size_t kInitialCapacity = 32;

    std::array<std::int32_t, 2 * kDirectRange> direct_{};
    std::vector<Slot> slots_;
    std::size_t hashed_ = 0;  // entries reached through the hash
    std::vector<Entry> entries_;
    // Indices of the written entries, in the order of their first write.
    std::vector<std::int32_t> order_;
    int shift_ = 32;
};

}  // namespace wyrmeld

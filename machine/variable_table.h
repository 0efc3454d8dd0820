#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace wyrmeld {

// A program's numbered variables: a map from a 32-bit variable number to a
// double. Open addressing with linear probing in a power-of-two table that
// is at most half full, so a lookup touches one or two slots; reading or
// writing a variable that exists never allocates. A variable that was never
// written reads as 0.0. Variables are never removed.
class VariableTable {
public:
    // The variable's value, or 0.0 when it was never written.
    double Get(std::int32_t number) const
    {
        const Slot* slot = Find(number);
        return slot != nullptr ? slot->value : 0.0;
    }

    // Whether the variable has been written.
    bool Contains(std::int32_t number) const { return Find(number) != nullptr; }

    // Writes the variable, creating it when it does not exist yet.
    void Set(std::int32_t number, double value)
    {
        if (Slot* slot = Find(number)) {
            slot->value = value;
            return;
        }
        Create(number, value);
    }

    std::size_t Size() const { return order_.size(); }

    // Visits every variable as (number, value), in the order of creation.
    template <typename Visit>
    void ForEach(Visit&& visit) const
    {
        for (std::int32_t number : order_)
            visit(number, Get(number));
    }

private:
    // Out of line: a variable is created once and then read and written many
    // times, and the step's code stays small without it.
    [[gnu::noinline]] void Create(std::int32_t number, double value)
    {
        if (2 * (order_.size() + 1) > slots_.size())
            Grow();
        Slot& slot = slots_[Probe(number)];
        slot = {number, true, value};
        order_.push_back(number);
    }

    struct Slot {
        std::int32_t number = 0;
        bool used = false;
        double value = 0.0;
    };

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
        while (slots_[index].used && slots_[index].number != number)
            index = (index + 1) & mask;
        return index;
    }

    const Slot* Find(std::int32_t number) const
    {
        if (slots_.empty())
            return nullptr;
        const Slot& slot = slots_[Probe(number)];
        return slot.used ? &slot : nullptr;
    }

    Slot* Find(std::int32_t number) { return const_cast<Slot*>(static_cast<const VariableTable*>(this)->Find(number)); }

    void Grow()
    {
        const std::size_t capacity = slots_.empty() ? kInitialCapacity : 2 * slots_.size();
        std::vector<Slot> old(capacity);
        old.swap(slots_);
        shift_ = 32 - std::countr_zero(capacity);
        for (const Slot& slot : old) {
            if (slot.used)
                slots_[Probe(slot.number)] = slot;
        }
    }

    static constexpr std::size_t kInitialCapacity = 32;

    std::vector<Slot> slots_;
    std::vector<std::int32_t> order_;
    int shift_ = 32;
};

}  // namespace wyrmeld

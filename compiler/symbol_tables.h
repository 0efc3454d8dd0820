#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

namespace wyrmeld {

// Kinds of dictionary entries.
inline constexpr std::int32_t kStatementWord = 1;
inline constexpr std::int32_t kFunctionWord = 2;

// Address of a label that jumps refer to but that is not defined yet.
inline constexpr std::int32_t kUndefinedAddress = -1;

struct CommandEntry {
    std::int32_t kind;  // kStatementWord or kFunctionWord
    std::string name;   // upper case; a function's name keeps its ":" but not its "@"
    std::int32_t number;
};

struct VariableEntry {
    std::string name;
    std::int32_t number;
};

struct LabelEntry {
    std::string name;
    std::int32_t address;  // kUndefinedAddress until the label is defined
};

// The hash of a name for the tables' index: the name read eight bytes at a
// time, each mixed in by a multiplication. Names are the player's own, so
// it need not resist chosen collisions; a long chain only costs time.
std::uint64_t NameHash(std::string_view name);

// An append-only table whose lookups give the oldest entry with an equal
// name. Lookups go through an index of first occurrences instead of a linear
// walk, which gives the same answers without the quadratic cost on sources
// with many names. The index is open addressing over a power-of-two array
// of slots, each holding an entry's address and its name's hash, so that a
// probe compares names only when the hashes agree; a name is entered only
// when no equal name is there, which keeps the first occurrence. Entries
// live in a deque, which never moves them, so the addresses stay good.
template <typename Entry>
class FirstMatchTable {
public:
    FirstMatchTable() = default;
    // A copy indexes its own entries; a move keeps the entries where they are.
    FirstMatchTable(const FirstMatchTable& other) : entries_(other.entries_) { Reindex(); }
    FirstMatchTable& operator=(const FirstMatchTable& other)
    {
        if (this != &other) {
            entries_ = other.entries_;
            Reindex();
        }
        return *this;
    }
    FirstMatchTable(FirstMatchTable&&) = default;
    FirstMatchTable& operator=(FirstMatchTable&&) = default;

    Entry& Append(Entry entry)
    {
        Entry& stored = entries_.emplace_back(std::move(entry));
        Index(stored);
        return stored;
    }
    const Entry* Find(std::string_view name) const { return Lookup(name, NameHash(name)); }
    Entry* Find(std::string_view name) { return Lookup(name, NameHash(name)); }
    std::size_t Size() const { return entries_.size(); }
    const Entry& operator[](std::size_t index) const { return entries_[index]; }
    auto begin() const { return entries_.begin(); }
    auto end() const { return entries_.end(); }

private:
    struct Slot {
        std::uint64_t hash = 0;
        Entry* entry = nullptr;  // nullptr: a free slot
    };

    Entry* Lookup(std::string_view name, std::uint64_t hash) const
    {
        if (slots_.empty())
            return nullptr;
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t at = static_cast<std::size_t>(hash) & mask;; at = (at + 1) & mask) {
            const Slot& slot = slots_[at];
            if (slot.entry == nullptr)
                return nullptr;
            if (slot.hash == hash && slot.entry->name == name)
                return slot.entry;
        }
    }

    // Enters the entry unless an older one has its name.
    void Index(Entry& entry)
    {
        const std::uint64_t hash = NameHash(entry.name);
        if (Lookup(entry.name, hash) != nullptr)
            return;
        // At most half the slots in use keeps the chains short.
        if (2 * (used_ + 1) > slots_.size())
            Grow();
        Place(Slot{hash, &entry});
        ++used_;
    }

    void Place(const Slot& entered)
    {
        const std::size_t mask = slots_.size() - 1;
        std::size_t at = static_cast<std::size_t>(entered.hash) & mask;
        while (slots_[at].entry != nullptr)
            at = (at + 1) & mask;
        slots_[at] = entered;
    }

    void Grow()
    {
        std::vector<Slot> old(slots_.empty() ? 32 : 2 * slots_.size());
        old.swap(slots_);
        for (const Slot& slot : old) {
            if (slot.entry != nullptr)
                Place(slot);
        }
    }

    void Reindex()
    {
        slots_.clear();
        used_ = 0;
        for (Entry& entry : entries_)
            Index(entry);
    }

    std::deque<Entry> entries_;
    std::vector<Slot> slots_;
    std::size_t used_ = 0;
};

// The dictionary's statement and function words, in file order. A statement
// word and a function word may share a name: each lookup names its kind.
class CommandList {
public:
    void Append(std::int32_t kind, std::string name, std::int32_t number);
    // The first entry of that kind with that name, or nullptr.
    const CommandEntry* Find(std::int32_t kind, std::string_view name) const;
    std::size_t Size() const { return statements_.Size() + functions_.Size(); }
    const FirstMatchTable<CommandEntry>& Statements() const { return statements_; }
    const FirstMatchTable<CommandEntry>& Functions() const { return functions_; }

private:
    FirstMatchTable<CommandEntry> statements_;
    FirstMatchTable<CommandEntry> functions_;
};

using VariableList = FirstMatchTable<VariableEntry>;
using LabelList = FirstMatchTable<LabelEntry>;

}  // namespace wyrmeld

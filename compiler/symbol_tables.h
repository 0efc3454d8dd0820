#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <unordered_map>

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

// An append-only table whose lookups give the oldest entry with an equal
// name. Lookups go through an index of first occurrences instead of a linear
// walk, which gives the same answers without the quadratic cost on sources
// with many names. Entries live in a deque so that the index can refer to
// their names.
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
        firstByName_.try_emplace(std::string_view(stored.name), entries_.size() - 1);
        return stored;
    }
    const Entry* Find(std::string_view name) const
    {
        const auto found = firstByName_.find(name);
        return found == firstByName_.end() ? nullptr : &entries_[found->second];
    }
    Entry* Find(std::string_view name)
    {
        const auto found = firstByName_.find(name);
        return found == firstByName_.end() ? nullptr : &entries_[found->second];
    }
    std::size_t Size() const { return entries_.size(); }
    const Entry& operator[](std::size_t index) const { return entries_[index]; }
    auto begin() const { return entries_.begin(); }
    auto end() const { return entries_.end(); }

private:
    void Reindex()
    {
        firstByName_.clear();
        for (std::size_t index = 0; index < entries_.size(); ++index)
            firstByName_.try_emplace(std::string_view(entries_[index].name), index);
    }

    std::deque<Entry> entries_;
    std::unordered_map<std::string_view, std::size_t> firstByName_;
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

#pragma once

#include <cstddef>
#include <vector>

namespace wyrmeld {

// What a pass does with what it learns of each line: nothing, records it, or
// replays what the pass before recorded.
enum class LookupMemory { Off, Record, Replay };

// Something a pass works out from each line's text alone, kept by line index
// so that a second pass over the very same lines need not work it out again.
// Only lines read in the same order from the same unchanged text may be
// replayed; the compiler replays only its second pass over one in-memory
// copy of a source.
template <typename Value>
class RememberedLines {
public:
    RememberedLines() = default;
    // A copy remembers nothing: what is kept may point into the original's
    // tables.
    RememberedLines(const RememberedLines&) {}
    RememberedLines& operator=(const RememberedLines&)
    {
        Start(LookupMemory::Off);
        return *this;
    }

    // Record forgets what was recorded before; Replay goes back to the first
    // line recorded; Off forgets everything.
    void Start(LookupMemory mode)
    {
        mode_ = mode;
        if (mode != LookupMemory::Replay)
            std::vector<Value>().swap(values_);
    }

    // When replaying: what was recorded for the line of that index, or
    // nullptr (the pass then works it out).
    const Value* Recall(std::size_t index) const
    {
        return mode_ == LookupMemory::Replay && index < values_.size() ? &values_[index] : nullptr;
    }

    // When recording: the value of the line of that index, given in line
    // order. A source of more lines than the limit keeps only the first
    // ones, so a huge source costs no more memory than that; the second pass
    // works out the rest again.
    void Note(std::size_t index, const Value& value)
    {
        if (mode_ == LookupMemory::Record && index == values_.size() && index < kMostLines)
            values_.push_back(value);
    }

private:
    static constexpr std::size_t kMostLines = std::size_t{1} << 20;

    LookupMemory mode_ = LookupMemory::Off;
    std::vector<Value> values_;
};

}  // namespace wyrmeld

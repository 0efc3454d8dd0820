#pragma once

#include <cstddef>
#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "cli/commands.h"

namespace wyrmeld::cli {

// Walks the words of a subcommand one by one. "--" ends the options and is
// passed over; after it every word is an operand, and before it so is "-", an
// empty word and any word that does not start with '-'.
class Arguments {
public:
    Arguments(std::string_view command, std::span<const std::string_view> words) : command_(command), words_(words) {}

    // Moves to the next word; false when there is none left.
    bool Next()
    {
        while (next_ < words_.size()) {
            word_ = words_[next_++];
            if (optionsEnded_ || word_ != "--")
                return true;
            optionsEnded_ = true;
        }
        return false;
    }

    std::string_view Word() const { return word_; }

    bool IsOperand() const { return optionsEnded_ || word_ == "-" || word_.empty() || word_.front() != '-'; }

    // The word after the current option, which it uses up; nullopt when the
    // option is the last word.
    std::optional<std::string> Value()
    {
        if (next_ >= words_.size())
            return std::nullopt;
        return std::string(words_[next_++]);
    }

    // Says what is wrong with the words and where the help is; the status of
    // bad usage.
    int UsageError(std::string_view what) const
    {
        std::fprintf(stderr, "wyrmeld %.*s: %.*s (see 'wyrmeld %.*s --help')\n", static_cast<int>(command_.size()),
                     command_.data(), static_cast<int>(what.size()), what.data(), static_cast<int>(command_.size()),
                     command_.data());
        return kBadUsage;
    }

private:
    std::string_view command_;
    std::span<const std::string_view> words_;
    std::size_t next_ = 0;
    std::string_view word_;
    bool optionsEnded_ = false;
};

}  // namespace wyrmeld::cli

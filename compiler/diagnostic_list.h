#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "base/cursor_list.h"

namespace wyrmeld {

// The compiler's message lines: the runtime's cursor list of unnamed lines,
// always added at the end. The window drains it oldest first:
//
//   list.First();
//   while (const std::string* line = list.Current()) {
//       Show(*line);
//       list.RemoveCurrent();
//   }
//
// A copy has its own lines, with its cursor on the same position; a move
// takes the lines and the cursor and leaves an empty list.
class DiagnosticList {
public:
    // Adds a line after the last one; the cursor moves to it.
    void Append(std::string text)
    {
        lines_.Last();
        lines_.Insert(std::move(text), {});
    }
    // Moves the cursor to the oldest line.
    void First() { lines_.First(); }
    // The line at the cursor, or nullptr when the list is empty.
    const std::string* Current() const { return lines_.Data(); }
    // Deletes the line at the cursor; the cursor moves to the next line, or to
    // the previous one when it was the last. 1, or -1 when the list was empty.
    int RemoveCurrent() { return lines_.RemoveCurrent(); }
    // Deletes every line.
    void Clear() { lines_.Clear(); }

    bool Empty() const { return lines_.IsEmpty(); }
    std::size_t Size() const { return lines_.Size(); }
    // A copy of every line, oldest first; the cursor is not moved.
    std::vector<std::string> Lines() const
    {
        std::vector<std::string> lines;
        lines.reserve(lines_.Size());
        lines_.ForEach([&](std::string_view, const std::string& line) { lines.push_back(line); });
        return lines;
    }

private:
    CursorList<std::string> lines_;
};

}  // namespace wyrmeld

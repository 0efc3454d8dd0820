#pragma once

#include <cstddef>
#include <list>
#include <string>
#include <vector>

namespace wyrmeld {

// The compiler's message lines: an ordered list with one cursor. The window
// drains it oldest first:
//
//   list.First();
//   while (const std::string* line = list.Current()) {
//       Show(*line);
//       list.RemoveCurrent();
//   }
class DiagnosticList {
public:
    DiagnosticList() = default;
    // A copy has its own lines, with its cursor on the same position; a move
    // takes the lines and the cursor and leaves an empty list.
    DiagnosticList(const DiagnosticList& other);
    DiagnosticList& operator=(const DiagnosticList& other);
    DiagnosticList(DiagnosticList&& other) noexcept;
    DiagnosticList& operator=(DiagnosticList&& other) noexcept;

    // Adds a line after the last one; the cursor moves to it.
    void Append(std::string text);
    // Moves the cursor to the oldest line.
    void First();
    // The line at the cursor, or nullptr when the list is empty.
    const std::string* Current() const;
    // Deletes the line at the cursor; the cursor moves to the next line, or to
    // the previous one when it was the last. 1, or -1 when the list was empty.
    int RemoveCurrent();
    // Deletes every line.
    void Clear();

    bool Empty() const { return lines_.empty(); }
    std::size_t Size() const { return lines_.size(); }
    // A copy of every line, oldest first; the cursor is not moved.
    std::vector<std::string> Lines() const;

private:
    std::list<std::string> lines_;
    std::list<std::string>::iterator cursor_ = lines_.end();
};

}  // namespace wyrmeld

#include "compiler/diagnostic_list.h"

#include <cstddef>
#include <iterator>
#include <utility>

namespace wyrmeld {

namespace {

// The position of a cursor, counted from the oldest line. The cursor of an
// empty list may belong to another list and is not followed.
std::ptrdiff_t CursorIndex(const std::list<std::string>& lines, std::list<std::string>::const_iterator cursor)
{
    if (lines.empty())
        return 0;
    return std::distance(lines.begin(), cursor);
}

}  // namespace

DiagnosticList::DiagnosticList(const DiagnosticList& other) : lines_(other.lines_)
{
    cursor_ = std::next(lines_.begin(), CursorIndex(other.lines_, other.cursor_));
}

DiagnosticList& DiagnosticList::operator=(const DiagnosticList& other)
{
    if (this == &other)
        return *this;
    lines_ = other.lines_;
    cursor_ = std::next(lines_.begin(), CursorIndex(other.lines_, other.cursor_));
    return *this;
}

DiagnosticList::DiagnosticList(DiagnosticList&& other) noexcept : lines_(std::move(other.lines_))
{
    // The moved lines keep their nodes, so the cursor still points at its line.
    cursor_ = lines_.empty() ? lines_.end() : other.cursor_;
    other.lines_.clear();
    other.cursor_ = other.lines_.end();
}

DiagnosticList& DiagnosticList::operator=(DiagnosticList&& other) noexcept
{
    if (this == &other)
        return *this;
    lines_ = std::move(other.lines_);
    cursor_ = lines_.empty() ? lines_.end() : other.cursor_;
    other.lines_.clear();
    other.cursor_ = other.lines_.end();
    return *this;
}

void DiagnosticList::Append(std::string text)
{
    lines_.push_back(std::move(text));
    cursor_ = std::prev(lines_.end());
}

void DiagnosticList::First()
{
    cursor_ = lines_.begin();
}

const std::string* DiagnosticList::Current() const
{
    if (lines_.empty())
        return nullptr;
    return &*cursor_;
}

int DiagnosticList::RemoveCurrent()
{
    if (lines_.empty())
        return -1;
    const auto next = lines_.erase(cursor_);
    if (next != lines_.end() || lines_.empty()) {
        cursor_ = next;
        return 1;
    }
    cursor_ = std::prev(lines_.end());
    return 1;
}

void DiagnosticList::Clear()
{
    while (RemoveCurrent() != -1) {
    }
}

std::vector<std::string> DiagnosticList::Lines() const
{
    return {lines_.begin(), lines_.end()};
}

}  // namespace wyrmeld

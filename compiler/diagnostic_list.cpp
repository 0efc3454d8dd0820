#include "compiler/diagnostic_list.h"

#include <utility>

namespace wyrmeld {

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

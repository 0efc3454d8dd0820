#include "compiler/line_reader.h"

#include <algorithm>
#include <cstring>

#include "compiler/upper_case.h"

namespace wyrmeld {
namespace {
constexpr std::size_t kReadBlock = 64 * 1024;
}  // namespace

LineReader::LineReader(std::FILE* file) : file_(file), buffer_(kReadBlock) { data_ = buffer_.data(); }

LineReader::LineReader(std::string_view text) : data_(text.data()), size_(text.size()) {}

bool LineReader::Fill(std::size_t needed)
{
    if (size_ - position_ >= needed)
        return true;
    if (file_ == nullptr)
        return false;
    // Move what is left to the front, then read behind it.
    const std::size_t left = size_ - position_;
    std::memmove(buffer_.data(), buffer_.data() + position_, left);
    position_ = 0;
    size_ = left;
    while (size_ < needed) {
        const std::size_t read = std::fread(buffer_.data() + size_, 1, buffer_.size() - size_, file_);
        if (read == 0) {
            // End of the file or a read error: the source ends here either way.
            file_ = nullptr;
            return false;
        }
        size_ += read;
    }
    return true;
}

int LineReader::Peek(std::size_t ahead)
{
    if (!Fill(ahead + 1))
        return -1;
    return static_cast<unsigned char>(data_[position_ + ahead]);
}

bool LineReader::SkipLineEnd()
{
    const int first = Peek(0);
    if (first == '\n') {
        ++position_;
        return true;
    }
    if (first == '\r' && Peek(1) == '\n') {
        position_ += 2;
        return true;
    }
    return false;
}

bool LineReader::Next(std::string& line, std::size_t maxLength)
{
    line.clear();
    if (Peek(0) < 0)
        return false;
    bool ended = false;
    while (line.size() < maxLength) {
        if (!Fill(1))
            break;
        // Everything up to the next carriage return or line feed goes in at once.
        const char* const start = data_ + position_;
        const std::size_t limit = std::min(size_ - position_, maxLength - line.size());
        // The first line feed, then the first carriage return before it
        // (which is rare): the run ends at whichever comes first.
        const void* const feed = std::memchr(start, '\n', limit);
        std::size_t run = feed == nullptr ? limit : static_cast<std::size_t>(static_cast<const char*>(feed) - start);
        if (const void* const carriageReturn = std::memchr(start, '\r', run))
            run = static_cast<std::size_t>(static_cast<const char*>(carriageReturn) - start);
        line.append(start, run);
        position_ += run;
        if (run == limit)
            continue;
        if (SkipLineEnd()) {
            ended = true;
            break;
        }
        // A carriage return that does not end the line is text.
        line.push_back('\r');
        ++position_;
    }
    // A line end right after a full piece belongs to this line.
    if (!ended)
        SkipLineEnd();
    if (const std::size_t zero = line.find('\0'); zero != std::string::npos)
        line.resize(zero);
    return true;
}

UpperCaseLines::UpperCaseLines(std::string_view text) : text_(text)
{
    UpperCaseAscii(text_);
    holdsZero_ = text_.find('\0') != std::string::npos;
}

// LineReader's rules over the whole run at once. Within the piece (at most
// maxLength bytes) the line ends at its first line feed, and a carriage
// return right before that feed is dropped with it: every other carriage
// return before the first feed is text. A full piece takes the line end
// right after it, which is a carriage return as the piece's last byte when
// a feed follows it: LineReader stops its run at that carriage return.
bool UpperCaseLines::Next(std::string_view& line, std::size_t maxLength)
{
    const std::size_t size = text_.size();
    if (position_ >= size) {
        line = {};
        return false;
    }
    const char* const data = text_.data();
    const std::size_t start = position_;
    const std::size_t limit = std::min(size - start, maxLength);
    std::size_t length = limit;
    if (const void* const feed = std::memchr(data + start, '\n', limit)) {
        const auto at = static_cast<std::size_t>(static_cast<const char*>(feed) - data);
        length = at - start;
        if (length > 0 && data[at - 1] == '\r')
            --length;
        position_ = at + 1;
    } else {
        const std::size_t end = start + limit;
        position_ = end;
        if (end < size && data[end] == '\n') {
            if (limit > 0 && data[end - 1] == '\r')
                --length;
            position_ = end + 1;
        } else if (end + 1 < size && data[end] == '\r' && data[end + 1] == '\n') {
            position_ = end + 2;
        }
    }
    line = std::string_view(data + start, length);
    if (holdsZero_)
        line = line.substr(0, line.find('\0'));
    return true;
}

}  // namespace wyrmeld

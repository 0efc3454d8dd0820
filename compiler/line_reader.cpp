#include "compiler/line_reader.h"

#include <algorithm>
#include <cstring>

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

}  // namespace wyrmeld

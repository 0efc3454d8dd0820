/*
 * Cuts an input stream into message bodies and writes bodies out in the same framing. Next
 * collects header lines through HeaderLine up to a blank one, then reads as many bytes as the
 * header announced. The stream's position is the state that carries over between calls, so an
 * oversized body is consumed before its error is returned and the next call starts at the
 * following header.
 */
#include "lsp/framing.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <limits>
#include <optional>

namespace wyrmeld::lsp {
namespace {

// Longest header line kept; the rest of a longer one is read and dropped.
constexpr std::size_t kMaxHeaderLine = 1024;

std::string LowerCased(std::string_view text)
{
    std::string lower(text);
    // The lambda takes unsigned char because tolower is undefined for negative values, which a
    // plain char above 0x7F can give.
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char character) { return static_cast<char>(std::tolower(character)); });
    return lower;
}

std::string_view Trimmed(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

std::optional<std::size_t> ReadLength(std::string_view text)
{
    std::size_t length = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), length);
    // from_chars stops at the first character that is no digit, so the end must be compared too:
    // "12x" parses 12 but is refused. A number too large for size_t comes back as an error.
    if (error != std::errc() || end != text.data() + text.size() || text.empty())
        return std::nullopt;
    return length;
}

}  // namespace

bool MessageReader::HeaderLine(std::string& line)
{
    line.clear();
    for (int character = in_.get(); character != std::char_traits<char>::eof(); character = in_.get()) {
        if (character == '\n') {
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            return true;
        }
        if (line.size() < kMaxHeaderLine)
            line.push_back(static_cast<char>(character));
    }
    // A last line cut off before its '\n' is not reported as a header line.
    return false;
}

Frame MessageReader::Next()
{
    std::optional<std::size_t> length;
    bool lengthGiven = false;
    bool anyHeader = false;
    std::string line;
    while (true) {
        if (!HeaderLine(line))
            return Frame{Frame::Kind::End, {}};
        if (line.empty()) {
            // Blank lines between messages are passed over.
            if (!anyHeader)
                continue;
            break;
        }
        anyHeader = true;
        const std::size_t colon = line.find(':');
        if (colon == std::string::npos)
            continue;
        if (LowerCased(Trimmed(std::string_view(line).substr(0, colon))) == "content-length") {
            lengthGiven = true;
            // When the field is repeated the last one counts, even if it is unreadable and empties
            // a good earlier length.
            length = ReadLength(Trimmed(std::string_view(line).substr(colon + 1)));
        }
    }
    if (!lengthGiven)
        return Frame{Frame::Kind::Error, "the header has no Content-Length"};
    if (!length)
        return Frame{Frame::Kind::Error, "the Content-Length is not a number of bytes"};
    if (*length > maxBody_) {
        in_.ignore(
            static_cast<std::streamsize>(std::min<std::size_t>(*length, std::numeric_limits<std::streamsize>::max())));
        return Frame{Frame::Kind::Error, "the message is longer than " + std::to_string(maxBody_) + " bytes"};
    }
    std::string body(*length, '\0');
    in_.read(body.data(), static_cast<std::streamsize>(*length));
    // Fewer bytes than announced means the stream ended inside the body, so the partial text is
    // dropped.
    if (static_cast<std::size_t>(in_.gcount()) != *length)
        return Frame{Frame::Kind::End, {}};
    return Frame{Frame::Kind::Message, std::move(body)};
}

void WriteMessage(std::ostream& out, std::string_view body)
{
    out << "Content-Length: " << body.size() << "\r\n\r\n";
    out.write(body.data(), static_cast<std::streamsize>(body.size()));
    out.flush();
}

}  // namespace wyrmeld::lsp

#pragma once

#include <cstddef>
#include <istream>
#include <ostream>
#include <string>
#include <string_view>

namespace wyrmeld::lsp {

// The largest message body read; a longer one is skipped and answered with
// an error, so that a hostile client cannot make the server hold it.
inline constexpr std::size_t kMaxMessageBytes = 32u << 20;

// One read from the stream: a message body, a header that could not be used
// (the error says why; the stream goes on with the next header), or the end.
struct Frame {
    enum class Kind { Message, Error, End };
    Kind kind = Kind::End;
    std::string body;  // the message, or the error's reason
};

// Reads messages framed as "Content-Length: N\r\n\r\n" and N bytes of body.
// Other header fields are passed over, header names are not case-sensitive,
// and a bare "\n" ends a header line too.
class MessageReader {
public:
    explicit MessageReader(std::istream& in, std::size_t maxBody = kMaxMessageBytes) : in_(in), maxBody_(maxBody) {}
    Frame Next();

private:
    // One header line without its line end; false at the end of the stream.
    bool HeaderLine(std::string& line);

    std::istream& in_;
    std::size_t maxBody_;
};

// Writes one body with its header and flushes it.
void WriteMessage(std::ostream& out, std::string_view body);

}  // namespace wyrmeld::lsp

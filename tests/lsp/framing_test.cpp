// Message framing: what the reader takes from a stream and what it refuses.
#include <gtest/gtest.h>

#include <sstream>

#include "lsp/framing.h"

namespace wyrmeld::lsp {
namespace {

TEST(Framing, ReadsWhatItWrites)
{
    std::ostringstream out;
    WriteMessage(out, "{}");
    // The length counts bytes, not characters: the euro sign takes three in UTF-8, which makes 11
    // for 9 characters.
    WriteMessage(out, "{\"a\":\"\xE2\x82\xAC\"}");
    EXPECT_EQ(out.str(), "Content-Length: 2\r\n\r\n{}Content-Length: 11\r\n\r\n{\"a\":\"\xE2\x82\xAC\"}");
    std::istringstream in(out.str());
    MessageReader reader(in);
    EXPECT_EQ(reader.Next().body, "{}");
    EXPECT_EQ(reader.Next().body, "{\"a\":\"\xE2\x82\xAC\"}");
    EXPECT_EQ(reader.Next().kind, Frame::Kind::End);
}

TEST(Framing, ABodyLongerThanTheLimitIsSkippedWhole)
{
    // The reader must consume the 20 refused bytes; left in the stream, they would stand where the
    // next header is looked for.
    std::istringstream in("Content-Length: 20\r\n\r\n01234567890123456789Content-Length: 3\r\n\r\nabc");
    MessageReader reader(in, 10);
    const Frame refused = reader.Next();
    EXPECT_EQ(refused.kind, Frame::Kind::Error);
    EXPECT_EQ(refused.body, "the message is longer than 10 bytes");
    const Frame next = reader.Next();
    EXPECT_EQ(next.kind, Frame::Kind::Message);
    EXPECT_EQ(next.body, "abc");
}

TEST(Framing, BlankLinesBetweenMessagesArePassedOver)
{
    // The body x has length 1, so the CR LF behind it is no part of it but a blank line before the
    // next header.
    std::istringstream in("\r\n\r\nContent-Length: 1\r\n\r\nx\r\nContent-Length: 1\r\n\r\ny");
    MessageReader reader(in);
    EXPECT_EQ(reader.Next().body, "x");
    EXPECT_EQ(reader.Next().body, "y");
    EXPECT_EQ(reader.Next().kind, Frame::Kind::End);
}

}  // namespace
}  // namespace wyrmeld::lsp

// The language server over its streams, in-process: the golden transcripts
// in tests/data/lsp (each "--> " line a message sent, each "<-- " line a
// message expected back, in order, and "exit N" the exit status), and the
// messages a hostile client can send at the framing level.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "compiler/compiler.h"
#include "lsp/framing.h"
#include "lsp/json_rpc.h"
#include "lsp/language_server.h"
#include "tests/support/files.h"

namespace wyrmeld::lsp {
namespace {

namespace fs = std::filesystem;

const fs::path kTranscripts = fs::path(WYRMELD_TEST_DATA_DIR) / "lsp";

// The length counts the body's bytes, which is what a string's size gives, and the empty line
// after the header separates the two.
std::string Framed(std::string_view body)
{
    return "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + std::string(body);
}

struct Served {
    std::vector<Json> messages;
    int status;
};

// Runs one whole session in memory. The complete input is there before the server starts, so no
// message can depend on an answer to an earlier one. The output is read back with MessageReader,
// so a message has to be framed properly to be counted.
Served Serve(const std::string& input)
{
    // Static, so that the dictionary is loaded at the first call and shared by the later ones,
    // whichever test makes them.
    static const Compiler dictionary(std::string(WYRMELD_DATA_DIR) + "/Tavrin10.GOD");
    std::istringstream in(input);
    std::ostringstream out;
    Served served;
    served.status = RunLanguageServer(in, out, dictionary);
    std::istringstream written(out.str());
    MessageReader reader(written);
    // The first frame that is not a message ends the reading, so output broken in the middle shows
    // up as too few messages and not as a failure here.
    for (Frame frame = reader.Next(); frame.kind == Frame::Kind::Message; frame = reader.Next())
        served.messages.push_back(Json::parse(frame.body));
    return served;
}

TEST(Transcripts, TheServerAnswersAsRecorded)
{
    std::vector<fs::path> files;
    for (const fs::directory_entry& entry : fs::directory_iterator(kTranscripts)) {
        if (entry.path().extension() == ".transcript")
            files.push_back(entry.path());
    }
    // Without this an empty directory would pass, as the loop below would have nothing to check.
    ASSERT_FALSE(files.empty());
    for (const fs::path& file : files) {
        SCOPED_TRACE(file.filename().string());
        std::string input;
        std::vector<Json> expected;
        // A transcript that lacks its exit line is compared with -1.
        int expectedStatus = -1;
        std::istringstream lines(test_support::ReadText(file));
        for (std::string line; std::getline(lines, line);) {
            // The arrows with their space are four characters long and "exit " is five. A line
            // with none of the three prefixes is skipped.
            if (line.starts_with("--> "))
                input += Framed(line.substr(4));
            else if (line.starts_with("<-- "))
                expected.push_back(Json::parse(line.substr(4)));
            else if (line.starts_with("exit "))
                expectedStatus = std::stoi(line.substr(5));
        }
        const Served served = Serve(input);
        EXPECT_EQ(served.status, expectedStatus);
        // The loop below indexes both lists by the same number, so unequal sizes have to end the
        // test here. The files after this one are then not run.
        ASSERT_EQ(served.messages.size(), expected.size());
        for (std::size_t i = 0; i < expected.size(); ++i)
            EXPECT_EQ(served.messages[i], expected[i]) << "message " << i;
    }
}

constexpr std::string_view kInitializeBody = R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{}})";
const std::string kInitialize = Framed(kInitializeBody);
const std::string kShutdownAndExit =
    Framed(R"({"jsonrpc":"2.0","id":9,"method":"shutdown"})") + Framed(R"({"jsonrpc":"2.0","method":"exit"})");

// The error codes and ids of the answers, in order.
std::vector<std::string> Answers(const Served& served)
{
    std::vector<std::string> answers;
    for (const Json& message : served.messages) {
        // Notifications carry no id and are left out. An id that is present but null stays in and
        // gives texts such as "null -32700".
        if (!message.contains("id"))
            continue;
        answers.push_back(message["id"].dump() + " " +
                          (message.contains("error") ? std::to_string(message["error"]["code"].get<int>()) : "ok"));
    }
    return answers;
}

TEST(HostileFraming, BadHeadersAreAnsweredAndTheStreamGoesOn)
{
    struct Case {
        std::string name;
        std::string input;
        std::vector<std::string> answers;
        int status;
    };
    // A bad header costs one -32700 answer and reading goes on behind its empty line, so the
    // shutdown still gets its "9 ok". A length that is a number but too large ends the session
    // with status 1, while one too long to be a number counts as a bad header. The padded line has
    // no empty line after it, so it belongs to the header of the shutdown message and costs no
    // answer. The noise needs its explicit size of 7 because it begins with a NUL.
    const std::vector<Case> cases = {
        {"no Content-Length",
         kInitialize + "Content-Type: x\r\n\r\n" + kShutdownAndExit,
         {"1 ok", "null -32700", "9 ok"},
         0},
        {"a Content-Length that is no number",
         kInitialize + "Content-Length: many\r\n\r\n" + kShutdownAndExit,
         {"1 ok", "null -32700", "9 ok"},
         0},
        {"a negative Content-Length",
         kInitialize + "Content-Length: -4\r\n\r\n" + kShutdownAndExit,
         {"1 ok", "null -32700", "9 ok"},
         0},
        {"bare line feeds and other header fields",
         "content-length: " + std::to_string(kInitializeBody.size()) +
             "\nContent-Type: application/vscode-jsonrpc; charset=utf-8\n\n" + std::string(kInitializeBody) +
             kShutdownAndExit,
         {"1 ok", "9 ok"},
         0},
        {"a header line longer than any real one",
         kInitialize + "X-Padding: " + std::string(100000, 'x') + "\r\n" + kShutdownAndExit,
         {"1 ok", "9 ok"},
         0},
        {"a body cut short by the end of the input",
         kInitialize + "Content-Length: 500\r\n\r\n{\"jsonrpc\"",
         {"1 ok"},
         1},
        {"a length beyond what the server reads",
         kInitialize + "Content-Length: 99999999999999\r\n\r\n" + kShutdownAndExit,
         {"1 ok", "null -32700"},
         1},
        {"a length beyond any number",
         kInitialize + "Content-Length: 999999999999999999999999\r\n\r\n" + kShutdownAndExit,
         {"1 ok", "null -32700", "9 ok"},
         0},
        {"exit without shutdown", kInitialize + Framed(R"({"jsonrpc":"2.0","method":"exit"})"), {"1 ok"}, 1},
        {"nothing at all", "", {}, 1},
        {"binary noise", std::string("\x00\xff\r\n\r\n\x01", 7), {"null -32700"}, 1},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        const Served served = Serve(test.input);
        EXPECT_EQ(Answers(served), test.answers);
        EXPECT_EQ(served.status, test.status);
    }
}

TEST(HostileDocuments, AHugeDocumentIsRefusedWithADiagnostic)
{
    // The text is one byte over the limit of 8 * 1024 * 1024 = 8388608. didOpen is a notification
    // without an id, so the refusal is expected as a diagnostic and not as an error answer.
    const Json open = {{"jsonrpc", "2.0"},
                       {"method", "textDocument/didOpen"},
                       {"params",
                        {{"textDocument",
                          {{"uri", "file:///nowhere/huge.dna"},
                           {"languageId", "wyrmeld"},
                           {"version", 1},
                           {"text", std::string(kMaxDocumentBytes + 1, 'A')}}}}}};
    const Json hover = {
        {"jsonrpc", "2.0"},
        {"id", 2},
        {"method", "textDocument/hover"},
        {"params",
         {{"textDocument", {{"uri", "file:///nowhere/huge.dna"}}}, {"position", {{"line", 0}, {"character", 5}}}}}};
    const Served served = Serve(kInitialize + Framed(open.dump()) + Framed(hover.dump()) + kShutdownAndExit);
    // The four are the answer to initialize, the diagnostics, the answer to the hover and the
    // answer to shutdown. The indexes below rely on that order.
    ASSERT_EQ(served.messages.size(), 4u);
    const Json& diagnostics = served.messages[1]["params"]["diagnostics"];
    ASSERT_EQ(diagnostics.size(), 1u);
    EXPECT_EQ(diagnostics[0]["message"], "the document has 8388609 bytes; the language server reads at most 8388608");
    // A hover over the refused document is still answered, with a null result.
    EXPECT_EQ(served.messages[2]["result"], nullptr);
    EXPECT_EQ(served.status, 0);
}

}  // namespace
}  // namespace wyrmeld::lsp

// Feeds an arbitrary byte stream to the language server as its standard
// input: framing, dispatch and the features must answer or refuse, never
// crash. Each input starts with an initialize so that the features are
// reached; the stream after it is the fuzzer's.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "compiler/compiler.h"
#include "lsp/language_server.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const wyrmeld::Compiler dictionary(std::string(WYRMELD_DATA_DIR) + "/Tavrin10.GOD");
    static const std::string initialize = [] {
        const std::string body = R"({"jsonrpc":"2.0","id":0,"method":"initialize","params":{"capabilities":{}}})";
        return "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    }();
    std::istringstream in(initialize + std::string(reinterpret_cast<const char*>(data), size));
    std::ostringstream out;
    wyrmeld::lsp::RunLanguageServer(in, out, dictionary);
    return 0;
}

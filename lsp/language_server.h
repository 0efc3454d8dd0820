#pragma once

#include <cstdint>
#include <istream>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "compiler/compiler.h"
#include "compiler/source_outline.h"
#include "compiler/warnings.h"
#include "lsp/json_rpc.h"

namespace wyrmeld::lsp {

// Documents larger than this are not analysed; the client is told so.
inline constexpr std::size_t kMaxDocumentBytes = 8u << 20;

// How positions count the characters of a line: the protocol's default is
// UTF-16 code units; a client may offer UTF-8 (bytes).
enum class PositionEncoding { Utf16, Utf8 };

// The language features of robot sources: diagnostics and warnings, hover,
// go to definition, completion, document symbols and semantic tokens. Each
// open document is compiled by the compiler library and described by its
// outline; nothing here reads the language itself.
class LanguageServer {
public:
    // `dictionary` has read its dictionary and compiled nothing.
    LanguageServer(const Compiler& dictionary, Dispatcher& dispatcher);

    bool ExitRequested() const { return exitRequested_; }
    // 0 after shutdown then exit, 1 for an exit without shutdown.
    int ExitStatus() const { return shutdown_ ? 0 : 1; }

private:
    struct Document {
        std::string text;
        struct Line {
            std::size_t start;
            std::size_t length;  // without the line end
        };
        std::vector<Line> lines;
        SourceOutline outline;
        bool analysed = false;
    };

    const RpcError* Gate(std::string_view method, bool isRequest);

    Json Initialize(const Json& params);
    void Open(const Json& params);
    void Change(const Json& params);
    void Close(const Json& params);
    Json Hover(const Json& params);
    Json Definition(const Json& params);
    Json Completion(const Json& params);
    Json DocumentSymbols(const Json& params);
    Json SemanticTokens(const Json& params);

    void Update(const std::string& uri, std::string text);
    Document& Find(const Json& params);
    const SourceSpan* SpanAt(const Document& document, const Json& position) const;

    std::string_view LineText(const Document& document, std::int32_t line) const;
    std::int32_t Units(const Document& document, std::int32_t line, std::int32_t byteColumn) const;
    std::int32_t ByteColumn(const Document& document, std::int32_t line, std::int32_t units) const;
    Json Range(const Document& document, std::int32_t line, std::int32_t byteColumn, std::int32_t byteLength) const;
    Json SpanRange(const Document& document, const SourceSpan& span) const;

    const Compiler& dictionary_;
    Dispatcher& dispatcher_;
    std::map<std::string, Document> documents_;
    PositionEncoding encoding_ = PositionEncoding::Utf16;
    bool initialized_ = false;
    bool shutdown_ = false;
    bool exitRequested_ = false;
    RpcError notInitialized_{kServerNotInitialized, "the server is not initialized yet"};
    RpcError afterShutdown_{kInvalidRequest, "the server is shut down"};
    RpcError initializedTwice_{kInvalidRequest, "the server is initialized already"};
};

// Serves one client over the two streams until it exits or its input ends;
// the exit status. Framing, dispatch and the language features meet here only.
int RunLanguageServer(std::istream& in, std::ostream& out, const Compiler& dictionary);

}  // namespace wyrmeld::lsp

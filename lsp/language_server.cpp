/*
 * Serves an editor's questions about the documents it has open, answering from an outline kept for
 * each one. Open and Change pass the whole text to Update, which rebuilds the line table and the
 * outline and publishes diagnostics; the request handlers then only read that stored result. Lines
 * count from 0 and columns are bytes internally, and Units and ByteColumn convert columns to and
 * from the encoding agreed in Initialize. The constructor registers the handlers, Gate enforces
 * the order of the session, and RunLanguageServer feeds messages in until exit or the end of
 * input.
 */
#include "lsp/language_server.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <limits>
#include <set>

#include "compiler/messages.h"
#include "lsp/framing.h"
#include "lsp/word_documentation.h"

namespace wyrmeld::lsp {
namespace {

// Protocol constants.
constexpr int kSeverityError = 1;
constexpr int kSeverityWarning = 2;
constexpr int kCompletionFunction = 3;
constexpr int kCompletionVariable = 6;
constexpr int kCompletionKeyword = 14;
constexpr int kCompletionReference = 18;
constexpr int kSymbolFunction = 12;
constexpr int kFullSync = 1;

// The semantic token legend; the indices below follow it. Constant text, so
// that a program that never serves an editor builds nothing for it at start.
constexpr std::array<std::string_view, 7> kTokenTypes = {"comment", "keyword",  "function", "variable",
                                                         "number",  "operator", "namespace"};
constexpr std::array<std::string_view, 2> kTokenModifiers = {"declaration", "defaultLibrary"};
// The values are sent as indices into kTokenTypes, so both must keep the same order: kLabel is 6
// and shows as "namespace".
enum TokenType { kComment, kKeyword, kFunction, kVariable, kNumber, kOperator, kLabel };
// Modifiers are a bit set in the order of kTokenModifiers, bit 0 and bit 1, so a token with both
// sends 3.
constexpr int kDeclaration = 1;
constexpr int kDefaultLibrary = 2;

// The length in bytes of the UTF-8 sequence that starts with this byte, and
// its UTF-16 length; a byte that starts none counts as one of each.
struct Sequence {
    std::size_t bytes;
    std::int32_t units;
};
// The index must lie inside the text. A two-byte letter such as C3 A9 gives {2, 1}, and a
// four-byte character gives {4, 2} because UTF-16 needs a surrogate pair for it. Both column
// conversions step with this function, so they agree on malformed text as well.
Sequence SequenceAt(std::string_view text, std::size_t index)
{
    const auto lead = static_cast<unsigned char>(text[index]);
    std::size_t bytes = 1;
    if (lead >= 0xF0 && lead < 0xF8)
        bytes = 4;
    else if (lead >= 0xE0)
        bytes = lead < 0xF0 ? 3 : 1;
    else if (lead >= 0xC2)
        bytes = 2;
    // A sequence cut off by the end of the text counts as a single byte, which also keeps the loop
    // below from reading past the end.
    if (bytes == 1 || index + bytes > text.size())
        return {1, 1};
    for (std::size_t i = 1; i < bytes; ++i) {
        if ((static_cast<unsigned char>(text[index + i]) & 0xC0) != 0x80)
            return {1, 1};
    }
    return {bytes, bytes == 4 ? 2 : 1};
}

// "file:///a%20b/c.dna" gives "/a b/c.dna"; other schemes give nothing.
std::string FilePath(std::string_view uri)
{
    constexpr std::string_view kScheme = "file://";
    if (!uri.starts_with(kScheme))
        return {};
    uri.remove_prefix(kScheme.size());
    std::string path;
    for (std::size_t i = 0; i < uri.size(); ++i) {
        // A percent sign without two hex digits after it is kept as it stands. The digit checks
        // also mean that stoi below cannot fail.
        if (uri[i] == '%' && i + 2 < uri.size() && std::isxdigit(static_cast<unsigned char>(uri[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(uri[i + 2]))) {
            path.push_back(static_cast<char>(std::stoi(std::string(uri.substr(i + 1, 2)), nullptr, 16)));
            i += 2;
            continue;
        }
        path.push_back(uri[i]);
    }
    return path;
}

bool IsPredefined(const Compiler& dictionary, std::string_view name)
{
    return dictionary.Variables().Find(name) != nullptr;
}

// Takes lines counted from 0 and prints them from 1: the set {0, 4} gives "1, 5". The set has
// already sorted them and removed repeats.
std::string LineList(const std::set<std::int32_t>& lines)
{
    std::string list;
    for (const std::int32_t line : lines)
        list += (list.empty() ? "" : ", ") + std::to_string(line + 1);
    return list;
}

// A position's line or character: a whole number the protocol allows
// (0 to 2^31 - 1).
std::int32_t PositionNumber(const Json& position, const char* key)
{
    const Json& number = position.at(key);
    // The range is checked on the JSON number, before it is narrowed to 32 bits; 2147483648 would
    // otherwise no longer be recognisable as too large. A value such as 1.0 is stored as a float
    // and is refused too.
    if (!number.is_number_integer() || number < 0 || number > std::numeric_limits<std::int32_t>::max())
        throw RpcError(kInvalidParams, std::string("the position's ") + key + " must be a whole number from 0");
    return number.get<std::int32_t>();
}

}  // namespace

// The handlers capture this and live in the dispatcher, so the server must stay at the same
// address for as long as the dispatcher handles messages.
LanguageServer::LanguageServer(const Compiler& dictionary, Dispatcher& dispatcher)
    : dictionary_(dictionary), dispatcher_(dispatcher)
{
    dispatcher_.SetGate([this](std::string_view method, bool isRequest) { return Gate(method, isRequest); });
    dispatcher_.OnRequest("initialize", [this](const Json& params) { return Initialize(params); });
    dispatcher_.OnRequest("shutdown", [this](const Json&) {
        shutdown_ = true;
        return Json(nullptr);
    });
    dispatcher_.OnNotification("initialized", [](const Json&) {});
    // Only sets a flag; the loop in RunLanguageServer sees it once the dispatcher has returned.
    dispatcher_.OnNotification("exit", [this](const Json&) { exitRequested_ = true; });
    dispatcher_.OnNotification("textDocument/didOpen", [this](const Json& params) { Open(params); });
    dispatcher_.OnNotification("textDocument/didChange", [this](const Json& params) { Change(params); });
    dispatcher_.OnNotification("textDocument/didClose", [this](const Json& params) { Close(params); });
    dispatcher_.OnRequest("textDocument/hover", [this](const Json& params) { return Hover(params); });
    dispatcher_.OnRequest("textDocument/definition", [this](const Json& params) { return Definition(params); });
    dispatcher_.OnRequest("textDocument/completion", [this](const Json& params) { return Completion(params); });
    dispatcher_.OnRequest("textDocument/documentSymbol",
                          [this](const Json& params) { return DocumentSymbols(params); });
    dispatcher_.OnRequest("textDocument/semanticTokens/full",
                          [this](const Json& params) { return SemanticTokens(params); });
}

// Before initialize only initialize and exit are served; after shutdown only exit.
const RpcError* LanguageServer::Gate(std::string_view method, bool isRequest)
{
    // Tested first so that exit passes in every state, both before initialize and after shutdown.
    if (method == "exit")
        return nullptr;
    if (shutdown_)
        return &afterShutdown_;
    // A second initialize request is refused. A notification of that name passes, but finds no
    // handler in the notification map and is ignored.
    if (method == "initialize")
        return initialized_ && isRequest ? &initializedTwice_ : nullptr;
    return initialized_ ? nullptr : &notInitialized_;
}

Json LanguageServer::Initialize(const Json& params)
{
    // UTF-16 is the protocol's default, so it stays in force unless the client offers "utf-8" in
    // its capabilities.
    encoding_ = PositionEncoding::Utf16;
    if (const auto general = params.find("capabilities"); general != params.end() && general->is_object()) {
        // The pointer lookup gives the empty array when a step of the path is missing. The value
        // found can still be of another type, hence the is_array test.
        const Json offered = general->value("/general/positionEncodings"_json_pointer, Json::array());
        if (offered.is_array() && std::find(offered.begin(), offered.end(), "utf-8") != offered.end())
            encoding_ = PositionEncoding::Utf8;
    }
    // From here on Gate lets the other methods through.
    initialized_ = true;
    return Json{{"capabilities",
                 {{"positionEncoding", encoding_ == PositionEncoding::Utf8 ? "utf-8" : "utf-16"},
                  {"textDocumentSync", {{"openClose", true}, {"change", kFullSync}}},
                  {"hoverProvider", true},
                  {"definitionProvider", true},
                  {"completionProvider", Json::object()},
                  {"documentSymbolProvider", true},
                  {"semanticTokensProvider",
                   {{"legend", {{"tokenTypes", kTokenTypes}, {"tokenModifiers", kTokenModifiers}}}, {"full", true}}}}},
                {"serverInfo", {{"name", "wyrmeld"}}}};
}

// The view points into document.text and is valid only until the next Update or Close of that
// document. A line outside the table gives an empty view, which lets callers pass a client's line
// number unchecked.
std::string_view LanguageServer::LineText(const Document& document, std::int32_t line) const
{
    if (line < 0 || static_cast<std::size_t>(line) >= document.lines.size())
        return {};
    const Document::Line& found = document.lines[static_cast<std::size_t>(line)];
    return std::string_view(document.text).substr(found.start, found.length);
}

// Turns a byte column into the client's units by walking the line from its start. For the bytes C3
// A9 3D, byte column 2 gives 1 and byte column 3 gives 2 in UTF-16. A column beyond the end of the
// line stops at the end, while in UTF-8 the column is returned unchanged.
std::int32_t LanguageServer::Units(const Document& document, std::int32_t line, std::int32_t byteColumn) const
{
    if (encoding_ == PositionEncoding::Utf8)
        return byteColumn;
    const std::string_view text = LineText(document, line);
    std::int32_t units = 0;
    for (std::size_t i = 0; i < text.size() && i < static_cast<std::size_t>(byteColumn);) {
        const Sequence sequence = SequenceAt(text, i);
        i += sequence.bytes;
        units += sequence.units;
    }
    return units;
}

// The reverse of Units, for columns that come from the client. A column past the end of the line
// lands on its end. One that falls inside a surrogate pair moves behind the character: unit 1 of a
// four-byte character gives byte 4.
std::int32_t LanguageServer::ByteColumn(const Document& document, std::int32_t line, std::int32_t units) const
{
    const std::string_view text = LineText(document, line);
    if (encoding_ == PositionEncoding::Utf8)
        return std::clamp<std::int32_t>(units, 0, static_cast<std::int32_t>(text.size()));
    std::int32_t counted = 0;
    std::size_t i = 0;
    while (i < text.size() && counted < units) {
        const Sequence sequence = SequenceAt(text, i);
        i += sequence.bytes;
        counted += sequence.units;
    }
    return static_cast<std::int32_t>(i);
}

// Both ends are converted from bytes separately, because a length in bytes says nothing about
// units without the text it covers. The range stays on one line.
Json LanguageServer::Range(const Document& document, std::int32_t line, std::int32_t byteColumn,
                           std::int32_t byteLength) const
{
    return Json{{"start", {{"line", line}, {"character", Units(document, line, byteColumn)}}},
                {"end", {{"line", line}, {"character", Units(document, line, byteColumn + byteLength)}}}};
}

Json LanguageServer::SpanRange(const Document& document, const SourceSpan& span) const
{
    return Range(document, span.line, span.column, span.length);
}

// Throws if the document is not open, which the dispatcher turns into an "invalid params" answer.
// The same happens when a key is missing, since at throws a JSON exception. The reference holds
// until the document is closed.
LanguageServer::Document& LanguageServer::Find(const Json& params)
{
    const std::string uri = params.at("textDocument").at("uri").get<std::string>();
    const auto found = documents_.find(uri);
    if (found == documents_.end())
        throw RpcError(kInvalidParams, "the document '" + uri + "' is not open");
    return found->second;
}

void LanguageServer::Open(const Json& params)
{
    const Json& document = params.at("textDocument");
    Update(document.at("uri").get<std::string>(), document.at("text").get<std::string>());
}

// The whole text comes with every change (full synchronisation).
void LanguageServer::Change(const Json& params)
{
    const std::string uri = params.at("textDocument").at("uri").get<std::string>();
    // Checked here because Update creates an entry for a URI it does not know, so a change would
    // otherwise open the document.
    if (!documents_.contains(uri))
        throw RpcError(kInvalidParams, "the document '" + uri + "' is not open");
    const Json& changes = params.at("contentChanges");
    if (!changes.is_array() || changes.empty())
        return;
    // Each change replaces the whole text, so only the last one has any effect.
    const Json& last = changes.back();
    // A change with a range holds only a fragment. Taking it as the full text would destroy the
    // document, so it is refused and the stored text stays; the client hears of it through the log
    // message for failed notifications.
    if (last.contains("range"))
        throw RpcError(kInvalidParams, "only whole-document changes are served");
    Update(uri, last.at("text").get<std::string>());
}

void LanguageServer::Close(const Json& params)
{
    const std::string uri = params.at("textDocument").at("uri").get<std::string>();
    documents_.erase(uri);
    // Diagnostics stay on screen until they are replaced, so an empty list is sent to clear them.
    dispatcher_.Notify("textDocument/publishDiagnostics", Json{{"uri", uri}, {"diagnostics", Json::array()}});
}

void LanguageServer::Update(const std::string& uri, std::string text)
{
    Document& document = documents_[uri];
    document.text = std::move(text);
    document.lines.clear();
    // Records the start and length of each line without its line end. "a\r\nb\n" gives {0, 1}, {3,
    // 1} and {5, 0}: a final '\n' opens one more, empty line. An empty text still gives one line,
    // so the table is never empty.
    for (std::size_t start = 0; start <= document.text.size();) {
        std::size_t end = document.text.find('\n', start);
        const bool last = end == std::string::npos;
        if (last)
            end = document.text.size();
        std::size_t length = end - start;
        if (length > 0 && document.text[end - 1] == '\r')
            --length;
        document.lines.push_back({start, length});
        if (last)
            break;
        start = end + 1;
    }

    Json diagnostics = Json::array();
    // The old outline is cleared because its spans belong to the previous text and would point to
    // wrong places in the new one. Requests on such a document still work, but find no spans.
    if (document.text.size() > kMaxDocumentBytes) {
        document.outline = {};
        document.analysed = false;
        diagnostics.push_back(
            {{"range", Range(document, 0, 0, 0)},
             {"severity", kSeverityError},
             {"source", "wyrmeld"},
             {"message", "the document has " + std::to_string(document.text.size()) +
                             " bytes; the language server reads at most " + std::to_string(kMaxDocumentBytes)}});
        dispatcher_.Notify("textDocument/publishDiagnostics", Json{{"uri", uri}, {"diagnostics", diagnostics}});
        return;
    }

    // Two passes, as the compiler window runs them.
    Compiler compiler = dictionary_;
    // Runs on a new copy of dictionary_, so each update starts from the same words and not from
    // what an earlier text left in the compiler.
    compiler.CompileTextTwice(document.text);
    document.outline = OutlineSource(document.text, dictionary_);
    document.analysed = true;
    const std::vector<Warning> warnings =
        FindWarnings(dictionary_, document.outline, compiler.DiagnosticRecords(), FilePath(uri));

    // At least 0, since the table has at least one line; clamp below needs its upper bound to be
    // no less than its lower.
    const auto lastLine = static_cast<std::int32_t>(document.lines.size()) - 1;
    for (const Diagnostic& diagnostic : compiler.DiagnosticRecords()) {
        std::int32_t line = document.outline.FileLine(diagnostic.line);
        if (line < 0)
            line = std::clamp(diagnostic.line - 1, 0, lastLine);
        std::string message =
            std::string(diagnostic.message) + " (" + std::string(message::EnglishMeaning(diagnostic.message)) + ")";
        if (!diagnostic.note.empty())
            message += ": " + diagnostic.note;
        // The line is all that is used of the error's position, so the range covers it from column
        // 0 to its end.
        diagnostics.push_back(
            {{"range", Range(document, line, 0, static_cast<std::int32_t>(LineText(document, line).size()))},
             {"severity", kSeverityError},
             {"source", "wyrmeld"},
             {"message", message}});
    }
    for (const Warning& warning : warnings) {
        // Warnings count lines and columns from 1, whereas Range expects both from 0.
        diagnostics.push_back({{"range", Range(document, warning.line - 1, warning.column - 1, warning.length)},
                               {"severity", kSeverityWarning},
                               {"source", "wyrmeld"},
                               {"code", std::string(WarningName(warning.kind))},
                               {"message", warning.text + " (" + warning.hint + ")"}});
    }
    // Sent even when the list is empty, because each publication replaces the one before and so
    // removes errors that have been corrected.
    dispatcher_.Notify("textDocument/publishDiagnostics", Json{{"uri", uri}, {"diagnostics", diagnostics}});
}

// Finds the span under the cursor, or null. The pointer leads into the document's outline and
// becomes invalid when Update rebuilds it.
const SourceSpan* LanguageServer::SpanAt(const Document& document, const Json& position) const
{
    const std::int32_t line = PositionNumber(position, "line");
    const std::int32_t column = ByteColumn(document, line, PositionNumber(position, "character"));
    for (const SourceSpan& span : document.outline.spans) {
        // The end is exclusive: a span at column 0 with length 4 covers columns 0 to 3. Column 4
        // matches it only in the second loop, after no span was found to cover that column, so a
        // neighbour that starts there wins.
        if (span.line == line && column >= span.column && column < span.column + span.length)
            return &span;
    }
    // The end of a word counts as the word, as editors place the cursor.
    for (const SourceSpan& span : document.outline.spans) {
        if (span.line == line && column == span.column + span.length && span.kind != SpanKind::Operator)
            return &span;
    }
    return nullptr;
}

Json LanguageServer::Hover(const Json& params)
{
    const Document& document = Find(params);
    const SourceSpan* span = SpanAt(document, params.at("position"));
    if (span == nullptr)
        return nullptr;
    std::string text;
    switch (span->kind) {
    case SpanKind::Statement:
    case SpanKind::Function: {
        const bool statement = span->kind == SpanKind::Statement;
        // The written documentation is preferred; a word without it shows its dictionary number,
        // and a word in neither is reported as unknown.
        if (const WordDocumentation* entry =
                FindDocumentation(span->name, statement ? WordKind::Statement : WordKind::Function))
            text = DocumentationMarkdown(*entry);
        else if (const CommandEntry* command =
                     statement ? dictionary_.FindCommand(span->name) : dictionary_.FindFunction(span->name))
            text = "**" + span->name + "** (" + (statement ? "statement" : "function") + ", dictionary number " +
                   std::to_string(command->number) + ")";
        else
            text = "**" + span->name + "** is not in the dictionary";
        break;
    }
    case SpanKind::Variable:
    case SpanKind::AssignedVariable: {
        if (const WordDocumentation* entry = FindDocumentation(span->name, WordKind::Variable)) {
            text = DocumentationMarkdown(*entry);
            break;
        }
        std::set<std::int32_t> assigned;
        std::set<std::int32_t> read;
        // Names are compared first and kinds after, so a label that shares the variable's name
        // adds nothing to either set. The sets list a line once even if it uses the variable
        // several times.
        for (const SourceSpan& other : document.outline.spans) {
            if (other.name != span->name)
                continue;
            if (other.kind == SpanKind::AssignedVariable)
                assigned.insert(other.line);
            else if (other.kind == SpanKind::Variable)
                read.insert(other.line);
        }
        text = "**" + span->name + "** (variable)\n\n";
        text += assigned.empty() ? "Never assigned: it reads 0." : "Assigned on line " + LineList(assigned) + ".";
        if (!read.empty())
            text += " Read on line " + LineList(read) + ".";
        break;
    }
    case SpanKind::LabelDefinition:
    case SpanKind::LabelReference: {
        std::set<std::int32_t> jumps;
        const SourceSpan* definition = nullptr;
        for (const SourceSpan& other : document.outline.spans) {
            if (other.name != span->name)
                continue;
            // The first definition in the outline counts, the same choice that Definition makes,
            // so hover and jump agree on a label defined twice.
            if (other.kind == SpanKind::LabelDefinition && definition == nullptr)
                definition = &other;
            else if (other.kind == SpanKind::LabelReference)
                jumps.insert(other.line);
        }
        text = "**" + span->name + "** (label)\n\n";
        text +=
            definition == nullptr ? "Never defined." : "Defined on line " + std::to_string(definition->line + 1) + ".";
        text += jumps.empty() ? " No GOTO jumps to it." : " Jumped to from line " + LineList(jumps) + ".";
        break;
    }
    case SpanKind::Keyword:
        text = "**THEN** is optional and does nothing: a final THEN is dropped from the condition.";
        break;
    // Comments, numbers and operators have no hover text.
    default:
        return nullptr;
    }
    return Json{{"contents", {{"kind", "markdown"}, {"value", text}}}, {"range", SpanRange(document, *span)}};
}

Json LanguageServer::Definition(const Json& params)
{
    const std::string uri = params.at("textDocument").at("uri").get<std::string>();
    const Document& document = Find(params);
    const SourceSpan* span = SpanAt(document, params.at("position"));
    if (span == nullptr)
        return nullptr;
    // A label leads to its definition and a variable to its first assignment in the outline. The
    // search compares both kind and name, so a variable that is only read in the document gives
    // null.
    SpanKind wanted = SpanKind::LabelDefinition;
    if (span->kind == SpanKind::Variable || span->kind == SpanKind::AssignedVariable)
        wanted = SpanKind::AssignedVariable;
    else if (span->kind != SpanKind::LabelReference && span->kind != SpanKind::LabelDefinition)
        return nullptr;
    for (const SourceSpan& other : document.outline.spans) {
        if (other.kind == wanted && other.name == span->name)
            return Json{{"uri", uri}, {"range", SpanRange(document, other)}};
    }
    return nullptr;
}

// Offers the same list wherever the cursor is: the dictionary's statements, functions and
// variables, then the variables and labels of this document. The position is not read, and
// isIncomplete is false so that the client can narrow the list itself as the user types.
Json LanguageServer::Completion(const Json& params)
{
    const Document& document = Find(params);
    Json items = Json::array();
    auto add = [&](const std::string& label, int kind, const std::string& detail, const WordDocumentation* entry) {
        Json item = {{"label", label}, {"kind", kind}, {"detail", detail}};
        if (entry != nullptr)
            item["documentation"] = {{"kind", "markdown"}, {"value", DocumentationMarkdown(*entry)}};
        items.push_back(std::move(item));
    };
    for (const CommandEntry& command : dictionary_.Commands().Statements())
        add(command.name, kCompletionKeyword, "statement", FindDocumentation(command.name, WordKind::Statement));
    for (const CommandEntry& command : dictionary_.Commands().Functions()) {
        add(command.name, kCompletionFunction, "function", FindDocumentation(command.name, WordKind::Function));
        // Changes the item that add has just appended, so it must follow that call directly. The
        // label stays the bare name while the inserted text gains parentheses.
        items.back()["insertText"] = command.name + "()";
    }
    // Shared by the predefined variables and those of the document, so assigning to a predefined
    // variable does not list it a second time.
    std::set<std::string> names;
    for (const VariableEntry& variable : dictionary_.Variables()) {
        if (names.insert(variable.name).second)
            add(variable.name, kCompletionVariable, "predefined variable",
                FindDocumentation(variable.name, WordKind::Variable));
    }
    // Kept apart from names so that a label is still offered when a variable has the same name.
    std::set<std::string> labels;
    for (const SourceSpan& span : document.outline.spans) {
        if (span.kind == SpanKind::AssignedVariable && names.insert(span.name).second)
            add(span.name, kCompletionVariable, "variable", nullptr);
        else if (span.kind == SpanKind::LabelDefinition && labels.insert(span.name).second)
            add(span.name, kCompletionReference, "label", nullptr);
    }
    return Json{{"isIncomplete", false}, {"items", items}};
}

// Labels, each from its line to the line before the next label.
Json LanguageServer::DocumentSymbols(const Json& params)
{
    const Document& document = Find(params);
    std::vector<const SourceSpan*> labels;
    for (const SourceSpan& span : document.outline.spans) {
        if (span.kind == SpanKind::LabelDefinition)
            labels.push_back(&span);
    }
    Json symbols = Json::array();
    const auto lastLine = static_cast<std::int32_t>(document.lines.size()) - 1;
    for (std::size_t i = 0; i < labels.size(); ++i) {
        const SourceSpan& label = *labels[i];
        const std::int32_t endLine = i + 1 < labels.size() ? std::max(label.line, labels[i + 1]->line - 1) : lastLine;
        const auto endBytes = static_cast<std::int32_t>(LineText(document, endLine).size());
        symbols.push_back({{"name", label.name},
                           {"kind", kSymbolFunction},
                           {"range",
                            {{"start", {{"line", label.line}, {"character", 0}}},
                             {"end", {{"line", endLine}, {"character", Units(document, endLine, endBytes)}}}}},
                           {"selectionRange", SpanRange(document, label)}});
    }
    return symbols;
}

Json LanguageServer::SemanticTokens(const Json& params)
{
    const Document& document = Find(params);
    std::vector<const SourceSpan*> spans;
    for (const SourceSpan& span : document.outline.spans)
        spans.push_back(&span);
    // Tokens are sent as distances from the one before, so they must be in order of position or
    // the distances would turn negative. The spans are sorted through pointers, which leaves the
    // outline's own order untouched for the other requests.
    std::stable_sort(spans.begin(), spans.end(), [](const SourceSpan* a, const SourceSpan* b) {
        return a->line != b->line ? a->line < b->line : a->column < b->column;
    });
    Json data = Json::array();
    std::int32_t previousLine = 0;
    std::int32_t previousStart = 0;
    for (const SourceSpan* span : spans) {
        int type = kOperator;
        int modifiers = 0;
        switch (span->kind) {
        case SpanKind::Comment:
            type = kComment;
            break;
        case SpanKind::Statement:
        case SpanKind::Keyword:
            type = kKeyword;
            break;
        case SpanKind::Function:
            type = kFunction;
            modifiers = dictionary_.FindFunction(span->name) != nullptr ? kDefaultLibrary : 0;
            break;
        case SpanKind::Variable:
        case SpanKind::AssignedVariable:
            type = kVariable;
            // An assignment to a predefined variable carries both bits, 2 | 1 = 3.
            modifiers = (IsPredefined(dictionary_, span->name) ? kDefaultLibrary : 0) |
                        (span->kind == SpanKind::AssignedVariable ? kDeclaration : 0);
            break;
        case SpanKind::Number:
            type = kNumber;
            break;
        case SpanKind::Operator:
            type = kOperator;
            break;
        case SpanKind::LabelDefinition:
            type = kLabel;
            modifiers = kDeclaration;
            break;
        case SpanKind::LabelReference:
            type = kLabel;
            break;
        }
        const std::int32_t start = Units(document, span->line, span->column);
        // The length is the difference of two converted columns, since a span's byte length can be
        // larger than its length in units.
        const std::int32_t length = Units(document, span->line, span->column + span->length) - start;
        // Skipped before previousLine and previousStart are updated, so the next distance is still
        // measured from the last token that was sent.
        if (length <= 0)
            continue;
        data.push_back(span->line - previousLine);
        data.push_back(span->line == previousLine ? start - previousStart : start);
        data.push_back(length);
        data.push_back(type);
        data.push_back(modifiers);
        previousLine = span->line;
        previousStart = start;
    }
    return Json{{"data", data}};
}

// Handles one message at a time until exit has been requested, so answers leave in the order the
// requests came in. The dispatcher is made before the server because the server's constructor
// registers its handlers there.
int RunLanguageServer(std::istream& in, std::ostream& out, const Compiler& dictionary)
{
    Dispatcher dispatcher([&out](const Json& message) { WriteMessage(out, Serialized(message)); });
    LanguageServer server(dictionary, dispatcher);
    MessageReader reader(in);
    while (!server.ExitRequested()) {
        Frame frame = reader.Next();
        // The input ended without an exit notification, which counts as a failure.
        if (frame.kind == Frame::Kind::End)
            return 1;
        // The reader can go on after such a frame, so the client is told with a null id and the
        // session continues.
        if (frame.kind == Frame::Kind::Error) {
            dispatcher.SendError(nullptr, kParseError, frame.body);
            continue;
        }
        dispatcher.Handle(frame.body);
    }
    return server.ExitStatus();
}

}  // namespace wyrmeld::lsp

/*
 * Turns one message body into at most one handler call and sends the outcome through send_. Handle
 * checks the message from the outside in, first its JSON, then its id, version, method and params,
 * and stops at the first check that fails. A message with an id goes to HandleRequest and one
 * without to HandleNotification; both ask gate_ before they look up the method in their own map.
 */
#include "lsp/json_rpc.h"

namespace wyrmeld::lsp {

// An indent of -1 keeps the text on one line. The replace handler matters because dump throws on
// invalid UTF-8 by default.
std::string Serialized(const Json& message) { return message.dump(-1, ' ', false, Json::error_handler_t::replace); }

void Dispatcher::SendError(const Json& id, int code, const std::string& message)
{
    send_(Json{{"jsonrpc", "2.0"}, {"id", id}, {"error", {{"code", code}, {"message", message}}}});
}

void Dispatcher::Notify(const std::string& method, Json params)
{
    send_(Json{{"jsonrpc", "2.0"}, {"method", method}, {"params", std::move(params)}});
}

void Dispatcher::Handle(std::string_view body)
{
    // The last argument turns exceptions off, so bad input gives a discarded value to test
    // instead.
    const Json message = Json::parse(body.begin(), body.end(), nullptr, false);
    if (message.is_discarded()) {
        SendError(nullptr, kParseError, "the message is not JSON");
        return;
    }
    if (!message.is_object()) {
        SendError(nullptr, kInvalidRequest, "a message must be a JSON object");
        return;
    }
    const auto id = message.find("id");
    const bool hasId = id != message.end();
    // A null or fractional id, such as 1.5, is refused here, and the answer carries null since the
    // id cannot be echoed.
    if (hasId && !id->is_number_integer() && !id->is_string()) {
        SendError(nullptr, kInvalidRequest, "the id must be an integer or a string");
        return;
    }
    const Json answerId = hasId ? *id : Json(nullptr);
    const auto version = message.find("jsonrpc");
    if (version == message.end() || *version != "2.0") {
        SendError(answerId, kInvalidRequest, "the message must have \"jsonrpc\": \"2.0\"");
        return;
    }
    const auto method = message.find("method");
    if (method == message.end()) {
        // A response: the server sends no requests, so there is nothing to match it with.
        if (message.contains("result") || message.contains("error"))
            return;
        SendError(answerId, kInvalidRequest, "the message has no method");
        return;
    }
    if (!method->is_string()) {
        SendError(answerId, kInvalidRequest, "the method must be a string");
        return;
    }
    const auto params = message.find("params");
    // Named here rather than made in the expression below, because given may refer to it until the
    // handler returns.
    const Json none = Json::object();
    if (params != message.end() && !params->is_object() && !params->is_array()) {
        // Without an id there is nobody to answer, so a notification with bad params is dropped
        // silently.
        if (hasId)
            SendError(answerId, kInvalidParams, "params must be an object or an array");
        return;
    }
    const Json& given = params == message.end() ? none : *params;
    if (hasId)
        HandleRequest(answerId, method->get<std::string>(), given);
    else
        HandleNotification(method->get<std::string>(), given);
}

void Dispatcher::HandleRequest(const Json& id, const std::string& method, const Json& params)
{
    if (gate_) {
        if (const RpcError* refused = gate_(method, true)) {
            SendError(id, refused->code, refused->what());
            return;
        }
    }
    const auto handler = requests_.find(method);
    if (handler == requests_.end()) {
        SendError(id, kMethodNotFound, "unknown method '" + method + "'");
        return;
    }
    // RpcError and Json::exception both derive from std::exception, so they must be caught before
    // it or their own codes would be lost.
    try {
        Json result = handler->second(params);
        send_(Json{{"jsonrpc", "2.0"}, {"id", id}, {"result", std::move(result)}});
    } catch (const RpcError& error) {
        SendError(id, error.code, error.what());
    } catch (const Json::exception& error) {
        SendError(id, kInvalidParams, std::string("invalid params: ") + error.what());
    } catch (const std::exception& error) {
        SendError(id, kInternalError, error.what());
    }
}

void Dispatcher::HandleNotification(const std::string& method, const Json& params)
{
    // No answer is possible here, so the gate's error serves only as a sign to stop.
    if (gate_ && gate_(method, false) != nullptr)
        return;
    const auto handler = notifications_.find(method);
    if (handler == notifications_.end())
        return;
    try {
        handler->second(params);
    } catch (const std::exception& error) {
        // A notification has no answer: the client is told in its log.
        Notify("window/logMessage", Json{{"type", 1}, {"message", "wyrmeld lsp: " + method + ": " + error.what()}});
    }
}

}  // namespace wyrmeld::lsp

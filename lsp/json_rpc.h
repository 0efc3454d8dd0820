#pragma once

#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <string_view>

namespace wyrmeld::lsp {

using Json = nlohmann::json;

// JSON-RPC error codes, and those the language server protocol adds.
inline constexpr int kParseError = -32700;
inline constexpr int kInvalidRequest = -32600;
inline constexpr int kMethodNotFound = -32601;
inline constexpr int kInvalidParams = -32602;
inline constexpr int kInternalError = -32603;
inline constexpr int kServerNotInitialized = -32002;

// Thrown by a handler to answer with this error.
struct RpcError : std::runtime_error {
    RpcError(int errorCode, const std::string& message) : std::runtime_error(message), code(errorCode) {}
    int code;
};

// JSON-RPC 2.0 over whole message bodies: parses a body, checks its shape,
// calls the handler of its method and sends the answer. It knows nothing of
// the language server's methods. A handler that throws RpcError answers with
// that error; one whose params have the wrong shape (a JSON type error)
// answers "invalid params"; nothing a message holds ends the server.
class Dispatcher {
public:
    using Send = std::function<void(const Json&)>;
    using RequestHandler = std::function<Json(const Json& params)>;
    using NotificationHandler = std::function<void(const Json& params)>;
    // Called before a request or notification is handled: a request is
    // refused with the error it returns; a notification given an error is
    // dropped.
    using Gate = std::function<const RpcError*(std::string_view method, bool isRequest)>;

    explicit Dispatcher(Send send) : send_(std::move(send)) {}

    void OnRequest(const std::string& method, RequestHandler handler) { requests_[method] = std::move(handler); }
    void OnNotification(const std::string& method, NotificationHandler handler)
    {
        notifications_[method] = std::move(handler);
    }
    void SetGate(Gate gate) { gate_ = std::move(gate); }

    // Handles one message body.
    void Handle(std::string_view body);
    // Answers a message that could not be read at all (id null).
    void SendError(const Json& id, int code, const std::string& message);
    void Notify(const std::string& method, Json params);

private:
    void HandleRequest(const Json& id, const std::string& method, const Json& params);
    void HandleNotification(const std::string& method, const Json& params);

    Send send_;
    Gate gate_;
    std::map<std::string, RequestHandler, std::less<>> requests_;
    std::map<std::string, NotificationHandler, std::less<>> notifications_;
};

// A message as text on the wire: bytes that are not UTF-8 become U+FFFD.
std::string Serialized(const Json& message);

}  // namespace wyrmeld::lsp

// Request handling of the local bridge server, free of any HTTP library.
//
// The transport reads a request's head, asks route_head() whether the request
// may go on, reads the body only when it may, and then asks complete() for the
// answer and the one thing to do (emit an event or write an output line).
// handle_request() chains both for callers that already hold the whole request.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace zt::bridge {

inline constexpr std::string_view kTabsEvent = "chrome-tabs-updated";
inline constexpr std::string_view kCropEvent = "webview-crop-event";
inline constexpr std::string_view kLogLinePrefix = "[ZT js] ";
inline constexpr std::string_view kPlainTextUtf8 = "text/plain; charset=UTF-8";

struct Header {
  std::string_view name;
  std::string_view value;
};

// What the routing looks at; every view refers to the transport's buffers.
struct RequestHead {
  std::string_view method;  // as sent, e.g. "POST"
  std::string_view target;  // the raw request target, never percent-decoded
  std::span<const Header> headers;
};

struct Response {
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;  // in order
  std::string body;

  bool operator==(const Response&) const = default;
};

struct Action {
  enum class Kind { kNone, kEmit, kWriteLine };
  Kind kind = Kind::kNone;
  std::string event;  // kEmit only
  std::string text;   // the payload, or the whole output line

  bool operator==(const Action&) const = default;
};

struct Outcome {
  Response response;
  Action action;
};

enum class Route { kTabs, kCrop, kLog };

// A request whose head passed every guard; only its body is still missing.
struct Admitted {
  Route route;
  std::string allow_origin;
};

// Either the final answer (refusals and preflights) or an admitted request.
using HeadDecision = std::variant<Response, Admitted>;

// The value of the last header whose name equals `lower_name` without regard
// to ASCII case; empty when there is none.
std::string_view last_header_value(std::span<const Header> headers, std::string_view lower_name);

// Host header check: "127.0.0.1", "localhost" or "[::1]", with or without a port.
bool is_loopback_host(std::string_view host_value);

// No origin at all, or a browser-extension origin.
bool is_extension_origin(std::string_view origin);

// The first query item that begins with "t=" decides; its rest must be the
// token byte for byte.
bool query_has_token(std::string_view query, std::string_view token);

HeadDecision route_head(const RequestHead& head, std::string_view token);

// `body` is nullopt when it could not be read (too large, broken framing).
Outcome complete(const Admitted& admitted, std::optional<std::string_view> body);

Outcome handle_request(const RequestHead& head, std::optional<std::string_view> body, std::string_view token);

}  // namespace zt::bridge

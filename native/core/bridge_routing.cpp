/*
 * Decides what a local HTTP request is answered and which action follows, without doing any I/O
 * itself. route_head() judges method, target and headers alone and yields either a finished
 * Response or an Admitted value holding the route and the origin to echo. complete() combines that
 * value with the body into an Outcome, so it belongs after route_head() and only for requests it
 * admitted. Nothing is kept between requests; the token comes from the caller each time.
 */
#include "core/bridge_routing.h"

#include <array>

#include "core/utf8.h"

namespace zt::bridge {

namespace {

constexpr std::string_view kAllowOrigin = "Access-Control-Allow-Origin";
constexpr std::string_view kAllowMethods = "Access-Control-Allow-Methods";
constexpr std::string_view kAllowHeaders = "Access-Control-Allow-Headers";
constexpr std::string_view kAllowedMethods = "POST, OPTIONS";
constexpr std::string_view kAllowedHeaders = "Content-Type";
constexpr std::string_view kAnyOrigin = "*";

constexpr std::array<std::string_view, 3> kLoopbackHosts = {"127.0.0.1", "localhost", "[::1]"};
constexpr std::array<std::string_view, 3> kExtensionOriginPrefixes = {"chrome-extension://", "moz-extension://",
                                                                      "extension://"};

char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Only `name` is folded, so `lower` must already be lower case: "Host" matches "host", but passing
// "Host" as `lower` would match nothing.
bool equals_ascii_lower(std::string_view name, std::string_view lower) {
  if (name.size() != lower.size()) return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (ascii_lower(name[i]) != lower[i]) return false;
  }
  return true;
}

// The header list stays empty, so without Access-Control-Allow-Origin a browser keeps a refusal
// from a cross-origin caller.
Response refusal(int status) { return Response{status, {}, {}}; }

Response preflight(std::string_view allow_origin) {
  return Response{200,
                  {{std::string(kAllowOrigin), std::string(allow_origin)},
                   {std::string(kAllowMethods), std::string(kAllowedMethods)},
                   {std::string(kAllowHeaders), std::string(kAllowedHeaders)}},
                  {}};
}

Response ok(std::string_view allow_origin) {
  return Response{
      200,
      {{std::string(kAllowOrigin), std::string(allow_origin)}, {"Content-Type", std::string(kPlainTextUtf8)}},
      "OK"};
}

// Matches by prefix, so "/tabs" and "/tabs/1" both give kTabs.
std::optional<Route> route_for(std::string_view path) {
  if (path.starts_with("/tabs")) return Route::kTabs;
  if (path.starts_with("/crop")) return Route::kCrop;
  if (path.starts_with("/log")) return Route::kLog;
  return std::nullopt;
}

std::string_view origin_or_any(std::string_view origin) { return origin.empty() ? kAnyOrigin : origin; }

}  // namespace

// A header present with an empty value looks the same to the caller as a missing one. The returned
// view still points into the transport's buffers.
std::string_view last_header_value(std::span<const Header> headers, std::string_view lower_name) {
  std::string_view value;
  for (const Header& h : headers) {
    if (equals_ascii_lower(h.name, lower_name)) value = h.value;
  }
  return value;
}

bool is_loopback_host(std::string_view host_value) {
  std::string_view host = host_value;
  if (host.starts_with('[')) {
    std::size_t close = host.find(']');
    if (close != std::string_view::npos) host = host.substr(0, close + 1);
  } else {
    // "localhost:8080" is cut to "localhost"; without a colon find() gives npos and substr() keeps
    // the whole value. The bracket branch exists because "[::1]:8080" has colons inside the
    // address.
    host = host.substr(0, host.find(':'));
  }
  for (std::string_view accepted : kLoopbackHosts) {
    if (host == accepted) return true;
  }
  return false;
}

bool is_extension_origin(std::string_view origin) {
  if (origin.empty()) return true;
  for (std::string_view prefix : kExtensionOriginPrefixes) {
    if (origin.starts_with(prefix)) return true;
  }
  return false;
}

bool query_has_token(std::string_view query, std::string_view token) {
  // Without this test an empty token would be matched by a bare "t=".
  if (token.empty()) return false;
  // For "a=1&t=abc" the first pass drops "a=1&" and the second compares "abc". A later "t=" item
  // is not consulted once one has been found.
  while (true) {
    std::size_t amp = query.find('&');
    std::string_view item = query.substr(0, amp);
    if (item.starts_with("t=")) return item.substr(2) == token;
    if (amp == std::string_view::npos) return false;
    query.remove_prefix(amp + 1);
  }
}

HeadDecision route_head(const RequestHead& head, std::string_view token) {
  std::string_view host = last_header_value(head.headers, "host");
  std::string_view origin = last_header_value(head.headers, "origin");
  // Checked before the method, so preflights must name a loopback host as well. A missing Host
  // header gives an empty value and is refused.
  if (!is_loopback_host(host)) return refusal(403);

  std::size_t question = head.target.find('?');
  std::string_view path = head.target.substr(0, question);
  // npos + 1 wraps to 0, so without the test a target lacking "?" would be taken whole as its own
  // query.
  std::string_view query = question == std::string_view::npos ? std::string_view() : head.target.substr(question + 1);

  if (head.method == "OPTIONS") {
    // Outside /tabs a preflight is answered for whatever path was sent; the token and the route
    // are checked on the POST that follows.
    if (!path.starts_with("/tabs")) return preflight(kAnyOrigin);
    if (!is_extension_origin(origin)) return refusal(403);
    return preflight(origin_or_any(origin));
  }
  if (head.method != "POST") return refusal(405);

  std::optional<Route> route = route_for(path);
  if (!route) return refusal(403);
  // This route is guarded by the origin, the other two by the token in the query.
  if (*route == Route::kTabs) {
    if (!is_extension_origin(origin)) return refusal(403);
    return Admitted{*route, std::string(origin_or_any(origin))};
  }
  if (!query_has_token(query, token)) return refusal(403);
  return Admitted{*route, std::string(kAnyOrigin)};
}

Outcome complete(const Admitted& admitted, std::optional<std::string_view> body) {
  if (!body || !is_valid_utf8(*body)) return Outcome{refusal(400), {}};
  Action action;
  switch (admitted.route) {
    case Route::kTabs: action = Action{Action::Kind::kEmit, std::string(kTabsEvent), std::string(*body)}; break;
    case Route::kCrop: action = Action{Action::Kind::kEmit, std::string(kCropEvent), std::string(*body)}; break;
    case Route::kLog:
      action = Action{Action::Kind::kWriteLine, {}, std::string(kLogLinePrefix) + std::string(*body)};
      break;
  }
  return Outcome{ok(admitted.allow_origin), std::move(action)};
}

Outcome handle_request(const RequestHead& head, std::optional<std::string_view> body, std::string_view token) {
  HeadDecision decision = route_head(head, token);
  // A final answer leaves the action at kNone and the body unread.
  if (auto* answer = std::get_if<Response>(&decision)) return Outcome{std::move(*answer), {}};
  return complete(std::get<Admitted>(decision), body);
}

}  // namespace zt::bridge

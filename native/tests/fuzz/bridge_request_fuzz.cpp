// Fuzzes the bridge's request path: the HTTP parser reading a byte stream of
// one or more requests, the head view handed to the routing, the guards and
// the answer. Besides crashes and sanitizer reports it traps when an answer
// breaks one of the bridge's promises (a refusal with a body or headers, an
// action without its guard, a payload that is not the body).
#include <boost/beast/core/error.hpp>
#include <boost/beast/http.hpp>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>
#include <vector>

#include "bridge/request_head.h"
#include "core/bridge_routing.h"
#include "core/utf8.h"

namespace {

namespace beast = boost::beast;
namespace http = beast::http;
namespace net = boost::asio;
using namespace zt::bridge;

constexpr std::string_view kToken = "0123456789abcdef0123456789abcdef";
constexpr std::uint32_t kHeaderLimit = 16 * 1024;
constexpr std::uint64_t kBodyLimit = 64 * 1024;

void require(bool condition) {
  if (!condition) __builtin_trap();
}

bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

void check(const RequestHead& head, std::optional<std::string_view> body, const Outcome& outcome) {
  const Response& r = outcome.response;
  const Action& action = outcome.action;
  require(r.status == 200 || r.status == 400 || r.status == 403 || r.status == 405);
  if (r.status != 200) {
    require(r.body.empty() && r.headers.empty() && action.kind == Action::Kind::kNone);
    return;
  }
  require(!r.headers.empty() && r.headers.front().first == "Access-Control-Allow-Origin");
  std::string_view origin = last_header_value(head.headers, "origin");
  const std::string& allow_origin = r.headers.front().second;
  require(allow_origin == "*" || allow_origin == origin);
  require(is_loopback_host(last_header_value(head.headers, "host")));

  if (head.method == "OPTIONS") {
    require(r.body.empty() && action.kind == Action::Kind::kNone && r.headers.size() == 3);
    return;
  }
  require(head.method == "POST" && r.body == "OK" && body && zt::is_valid_utf8(*body));
  switch (action.kind) {
    case Action::Kind::kNone: require(false); break;
    case Action::Kind::kEmit:
      require(action.text == *body);
      if (action.event == kTabsEvent) {
        require(head.target.starts_with("/tabs"));
        require(origin.empty() || contains(origin, "extension://"));
      } else {
        require(action.event == kCropEvent && head.target.starts_with("/crop"));
        require(contains(head.target, "t=" + std::string(kToken)));
      }
      break;
    case Action::Kind::kWriteLine:
      require(head.target.starts_with("/log"));
      require(contains(head.target, "t=" + std::string(kToken)));
      require(action.text == std::string(kLogLinePrefix) + std::string(*body));
      break;
  }
}

// Handles the request at the front of `input` the way a connection does.
// Answers how many bytes it used, or nothing when the connection would end.
std::optional<std::size_t> one_request(std::string_view input) {
  http::request_parser<http::string_body> parser;
  parser.header_limit(kHeaderLimit);
  parser.body_limit(std::numeric_limits<std::uint64_t>::max());
  parser.eager(false);
  beast::error_code ec;
  std::size_t used = parser.put(net::buffer(input.data(), input.size()), ec);
  if (ec || !parser.is_header_done()) return std::nullopt;

  std::vector<Header> headers;
  RequestHead head = make_request_head(parser.get(), headers);
  HeadDecision decision = route_head(head, kToken);
  if (const Response* answer = std::get_if<Response>(&decision)) {
    Outcome outcome{*answer, {}};
    check(head, std::nullopt, outcome);
    if (!parser.is_done()) return std::nullopt;
    return used;
  }

  const Admitted& admitted = std::get<Admitted>(decision);
  std::optional<std::string_view> body;
  bool complete_request = parser.is_done();
  if (!complete_request) {
    auto length = parser.content_length();
    if (!length || *length <= kBodyLimit) {
      parser.body_limit(kBodyLimit);
      parser.eager(true);
      while (!ec && !parser.is_done() && used < input.size()) {
        std::size_t n = parser.put(net::buffer(input.data() + used, input.size() - used), ec);
        used += n;
        if (n == 0 && !ec) break;
      }
      // Running out of input is a client that went away: no answer at all.
      if (ec == http::error::need_more || (!ec && !parser.is_done())) return std::nullopt;
      complete_request = !ec;
    }
  }
  if (complete_request) body = std::string_view(parser.get().body());

  Outcome outcome = complete(admitted, body);
  check(head, body, outcome);
  Outcome whole = handle_request(head, body, kToken);
  require(whole.response == outcome.response && whole.action == outcome.action);
  if (!complete_request) return std::nullopt;
  return used;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  // Pipelined requests on one kept-alive connection.
  while (!input.empty()) {
    std::optional<std::size_t> used = one_request(input);
    if (!used || *used == 0) break;
    input.remove_prefix(*used);
  }
  return 0;
}

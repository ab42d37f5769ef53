/*
 * Checks what the bridge decides about an HTTP request, without any socket: requests are built in
 * memory and the returned response and action are compared with expected ones. The table test
 * sends whole requests through run() into handle_request(), while small builders supply the
 * expected answers and side effects. The later tests look closer at repeated headers, at the host
 * rule alone, and at the two-step path in which route_head() judges the head and complete() then
 * takes the body. The tests share constants only, so they can run in any order.
 */
#include "core/bridge_routing.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace zt::bridge {
namespace {

// Lower-case hex letters matter here: the table also sends the same digits in upper case and
// expects a refusal.
constexpr std::string_view kToken = "0123456789abcdef0123456789abcdef";
constexpr std::string_view kExtension = "chrome-extension://abcdefghijklmnop";

using Headers = std::vector<std::pair<std::string, std::string>>;

// Mirrors what the transport hands over: method, raw target, header list.
Outcome run(const std::string& method, const std::string& target, const Headers& raw_headers,
            std::optional<std::string> body = std::string("payload")) {
  // The caller's pairs are rebuilt as Header values in the same order and with duplicates kept,
  // since the tests on repeated headers depend on which one comes last.
  std::vector<Header> headers;
  for (const auto& [name, value] : raw_headers) headers.push_back(Header{name, value});
  RequestHead head{method, target, headers};
  // A missing body and an empty one stay distinct: std::nullopt stands for a body that could not
  // be read and ends in 400, while "" is a valid body that is passed on. The view points into the
  // parameter, which outlives the call below.
  std::optional<std::string_view> body_view;
  if (body) body_view = *body;
  return handle_request(head, body_view, kToken);
}

// The default passes the loopback check, so rows that use it are decided by method, path, token or
// body instead.
Headers host_only(std::string host = "127.0.0.1:14233") { return {{"Host", host}}; }
// The host is fixed to an accepted one so that the origin is the only thing that varies between
// the rows using this.
Headers host_and_origin(std::string origin) { return {{"Host", "localhost:14233"}, {"Origin", origin}}; }

// Expected answer of an admitted POST. The argument is "*" when the request had no Origin, and
// otherwise the extension origin echoed back.
Response ok_answer(std::string allow_origin) {
  return Response{
      200, {{"Access-Control-Allow-Origin", allow_origin}, {"Content-Type", "text/plain; charset=UTF-8"}}, "OK"};
}

// Expected answer of an admitted OPTIONS request: status 200 as for a POST, but with an empty
// body, no Content-Type and the two extra headers a browser reads before it sends the real
// request.
Response preflight_answer(std::string allow_origin) {
  return Response{200,
                  {{"Access-Control-Allow-Origin", allow_origin},
                   {"Access-Control-Allow-Methods", "POST, OPTIONS"},
                   {"Access-Control-Allow-Headers", "Content-Type"}},
                  ""};
}

// Refusals carry neither a body nor any of the access-control headers.
Response refused(int status) { return Response{status, {}, {}}; }

Action emit(std::string_view event, std::string payload) {
  return Action{Action::Kind::kEmit, std::string(event), std::move(payload)};
}
// The event name stays empty because a written line has none; the text includes the "[ZT js] "
// prefix that the routing code puts before the body.
Action line(std::string text) { return Action{Action::Kind::kWriteLine, {}, std::move(text)}; }
// A default-constructed Action, expected for refusals and for preflights, which are answered but
// have no side effect.
const Action kNothing{};

// One row of the table: the first field labels failures, the next four are the request, and the
// last two are what must come back.
struct Case {
  const char* why;
  std::string method;
  std::string target;
  Headers headers;
  // std::nullopt here means the body could not be read, not that it was empty.
  std::optional<std::string> body;
  Response response;
  Action action;
};

// The groups follow the order in which the checks apply, and some rows break two rules at once to
// pin that order. GET /tabs without a Host gives 403 rather than 405, so the host check precedes
// the method check; a wrong token with the body "\xFF" gives 403 rather than 400, so the body is
// judged last.
TEST(BridgeRouting, TableOfRequests) {
  const std::string t = std::string(kToken);
  // The same digits as kToken with the letters raised, so this would match only if tokens were
  // compared without regard to case.
  const std::string upper_token = "0123456789ABCDEF0123456789ABCDEF";
  const std::vector<Case> cases = {
      // Loopback host check, which comes before everything else.
      {"localhost with port", "POST", "/log?t=" + t, host_only("localhost:14233"), "hi", ok_answer("*"),
       line("[ZT js] hi")},
      {"127.0.0.1 without port", "POST", "/log?t=" + t, host_only("127.0.0.1"), "hi", ok_answer("*"),
       line("[ZT js] hi")},
      {"IPv6 loopback with port", "POST", "/crop?t=" + t, host_only("[::1]:14233"), "{}", ok_answer("*"),
       emit(kCropEvent, "{}")},
      {"host names compare case-sensitively", "POST", "/log?t=" + t, host_only("LOCALHOST:14233"), "hi", refused(403),
       kNothing},
      {"a name that merely begins with the address", "POST", "/log?t=" + t, host_only("127.0.0.1.lan:8080"), "hi",
       refused(403), kNothing},
      {"no Host header, even for a preflight", "OPTIONS", "/crop", {}, "", refused(403), kNothing},
      {"no Host header beats the method check", "GET", "/tabs", {}, "", refused(403), kNothing},
      {"empty Host value", "POST", "/tabs", host_only(""), "[]", refused(403), kNothing},

      // Methods other than POST and OPTIONS, on every path.
      {"GET on tabs", "GET", "/tabs", host_only(), "", refused(405), kNothing},
      {"HEAD on crop", "HEAD", "/crop?t=" + t, host_only(), "", refused(405), kNothing},
      {"PUT on log", "PUT", "/log?t=" + t, host_only(), "x", refused(405), kNothing},
      {"DELETE elsewhere", "DELETE", "/", host_only(), "", refused(405), kNothing},
      {"methods are case-sensitive", "post", "/log?t=" + t, host_only(), "x", refused(405), kNothing},

      // Token check on the crop and log routes.
      {"crop without a query", "POST", "/crop", host_only(), "{}", refused(403), kNothing},
      {"crop with a wrong token", "POST", "/crop?t=deadbeef", host_only(), "{}", refused(403), kNothing},
      {"token in upper case", "POST", "/crop?t=" + upper_token, host_only(), "{}", refused(403), kNothing},
      {"token as the second item", "POST", "/crop?x=1&t=" + t, host_only(), "{}", ok_answer("*"),
       emit(kCropEvent, "{}")},
      {"a wrong t= item before the right one decides", "POST", "/crop?t=nope&t=" + t, host_only(), "{}", refused(403),
       kNothing},
      {"short and foreign items are skipped", "POST", "/log?&t&tt=1&t=" + t, host_only(), "x", ok_answer("*"),
       line("[ZT js] x")},
      {"token followed by more characters", "POST", "/log?t=" + t + "0", host_only(), "x", refused(403), kNothing},
      {"percent-encoded token is not decoded", "POST", "/log?t%3D" + t, host_only(), "x", refused(403), kNothing},
      {"empty t= item", "POST", "/log?t=", host_only(), "x", refused(403), kNothing},

      // Extension origin check on the tabs route; no token needed there.
      {"tabs from a web site", "POST", "/tabs", host_and_origin("https://example.com"), "[]", refused(403), kNothing},
      {"tabs from the null origin", "POST", "/tabs", host_and_origin("null"), "[]", refused(403), kNothing},
      {"tabs from an extension echoes the origin", "POST", "/tabs", host_and_origin(std::string(kExtension)),
       "[{\"url\":\"https://a\"}]", ok_answer(std::string(kExtension)), emit(kTabsEvent, "[{\"url\":\"https://a\"}]")},
      {"tabs from Firefox's extension origin", "POST", "/tabs", host_and_origin("moz-extension://1234"), "[]",
       ok_answer("moz-extension://1234"), emit(kTabsEvent, "[]")},
      {"origin prefixes are case-sensitive", "POST", "/tabs", host_and_origin("Chrome-Extension://x"), "[]",
       refused(403), kNothing},
      {"tabs without an origin answers *", "POST", "/tabs", host_only(), "[]", ok_answer("*"), emit(kTabsEvent, "[]")},
      {"tabs ignores a query", "POST", "/tabs?t=wrong&x=1", host_only(), "[]", ok_answer("*"), emit(kTabsEvent, "[]")},
      {"longer tabs path is the tabs route", "POST", "/tabsXYZ", host_only(), "[]", ok_answer("*"),
       emit(kTabsEvent, "[]")},

      // Preflights never need the token.
      {"preflight on crop without token", "OPTIONS", "/crop", host_only(), "", preflight_answer("*"), kNothing},
      {"preflight elsewhere", "OPTIONS", "/anything", host_only(), "", preflight_answer("*"), kNothing},
      {"preflight on tabs from a web origin", "OPTIONS", "/tabs", host_and_origin("https://evil.example"), "",
       refused(403), kNothing},
      {"preflight on tabs from an extension", "OPTIONS", "/tabs?x", host_and_origin(std::string(kExtension)), "",
       preflight_answer(std::string(kExtension)), kNothing},
      {"preflight on tabs without an origin", "OPTIONS", "/tabs", host_only(), "", preflight_answer("*"), kNothing},

      // Paths: prefix match in order, nothing shorter than a prefix.
      {"log followed by more characters", "POST", "/logger/x?t=" + t, host_only(), "m", ok_answer("*"),
       line("[ZT js] m")},
      {"three characters of /log", "POST", "/lo?t=" + t, host_only(), "m", refused(403), kNothing},
      {"the root path", "POST", "/?t=" + t, host_only(), "m", refused(403), kNothing},
      {"path is matched before the first ?", "POST", "/x?/log&t=" + t, host_only(), "m", refused(403), kNothing},
      {"absolute-form target is not a route", "POST", "http://127.0.0.1:14233/log?t=" + t, host_only(), "m",
       refused(403), kNothing},

      // Bodies.
      {"empty body on crop emits an empty payload", "POST", "/crop?t=" + t, host_only(), "", ok_answer("*"),
       emit(kCropEvent, "")},
      {"empty body on log writes the prefix alone", "POST", "/log?t=" + t, host_only(), "", ok_answer("*"),
       line("[ZT js] ")},
      {"non-ASCII body passes unchanged", "POST", "/log?t=" + t, host_only(),
       "pesta\xC3\xB1"
       "a \xE2\x9C\x93",
       ok_answer("*"),
       line("[ZT js] pesta\xC3\xB1"
            "a \xE2\x9C\x93")},
      {"invalid UTF-8 on an admitted route", "POST", "/tabs", host_only(), "[\xFF]", refused(400), kNothing},
      {"truncated UTF-8 sequence", "POST", "/crop?t=" + t, host_only(), "{\xE2\x9C}", refused(400), kNothing},
      {"unreadable body", "POST", "/log?t=" + t, host_only(), std::nullopt, refused(400), kNothing},
      {"a refusal wins over a bad body", "POST", "/log?t=bad", host_only(), "\xFF", refused(403), kNothing},
  };
  for (const Case& c : cases) {
    // Adds the row's label to each failure below, which would otherwise name only this shared
    // loop.
    SCOPED_TRACE(c.why);
    Outcome got = run(c.method, c.target, c.headers, c.body);
    // Status, headers and body are compared one by one so that a failure shows which part of the
    // response differs.
    EXPECT_EQ(got.response.status, c.response.status);
    EXPECT_EQ(got.response.headers, c.response.headers);
    EXPECT_EQ(got.response.body, c.response.body);
    // Checked for refusals too: a 403 that still emitted its event would pass the three checks
    // above.
    EXPECT_EQ(got.action, c.action);
  }
}

// Covers header lists that repeat a name. The spellings differ on purpose, so a lookup that
// respected case would pick another entry and give another status.
TEST(BridgeRouting, LastHostAndOriginWinWhateverTheCaseOfTheirNames) {
  const std::string t = std::string(kToken);
  // A loopback Host followed by a foreign one is refused...
  EXPECT_EQ(run("POST", "/log?t=" + t, {{"Host", "localhost"}, {"HOST", "example.com"}}).response.status, 403);
  // ...and the other way round accepted.
  EXPECT_EQ(run("POST", "/log?t=" + t, {{"hOsT", "example.com"}, {"host", "localhost"}}).response.status, 200);
  // The last Origin decides which origin the tabs route sees and echoes.
  Outcome tabs = run("POST", "/tabs",
                     {{"Host", "127.0.0.1"}, {"origin", "https://web.example"}, {"ORIGIN", std::string(kExtension)}});
  // Compares the whole response, so the echoed origin must be the extension's and not the web
  // site's that came first.
  EXPECT_EQ(tabs.response, ok_answer(std::string(kExtension)));
  // The reverse order: an acceptable origin first does not help when "null" follows it.
  EXPECT_EQ(run("POST", "/tabs", {{"Host", "127.0.0.1"}, {"Origin", std::string(kExtension)}, {"Origin", "null"}})
                .response.status,
            403);
}

// Tests the host rule directly. The port is cut off but not validated, so "localhost:" passes with
// nothing after the colon, whereas the name must match exactly: a leading space or a trailing dot
// is enough to fail. IPv6 needs both brackets, and brackets around an IPv4 address are not
// accepted.
TEST(BridgeRouting, HostPartRules) {
  struct HostCase {
    const char* value;
    bool loopback;
  };
  const HostCase cases[] = {
      {"127.0.0.1", true},    {"127.0.0.1:1", true},
      {"localhost", true},    {"localhost:", true},
      {"[::1]", true},        {"[::1]:14233", true},
      {"[::1", false},        {"::1", false},
      {"[::2]:14233", false}, {"", false},
      {":14233", false},      {" localhost", false},
      {"127.0.0.2", false},   {"localhost.:14233", false},
      {"[127.0.0.1]", false},
  };
  for (const HostCase& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(is_loopback_host(c.value), c.loopback);
  }
}

// Takes the two steps separately, as a transport must when it has to accept or refuse a request
// before reading its body.
TEST(BridgeRouting, HeadDecisionAdmitsBeforeTheBodyIsKnown) {
  std::vector<Header> headers = {{"Host", "localhost"}, {"Origin", kExtension}};
  HeadDecision decision = route_head(RequestHead{"POST", "/tabs", headers}, kToken);
  // Has to be an ASSERT: std::get below throws if the variant holds a Response instead.
  ASSERT_TRUE(std::holds_alternative<Admitted>(decision));
  const Admitted& admitted = std::get<Admitted>(decision);
  EXPECT_EQ(admitted.route, Route::kTabs);
  EXPECT_EQ(admitted.allow_origin, kExtension);
  // The admitted decision carries the route, so complete() needs only the body to build the
  // action.
  EXPECT_EQ(complete(admitted, std::string_view("[1]")).action, emit(kTabsEvent, "[1]"));

  // An empty bridge token never matches, not even an empty t= item.
  std::vector<Header> host = {{"Host", "localhost"}};
  EXPECT_TRUE(std::holds_alternative<Response>(route_head(RequestHead{"POST", "/log?t=", host}, std::string_view())));
}

}  // namespace
}  // namespace zt::bridge

/*
 * Checks the command layer from the outside: a command name and JSON arguments go into
 * dispatch_command, and the tests look at the returned Result and at what FakeHostOps recorded.
 * Arguments are decoded and checked before the host is called, which is why a refused argument is
 * expected to leave ops.calls empty. Table rows get a fresh fake each, so a recorded call belongs
 * to the row under test. remove_container is the exception in control flow: it goes through
 * dispatch_later_command and answers by callback. The bridge token and port come from state
 * outside the fake.
 */
#include "core/commands.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <optional>
#include <regex>
#include <thread>
#include <vector>

#include "core/config.h"
#include "core/containers.h"
#include "core/event_bus.h"
#include "core/token.h"
#include "fake_host_ops.h"

namespace zt {
namespace {

using nlohmann::json;
using testing::FakeHostOps;

}  // namespace

namespace {

// Takes the arguments as JSON text so that a test can spell out shapes such as null or a bare
// array. Malformed text makes json::parse throw and fails the test at once, rather than coming
// back as a failed Result.
Result<json> run(FakeHostOps& ops, std::string_view cmd, const char* args) {
  return dispatch_command(ops, cmd, json::parse(args));
}

// A complete, valid argument set without the optional lists holes and roundHoles. Tests change one
// key of it, so a failure can be put down to that key alone.
json clip_args() {
  return json{{"label", "wv-1__a"}, {"x", 1}, {"y", 2}, {"w", 30}, {"h", 40}, {"radius", 0}, {"enable", true}};
}

// The vectors are compared whole, so order and count matter as well as the names: adding, dropping
// or moving a command means changing this list too.
TEST(Commands, TableHasTheFifteenCommands) {
  std::vector<std::string> names;
  for (const auto& def : command_table()) names.emplace_back(def.name);
  EXPECT_EQ(names, (std::vector<std::string>{"execute_webview_script", "set_webview_clip", "raise_webview",
                                             "set_webview_interactive", "hook_popup", "navegar_historial",
                                             "set_webview_zoom", "open_external_url", "mostrar_en_carpeta", "emitcrop",
                                             "set_notification_permission", "set_webview_notifications",
                                             "remove_container", "get_bridge_token", "get_bridge_port"}));
}

// Argument decoding: each row is a call and the exact error it must give (or "" for success).
TEST(Commands, ArgumentDecodingErrors) {
  struct Row {
    const char* cmd;
    const char* args;
    const char* error;
  };
  // Null arguments behave like an object with no keys and report the first missing key, while an
  // array gets an error of its own. Errors about a type name the argument, the command and the
  // value found, so a changed wording in the decoder shows up here.
  const Row rows[] = {
      {"raise_webview", R"({})", "command raise_webview missing required key label"},
      {"raise_webview", R"({"label": 5})",
       "invalid args `label` for command `raise_webview`: invalid type: integer `5`, expected a string"},
      {"raise_webview", R"({"label": "wv-1__a", "extra": [1, 2]})", ""},  // unknown keys ignored
      {"raise_webview", R"(null)", "command raise_webview missing required key label"},
      {"raise_webview", R"([1])",
       "invalid args for command `raise_webview`: an array, expected an object of named arguments"},
      {"set_webview_interactive", R"({"label": "wv-1__a", "interactive": 1})",
       "invalid args `interactive` for command `set_webview_interactive`: invalid type: integer `1`, expected a "
       "boolean"},
      {"set_webview_zoom", R"({"label": "wv-1__a", "factor": "2"})",
       "invalid args `factor` for command `set_webview_zoom`: invalid type: string \"2\", expected a number"},
      {"set_webview_zoom", R"({"label": "wv-1__a", "factor": 2})", ""},  // a whole number is a real number
      {"navegar_historial", R"({"label": "wv-1__a"})", "command navegar_historial missing required key atras"},
      {"emitcrop", R"({"event": "x"})", "command emitcrop missing required key payload"},
      {"no_such_command", R"({})", "command no_such_command not found"},
      {"get_bridge_token", R"({"anything": 1})", ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.cmd) + " " + row.args);
    FakeHostOps ops;
    auto r = run(ops, row.cmd, row.args);
    if (*row.error == '\0') {
      // gtest evaluates the streamed text only when the check fails, so error() is not asked of a
      // successful result.
      EXPECT_TRUE(r.ok()) << r.error();
    } else {
      // ASSERT rather than EXPECT: it leaves the test here, before error() is read from a result
      // that holds a value.
      ASSERT_FALSE(r.ok());
      EXPECT_EQ(r.error(), row.error);
    }
  }
}

TEST(Commands, WholeNumbersRefuseFractionsAndOutOfRange) {
  struct Row {
    json value;
    bool ok;
  };
  // The rows sit on both sides of the int limits. With a 32-bit int, 2147483647 passes and
  // 2147483648 does not; the cast to long long comes before the +1 because adding to the int
  // maximum itself would overflow. The unsigned long long maximum is worth its row because, read
  // as a signed 64-bit number, it would turn into -1 and look in range.
  const Row rows[] = {
      {10, true},
      {-10, true},
      {std::numeric_limits<int>::max(), true},
      {std::numeric_limits<int>::min(), true},
      {10.5, false},
      {10.0, false},  // written as a fraction: not a whole number
      {static_cast<long long>(std::numeric_limits<int>::max()) + 1, false},
      {static_cast<long long>(std::numeric_limits<int>::min()) - 1, false},
      {std::numeric_limits<unsigned long long>::max(), false},
      {"10", false},
      {nullptr, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.value.dump());
    FakeHostOps ops;
    json args = clip_args();
    args["x"] = row.value;
    auto r = dispatch_command(ops, "set_webview_clip", args);
    // A mismatch can also be an unexpected success, in which case there is no error to print, so
    // the message asks for error() only when the call failed.
    EXPECT_EQ(r.ok(), row.ok) << (r.ok() ? "" : r.error());
    if (!row.ok) {
      // Only the part that names the argument and the command is compared, because the rest
      // depends on the bad value: a fraction, a string and null are different complaints.
      EXPECT_NE(r.error().find("invalid args `x` for command `set_webview_clip`"), std::string::npos);
      EXPECT_TRUE(ops.calls.empty()) << "a failed decode must change nothing";
    }
  }
}

// One args object is carried through the whole test, so each call keeps what the earlier ones set:
// roundHoles from the second call is still there in the third and in the loop over bad lists.
// last_clip holds what the latest successful call passed on.
TEST(Commands, ClipListsDecode) {
  FakeHostOps ops;
  json args = clip_args();
  ASSERT_TRUE(dispatch_command(ops, "set_webview_clip", args).ok());
  EXPECT_FALSE(ops.last_clip.holes.has_value());  // absent
  EXPECT_FALSE(ops.last_clip.round_holes.has_value());

  // An explicit null counts as absent, so the optional stays empty instead of failing on its type.
  // The same call carries a valid roundHoles, which shows that the two lists are decoded
  // independently.
  args["holes"] = nullptr;
  args["roundHoles"] = json::array({json::array({5, 6, 7})});
  ASSERT_TRUE(dispatch_command(ops, "set_webview_clip", args).ok());
  EXPECT_FALSE(ops.last_clip.holes.has_value());  // null
  ASSERT_TRUE(ops.last_clip.round_holes.has_value());
  EXPECT_EQ(*ops.last_clip.round_holes, (CircleList{{5, 6, 7}}));

  // A rectangle is four whole numbers and a circle three. Negative coordinates such as -5 are
  // valid, and the order of the list is kept.
  args["holes"] = json::array({json::array({1, 2, 3, 4}), json::array({-5, 0, 10, 20})});
  args["enable"] = false;
  ASSERT_TRUE(dispatch_command(ops, "set_webview_clip", args).ok());
  EXPECT_EQ(*ops.last_clip.holes, (RectList{{1, 2, 3, 4}, {-5, 0, 10, 20}}));
  EXPECT_EQ(ops.last_clip.x, 1);
  EXPECT_EQ(ops.last_clip.h, 40);
  EXPECT_FALSE(ops.last_clip.enable);

  // Each entry breaks one rule of the list while the other arguments stay valid, so the error has
  // to come from holes.
  const json bad[] = {json::array({json::array({1, 2, 3})}),       // three numbers in a rectangle
                      json::array({json::array({1, 2, 3, 4.5})}),  // a fraction
                      json::array({1, 2, 3, 4}),                   // not a list of lists
                      json::object()};
  for (const json& holes : bad) {
    SCOPED_TRACE(holes.dump());
    args["holes"] = holes;
    auto r = dispatch_command(ops, "set_webview_clip", args);
    ASSERT_FALSE(r.ok());
    // Only the start of the message is fixed; what follows the colon differs with the way the list
    // is malformed.
    EXPECT_TRUE(r.error().starts_with("invalid args `holes` for command `set_webview_clip`: ")) << r.error();
  }
}

TEST(Commands, UnknownLabelIsNotFoundForEveryViewCommand) {
  // The arguments are complete and of the right types, so decoding succeeds and the label lookup
  // is the step that fails. The label wv-9 is unknown to the fake host, whereas wv-1__a and main,
  // used elsewhere, are known to it.
  const char* calls[][2] = {
      {"execute_webview_script", R"({"label": "wv-9", "js": "1"})"},
      {"set_webview_clip", R"({"label": "wv-9", "x": 0, "y": 0, "w": 1, "h": 1, "radius": 0, "enable": true})"},
      {"raise_webview", R"({"label": "wv-9"})"},
      {"set_webview_interactive", R"({"label": "wv-9", "interactive": true})"},
      {"hook_popup", R"({"label": "wv-9"})"},
      {"navegar_historial", R"({"label": "wv-9", "atras": true})"},
      {"set_webview_zoom", R"({"label": "wv-9", "factor": 1.5})"},
      {"set_webview_notifications", R"({"label": "wv-9", "name": "Mail", "muted": true})"},
  };
  for (auto& [cmd, args] : calls) {
    SCOPED_TRACE(cmd);
    FakeHostOps ops;
    auto r = run(ops, cmd, args);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), "Webview wv-9 not found");
    // The lookup has to come before the action: a command that acted first and then reported the
    // missing view would leave a call here.
    EXPECT_TRUE(ops.calls.empty());
  }
}

// Keys go with the pointer unless the shell holds them back, and never
// reach a page without the pointer.
TEST(Commands, InteractiveKeyboardFollowsThePointerUnlessHeldBack) {
  // The second column is the text the fake records; a trailing "keys" means the keyboard was given
  // as well. Leaving keyboard out counts as true, but it is combined with interactive, so keyboard
  // true with interactive false still records no keys.
  const char* cases[][2] = {
      {R"({"label": "wv-1__a", "interactive": true})", "set_interactive wv-1__a true keys"},
      {R"({"label": "wv-1__a", "interactive": true, "keyboard": false})", "set_interactive wv-1__a true"},
      {R"({"label": "wv-1__a", "interactive": false, "keyboard": true})", "set_interactive wv-1__a false"},
      {R"({"label": "wv-1__a", "interactive": false})", "set_interactive wv-1__a false"},
  };
  for (auto& [args, call] : cases) {
    SCOPED_TRACE(args);
    FakeHostOps ops;
    ASSERT_TRUE(run(ops, "set_webview_interactive", args).ok());
    EXPECT_EQ(ops.calls, std::vector<std::string>{call});
  }
  // The key is optional but not loosely typed: a string is refused instead of falling back to the
  // default, and the pointer setting is not applied either.
  FakeHostOps ops;
  auto r = run(ops, "set_webview_interactive", R"({"label": "wv-1__a", "interactive": true, "keyboard": "no"})");
  ASSERT_FALSE(r.ok());
  EXPECT_NE(r.error().find("invalid args `keyboard`"), std::string::npos) << r.error();
  EXPECT_TRUE(ops.calls.empty());
}

TEST(Commands, ViewCommandsReachTheirView) {
  // One host serves the whole test, so calls builds up over the five commands and the comparison
  // below also checks that they arrived in order.
  FakeHostOps ops;
  // The raw string needs the delimiter j because the script x() is followed by a quote, and that
  // pair of characters would end a plain raw literal early.
  ASSERT_TRUE(run(ops, "execute_webview_script", R"j({"label": "main", "js": "x()"})j").ok());
  ASSERT_TRUE(run(ops, "raise_webview", R"({"label": "wv-1__a"})").ok());
  ASSERT_TRUE(run(ops, "set_webview_interactive", R"({"label": "wv-1__a", "interactive": false})").ok());
  ASSERT_TRUE(run(ops, "hook_popup", R"({"label": "wv-1__a"})").ok());
  ASSERT_TRUE(run(ops, "navegar_historial", R"({"label": "wv-1__a", "atras": true})").ok());
  EXPECT_EQ(ops.calls,
            (std::vector<std::string>{"evaluate_script main x()", "raise wv-1__a", "set_interactive wv-1__a false",
                                      "install_hooks wv-1__a", "navigate_history wv-1__a back"}));
  auto r = run(ops, "raise_webview", R"({"label": "main"})");
  ASSERT_TRUE(r.ok());
  // A command with nothing to return still succeeds with a value, JSON null, so a caller can tell
  // it from a failure.
  EXPECT_TRUE(r.value().is_null());

  // A hand-over that the main loop refuses is the command's answer.
  ops.fail_handover = true;
  // The same label was raised without trouble earlier in this test, so the failure can only come
  // from the refused hand-over and not from the lookup or the decoding.
  r = run(ops, "raise_webview", R"({"label": "wv-1__a"})");
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "the event loop has ended");
}

// Only an http(s) origin names a site; anything else is refused before the host hears of it.
TEST(Commands, NotificationPermissionNamesOneSite) {
  struct Row {
    const char* site;
    bool ok;
  };
  // The site must already be in its normal form, because the command compares and refuses rather
  // than tidying up. Upper case letters or a written :443 are refused here, although
  // notification_site would turn such an address into an accepted one.
  const Row rows[] = {
      {"https://mail.example", true},        {"http://127.0.0.1:8080", true},
      {"https://mail.example/inbox", false},  // a page, not a site
      {"HTTPS://Mail.Example", false},        // sites are lower case
      {"https://mail.example:443", false},    // the default port is not written
      {"file:///tmp/x.html", false},         {"", false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.site);
    FakeHostOps ops;
    auto r = dispatch_command(ops, "set_notification_permission", json{{"site", row.site}, {"allowed", true}});
    EXPECT_EQ(r.ok(), row.ok);
    if (row.ok) {
      EXPECT_EQ(ops.calls,
                std::vector<std::string>{std::string("set_notification_permission ") + row.site + " allowed"});
    } else {
      EXPECT_NE(r.error().find("is not a site"), std::string::npos) << r.error();
      EXPECT_TRUE(ops.calls.empty());
    }
  }
  // An answer for one container; a bad id is refused before the host hears of it.
  {
    // The three calls share one host. The container id appears in the recorded text before the
    // site, an empty id gives the same text as leaving the key out, and the capital W in "Work"
    // breaks the id rule, so the list ends with two calls and not three.
    FakeHostOps ops;
    ASSERT_TRUE(run(ops, "set_notification_permission",
                    R"({"site": "https://mail.example", "allowed": false, "container": "work"})")
                    .ok());
    ASSERT_TRUE(
        run(ops, "set_notification_permission", R"({"site": "https://mail.example", "allowed": true, "container": ""})")
            .ok());
    auto bad = run(ops, "set_notification_permission",
                   R"({"site": "https://mail.example", "allowed": true, "container": "Work"})");
    ASSERT_FALSE(bad.ok());
    EXPECT_EQ(bad.error(), std::string(kContainerIdRule));
    EXPECT_EQ(ops.calls, (std::vector<std::string>{"set_notification_permission work https://mail.example blocked",
                                                   "set_notification_permission https://mail.example allowed"}));
  }
  // The per-view command takes a display name and a mute flag along with the label, and hands on
  // the three together.
  FakeHostOps ops;
  ASSERT_TRUE(run(ops, "set_webview_notifications", R"({"label": "wv-1__a", "name": "Mail", "muted": true})").ok());
  EXPECT_EQ(ops.calls, std::vector<std::string>{"set_webview_notifications wv-1__a Mail muted"});
}

// The rule's cases live with the command contract: the shell's copy of the
// rule is checked against the same rows.
TEST(Commands, ZoomFactorIsSanitised) {
  // Parsing with exceptions turned off gives a discarded value when the file is missing or
  // malformed. contains() is false for that value, so the assertion below reports it. The
  // assertion also has to come first because operator[] on a const json must not be used with a
  // missing key.
  std::ifstream in(std::string(ZT_SOURCE_DIR) + "/e2e/command-contract.json");
  const json contract = json::parse(in, nullptr, false);
  ASSERT_TRUE(contract.contains("zoomFactors"));
  const json& rows = contract["zoomFactors"];
  // A lower bound guards against a loop that passes because the contract file has lost its rows.
  ASSERT_GE(rows.size(), 8u);
  // JSON has no spelling for NaN or the infinities, so the contract writes them as strings and
  // this turns them back into doubles.
  auto number = [](const json& v) {
    if (v == "NaN") return std::nan("");
    if (v == "Infinity") return std::numeric_limits<double>::infinity();
    if (v == "-Infinity") return -std::numeric_limits<double>::infinity();
    return v.get<double>();
  };
  // Each row is a pair of the given factor and the expected one. The expected one has to be an
  // ordinary number: NaN is unequal to itself, so a NaN there could never match.
  for (const json& row : rows) {
    SCOPED_TRACE(row.dump());
    EXPECT_EQ(sanitize_zoom_factor(number(row[0])), number(row[1]));
  }
  // The command repairs a bad factor instead of refusing it, so both calls succeed. The lower
  // bound itself is excluded: 0.05 falls back to 1.0, while 0.051 reaches the view unchanged.
  FakeHostOps ops;
  ASSERT_TRUE(run(ops, "set_webview_zoom", R"({"label": "wv-1__a", "factor": 0.05})").ok());
  EXPECT_EQ(ops.last_zoom, 1.0);
  ASSERT_TRUE(run(ops, "set_webview_zoom", R"({"label": "wv-1__a", "factor": 0.051})").ok());
  EXPECT_EQ(ops.last_zoom, 0.051);
}

TEST(Commands, OpenExternalUrl) {
  const std::string refused(kUrlRefused);
  // Builds an address of exactly the given number of bytes. The fixed part is 19 bytes long, so
  // http_of(2047) adds 2028 letters. Asking for fewer than 19 would wrap the unsigned subtraction.
  auto http_of = [](std::size_t bytes) {
    std::string u = "http://example.com/";
    u.append(bytes - u.size(), 'a');
    return u;
  };
  struct Row {
    std::string in;
    std::string opened;  // "" when refused
  };
  // Trimming covers Unicode spaces such as U+00A0 and U+3000 as well as tabs and line ends. The
  // scheme is matched without regard to case, but the address is opened in the spelling given. It
  // must match as a whole, so httpx is refused. The longest accepted address is 2047 bytes; the
  // last row is 2051 bytes as given and 2047 once trimmed, so it opens.
  const Row rows[] = {
      {"  HTTPS://Example.COM/Path?Q=A  ", "HTTPS://Example.COM/Path?Q=A"},
      {"\t\u00a0\u3000http://x.y/\u2028\n", "http://x.y/"},
      {"https://a.b/ c", "https://a.b/ c"},  // inner spaces stay
      {"ftp://example.com/", ""},
      {"mailto:a@b.c", ""},
      {"", ""},
      {"   ", ""},
      {"javascript:alert(1)", ""},
      {"httpx://a", ""},
      {"file:///etc/passwd", ""},
      {http_of(2047), http_of(2047)},
      {http_of(2048), ""},
      {"  " + http_of(2047) + "  ", http_of(2047)},  // the limit applies after trimming
  };
  for (const Row& row : rows) {
    // Some rows are about two thousand bytes long, so the trace shows only the first 40.
    SCOPED_TRACE(row.in.substr(0, 40));
    FakeHostOps ops;
    auto r = dispatch_command(ops, "open_external_url", json{{"url", row.in}});
    if (row.opened.empty()) {
      ASSERT_FALSE(r.ok());
      EXPECT_EQ(r.error(), refused);
      EXPECT_TRUE(ops.calls.empty());
    } else {
      ASSERT_TRUE(r.ok()) << r.error();
      EXPECT_EQ(ops.last_url, row.opened);
    }
  }
}

TEST(Commands, MostrarEnCarpeta) {
  namespace fs = std::filesystem;
  // The process id in the name keeps test processes that run at the same time out of each other's
  // folder.
  fs::path dir = fs::temp_directory_path() / ("zt-cmd-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  // The semicolon and the space are there to show that the path reaches the host as it is, with
  // nothing split, quoted or escaped.
  fs::path file = dir / "a;b file.txt";
  // The stream is a temporary, so the file is written and closed by the end of this statement and
  // exists in full before the command looks for it.
  std::ofstream(file) << "x";

  struct Row {
    std::string path;
    bool ok;
  };
  // The path has to name an existing file; a folder does not count. In the last row the text
  // before the NUL is the existing file, so a check that stopped at the NUL, as C strings do,
  // would accept it. The NUL is added with std::string(1, '\0') because a "\0" literal would add
  // nothing.
  std::vector<Row> rows = {{file.string(), true},
                           {dir.string(), false},
                           {(dir / "missing").string(), false},
                           {"", false},
                           {" " + file.string(), false},  // used as given, not trimmed
                           {file.string() + std::string(1, '\0') + "x", false}};
#if !defined(_WIN32)  // on Windows only a privileged user may make symbolic links
  fs::path link = dir / "link";
  fs::create_symlink(file, link);
  fs::path dangling = dir / "dangling";
  fs::create_symlink(dir / "missing", dangling);
  // What a link points to decides: a link to the file is shown under the link's own path, and one
  // whose target is missing counts as a file that is gone.
  rows.push_back({link.string(), true});
  rows.push_back({dangling.string(), false});
#endif
  for (const Row& row : rows) {
    SCOPED_TRACE(row.path);
    FakeHostOps ops;
    auto r = dispatch_command(ops, "mostrar_en_carpeta", json{{"ruta", row.path}});
    if (row.ok) {
      ASSERT_TRUE(r.ok()) << r.error();
      EXPECT_EQ(ops.last_path, row.path);
    } else {
      ASSERT_FALSE(r.ok());
      EXPECT_EQ(r.error(), "El archivo ya no existe");
      EXPECT_EQ(r.error_code(), "file-gone") << "the shell decides on the code, not the text";
      EXPECT_TRUE(ops.calls.empty());
    }
  }

  // The host's own failure keeps its code: with no file manager the shell
  // says so instead of a general failure.
  FakeHostOps ops;
  // The file exists at this point, so the command's own check passes and the error set here is
  // what comes back. Both the text and the code must survive the way through the command.
  ops.show_in_folder_error = Error{"Failed to execute child process \"xdg-open\"", std::string(kNoFileManagerCode)};
  auto r = dispatch_command(ops, "mostrar_en_carpeta", json{{"ruta", file.string()}});
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error_code(), "no-file-manager");
  EXPECT_EQ(r.error(), "Failed to execute child process \"xdg-open\"");
  fs::remove_all(dir);
}

TEST(Commands, EmitcropChecksTheEventName) {
  struct Row {
    const char* event;
    bool ok;
  };
  // Letters and digits of other scripts are allowed, as the accented letters and the Arabic digit
  // show, together with the marks - / : and _. Spaces, dots, semicolons and emoji are refused. The
  // empty name passes.
  const Row rows[] = {
      {"webview-crop-event", true}, {"a/b:c_d-e", true},   {"", true},       {"évé2٣", true}, {"has space", false},
      {"dot.name", false},          {"semi;colon", false}, {"emoji😀", false}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.event);
    FakeHostOps ops;
    const std::string payload = R"({"id":"1","x":1.5,"text":"a;b \"q\" \u00e9"})";
    auto r = dispatch_command(ops, "emitcrop", json{{"event", row.event}, {"payload", payload}});
    EXPECT_EQ(r.ok(), row.ok);
    if (row.ok) {
      // ASSERT, because the next line indexes the first entry and must not run on an empty list.
      ASSERT_EQ(ops.emitted.size(), 1u);
      EXPECT_EQ(ops.emitted[0].second, payload);
    } else {
      EXPECT_TRUE(ops.emitted.empty());
      EXPECT_NE(r.error().find("invalid event name"), std::string::npos);
    }
  }
}

TEST(Token, FormatAndOneValuePerRun) {
  // The groups add up to 32 characters: 12 + 1 + 3 + 1 + 15. The fixed 4 is the version digit, and
  // the digit from 8 to b carries the variant bits.
  const std::regex shape("^[0-9a-f]{12}4[0-9a-f]{3}[89ab][0-9a-f]{15}$");
  // All-zero and all-one bytes together show which bits are forced. Byte 6 becomes 40 or 4f, so
  // its upper half is set to 4; byte 8 becomes 80 or bf, so its top two bits are set to binary 10.
  // The remaining bits pass through in both cases.
  EXPECT_EQ(format_uuid_v4({}), "00000000000040008000000000000000");
  std::array<std::uint8_t, 16> ones;
  ones.fill(0xFF);
  EXPECT_EQ(format_uuid_v4(ones), "ffffffffffff4fffbfffffffffffffff");

  // Two threads racing for the first use see the same text, and so does the command.
  std::string a, b;
  // Each thread writes a string of its own, and both are joined before either string is read, so
  // the test itself adds no race to the one it is checking.
  std::thread t1([&] { a = bridge_token(); });
  std::thread t2([&] { b = bridge_token(); });
  t1.join();
  t2.join();
  EXPECT_TRUE(std::regex_match(a, shape)) << a;
  EXPECT_EQ(a, b);
  FakeHostOps ops;
  auto r1 = run(ops, "get_bridge_token", "{}");
  auto r2 = run(ops, "get_bridge_token", "{}");
  ASSERT_TRUE(r1.ok() && r2.ok());
  EXPECT_EQ(r1.value(), a);
  EXPECT_EQ(r2.value(), a);
}

// The shell learns the bridge's port from the host: whatever this run's bridge
// listens on, and a refusal while it listens nowhere.
TEST(Commands, BridgePortIsTheListeningOne) {
  FakeHostOps ops;
  // Two ports in turn, with the same host, show that the command asks for the port on each call
  // and does not keep the first answer.
  for (std::uint16_t port : {std::uint16_t{14233}, std::uint16_t{40001}}) {
    set_listening_bridge_port(port);
    auto r = run(ops, "get_bridge_port", "{}");
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(r.value(), port);
  }
  // Zero is how the setter says that nothing is listening. The command must turn it into an error
  // instead of answering with port 0.
  set_listening_bridge_port(0);
  auto r = run(ops, "get_bridge_port", "{}");
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "the bridge is not listening");
}

// Container ids are plain names: never a path, never the default container.
TEST(Commands, RemoveContainerChecksTheIdFirst) {
  struct Row {
    const char* args;
    const char* error;  // "" = the host is asked
  };
  // The rows below keep rule.c_str(), so this string has to be declared before them, outlive them
  // and stay unchanged.
  const std::string rule(kContainerIdRule);
  const Row rows[] = {
      {R"({"id": "c1a2b3c4d"})", ""},
      {R"({"id": "0"})", ""},
      {R"({"id": "a-"})", ""},
      {R"({"id": "abcdefghijklmnopqrstuvwxyz012345"})", ""},  // 32 characters
      {R"({})", "the default container cannot be removed"},
      {R"({"id": ""})", "the default container cannot be removed"},
      {R"({"id": "abcdefghijklmnopqrstuvwxyz0123456"})", rule.c_str()},  // 33
      {R"({"id": "-a"})", rule.c_str()},
      {R"({"id": "A"})", rule.c_str()},
      {R"({"id": ".."})", rule.c_str()},
      {R"({"id": "a/b"})", rule.c_str()},
      {R"({"id": "a_b"})", rule.c_str()},
      {R"({"id": "\u00f1"})", rule.c_str()},
      {R"({"id": "a\u0000"})", rule.c_str()},
      {R"({"id": 7})",
       "invalid args `id` for command `remove_container`: invalid type: integer `7`, expected a string"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.args);
    FakeHostOps ops;
    // The optional tells "never answered" from "answered with an error". The callback writes to
    // this local by reference, which works because the fake host answers before the dispatch call
    // returns.
    std::optional<Result<json>> answer;
    dispatch_later_command(ops, "remove_container", json::parse(row.args), [&](Result<json> r) { answer = r; });
    ASSERT_TRUE(answer) << "answered once the fake host is done";
    const Result<json>& r = *answer;
    if (*row.error == 0) {
      ASSERT_TRUE(r.ok()) << r.error();
      EXPECT_EQ(ops.calls,
                std::vector<std::string>{"remove_container " + json::parse(row.args)["id"].get<std::string>()});
    } else {
      ASSERT_FALSE(r.ok());
      EXPECT_EQ(r.error(), row.error);
      EXPECT_TRUE(ops.calls.empty());
    }
  }
  // Only through the shell's channel, which waits for the answer.
  FakeHostOps ops;
  EXPECT_TRUE(answers_later("remove_container"));
  EXPECT_FALSE(answers_later("raise_webview"));
  // The plain dispatcher has no way to wait for the answer, so it refuses the command although the
  // id is valid, and it does so before the host is asked.
  EXPECT_EQ(dispatch_command(ops, "remove_container", json{{"id", "work"}}).error(),
            "command remove_container answers later and is not available here");
  EXPECT_TRUE(ops.calls.empty());
}

}  // namespace
}  // namespace zt

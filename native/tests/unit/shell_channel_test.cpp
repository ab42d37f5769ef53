/*
 * Feeds JSON messages to the shell's channel and the pages' channel and compares both the answer
 * and what came out at the other end. For the shell, run() joins the message handler to two fakes:
 * invoked commands go through dispatch_command() to a FakeHostOps, while web view, start plan and
 * updater requests go to a FakeWindow. Each fake lists its calls as text, so a table row can hold
 * a message, its answer and its effect. Pages have a handler of their own, watched through an
 * event bus. The last tests compare the host's command table and refusal texts with the JSON files
 * under e2e.
 */
#include "core/shell_channel.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "core/command_table_json.h"
#include "core/version.h"
#include "fake_host_ops.h"

namespace zt {
namespace {

using nlohmann::json;

// Extends the recording host with the window's own operations. Lookups of a view are decided per
// method by fixed labels, not by the labels set: wv-1__a exists for most of them, and a label they
// do not know gives an error and no line in calls. A new operation should keep to that, since the
// tables expect an empty call wherever the answer is an error from a missing view.
class FakeWindow : public testing::FakeHost<WindowPrimitives> {
 public:
  // Replaces the base's default set, so has_webview() answers true for this one label and false
  // for main.
  FakeWindow() { labels = {"wv-1__a"}; }
  // The order is deliberately not alphabetical: the labels row expects wv-1__a first, which holds
  // only if the channel sorts the list.
  std::vector<std::string> webview_labels() const override { return {"wv-2__a", "wv-1__a"}; }
  Result<void> create_webview(const CreateWebview& r) override {
    return record("create " + r.label + " " + r.url + " " + std::to_string(r.x) + "," + std::to_string(r.y) + " " +
                  std::to_string(r.width) + "x" + std::to_string(r.height) + (r.separate_process ? " separate" : "") +
                  (r.session_state.empty() ? "" : " state " + r.session_state) +
                  (r.container.empty() ? "" : " container " + r.container));
  }
  Result<void> show_webview(const std::string& label) override { return record("show " + label); }
  Result<void> hide_webview(const std::string& label) override { return record("hide " + label); }
  Result<void> close_webview(const std::string& label) override {
    if (label != "wv-1__a") return make_error("Webview " + label + " not found");
    return record("close " + label);
  }
  Result<void> reload_webview(const std::string& label) override {
    if (label != "wv-1__a") return make_error("Webview " + label + " not found");
    return record("reload " + label);
  }
  Result<void> focus_webview(const std::string& label) override {
    // Unlike close and reload, focus also takes main, the label of the shell itself.
    if (label != "wv-1__a" && label != "main") return make_error("Webview " + label + " not found");
    return record("focus " + label);
  }
  Result<void> set_webview_position(const std::string& label, int x, int y) override {
    return record("position " + label + " " + std::to_string(x) + "," + std::to_string(y));
  }
  Result<void> set_webview_size(const std::string& label, int w, int h) override {
    return record("size " + label + " " + std::to_string(w) + "x" + std::to_string(h));
  }
  Result<std::string> webview_session_state(const std::string& label) override {
    // Each label stands for one case of the bound. Reading a state is not recorded, which is why
    // the sessionState rows expect no call.
    if (label == "wv-1__a") return std::string("c3RhdGU=");
    if (label == "wv-3__a") return std::string();                           // a view with no state to give
    if (label == "wv-4__a") return std::string(kMaxSessionState + 1, 'A');  // a state past the bound
    if (label == "wv-5__a") return std::string(kMaxSessionState, 'A');
    return make_error("Webview " + label + " not found");
  }
  std::vector<PlannedView> prepared;
  // Taking the list empties it, so a second request finds nothing to hand over.
  std::vector<PlannedView> take_prepared_webviews() override { return std::exchange(prepared, {}); }
  Result<void> save_start_plan(const StartPlan& plan) override {
    // Only the window's size and the number of views are written, so an accepted plan for 800 by
    // 600 without views reads "plan 800x600 0".
    return record("plan " + std::to_string(plan.window_width) + "x" + std::to_string(plan.window_height) + " " +
                  std::to_string(plan.views.size()));
  }
  Result<void> lift_webview(const LiftRequest& r) override {
    if (r.label != "wv-1__a") return make_error("Webview " + r.label + " not found");
    // The alpha goes through json because std::to_string would print 0.2 as 0.200000; dump() gives
    // the short form, with 0.0 for a zero. The follow part is empty for a lift that does not
    // follow the pointer.
    return record("lift " + r.label + " " + std::to_string(r.x) + "," + std::to_string(r.y) + " " +
                  std::to_string(r.width) + "x" + std::to_string(r.height) + " r" + std::to_string(r.radius) +
                  " shadow " + std::to_string(r.shadow_y) + "/" + std::to_string(r.shadow_blur) + "/" +
                  json(r.shadow_alpha).dump() + follow_text(r));
  }
  // Writes out the plan that follow_plan() derives from the request, not the request's raw fields,
  // so the test sees the values a window would work with. A press at 5.5 and 7 reads "5.5,7.0", as
  // dump() keeps a decimal on real numbers, and a swap list sent as null reads "[]".
  static std::string follow_text(const LiftRequest& r) {
    if (!r.follow) return "";
    const LiftFollow f = r.follow_plan();
    return " follow " + json(f.press_x).dump() + "," + json(f.press_y).dump() + " from " + std::to_string(f.start_x) +
           "," + std::to_string(f.start_y) + " board " + std::to_string(f.board_width) + " " +
           std::to_string(f.board_top) + "-" + std::to_string(f.board_bottom) + " snap " + json(f.snap).dump() +
           " swap " + json(f.swap).dump();
  }
  Result<void> move_lift(int x, int y) override {
    return record("move lift " + std::to_string(x) + "," + std::to_string(y));
  }
  Result<void> drop_lift() override { return record("drop lift"); }
  // The three updater calls answer before they return. run() depends on this, because it counts
  // the replies as soon as the handler comes back.
  void check_for_update(Reply done) override {
    calls.push_back("check");
    done(json{{"version", "9.9.9"}});
  }
  void install_update(Reply done) override {
    calls.push_back("install");
    // The line is recorded although the answer is an error, so the row can tell a failed install
    // from a request that never reached the window.
    done(make_error("nothing to install"));
  }
  void cancel_update(Reply done) override {
    calls.push_back("cancel");
    done(json(nullptr));
  }

 private:
  // The base's record() is private, so this class needs its own. It writes to the same inherited
  // calls but never looks at fail_handover, so that switch affects the inherited host operations
  // and not the window operations above.
  Result<void> record(std::string call) {
    calls.push_back(std::move(call));
    return {};
  }
};

// Holds bare pointers, so a string built at run time must outlive the row that points to it. An
// empty answer means that the text is not compared with the table.
struct Row {
  const char* message;
  const char* answer;  // JSON of the value, or "error: <text>"
  const char* call;    // what reached the window or the host ("" = nothing)
};

// Sends one message and returns its answer as text; the row's answer and call are left for the
// caller to check. The reply callback writes to locals of this function, so the handler has to
// answer before it returns: a later reply would write to variables that are gone.
std::string run(const Row& row, testing::FakeHostOps& ops, FakeWindow& window) {
  auto dispatch = [&ops](std::string_view cmd, const json& args) { return dispatch_command(ops, cmd, args); };
  std::string out;
  int replies = 0;
  handle_shell_message(row.message, dispatch, window, [&](Result<json> r) {
    ++replies;
    // The prefix keeps a refusal apart from a value in the same string. A value that is itself
    // text comes out of dump() in quotes, so it cannot be mistaken for an error.
    out = r ? r.value().dump() : "error: " + r.error();
  });
  // Catches both a message left without an answer and one answered twice. It is an EXPECT because
  // an ASSERT returns without a value and does not compile in a function that returns a string.
  EXPECT_EQ(replies, 1) << row.message;
  return out;
}

// A session state past the bound never crosses the channel: the host answers
// none, and a create carrying one is refused before any view is made.
TEST(ShellChannel, BoundsTheSessionState) {
  testing::FakeHostOps ops;
  FakeWindow window;
  const std::string at_bound(kMaxSessionState, 'A');
  const std::string past(kMaxSessionState + 1, 'A');
  // Stops inside the sessionState string: each use below appends a state and then the closing
  // quote and brace.
  const std::string create = R"({"kind":"webview","op":"create","label":"wv-2__a","url":"https://a.test/","x":1,)"
                             R"("y":2,"width":3,"height":4,"separate":false,"sessionState":")";
  // The fake's state for wv-4__a is one character over the bound and becomes null, while the one
  // for wv-5__a is exactly at the bound and comes back whole. Together they fix the limit as
  // inclusive.
  EXPECT_EQ(run({R"({"kind":"webview","op":"sessionState","label":"wv-4__a"})", "", ""}, ops, window), "null");
  EXPECT_EQ(run({R"({"kind":"webview","op":"sessionState","label":"wv-5__a"})", "", ""}, ops, window),
            json(at_bound).dump());
  const std::string refused = create + past + "\"}";
  EXPECT_EQ(run({refused.c_str(), "", ""}, ops, window),
            "error: a session state is at most " + std::to_string(kMaxSessionState) + " characters");
  // Covers the two state requests above as well as the refused create, since the same window
  // served all three.
  EXPECT_TRUE(window.calls.empty());
  const std::string accepted = create + at_bound + "\"}";
  EXPECT_EQ(run({accepted.c_str(), "", ""}, ops, window), "null");
  // Has to be an ASSERT, as the next line reads the first element. That line compares only the
  // beginning, because the rest is the very long state.
  ASSERT_EQ(window.calls.size(), 1u);
  EXPECT_TRUE(window.calls[0].starts_with("create wv-2__a https://a.test/ 1,2 3x4 state AAAA"));
}

// Walks through the requests one row at a time: the message, the answer and the single call that
// should follow. A refused message has an empty call unless the window itself was asked and
// declined, as with the updater's install.
TEST(ShellChannel, DecodesEveryKindOfMessage) {
  // Kept in a named string because its row stores only the pointer. It is dumped as JSON to carry
  // the quotes that the answer has.
  const std::string version = json(std::string(kVersion)).dump();  // the build's version, from CMake
  // Some rows mark limits that are easy to move by accident. A size of 0 is fine for setSize but
  // not for a lift. A 10 by 10 lift allows a radius of at most 5, so 6 is refused. Radius and
  // shadow fall back to 0 when they are left out. A null container is an error, whereas a null
  // swap counts as an empty list. An invoke may leave out args altogether, as get_bridge_token
  // does.
  const Row rows[] = {
      {R"({"kind":"webview","op":"create","label":"wv-2__a","url":"https://a.test/","x":10,"y":-5,"width":300,"height":200,"separate":false})",
       "null", "create wv-2__a https://a.test/ 10,-5 300x200"},
      {R"({"kind":"webview","op":"create","label":"wv-2__a","url":"https://a.test/","x":1,"y":2,"width":3,"height":4,"separate":true})",
       "null", "create wv-2__a https://a.test/ 1,2 3x4 separate"},
      {R"({"kind":"webview","op":"create","label":"wv-2__a","url":"https://a.test/","x":1,"y":2,"width":3,"height":4,"separate":false,"container":"c1a2b3c4d"})",
       "null", "create wv-2__a https://a.test/ 1,2 3x4 container c1a2b3c4d"},
      {R"({"kind":"webview","op":"create","label":"wv-2__a","url":"https://a.test/","x":1,"y":2,"width":3,"height":4,"separate":false,"container":null})",
       "error: invalid args `container` for command `create`: invalid type: null, expected a string", ""},
      // A session state taken from one view is given to a later one.
      {R"({"kind":"webview","op":"sessionState","label":"wv-1__a"})", R"("c3RhdGU=")", ""},
      {R"({"kind":"webview","op":"sessionState","label":"wv-3__a"})", "null", ""},
      {R"({"kind":"webview","op":"sessionState","label":"nope"})", "error: Webview nope not found", ""},
      {R"({"kind":"webview","op":"create","label":"wv-2__a","url":"https://a.test/","x":1,"y":2,"width":3,"height":4,"separate":false,"sessionState":"c3RhdGU="})",
       "null", "create wv-2__a https://a.test/ 1,2 3x4 state c3RhdGU="},
      {R"({"kind":"webview","op":"create","label":"wv-2__a","url":"https://a.test/","x":1,"y":2,"width":3,"height":4,"separate":false,"sessionState":5})",
       "error: invalid args `sessionState` for command `create`: invalid type: integer `5`, expected a string", ""},
      {R"({"kind":"webview","op":"setPosition","label":"wv-1__a","x":1,"y":2})", "null", "position wv-1__a 1,2"},
      {R"({"kind":"webview","op":"setSize","label":"wv-1__a","width":0,"height":7})", "null", "size wv-1__a 0x7"},
      {R"({"kind":"webview","op":"show","label":"wv-1__a"})", "null", "show wv-1__a"},
      {R"({"kind":"webview","op":"hide","label":"wv-1__a"})", "null", "hide wv-1__a"},
      {R"({"kind":"webview","op":"get","label":"wv-1__a"})", "true", ""},
      {R"({"kind":"webview","op":"reload","label":"wv-1__a"})", "null", "reload wv-1__a"},
      {R"({"kind":"webview","op":"reload","label":"nope"})", "error: Webview nope not found", ""},
      {R"({"kind":"webview","op":"focus","label":"wv-1__a"})", "null", "focus wv-1__a"},
      {R"({"kind":"webview","op":"focus","label":"main"})", "null", "focus main"},
      {R"({"kind":"webview","op":"focus","label":"nope"})", "error: Webview nope not found", ""},
      {R"({"kind":"webview","op":"get","label":"nope"})", "false", ""},
      {R"({"kind":"webview","op":"labels"})", R"(["wv-1__a","wv-2__a"])", ""},
      {R"({"kind":"webview","op":"close","label":"nope"})", "error: Webview nope not found", ""},
      // Web-view operations follow the commands' rules for whole numbers.
      {R"({"kind":"webview","op":"setPosition","label":"wv-1__a","x":1.5,"y":2})",
       "error: invalid args `x` for command `setPosition`: invalid value: floating point `1.5`, expected a whole "
       "number "
       "that fits a signed 32-bit value",
       ""},
      {R"({"kind":"webview","op":"setSize","label":"wv-1__a","width":1})",
       "error: command setSize missing required key height", ""},
      {R"({"kind":"webview","op":"create","label":"x","url":7,"x":0,"y":0,"width":1,"height":1,"separate":false})",
       "error: invalid args `url` for command `create`: invalid type: integer `7`, expected a string", ""},
      {R"({"kind":"webview","op":"explode","label":"wv-1__a"})", "error: unknown web view operation explode", ""},
      {R"({"kind":"invoke","cmd":"raise_webview","args":{"label":"wv-1__a"}})", "null", "raise wv-1__a"},
      {R"({"kind":"invoke","cmd":"remove_container","args":{"id":"work"}})", "null", "remove_container work"},
      {R"({"kind":"invoke","cmd":"remove_container","args":{}})", "error: the default container cannot be removed", ""},
      {R"({"kind":"invoke","cmd":"get_bridge_token"})", "", ""},  // answer checked below
      {R"({"kind":"invoke","cmd":"nope","args":{}})", "error: command nope not found", ""},
      {R"({"kind":"invoke","args":{}})", "error: invoke needs a command name", ""},
      {R"({"kind":"app","op":"version"})", version.c_str(), ""},
      {R"({"kind":"app","op":"checkEvent","event":"chrome-tabs-updated"})", "null", ""},
      {R"({"kind":"app","op":"checkEvent","event":"bad name"})",
       "error: invalid event name `bad name`: only alphanumeric, '-', '/', ':' and '_' characters are allowed", ""},
      {R"({"kind":"webview","op":"prepared"})", "[]", ""},
      {R"({"kind":"webview","op":"lift","label":"wv-1__a","x":-4,"y":30,"width":296,"height":170,"radius":8,"shadowY":16,"shadowBlur":40,"shadowAlpha":0.2})",
       "null", "lift wv-1__a -4,30 296x170 r8 shadow 16/40/0.2"},
      {R"({"kind":"webview","op":"lift","label":"wv-1__a","x":0,"y":0,"width":10,"height":10})", "null",
       "lift wv-1__a 0,0 10x10 r0 shadow 0/0/0.0"},
      {R"({"kind":"webview","op":"lift","label":"nope","x":0,"y":0,"width":10,"height":10})",
       "error: Webview nope not found", ""},
      {R"({"kind":"webview","op":"lift","label":"wv-1__a","x":0,"y":0,"width":0,"height":10})",
       "error: a lifted panel needs a size of 1 to 16384 pixels a side", ""},
      {R"({"kind":"webview","op":"lift","label":"wv-1__a","x":0,"y":0,"width":10,"height":10,"radius":6})",
       "error: a lifted panel's corner radius must lie between 0 and half its shorter side", ""},
      {R"({"kind":"webview","op":"lift","label":"wv-1__a","x":0,"y":0,"width":10,"height":10,"shadowBlur":-1})",
       "error: a lifted panel's shadow may reach 0 to 256 pixels", ""},
      {R"({"kind":"webview","op":"lift","label":"wv-1__a","x":0,"y":0,"width":10,"height":10,"shadowAlpha":1.5})",
       "error: a lifted panel's shadow alpha must lie between 0 and 1", ""},
      {R"({"kind":"webview","op":"lift","label":"wv-1__a","x":0,"y":0,"width":10,"height":10,"follow":true,"pressX":5.5,"pressY":7,"startX":0,"startY":2,"boardWidth":800,"boardTop":40,"boardBottom":600,"snap":[[1,2,3,4]],"swap":null})",
       R"({"follows":true})",
       "lift wv-1__a 0,0 10x10 r0 shadow 0/0/0.0 follow 5.5,7.0 from 0,2 board 800 40-600 snap [[1,2,3,4]] swap []"},
      {R"({"kind":"webview","op":"lift","label":"wv-1__a","x":0,"y":0,"width":10,"height":10,"follow":true,"pressX":5,"pressY":7})",
       "error: a followed lift needs a board of at least one pixel (boardWidth, boardTop, boardBottom)", ""},
      {R"({"kind":"webview","op":"lift","label":"wv-1__a","x":0,"y":0,"width":10,"height":10,"follow":true,"boardWidth":800,"boardBottom":600,"snap":[[1,2,3]]})",
       "error: invalid args `snap` for command `lift`: item 0: an array, expected an array of 4 whole numbers [x, y, "
       "w, h]",
       ""},
      {R"({"kind":"webview","op":"moveLift","x":12,"y":-3})", "null", "move lift 12,-3"},
      {R"({"kind":"webview","op":"moveLift","x":12})", "error: command moveLift missing required key y", ""},
      {R"({"kind":"webview","op":"dropLift"})", "null", "drop lift"},
      {R"({"kind":"app","op":"startPlan","plan":{"window":{"width":800,"height":600},"views":[]}})", "null",
       "plan 800x600 0"},
      {R"({"kind":"app","op":"startPlan","plan":{"window":{"width":800,"height":600},"views":[{"label":"wv-1__a","url":"file:///etc/passwd","x":0,"y":0,"width":1,"height":1,"zoom":1}]}})",
       "error: start plan view 0: only http and https addresses are made at start", ""},
      {R"({"kind":"app","op":"startPlan"})", "error: start plan: expected an object", ""},
      {R"({"kind":"updater","op":"check"})", R"({"version":"9.9.9"})", "check"},
      {R"({"kind":"updater","op":"install"})", "error: nothing to install", "install"},
      {R"({"kind":"updater","op":"cancel"})", "null", "cancel"},
      {R"({"kind":"teleport"})", "error: unknown request", ""},
      {R"([1,2])", "error: malformed message: expected a JSON object", ""},
      {R"(not json)", "error: malformed message: expected a JSON object", ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.message);
    // Fresh fakes for each row, so the calls compared below can come from this row's message only.
    testing::FakeHostOps ops;
    FakeWindow window;
    std::string answer = run(row, ops, window);
    // The bridge token is the one answer not spelled out in the table, so only its length is
    // checked: 32 characters and two quotes make 34.
    if (*row.answer) {
      EXPECT_EQ(answer, row.answer);
    } else {
      EXPECT_EQ(answer.size(), 34u) << answer;  // the token, quoted
    }
    // Joins both lists so that a message is caught if it reaches the wrong side, both sides, or
    // one side twice. The order between window and host is lost here, which does no harm because a
    // row expects one call at most.
    std::vector<std::string> calls = window.calls;
    calls.insert(calls.end(), ops.calls.begin(), ops.calls.end());
    EXPECT_EQ(calls, *row.call ? std::vector<std::string>{row.call} : std::vector<std::string>{});
  }
}

// Calls the check directly, without a window; the caller says whether the label is in use. The row
// for a label in use also has a negative width and an address of the application, so it passes
// only while the label is looked at first. The ZENTILE row needs the scheme to be compared without
// regard to case.
TEST(ShellChannel, NewWebviewsAreCheckedBeforeAnyIsMade) {
  struct Case {
    const char* why;
    // Filled by position in the cases below, with the container as the last member. A member added
    // in the middle of CreateWebview would shift the values after it.
    CreateWebview request;
    bool taken;
    const char* error;  // "" = accepted
  };
  const Case cases[] = {
      {"a board label", {"wv-1__a", "https://a.test/", 0, 0, 10, 10, false, {}, {}}, false, ""},
      {"every allowed character", {"a-Z/9:_", "about:blank", 0, 0, 0, 0, false, {}, {}}, false, ""},
      {"a space",
       {"bad label", "https://a.test/", 0, 0, 1, 1, false, {}, {}},
       false,
       "invalid web view label `bad label`: use letters, digits, '-', '/', ':' and '_' (and not \"main\")"},
      {"the empty label",
       {"", "https://a.test/", 0, 0, 1, 1, false, {}, {}},
       false,
       "invalid web view label ``: use letters, digits, '-', '/', ':' and '_' (and not \"main\")"},
      {"non-ASCII letters",
       {"wv-\xc3\xb1", "https://a.test/", 0, 0, 1, 1, false, {}, {}},
       false,
       "invalid web view label `wv-\xc3\xb1`: use letters, digits, '-', '/', ':' and '_' (and not \"main\")"},
      {"the shell's own label",
       {"main", "https://a.test/", 0, 0, 1, 1, false, {}, {}},
       false,
       "invalid web view label `main`: use letters, digits, '-', '/', ':' and '_' (and not \"main\")"},
      // A taken label is named before the other faults of the request.
      {"a label in use",
       {"wv-1", "zentile://app/index.html", 0, 0, -1, 1, false, {}, {}},
       true,
       "a web view with label `wv-1` already exists"},
      {"a negative width",
       {"wv-1", "https://a.test/", 0, 0, -1, 1, false, {}, {}},
       false,
       "a web view's size cannot be negative"},
      {"a negative height",
       {"wv-1", "https://a.test/", 0, 0, 1, -1, false, {}, {}},
       false,
       "a web view's size cannot be negative"},
      {"a container", {"wv-1", "https://a.test/", 0, 0, 1, 1, false, {}, "c0-x"}, false, ""},
      {"the longest container id", {"wv-1", "https://a.test/", 0, 0, 1, 1, false, {}, std::string(32, 'a')}, false, ""},
      {"a container id that names a folder above",
       {"wv-1", "https://a.test/", 0, 0, 1, 1, false, {}, "../x"},
       false,
       "a container id is 1 to 32 lowercase letters, digits or '-', starting with a letter or digit"},
      {"the application's own pages",
       {"wv-1", "ZENTILE://app/index.html", 0, 0, 1, 1, false, {}, {}},
       false,
       "a child web view cannot load the application's own pages"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // An accepted request gives an empty optional, which value_or() turns into the empty string
    // used in the table.
    EXPECT_EQ(new_webview_error(c.request, c.taken).value_or(""), c.error);
  }
}

// Asks twice on the same window: the first answer carries the whole view, the second is an empty
// list, so a view cannot be adopted two times.
TEST(ShellChannel, PreparedViewsAreHandedOverOnce) {
  testing::FakeHostOps ops;
  FakeWindow window;
  PlannedView v;
  v.label = "wv-1__a";
  v.url = "https://a.test/";
  v.width = 300;
  v.height = 200;
  v.zoom = 0.6;
  // Also filled by position: x, y, width, height and radius, then one hole, an empty optional and
  // the enable flag. The empty optional has no key in the expected clip.
  v.clip = ClipRequest{0, 0, 300, 200, 8, RectList{{1, 2, 3, 4}}, std::nullopt, true};
  window.prepared = {v};
  const Row ask{R"({"kind":"webview","op":"prepared"})", "", ""};
  // The text can be compared as it stands because nlohmann's json keeps object keys in
  // alphabetical order, whatever order the channel adds them in.
  EXPECT_EQ(run(ask, ops, window),
            R"([{"clip":{"enable":true,"h":200,"holes":[[1,2,3,4]],"radius":8,"w":300,"x":0,"y":0},)"
            R"("height":200,"label":"wv-1__a","separate":false,"url":"https://a.test/","width":300,"x":0,"y":0,)"
            R"("zoom":0.6}])");
  EXPECT_EQ(run(ask, ops, window), "[]");
}

// The pages' handler is given only an AppHandle, neither a window nor a HostOps, and returns its
// answer directly. The rows try commands that the shell may use, such as get_bridge_token, to show
// that a page is refused them, and also whole kinds of request other than invoke. Even the allowed
// command still has its arguments and event name checked.
TEST(ShellChannel, PagesReachOnlyTheAllowedCommands) {
  struct PageRow {
    const char* message;
    const char* answer;
  };
  const PageRow rows[] = {
      {R"({"kind":"invoke","cmd":"emitcrop","args":{"event":"webview-crop-event","payload":"{\"id\":\"1\"}"}})",
       "null"},
      {R"({"kind":"invoke","cmd":"emitcrop","args":{"event":"bad name","payload":"p"}})",
       "error: invalid event name `bad name`: only alphanumeric, '-', '/', ':' and '_' characters are allowed"},
      {R"({"kind":"invoke","cmd":"emitcrop","args":{"event":"x"}})",
       "error: command emitcrop missing required key payload"},
      {R"({"kind":"invoke","cmd":"open_external_url","args":{"url":"https://a.test"}})",
       "error: command open_external_url is not available to pages"},
      {R"({"kind":"invoke","cmd":"get_bridge_token"})", "error: command get_bridge_token is not available to pages"},
      {R"({"kind":"webview","op":"close","label":"main"})", "error: pages may only invoke commands"},
      {R"({"kind":"app","op":"version"})", "error: pages may only invoke commands"},
      {R"("emitcrop")", "error: malformed message: expected a JSON object"},
  };
  for (const PageRow& row : rows) {
    SCOPED_TRACE(row.message);
    // A bus that delivers at once, and one listener that records.
    auto bus = std::make_shared<EventBus>([](EventBus::Task task) {
      // Runs the delivery inside the call that posts it. If it were queued, emitted would still be
      // empty when it is checked below.
      task();
      return true;
    });
    std::vector<std::pair<std::string, std::string>> emitted;
    // Listening to all events also catches one sent under an unexpected name, which a listener for
    // a single name would miss.
    bus->listen(std::string(EventBus::kAllEvents), [&emitted](const std::string& event, const std::string& payload) {
      emitted.emplace_back(event, payload);
    });
    auto r = handle_page_message(row.message, AppHandle(bus));
    EXPECT_EQ(r ? r.value().dump() : "error: " + r.error(), row.answer);
    // The answer is a char pointer, so it is made a string first; comparing it directly would
    // compare addresses.
    if (std::string(row.answer) == "null") {
      ASSERT_EQ(emitted.size(), 1u);
      // The payload arrives as text with the message's escapes undone. It is passed on as a string
      // and not parsed into an object.
      EXPECT_EQ(emitted[0], (std::pair<std::string, std::string>{"webview-crop-event", "{\"id\":\"1\"}"}));
    } else {
      // A refused message must leave no trace on the bus, not merely answer with an error.
      EXPECT_TRUE(emitted.empty());
    }
  }
}

}  // namespace
}  // namespace zt

// The shell's tests run against a fake host (e2e/fake-host.js). It must offer
// exactly this table, and refuse calls with exactly these texts.
namespace zt {
namespace {

// The path is relative to the source tree, which the build passes in as ZT_SOURCE_DIR. A file that
// cannot be opened gives an empty string rather than an error, so the callers notice it when they
// parse.
std::string read_source(const std::string& path) {
  std::ifstream in(std::string(ZT_SOURCE_DIR) + "/" + path);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The committed file is a copy of what command_table_json() builds, so a change to the host's
// table fails here until the file is refreshed.
TEST(FakeHost, ChecksCallsAgainstTheHostsOwnTables) {
  // The fake host reads the tables from this file; it must be the tables the
  // host decodes with.
  const json committed = json::parse(read_source("e2e/command-table.json"), nullptr, false);
  EXPECT_EQ(committed, command_table_json())
      << "e2e/command-table.json differs from the host's tables; refresh it with "
         "`cmake --build build/dev --target command-table` and commit it";
  // A sample row, so that an empty table on both sides cannot pass.
  EXPECT_EQ(committed["commands"]["set_webview_zoom"],
            json::parse(R"([["label", "text", false], ["factor", "real", false]])"));
}

// Each case in the contract names a command, its arguments and the error expected. With its
// default settings FakeHostOps refuses nothing but a bad event name, so any other refusal has to
// come from the dispatch code.
TEST(FakeHost, RefusesCallsWithTheHostsOwnTexts) {
  json contract = json::parse(read_source("e2e/command-contract.json"));
  // Without a minimum, an empty list would skip the loop and pass. A missing cases key is caught
  // too, since it reads as null with a size of 0.
  ASSERT_GE(contract["cases"].size(), 10u);
  for (const json& c : contract["cases"]) {
    SCOPED_TRACE(c.dump());
    testing::FakeHostOps ops;
    const std::string cmd = c["cmd"].get<std::string>();
    // This starting value is itself an error and would satisfy the check for a refusal below. The
    // answered flag is therefore what proves that a later command really replied.
    Result<json> r = make_error("no answer");
    // Commands that finish later take a callback and the others return their result; both ways end
    // in r, so the checks below are shared.
    if (answers_later(cmd)) {
      bool answered = false;
      // The callback refers to locals of this block, so the reply must come before
      // dispatch_later_command() returns.
      dispatch_later_command(ops, cmd, c["args"], [&](Result<json> a) {
        r = std::move(a);
        answered = true;
      });
      ASSERT_TRUE(answered) << "a refusal is answered at once";
    } else {
      r = dispatch_command(ops, cmd, c["args"]);
    }
    ASSERT_FALSE(r.ok());
    // What the shell's interface script receives.
    const std::string answer = error_answer(r);
    // An error given as an object is compared as parsed JSON, so spacing and key order do not
    // count; if the answer is not JSON it parses to a discarded value and the check fails. A plain
    // text has to match character for character.
    if (c["error"].is_object()) {
      EXPECT_EQ(json::parse(answer, nullptr, false), c["error"]);
    } else {
      EXPECT_EQ(answer, c["error"].get<std::string>());
    }
  }
}

}  // namespace
}  // namespace zt

/*
 * Turns JSON messages into calls on the window or on commands, and the results into JSON values or
 * errors. A shell message is parsed and routed by its "kind": commands go to the dispatcher or,
 * when their answer comes later, to the window with the reply; web-view operations go through a
 * table; application and updater requests are matched by "op". Each table row ties a name to a
 * field list and a runner, so arguments are decoded into a struct before the window is touched.
 * Page messages take a narrower path: only allowed commands run, against a host that refuses
 * nearly everything but emitting events.
 */
#include "core/shell_channel.h"

#include <algorithm>

#include "core/commands.h"
#include "core/config.h"
#include "core/containers.h"
#include "core/event_bus.h"
#include "core/version.h"

namespace zt {

using nlohmann::json;

namespace {

Result<json> parse_message(std::string_view text) {
  // With exceptions off, bad syntax yields a discarded value, which is not an object either. The
  // one test below therefore catches broken text as well as a valid array, number or null.
  json msg = json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (!msg.is_object()) return make_error("malformed message: expected a JSON object");
  return msg;
}

// A missing key and a value of another type both read as "", so {"op": 5} looks the same as no
// "op" at all. A caller that has to tell them apart must look at the message itself.
std::string text_field(const json& msg, const char* key) {
  auto it = msg.find(key);
  return it != msg.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Shared by the shell's and the pages' paths, which differ in the dispatcher they pass. Missing
// "args" become an empty object, while an "args" that is present is handed on as it is, even null.
Result<json> invoke(const json& msg, const CommandDispatch& dispatch) {
  auto cmd = msg.find("cmd");
  if (cmd == msg.end() || !cmd->is_string()) return make_error("invoke needs a command name");
  if (!dispatch) return make_error("no command dispatcher");
  auto args = msg.find("args");
  return dispatch(cmd->get<std::string>(), args == msg.end() ? json::object() : *args);
}

// The web-view operations, each decoded into its own struct like the commands.
Result<json> view_get(WindowPrimitives& w, const WebviewLabel& a) { return json(w.has_webview(a.label)); }

Result<json> view_labels(WindowPrimitives& w, const NoArgs&) {
  auto labels = w.webview_labels();
  // Sorted so that the answer does not depend on the order in which the window lists its views.
  std::sort(labels.begin(), labels.end());
  return json(labels);
}
Result<json> view_prepared(WindowPrimitives& w, const NoArgs&) {
  // Starts as an array because a default json is null: with no prepared views the answer has to be
  // [].
  json out = json::array();
  for (const auto& v : w.take_prepared_webviews()) out.push_back(planned_view_json(v));
  return out;
}
Result<json> view_show(WindowPrimitives& w, const WebviewLabel& a) { return done(w.show_webview(a.label)); }
Result<json> view_hide(WindowPrimitives& w, const WebviewLabel& a) { return done(w.hide_webview(a.label)); }
Result<json> view_close(WindowPrimitives& w, const WebviewLabel& a) { return done(w.close_webview(a.label)); }
Result<json> view_reload(WindowPrimitives& w, const WebviewLabel& a) { return done(w.reload_webview(a.label)); }
Result<json> view_focus(WindowPrimitives& w, const WebviewLabel& a) { return done(w.focus_webview(a.label)); }
Result<json> view_session_state(WindowPrimitives& w, const WebviewLabel& a) {
  auto state = w.webview_session_state(a.label);
  if (!state) return Error{state.error()};
  // A state over the limit is answered as null, just like an empty one. view_create refuses a
  // state of that size, so the caller is not given one it could not send back.
  if (state.value().size() > kMaxSessionState) return json(nullptr);
  return state.value().empty() ? json(nullptr) : json(state.value());
}

struct SetPosition {
  std::string label;
  int x = 0, y = 0;
};
// Field lists are constexpr variables at namespace scope because op() takes them by reference as
// template arguments, which needs static storage.
constexpr auto kSetPosition =
    fields<SetPosition>({{"label", &SetPosition::label}, {"x", &SetPosition::x}, {"y", &SetPosition::y}});

Result<json> set_position(WindowPrimitives& w, const SetPosition& a) {
  return done(w.set_webview_position(a.label, a.x, a.y));
}

struct SetSize {
  std::string label;
  int width = 0, height = 0;
};
constexpr auto kSetSize =
    fields<SetSize>({{"label", &SetSize::label}, {"width", &SetSize::width}, {"height", &SetSize::height}});

Result<json> set_size(WindowPrimitives& w, const SetSize& a) {
  return done(w.set_webview_size(a.label, a.width, a.height));
}

// The keys are the message's names and need not match the members: "separate" lands in
// separate_process. Arguments without kOptional must be present, so leaving out "separate" is an
// error, while a missing "container" keeps the struct's default.
constexpr auto kCreate = fields<CreateWebview>({{"label", &CreateWebview::label},
                                                {"url", &CreateWebview::url},
                                                {"x", &CreateWebview::x},
                                                {"y", &CreateWebview::y},
                                                {"width", &CreateWebview::width},
                                                {"height", &CreateWebview::height},
                                                {"separate", &CreateWebview::separate_process},
                                                // Decoded only when the message has it.
                                                {"sessionState", &CreateWebview::session_state, kOptional},
                                                {"container", &CreateWebview::container, kOptional}});

Result<json> view_create(WindowPrimitives& w, const CreateWebview& a) {
  // Tested before the window is called, so a state that is too long creates no view.
  if (a.session_state.size() > kMaxSessionState) {
    return make_error("a session state is at most " + std::to_string(kMaxSessionState) + " characters");
  }
  return done(w.create_webview(a));
}

// The optional entries keep LiftRequest's defaults when missing. "snap" and "swap" carry no flag:
// Field::desc() makes an argument optional by itself when its member is a list of rectangles or
// circles.
constexpr auto kLift = fields<LiftRequest>({{"label", &LiftRequest::label},
                                            {"x", &LiftRequest::x},
                                            {"y", &LiftRequest::y},
                                            {"width", &LiftRequest::width},
                                            {"height", &LiftRequest::height},
                                            {"radius", &LiftRequest::radius, kOptional},
                                            {"shadowY", &LiftRequest::shadow_y, kOptional},
                                            {"shadowBlur", &LiftRequest::shadow_blur, kOptional},
                                            {"shadowAlpha", &LiftRequest::shadow_alpha, kOptional},
                                            {"follow", &LiftRequest::follow, kOptional},
                                            {"pressX", &LiftRequest::press_x, kOptional},
                                            {"pressY", &LiftRequest::press_y, kOptional},
                                            {"startX", &LiftRequest::start_x, kOptional},
                                            {"startY", &LiftRequest::start_y, kOptional},
                                            {"boardWidth", &LiftRequest::board_width, kOptional},
                                            {"boardTop", &LiftRequest::board_top, kOptional},
                                            {"boardBottom", &LiftRequest::board_bottom, kOptional},
                                            {"snap", &LiftRequest::snap},
                                            {"swap", &LiftRequest::swap}});

Result<json> view_lift(WindowPrimitives& w, const LiftRequest& a) {
  // The numbers are checked before the window sees them, so a refused request starts no lift.
  if (auto bad = lift_request_error(a)) return make_error(*bad);
  auto lifted = w.lift_webview(a);
  if (!lifted) return Error{lifted.error()};
  // The caller learns here, not from the first step (which may come later),
  // that the host places the panel from now on.
  return a.follow ? json{{"follows", true}} : json(nullptr);
}

// Carries no label: moveLift and dropLift do not name a view, so the window has to know which lift
// is meant.
struct MoveLift {
  int x = 0, y = 0;
};
constexpr auto kMoveLift = fields<MoveLift>({{"x", &MoveLift::x}, {"y", &MoveLift::y}});

Result<json> view_move_lift(WindowPrimitives& w, const MoveLift& a) { return done(w.move_lift(a.x, a.y)); }
Result<json> view_drop_lift(WindowPrimitives& w, const NoArgs&) { return done(w.drop_lift()); }

// One row, its argument descriptions and runner taken from the same field list.
template <const auto& Fields, auto Run>
constexpr WebviewOpDef op(std::string_view name) {
  // The runner is a template argument, so every row has its own instance of decode_and_run. All
  // instances share one signature, and their plain addresses can sit in a constexpr table.
  return {name, kArgDescsOf<Fields>, &decode_and_run<Fields, Run, WindowPrimitives>};
}

// Searched from the top by exact name, so a name must appear once: a second row with the same name
// would not be reached. A new operation needs a field list, a runner taking the decoded struct,
// and a row here.
constexpr WebviewOpDef kWebviewOps[] = {
    op<kWebviewLabel, view_get>("get"),
    op<kNoArgs, view_labels>("labels"),
    op<kNoArgs, view_prepared>("prepared"),
    op<kWebviewLabel, view_show>("show"),
    op<kWebviewLabel, view_hide>("hide"),
    op<kWebviewLabel, view_close>("close"),
    op<kWebviewLabel, view_reload>("reload"),
    op<kWebviewLabel, view_focus>("focus"),
    op<kSetPosition, set_position>("setPosition"),
    op<kSetSize, set_size>("setSize"),
    op<kCreate, view_create>("create"),
    op<kWebviewLabel, view_session_state>("sessionState"),
    op<kLift, view_lift>("lift"),
    op<kMoveLift, view_move_lift>("moveLift"),
    op<kNoArgs, view_drop_lift>("dropLift"),
};

// For {"kind": "webview", "op": "setSize", "label": "a", "width": 300, "height": 200} the setSize
// row is found and the whole message is decoded as its arguments; "kind" and "op" are ignored
// there as unknown keys. An argument must therefore not be called "kind" or "op". A missing "op"
// reads as "", which matches no row.
Result<json> webview_op(const json& msg, WindowPrimitives& window) {
  const std::string op = text_field(msg, "op");
  const auto* def =
      std::find_if(std::begin(kWebviewOps), std::end(kWebviewOps), [&](const WebviewOpDef& d) { return d.name == op; });
  if (def == std::end(kWebviewOps)) return make_error("unknown web view operation " + op);
  // The operation's arguments sit beside "kind" and "op" in the message.
  return def->run(window, def->name, msg);
}

}  // namespace

// The table has static storage, so the span stays valid for the whole run.
std::span<const WebviewOpDef> webview_op_table() { return kWebviewOps; }

// Judges single bytes against ASCII ranges, independent of the locale. "tab-1/left" passes; "tab
// 1" fails at the space, and a non-ASCII letter fails because its UTF-8 bytes are 0x80 or above.
bool is_valid_webview_label(std::string_view label) {
  if (label.empty()) return false;
  for (unsigned char c : label) {
    bool ok = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-' || c == '/' ||
              c == ':' || c == '_';
    if (!ok) return false;
  }
  return true;
}

// Gives the first broken rule as text, or no value when the view may be created. The caller finds
// out whether the label is in use and passes that in.
std::optional<std::string> new_webview_error(const CreateWebview& r, bool label_taken) {
  // "main" is made of allowed characters, so it has to be refused by name.
  if (!is_valid_webview_label(r.label) || r.label == "main") {
    return "invalid web view label `" + r.label + "`: use letters, digits, '-', '/', ':' and '_' (and not \"main\")";
  }
  if (label_taken) return "a web view with label `" + r.label + "` already exists";
  // Zero is allowed: a view may start without an area.
  if (r.width < 0 || r.height < 0) return "a web view's size cannot be negative";
  if (is_app_scheme_address(r.url)) return "a child web view cannot load the application's own pages";
  return container_error(r.container);
}

std::optional<std::string> lift_request_error(const LiftRequest& r) {
  // A lift is a drawn picture: its size is bounded like a window's.
  constexpr int kMaxSide = 16384;
  // At both limits, a drop_shadow() mask measures 16384 + 2 * 256 = 16896 by 16384 + 2 * 256 + 256
  // = 17152 pixels, still under cairo's 32767 a side for images.
  constexpr int kMaxShadow = 256;
  if (r.width < 1 || r.height < 1 || r.width > kMaxSide || r.height > kMaxSide) {
    return "a lifted panel needs a size of 1 to 16384 pixels a side";
  }
  // Doubling the radius avoids rounding half of an odd side: with a shorter side of 41, radius 20
  // passes (40) and 21 is refused (42).
  if (r.radius < 0 || 2 * r.radius > std::min(r.width, r.height)) {
    return "a lifted panel's corner radius must lie between 0 and half its shorter side";
  }
  if (r.shadow_y < 0 || r.shadow_y > kMaxShadow || r.shadow_blur < 0 || r.shadow_blur > kMaxShadow) {
    return "a lifted panel's shadow may reach 0 to 256 pixels";
  }
  // Written as a negated range because comparisons with NaN are false: NaN is refused here,
  // whereas a test for below 0 or above 1 would let it through.
  if (!(r.shadow_alpha >= 0 && r.shadow_alpha <= 1)) return "a lifted panel's shadow alpha must lie between 0 and 1";
  // The follow plan matters only when the host moves the panel itself; without "follow" its values
  // are not checked.
  if (r.follow) {
    if (auto bad = lift_follow_error(r.follow_plan())) return std::string(*bad);
  }
  return std::nullopt;
}

// `failed` must hold an error, as reading the error of a success throws. Without a code the answer
// is the bare text; with one it is a JSON object in text form, such as
// {"code":"busy","message":"try again"}.
std::string error_answer(const Result<json>& failed) {
  if (failed.error_code().empty()) return failed.error();
  // The replace handler puts U+FFFD in place of invalid UTF-8; the default handler would throw
  // while the error is being reported.
  return json{{"code", failed.error_code()}, {"message", failed.error()}}.dump(-1, ' ', false,
                                                                               json::error_handler_t::replace);
}

// Each path either calls `reply` once or hands it on to the window or the later command, and then
// returns. A new branch must do the same, or the caller gets no answer or two.
void handle_shell_message(std::string_view text, const CommandDispatch& dispatch, WindowPrimitives& window,
                          const Reply& reply) {
  auto parsed = parse_message(text);
  if (!parsed) return reply(Error{parsed.error()});
  const json& msg = parsed.value();
  const std::string kind = text_field(msg, "kind");
  if (kind == "invoke") {
    // A command that waits for the engine answers through `reply` later.
    const std::string cmd = text_field(msg, "cmd");
    // Asked before the dispatcher, so a command that answers later does not reach `dispatch`. Its
    // arguments get the same default as in invoke().
    if (answers_later(cmd)) {
      auto args = msg.find("args");
      return dispatch_later_command(window, cmd, args == msg.end() ? json::object() : *args, reply);
    }
    return reply(invoke(msg, dispatch));
  }
  if (kind == "webview") return reply(webview_op(msg, window));
  const std::string op = text_field(msg, "op");
  if (kind == "app" && op == "version") return reply(json(std::string(kVersion)));
  if (kind == "app" && op == "checkEvent") {
    const std::string name = text_field(msg, "event");
    // The name alone is not enough, since text_field() gives "" for a missing or non-string
    // "event". contains() must come first: operator[] on a const json needs the key to exist.
    if (!msg.contains("event") || !msg["event"].is_string() || !is_valid_event_name(name)) {
      return reply(make_error(invalid_event_name_error(name)));
    }
    // Null means the name is valid; nothing is emitted.
    return reply(json(nullptr));
  }
  if (kind == "app" && op == "startPlan") {
    // A missing plan is passed on as null, leaving it to parse_start_plan to decide what that
    // means.
    auto plan = parse_start_plan(msg.contains("plan") ? msg["plan"] : json());
    if (!plan) return reply(Error{plan.error()});
    return reply(done(window.save_start_plan(plan.value())));
  }
  // The window takes over `reply` for the updater requests, so nothing is answered here.
  if (kind == "updater" && op == "check") return window.check_for_update(reply);
  if (kind == "updater" && op == "install") return window.install_update(reply);
  if (kind == "updater" && op == "cancel") return window.cancel_update(reply);
  // Reached by a missing or unknown "kind", and by an unknown "op" of a known one.
  reply(make_error("unknown request"));
}

namespace {

// The host as the pages see it: events to emit, and nothing else.
class PageOps final : public HostOps {
 public:
  // Only a reference is kept, so `app` must outlive this object.
  explicit PageOps(const AppHandle& app) : m_app(app) {}
  // This call cannot carry an error, so a page is told that no view exists, whatever the label.
  bool has_webview(std::string_view) const override { return false; }
  Result<void> evaluate_script(const std::string&, const std::string&) override { return refused(); }
  Result<void> set_clip(const std::string&, ClipRequest) override { return refused(); }
  Result<void> raise(const std::string&) override { return refused(); }
  Result<void> set_interactive(const std::string&, bool, bool) override { return refused(); }
  Result<void> install_hooks(const std::string&) override { return refused(); }
  Result<void> navigate_history(const std::string&, bool) override { return refused(); }
  Result<void> set_zoom(const std::string&, double) override { return refused(); }
  Result<void> open_url(const std::string&) override { return refused(); }
  Result<void> show_in_folder(const std::string&) override { return refused(); }
  Result<void> set_notification_permission(const std::string&, const std::string&, bool) override { return refused(); }
  // The refusal goes through the callback, as the function returns nothing; without that call the
  // command would wait for an answer.
  void remove_container(const std::string&, std::function<void(Result<void>)> done) override { done(refused()); }
  Result<void> set_webview_notifications(const std::string&, const std::string&, bool) override { return refused(); }
  // The one operation that is passed on to the application.
  Result<void> emit(const std::string& event, const std::string& payload) override {
    return m_app.emit(event, payload);
  }

 private:
  static Result<void> refused() { return make_error("not available to pages"); }
  const AppHandle& m_app;
};

}  // namespace

Result<json> handle_page_message(std::string_view text, const AppHandle& app,
                                 std::span<const std::string_view> allowed) {
  auto parsed = parse_message(text);
  if (!parsed) return Error{parsed.error()};
  const json& msg = parsed.value();
  if (text_field(msg, "kind") != "invoke") return make_error("pages may only invoke commands");
  // invoke() makes the same test, but the name is needed here already, to compare it with the
  // allowed list before anything is dispatched.
  auto cmd = msg.find("cmd");
  if (cmd == msg.end() || !cmd->is_string()) return make_error("invoke needs a command name");
  const std::string name = cmd->get<std::string>();
  // Names must match exactly. This is the first of two limits: an allowed command still runs
  // against PageOps, so listing one that needs a window operation gets the page a refusal.
  if (std::find(allowed.begin(), allowed.end(), name) == allowed.end()) {
    return make_error("command " + name + " is not available to pages");
  }
  PageOps ops(app);
  // The lambda refers to the local `ops`, which works because invoke() calls it before returning.
  // The result is returned directly, so there is no route here for commands that answer later.
  return invoke(msg,
                [&ops](std::string_view command, const json& args) { return dispatch_command(ops, command, args); });
}

}  // namespace zt

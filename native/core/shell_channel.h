// The shell's channel to the host, decoded in one place.
//
// The shell (and, through a narrower door, the host's own scripts inside
// pages) sends one JSON text per call: {"kind": "invoke" | "webview" | "app" |
// "updater", ...}. handle_shell_message() decodes it with the command table's
// argument rules and calls the primitives below; it answers the call's JSON
// value or its error text. Nothing here touches a toolkit: the window layer
// implements the primitives and only moves texts in and out.
#pragma once

#include <cstddef>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/commands.h"
#include "core/event_bus.h"
#include "core/host_ops.h"
#include "core/lift_follow.h"
#include "core/result.h"
#include "core/start_plan.h"

namespace zt {

// A child web view to make, in logical pixels of the main window.
struct CreateWebview {
  std::string label;
  std::string url;
  int x = 0, y = 0, width = 0, height = 0;
  // A web process of its own, even when a view of its site has one.
  bool separate_process = false;
  // Base64 of a session state taken from an earlier view (its history and
  // where its pages were scrolled): the view restores it and shows its
  // current page instead of loading `url`. Empty: none. A state that cannot
  // be restored is logged and `url` loads. At most kMaxSessionState
  // characters.
  std::string session_state;
  // The container whose browsing data the view has (core/containers.h);
  // empty: the default one.
  std::string container;
};

// Web-view labels: letters, digits, "-", "/", ":", "_", not empty.
bool is_valid_webview_label(std::string_view label);
// Why a child web view cannot be made as asked (`label_taken`: a view has
// that label already), or nothing: its label, its size and its address
// (never one of the application's own pages) and its container's id.
std::optional<std::string> new_webview_error(const CreateWebview& request, bool label_taken);

// The longest session state that crosses the channel, in base64 characters:
// `sessionState` answers none for a larger one and `create` refuses it, so a
// page with a huge history or form contents wakes on its address instead.
inline constexpr std::size_t kMaxSessionState = std::size_t{2} * 1024 * 1024;

// A panel lifted off the board while the pointer drags it. The host shows a
// picture of the panel, taken from the shell's own pixels at its box (x, y,
// width, height, logical pixels of the main window), with its corners cut to
// `radius` and a drop shadow under it (moved down by `shadow_y`, blurred over
// `shadow_blur` pixels, black at `shadow_alpha`), just under the panel's web
// view; then it moves the picture and the view together until the drop. The
// shell's document stands still meanwhile: nothing of it repaints as the
// panel moves.
//
// With `follow`, the host also moves them itself with the pointer while the
// primary button stays down (core/lift_follow.h: the drag's rules from
// `press`, `start`, the board and the panels to snap to and swap with), and
// the shell's view gets no pointer moves meanwhile; the shell hears of the
// first place and of every change of a guide or of the swap candidate.
struct LiftRequest {
  std::string label;
  int x = 0, y = 0, width = 0, height = 0;
  int radius = 0;
  int shadow_y = 0, shadow_blur = 0;
  double shadow_alpha = 0;
  bool follow = false;
  double press_x = 0, press_y = 0;
  int start_x = 0, start_y = 0;
  int board_width = 0, board_top = 0, board_bottom = 0;
  std::optional<RectList> snap, swap;

  LiftFollow follow_plan() const {
    return LiftFollow{press_x,
                      press_y,
                      start_x,
                      start_y,
                      width,
                      height,
                      board_width,
                      board_top,
                      board_bottom,
                      snap.value_or(RectList{}),
                      swap.value_or(RectList{})};
  }
};
// The first thing wrong with a lift's numbers, or nothing.
std::optional<std::string> lift_request_error(const LiftRequest& r);

// Receives the answer of one call: its JSON value or its error text. Called
// exactly once, at once for most calls, later for the updater's and for
// the commands that answer later (remove_container).
using Reply = std::function<void(Result<nlohmann::json>)>;

// The text a failed call is answered with: the error's text, or, for an
// error with a code, the JSON object {"code", "message"}, which the shell's
// interface script turns back into a code and a text.
std::string error_answer(const Result<nlohmann::json>& failed);

// What the window layer does for the shell beyond the native commands.
class WindowPrimitives : public HostOps {
 public:
  // The labels of every child web view, in no particular order.
  virtual std::vector<std::string> webview_labels() const = 0;
  // Makes a child web view, checking its label (letters, digits, '-', '/',
  // ':', '_', and not "main"), that none has it yet, its size and address;
  // the shell hears "created" once it exists (core/shell_notices.h).
  virtual Result<void> create_webview(const CreateWebview& request) = 0;
  virtual Result<void> show_webview(const std::string& label) = 0;
  virtual Result<void> hide_webview(const std::string& label) = 0;
  virtual Result<void> close_webview(const std::string& label) = 0;
  // Loads the view's page again; also brings back a page whose web process ended.
  virtual Result<void> reload_webview(const std::string& label) = 0;
  // Gives the view the keyboard focus ("main": the shell's own view).
  virtual Result<void> focus_webview(const std::string& label) = 0;
  virtual Result<void> set_webview_position(const std::string& label, int x, int y) = 0;
  virtual Result<void> set_webview_size(const std::string& label, int width, int height) = 0;
  // The view's session state (history, scroll positions, form contents) as
  // base64, for create_webview to restore in a later view.
  virtual Result<std::string> webview_session_state(const std::string& label) = 0;
  // The views made at start from the start plan that the shell has not taken
  // yet, bottom → top, as planned; from now on they are the shell's like any
  // other (it adopts or closes them). A second call answers none.
  virtual std::vector<PlannedView> take_prepared_webviews() = 0;
  // Keeps the shell's plan for the next start.
  virtual Result<void> save_start_plan(const StartPlan& plan) = 0;
  // A lifted panel (one at a time: a new lift replaces the last). The moves
  // put the picture's box at x, y and keep the view where it was against it.
  // A drop, or closing the view, ends it; a drop with none is no error.
  virtual Result<void> lift_webview(const LiftRequest& request) = 0;
  virtual Result<void> move_lift(int x, int y) = 0;
  virtual Result<void> drop_lift() = 0;
  // The updater, off the main loop: the check answers null when no update is
  // offered, else {version, notes}; the install downloads, verifies and puts
  // in place the update that the last check offered, answering null (a
  // cancelled install fails with exactly kUpdateCancelled of core/updater.h); the cancel stops
  // a running install or check soon and answers null at once.
  virtual void check_for_update(Reply done) = 0;
  virtual void install_update(Reply done) = 0;
  virtual void cancel_update(Reply done) = 0;
};

// The web-view operations as a table, like the commands: name, arguments
// and runner (the fake host of the shell's tests is checked against it).
struct WebviewOpDef {
  std::string_view name;
  std::span<const ArgDesc> args;
  Result<nlohmann::json> (*run)(WindowPrimitives&, std::string_view name, const nlohmann::json& args);
};
std::span<const WebviewOpDef> webview_op_table();

// Runs one native command by name with its JSON arguments (the application's
// command dispatcher, normally dispatch_command over the layer's HostOps).
using CommandDispatch = std::function<Result<nlohmann::json>(std::string_view, const nlohmann::json&)>;

// One call from the shell's own document; `reply` gets its answer.
void handle_shell_message(std::string_view text, const CommandDispatch& dispatch, WindowPrimitives& window,
                          const Reply& reply);

// The name under which the shell's view finds its channel
// (window.webkit.messageHandlers.zentile on WebKit).
inline constexpr const char* kShellChannel = "zentile";

// The isolated script world in which the shell's scripts run inside pages
// (execute_webview_script): pages cannot see what lives there, and it does
// not see the page's variables. The host's scripts there reach the host
// through a channel of the same name, which exists in that world alone.
inline constexpr const char* kPageWorld = "zentile";
inline constexpr const char* kPageChannel = "zentile";

// One call from the host's scripts inside a page: only the commands named in
// `allowed` (emitcrop) are available there, emitting through `app`;
// everything else is refused.
inline constexpr std::string_view kPageCommands[] = {"emitcrop"};
Result<nlohmann::json> handle_page_message(std::string_view text, const AppHandle& app,
                                           std::span<const std::string_view> allowed = kPageCommands);

}  // namespace zt

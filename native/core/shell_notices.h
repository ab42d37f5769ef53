// The host-to-shell direction of the protocol, decided in one place.
//
// The host tells the shell two ways:
//  - notices, one call of window.__ZENTILE_INTERNAL__.dispatch(kind, a, b)
//    in the shell's view (core/host_api.js receives them): a view was
//    created, changed its title, committed a load, lost its web process,
//    started or stopped sound, was pressed; a lifted panel moved; the update download
//    progressed; an event of the bus happened;
//  - events of the bus, by name with one text payload, which reach the
//    shell's listeners as the notice "event" (and the bridge's own events go
//    the same way): the hooks' popups and address changes, downloads, and
//    pages' notifications.
//
// The backend only reports what happened ("view X committed"); the builders
// below answer the exact kinds, names and payload texts the shell reads.
// Nothing here touches a toolkit.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/event_bus.h"
#include "core/lift_follow.h"
#include "core/result.h"

namespace zt {

// One call into the shell: dispatch(kind, a, b), b absent for some kinds.
struct ShellNotice {
  std::string_view kind;
  std::string a;
  std::optional<std::string> b;
  bool operator==(const ShellNotice&) const = default;
};

// One event of the bus.
struct BusEvent {
  std::string_view name;
  std::string payload;
  bool operator==(const BusEvent&) const = default;
};

// Every message of this direction: what travels as `a` and `b` (notices) or
// as the payload (bus events). host_api.js handles every notice kind here;
// it also fires "error" on a view itself when its creation is refused.
struct NoticeDef {
  enum class Channel { Notice, Bus };
  Channel channel;
  std::string_view name;
  std::string_view a;  // notices: what `a` holds; bus events: the payload
  std::string_view b;  // notices: what `b` holds, empty when absent
};
std::span<const NoticeDef> notice_table();

// --- Notices ----------------------------------------------------------------
// Why a page's web process ended.
enum class ProcessEnd { Crashed, MemoryLimit, Other };
// Why a page's load failed: the secure connection could not be made (TLS),
// nothing listened at the address's port, its host name did not resolve, or
// anything else.
enum class LoadFailure { Tls, Refused, Dns, Other };

namespace notice {
// A child view exists in the window (views of the start plan are handed
// over through "prepared" instead).
ShellNotice created(const std::string& label);
ShellNotice title_changed(const std::string& label, const std::string& title);
// A load committed: a new page, into which the shell sends its scripts again.
ShellNotice committed(const std::string& label);
ShellNotice process_ended(const std::string& label, ProcessEnd why);
// The main document of a load failed: {"url": the address that failed,
// "code": tls | refused | dns | other}.
ShellNotice load_failed(const std::string& label, const std::string& url, LoadFailure why);
ShellNotice audio_changed(const std::string& label, bool playing);
// A mouse button went down on a child view's page (the press itself goes on
// to the page): the shell brings its panel forward.
ShellNotice pressed(const std::string& label);
// A step of a lifted panel that the host moves with the pointer.
ShellNotice lift_step(const std::string& label, const FollowStep& step);
// Bytes of the update download so far (total 0: not announced).
ShellNotice update_progress(std::uint64_t received, std::uint64_t total);
// An event of the bus, for the shell's listeners.
ShellNotice bus_event(const std::string& event, const std::string& payload);
}  // namespace notice

// The arguments of dispatch() as JSON literals, which the shell parses:
// texts may hold any character (NUL included) and still travel as plain
// text. Bytes that are not UTF-8 become U+FFFD.
std::string json_literal(const std::string& text);
// The body of the function that the backend calls in the shell's view with
// the arguments kind, a and b (a and b as json_literal texts; b undefined
// when absent).
inline constexpr std::string_view kShellDispatchBody =
    "const z = window.__ZENTILE_INTERNAL__;"
    " if (z) z.dispatch(kind, JSON.parse(a), typeof b === 'undefined' ? null : JSON.parse(b));";

// --- Events of the bus --------------------------------------------------------
// The state words of a download once it ends.
enum class DownloadEnd { Completed, Interrupted };

namespace bus_event {
// "crear-minipantalla-popup": {"url", "label" of the view that asked, "gesto":
// whether the request followed a click or key press of the user, "pestana":
// whether it is a link opened as a new tab (a middle or Ctrl+click)}.
BusEvent popup(const std::string& url, const std::string& label, bool user_gesture, bool new_tab = false);
// "webview-url-changed": "label;address".
BusEvent url_changed(const std::string& label, const std::string& url);
// "descarga-iniciada": {"ruta", "url", "label" of the view it came from,
// "documento": whether that view had shown a page of its own before (a view
// whose first load became the download has not)}.
BusEvent download_started(const std::string& path, const std::string& url, const std::string& label, bool had_document);
// "descarga-estado": {"ruta": the path reported at the start, "estado", and
// for a completed download whose size is known, "bytes": the file's size}.
BusEvent download_ended(const std::string& path, DownloadEnd end, std::optional<std::uint64_t> bytes = std::nullopt);
// "notification-permission-requested": {"label", "site", "container": the
// view's container, "" for the default one}: a page asks to show
// notifications; the shell answers with set_notification_permission for that
// site and container.
BusEvent notification_permission_requested(const std::string& label, const std::string& site,
                                           const std::string& container);
// "notification-shown": {"label", "title", "desktop"}: a page showed a
// notification; "desktop" says whether it went to the desktop (false:
// muted, or no notification service).
BusEvent notification_shown(const std::string& label, const std::string& title, bool desktop);
// "notification-clicked": {"label"}: the user clicked a page's desktop
// notification; the window is raised and the shell brings the panel forward.
BusEvent notification_clicked(const std::string& label);
}  // namespace bus_event

// Emits one event of the bus (the name is one of the table's, always valid).
Result<void> emit(const AppHandle& app, BusEvent event);

}  // namespace zt

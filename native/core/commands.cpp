#include "core/commands.h"

#include <sys/stat.h>

#include <cmath>

#include "core/config.h"
#include "core/containers.h"
#include "core/desktop_notifications.h"
#include "core/token.h"
#include "core/utf8.h"

namespace zt {

using nlohmann::json;

namespace {

// ---------------------------------------------------------------------------
// Commands: each decodes into its own struct, whose field list names its
// arguments in the table's order.

#define ZT_FIND_WEBVIEW(ops, label) \
  if (!(ops).has_webview(label)) return make_error(webview_not_found(label))

struct ExecuteWebviewScript {
  std::string label, js;
};
constexpr auto kExecuteWebviewScript =
    fields<ExecuteWebviewScript>({{"label", &ExecuteWebviewScript::label}, {"js", &ExecuteWebviewScript::js}});

Result<json> execute_webview_script(HostOps& ops, const ExecuteWebviewScript& a) {
  ZT_FIND_WEBVIEW(ops, a.label);
  return done(ops.evaluate_script(a.label, a.js));
}

struct SetWebviewClip {
  std::string label;
  int x = 0, y = 0, w = 0, h = 0, radius = 0;
  std::optional<RectList> holes;
  std::optional<CircleList> round_holes;
  bool enable = true;
};
// The strings are the argument names the shell sends, which need not equal the members:
// "roundHoles" fills round_holes. Renaming a member changes nothing outside, while changing a
// string breaks callers.
constexpr auto kSetWebviewClip = fields<SetWebviewClip>({{"label", &SetWebviewClip::label},
                                                         {"x", &SetWebviewClip::x},
                                                         {"y", &SetWebviewClip::y},
                                                         {"w", &SetWebviewClip::w},
                                                         {"h", &SetWebviewClip::h},
                                                         {"radius", &SetWebviewClip::radius},
                                                         {"holes", &SetWebviewClip::holes},
                                                         {"roundHoles", &SetWebviewClip::round_holes},
                                                         {"enable", &SetWebviewClip::enable}});

Result<json> set_webview_clip(HostOps& ops, const SetWebviewClip& a) {
  ZT_FIND_WEBVIEW(ops, a.label);
  // The values go in by position and the first five are all int, so a swapped pair would still
  // compile and give a wrong clip.
  return done(ops.set_clip(a.label, ClipRequest{a.x, a.y, a.w, a.h, a.radius, a.holes, a.round_holes, a.enable}));
}

// The commands that name only a web view take a WebviewLabel.
Result<json> raise_webview(HostOps& ops, const WebviewLabel& a) {
  ZT_FIND_WEBVIEW(ops, a.label);
  return done(ops.raise(a.label));
}

Result<json> hook_popup(HostOps& ops, const WebviewLabel& a) {
  ZT_FIND_WEBVIEW(ops, a.label);
  return done(ops.install_hooks(a.label));
}

// `keyboard` false leaves the page the pointer but no keys (a panel in the
// back); missing, keys go with the pointer.
struct SetWebviewInteractive {
  std::string label;
  bool interactive = false;
  bool keyboard = true;
};
constexpr auto kSetWebviewInteractive =
    fields<SetWebviewInteractive>({{"label", &SetWebviewInteractive::label},
                                   {"interactive", &SetWebviewInteractive::interactive},
                                   {"keyboard", &SetWebviewInteractive::keyboard, kOptional}});

Result<json> set_webview_interactive(HostOps& ops, const SetWebviewInteractive& a) {
  ZT_FIND_WEBVIEW(ops, a.label);
  return done(ops.set_interactive(a.label, a.interactive, a.interactive && a.keyboard));
}

struct NavegarHistorial {
  std::string label;
  bool atras = false;
};
constexpr auto kNavegarHistorial =
    fields<NavegarHistorial>({{"label", &NavegarHistorial::label}, {"atras", &NavegarHistorial::atras}});

Result<json> navegar_historial(HostOps& ops, const NavegarHistorial& a) {
  ZT_FIND_WEBVIEW(ops, a.label);
  return done(ops.navigate_history(a.label, a.atras));
}

struct SetWebviewZoom {
  std::string label;
  double factor = 1.0;
};
constexpr auto kSetWebviewZoom =
    fields<SetWebviewZoom>({{"label", &SetWebviewZoom::label}, {"factor", &SetWebviewZoom::factor}});

Result<json> set_webview_zoom(HostOps& ops, const SetWebviewZoom& a) {
  ZT_FIND_WEBVIEW(ops, a.label);
  // The factor is replaced, not refused, when it is unusable: 0 or NaN from the shell resets the
  // zoom to 1.0 without an error.
  return done(ops.set_zoom(a.label, sanitize_zoom_factor(a.factor)));
}

struct OpenExternalUrl {
  std::string url;
};
constexpr auto kOpenExternalUrl = fields<OpenExternalUrl>({{"url", &OpenExternalUrl::url}});

Result<json> open_external_url(HostOps& ops, const OpenExternalUrl& a) {
  // The host receives the trimmed address that passed the check, not the raw argument.
  auto url = check_external_url(a.url);
  if (!url) return Error{url.error()};
  return done(ops.open_url(url.value()));
}

struct MostrarEnCarpeta {
  std::string ruta;
};
constexpr auto kMostrarEnCarpeta = fields<MostrarEnCarpeta>({{"ruta", &MostrarEnCarpeta::ruta}});

Result<json> mostrar_en_carpeta(HostOps& ops, const MostrarEnCarpeta& a) {
  // Tested before the host is asked, so that the shell gets the code it decides on together with
  // the text.
  if (!is_existing_file(a.ruta)) return Error{std::string(kFileGone), std::string(kFileGoneCode)};
  return done(ops.show_in_folder(a.ruta));
}

struct Emitcrop {
  std::string event, payload;
};
constexpr auto kEmitcrop = fields<Emitcrop>({{"event", &Emitcrop::event}, {"payload", &Emitcrop::payload}});

// Names no web view, so there is no label to look up; event and payload go to the host as decoded.
Result<json> emitcrop(HostOps& ops, const Emitcrop& a) { return done(ops.emit(a.event, a.payload)); }

struct SetNotificationPermission {
  std::string site;
  bool allowed = false;
  std::string container;
};
constexpr auto kSetNotificationPermission =
    fields<SetNotificationPermission>({{"site", &SetNotificationPermission::site},
                                       {"allowed", &SetNotificationPermission::allowed},
                                       {"container", &SetNotificationPermission::container, kOptional}});

Result<json> set_notification_permission(HostOps& ops, const SetNotificationPermission& a) {
  if (a.site.empty() || notification_site(a.site) != a.site) {
    return make_error("`" + a.site + "` is not a site: give an origin such as https://mail.example");
  }
  if (auto bad = container_error(a.container)) return make_error(*bad);
  return done(ops.set_notification_permission(a.container, a.site, a.allowed));
}

struct RemoveContainer {
  std::string id;
};
constexpr auto kRemoveContainer = fields<RemoveContainer>({{"id", &RemoveContainer::id, kOptional}});

void remove_container(HostOps& ops, const RemoveContainer& a, CommandDone finished) {
  if (auto bad = container_removal_error(a.id)) return finished(make_error(*bad));
  ops.remove_container(a.id, [finished = std::move(finished)](const Result<void>& r) { finished(done(r)); });
}

struct SetWebviewNotifications {
  std::string label, name;
  bool muted = false;
};
constexpr auto kSetWebviewNotifications = fields<SetWebviewNotifications>({{"label", &SetWebviewNotifications::label},
                                                                           {"name", &SetWebviewNotifications::name},
                                                                           {"muted", &SetWebviewNotifications::muted}});

Result<json> set_webview_notifications(HostOps& ops, const SetWebviewNotifications& a) {
  ZT_FIND_WEBVIEW(ops, a.label);
  return done(ops.set_webview_notifications(a.label, a.name, a.muted));
}

Result<json> get_bridge_token(HostOps&, const NoArgs&) { return json(bridge_token()); }

Result<json> get_bridge_port(HostOps&, const NoArgs&) {
  const std::uint16_t port = listening_bridge_port();
  // 0 is the stored value until set_listening_bridge_port() is given a real port, so it is
  // reported as an error and not returned as a number.
  if (port == 0) return make_error(std::string(kBridgeNotListening));
  return json(port);
}

#undef ZT_FIND_WEBVIEW

// One row: the command's name, and its argument descriptions and runner, both taken from the
// same field list.
template <const auto& Fields, auto Run>
constexpr CommandDef command(std::string_view name) {
  return {name, kArgDescsOf<Fields>, &decode_and_run<Fields, Run, HostOps>, nullptr};
}

// A row of a command that answers later.
template <const auto& Fields, auto Run>
void decode_and_run_later(HostOps& ops, std::string_view name, const json& args, CommandDone finished) {
  auto decoded = decode_fields(name, Fields, args);
  if (!decoded) return finished(Error{decoded.error()});
  Run(ops, decoded.value(), std::move(finished));
}
template <const auto& Fields, auto Run>
constexpr CommandDef later_command(std::string_view name) {
  return {name, kArgDescsOf<Fields>, nullptr, &decode_and_run_later<Fields, Run>};
}

constexpr CommandDef kCommands[] = {
    command<kExecuteWebviewScript, execute_webview_script>("execute_webview_script"),
    command<kSetWebviewClip, set_webview_clip>("set_webview_clip"),
    command<kWebviewLabel, raise_webview>("raise_webview"),
    command<kSetWebviewInteractive, set_webview_interactive>("set_webview_interactive"),
    command<kWebviewLabel, hook_popup>("hook_popup"),
    command<kNavegarHistorial, navegar_historial>("navegar_historial"),
    command<kSetWebviewZoom, set_webview_zoom>("set_webview_zoom"),
    command<kOpenExternalUrl, open_external_url>("open_external_url"),
    command<kMostrarEnCarpeta, mostrar_en_carpeta>("mostrar_en_carpeta"),
    command<kEmitcrop, emitcrop>("emitcrop"),
    command<kSetNotificationPermission, set_notification_permission>("set_notification_permission"),
    command<kSetWebviewNotifications, set_webview_notifications>("set_webview_notifications"),
    later_command<kRemoveContainer, remove_container>("remove_container"),
    command<kNoArgs, get_bridge_token>("get_bridge_token"),
    command<kNoArgs, get_bridge_port>("get_bridge_port"),
};

}  // namespace

// The span refers to static storage, so it stays valid for the whole run.
std::span<const CommandDef> command_table() { return kCommands; }

Result<json> dispatch_command(HostOps& ops, std::string_view command, const json& args) {
  for (const CommandDef& def : kCommands) {
    if (def.name != command) continue;
    if (!def.run) return make_error("command " + std::string(command) + " answers later and is not available here");
    return def.run(ops, def.name, args);
  }
  return make_error("command " + std::string(command) + " not found");
}

bool answers_later(std::string_view command) {
  for (const CommandDef& def : kCommands) {
    if (def.name == command) return def.run_later != nullptr;
  }
  return false;
}

void dispatch_later_command(HostOps& ops, std::string_view command, const json& args, CommandDone done) {
  for (const CommandDef& def : kCommands) {
    if (def.name != command || !def.run_later) continue;
    return def.run_later(ops, def.name, args, std::move(done));
  }
  done(make_error("command " + std::string(command) + " not found"));
}

// 1.5 is kept, while 0.05 itself, negative numbers, NaN and infinity all give 1.0. There is no
// upper limit here.
double sanitize_zoom_factor(double factor) { return (std::isfinite(factor) && factor > 0.05) ? factor : 1.0; }

Result<std::string> check_external_url(std::string_view url) {
  std::string trimmed = trim_unicode_whitespace(url);
  // The length is measured in bytes after trimming: 2047 are accepted, 2048 refused.
  if (trimmed.empty() || trimmed.size() > kMaxExternalUrlBytes) return make_error(std::string(kUrlRefused));
  std::string lower = trimmed.substr(0, 8);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  // The slashes are part of the test, so "http:host" is refused too.
  if (!lower.starts_with("http://") && !lower.starts_with("https://")) {
    return make_error(std::string(kUrlRefused));
  }
  return trimmed;
}

bool is_existing_file(const std::string& path) {
  // A path with an embedded NUL would name a different file to the system.
  if (path.find('\0') != std::string::npos) return false;
  struct stat st {};
  // stat follows links to their target; anything but a regular file counts as gone.
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The label is put into the text as given, so every command reports an unknown web view in the
// same words.
std::string webview_not_found(std::string_view label) { return "Webview " + std::string(label) + " not found"; }

}  // namespace zt

/*
 * Builds the messages that the host sends to the shell as plain values; only emit() has an effect,
 * handing a bus event to the application. The builders take their kind or name from one table
 * through a row index, so what is sent and what notice_table() lists stay the same text. Notices
 * carry up to two texts, while bus events pack their fields into a single payload. To reach the
 * shell's listeners, a bus event's name and payload travel in turn as a notice, and json_literal()
 * encodes the texts for the script call.
 */
#include "core/shell_notices.h"

#include <iterator>
#include <nlohmann/json.hpp>

namespace zt {

using nlohmann::json;

namespace {

using enum NoticeDef::Channel;

// The rows of the table below, in its order.
enum Row : std::size_t {
  kCreated,
  kTitle,
  kCommitted,
  kTerminated,
  kLoadFailed,
  kAudio,
  kPressed,
  kLift,
  kUpdate,
  kEvent,
  kPopup,
  kUrlChanged,
  kDownloadStarted,
  kDownloadState,
  kNotificationPermission,
  kNotificationShown,
  kNotificationClicked,
};

// Position is what ties a row to its enumerator: name() indexes by it, so a new kind goes at the
// same place in both lists. Two swapped rows would still compile and send each other's names.
constexpr NoticeDef kNotices[] = {
    {Notice, "created", "label", ""},
    {Notice, "title", "label", "the page's title"},
    {Notice, "committed", "label", ""},
    {Notice, "terminated", "label", "crashed | memory | ended"},
    {Notice, "load-failed", "label", "{url, code: tls | refused | dns | other}"},
    {Notice, "audio", "label", "playing | silent"},
    {Notice, "pressed", "label", ""},
    {Notice, "lift", "label", "{x, y, swap, guideV, guideH}"},
    {Notice, "update", "progress", "{received, total}"},
    {Notice, "event", "event name", "payload"},
    {Bus, "crear-minipantalla-popup", "{url, label, gesto, pestana}", ""},
    {Bus, "webview-url-changed", "label;url", ""},
    {Bus, "descarga-iniciada", "{ruta, url, label, documento}", ""},
    {Bus, "descarga-estado", "{ruta, estado: completada | interrumpida, bytes?}", ""},
    {Bus, "notification-permission-requested", "{label, site, container}", ""},
    {Bus, "notification-shown", "{label, title, desktop}", ""},
    {Bus, "notification-clicked", "{label}", ""},
};

// Compares counts only, 16 + 1 against 17 rows, and relies on kNotificationClicked staying the
// last enumerator.
static_assert(std::size(kNotices) == kNotificationClicked + 1, "one row per Row");

// The view points at a string literal, so messages can keep it as a string_view without owning the
// text.
constexpr std::string_view name(Row row) { return kNotices[row].name; }

// Bytes that are not UTF-8 (a file name from a foreign system, say) become
// U+FFFD rather than an exception inside a signal handler.
std::string dump(const json& j) { return j.dump(-1, ' ', false, json::error_handler_t::replace); }

}  // namespace

std::span<const NoticeDef> notice_table() { return kNotices; }

namespace notice {

ShellNotice created(const std::string& label) { return {name(kCreated), label, std::nullopt}; }

ShellNotice title_changed(const std::string& label, const std::string& title) { return {name(kTitle), label, title}; }

ShellNotice committed(const std::string& label) { return {name(kCommitted), label, std::nullopt}; }

// Any reason other than the first two, including one added to the enum later, is reported as
// "ended".
ShellNotice process_ended(const std::string& label, ProcessEnd why) {
  const char* word = why == ProcessEnd::Crashed ? "crashed" : why == ProcessEnd::MemoryLimit ? "memory" : "ended";
  return {name(kTerminated), label, std::string(word)};
}

ShellNotice load_failed(const std::string& label, const std::string& url, LoadFailure why) {
  const char* code = why == LoadFailure::Tls       ? "tls"
                     : why == LoadFailure::Refused ? "refused"
                     : why == LoadFailure::Dns     ? "dns"
                                                   : "other";
  return {name(kLoadFailed), label, dump({{"url", url}, {"code", code}})};
}

ShellNotice audio_changed(const std::string& label, bool playing) {
  return {name(kAudio), label, std::string(playing ? "playing" : "silent")};
}

ShellNotice pressed(const std::string& label) { return {name(kPressed), label, std::nullopt}; }

ShellNotice lift_step(const std::string& label, const FollowStep& step) {
  // Both guide keys are present in every step, null when there is no guide. The test is for
  // presence, not value, so a guide at 0 travels as 0.
  json j{{"x", step.x}, {"y", step.y}, {"swap", step.swap}};
  j["guideV"] = step.guide_v ? json(*step.guide_v) : json(nullptr);
  j["guideH"] = step.guide_h ? json(*step.guide_h) : json(nullptr);
  return {name(kLift), label, j.dump()};
}

ShellNotice update_progress(std::uint64_t received, std::uint64_t total) {
  return {name(kUpdate), "progress", json{{"received", received}, {"total", total}}.dump()};
}

ShellNotice bus_event(const std::string& event, const std::string& payload) { return {name(kEvent), event, payload}; }

}  // namespace notice

// A payload that is already JSON gets quoted once more here: {"a":1} becomes "{\"a\":1}". The
// single JSON.parse in kShellDispatchBody undoes just that layer, so the shell receives the
// payload as text.
std::string json_literal(const std::string& text) { return dump(json(text)); }

namespace bus_event {

BusEvent popup(const std::string& url, const std::string& label, bool user_gesture, bool new_tab) {
  return {name(kPopup), dump({{"url", url}, {"label", label}, {"gesto", user_gesture}, {"pestana", new_tab}})};
}

BusEvent url_changed(const std::string& label, const std::string& url) {
  // A valid label cannot contain ";", so the first one ends the label even if the address has
  // more: "p1;x;y" is label "p1" and address "x;y".
  return {name(kUrlChanged), label + ";" + url};
}

BusEvent download_started(const std::string& path, const std::string& url, const std::string& label,
                          bool had_document) {
  return {name(kDownloadStarted), dump({{"ruta", path}, {"url", url}, {"label", label}, {"documento", had_document}})};
}

BusEvent download_ended(const std::string& path, DownloadEnd end, std::optional<std::uint64_t> bytes) {
  const bool completed = end == DownloadEnd::Completed;
  json j{{"ruta", path}, {"estado", completed ? "completada" : "interrumpida"}};
  // An interrupted download carries no size even if the caller passes one, and a completed one of
  // unknown size leaves the key out instead of sending 0.
  if (completed && bytes) j["bytes"] = *bytes;
  return {name(kDownloadState), dump(j)};
}

BusEvent notification_permission_requested(const std::string& label, const std::string& site,
                                           const std::string& container) {
  return {name(kNotificationPermission), dump({{"label", label}, {"site", site}, {"container", container}})};
}

BusEvent notification_shown(const std::string& label, const std::string& title, bool desktop) {
  return {name(kNotificationShown), dump({{"label", label}, {"title", title}, {"desktop", desktop}})};
}

BusEvent notification_clicked(const std::string& label) {
  return {name(kNotificationClicked), dump({{"label", label}})};
}

}  // namespace bus_event

// Takes the event by value so that its payload can be moved on; the caller gets the result of the
// application's emit unchanged.
Result<void> emit(const AppHandle& app, BusEvent event) {
  return app.emit(std::string(event.name), std::move(event.payload));
}

}  // namespace zt

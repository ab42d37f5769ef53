#include "core/shell_notices.h"

#include <nlohmann/json.hpp>

namespace zt {

using nlohmann::json;

namespace {

using enum NoticeDef::Channel;

constexpr std::string_view kCreated = "created";
constexpr std::string_view kTitle = "title";
constexpr std::string_view kCommitted = "committed";
constexpr std::string_view kTerminated = "terminated";
constexpr std::string_view kAudio = "audio";
constexpr std::string_view kLift = "lift";
constexpr std::string_view kUpdate = "update";
constexpr std::string_view kEvent = "event";
constexpr std::string_view kPopup = "crear-minipantalla-popup";
constexpr std::string_view kUrlChanged = "webview-url-changed";
constexpr std::string_view kDownloadStarted = "descarga-iniciada";
constexpr std::string_view kDownloadState = "descarga-estado";

constexpr NoticeDef kNotices[] = {
    {Notice, kCreated, "label", ""},
    {Notice, kTitle, "label", "the page's title"},
    {Notice, kCommitted, "label", ""},
    {Notice, kTerminated, "label", "crashed | memory | ended"},
    {Notice, kAudio, "label", "playing | silent"},
    {Notice, kLift, "label", "{x, y, swap, guideV, guideH}"},
    {Notice, kUpdate, "progress", "{received, total}"},
    {Notice, kEvent, "event name", "payload"},
    {Bus, kPopup, "{url, label, gesto}", ""},
    {Bus, kUrlChanged, "label;url", ""},
    {Bus, kDownloadStarted, "{ruta, url, label, documento}", ""},
    {Bus, kDownloadState, "{ruta, estado: completada | interrumpida}", ""},
};

// Bytes that are not UTF-8 (a file name from a foreign system, say) become
// U+FFFD rather than an exception inside a signal handler.
std::string dump(const json& j) { return j.dump(-1, ' ', false, json::error_handler_t::replace); }

}  // namespace

std::span<const NoticeDef> notice_table() { return kNotices; }

namespace notice {

ShellNotice created(const std::string& label) { return {kCreated, label, std::nullopt}; }

ShellNotice title_changed(const std::string& label, const std::string& title) { return {kTitle, label, title}; }

ShellNotice committed(const std::string& label) { return {kCommitted, label, std::nullopt}; }

ShellNotice process_ended(const std::string& label, ProcessEnd why) {
  const char* word = why == ProcessEnd::Crashed ? "crashed" : why == ProcessEnd::MemoryLimit ? "memory" : "ended";
  return {kTerminated, label, std::string(word)};
}

ShellNotice audio_changed(const std::string& label, bool playing) {
  return {kAudio, label, std::string(playing ? "playing" : "silent")};
}

ShellNotice lift_step(const std::string& label, const FollowStep& step) {
  json j{{"x", step.x}, {"y", step.y}, {"swap", step.swap}};
  j["guideV"] = step.guide_v ? json(*step.guide_v) : json(nullptr);
  j["guideH"] = step.guide_h ? json(*step.guide_h) : json(nullptr);
  return {kLift, label, j.dump()};
}

ShellNotice update_progress(std::uint64_t received, std::uint64_t total) {
  return {kUpdate, "progress", json{{"received", received}, {"total", total}}.dump()};
}

ShellNotice bus_event(const std::string& event, const std::string& payload) { return {kEvent, event, payload}; }

}  // namespace notice

std::string json_literal(const std::string& text) { return dump(json(text)); }

namespace bus_event {

BusEvent popup(const std::string& url, const std::string& label, bool user_gesture) {
  return {kPopup, dump({{"url", url}, {"label", label}, {"gesto", user_gesture}})};
}

BusEvent url_changed(const std::string& label, const std::string& url) { return {kUrlChanged, label + ";" + url}; }

BusEvent download_started(const std::string& path, const std::string& url, const std::string& label,
                          bool had_document) {
  return {kDownloadStarted, dump({{"ruta", path}, {"url", url}, {"label", label}, {"documento", had_document}})};
}

BusEvent download_ended(const std::string& path, DownloadEnd end) {
  return {kDownloadState,
          dump({{"ruta", path}, {"estado", end == DownloadEnd::Completed ? "completada" : "interrumpida"}})};
}

}  // namespace bus_event

Result<void> emit(const AppHandle& app, BusEvent event) {
  return app.emit(std::string(event.name), std::move(event.payload));
}

}  // namespace zt

// Pieces of the application benchmark driver (app_bench.cpp) shared by its
// phases: the timed command dispatcher's record, scripts in the shell view,
// and the phases that live in files of their own.
#pragma once

#include <webkit2/webkit2.h>

#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "../common/bench_util.h"
#include "platform/window_layer.h"

namespace ztbench::app {

inline double now_s() { return boottime_seconds(); }

// Whether something listens on 127.0.0.1:`port`.
bool port_listening(int port);

struct CommandTimes {
  bool recording = false;
  std::map<std::string, std::vector<double>> micros;
  // When each get_bridge_token reached the dispatcher: with sequential calls,
  // the gap between two arrivals is one whole round trip, timed to the
  // microsecond (the shell's own clock only has millisecond steps).
  bool stamping = false;
  std::vector<double> token_arrivals_us;
  // First arrival of each command, in ms after process start (start-up trace).
  double t0 = 0;
  std::map<std::string, double> first_arrival_ms;
};

WebKitWebView* view_of(zt::WindowLayer& layer, const std::string& label);
// Runs `body` in the shell and parses its JSON answer; nullopt and `err` on failure.
std::optional<nlohmann::json> shell_json(WebKitWebView* shell, const std::string& body, int timeout_ms,
                                         std::string* err);
// The gaps between consecutive numbers of a JSON array.
std::vector<double> diffs(const nlohmann::json& stamps);
// Wraps the shell's message handler so that every message to the host is
// counted by kind into window[<name>] while window[<name>].on holds (one
// JSON.parse per message).
std::string count_messages_js(const std::string& name);

// A pointer drag of the first panel's header (drag_phase.cpp).
int phase_drag(WebKitWebView* shell, zt::WindowLayer* layer, CommandTimes& times, const Args& args,
               nlohmann::json& out);

}  // namespace ztbench::app

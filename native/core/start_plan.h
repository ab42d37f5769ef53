// The start plan: the views a board showed when the shell last described it,
// so that the next start can make them while the shell document still loads.
//
// The shell sends its plan whenever the shown views settle; the host keeps it
// in a file beside the engine's profile. At start the host reads it and, when
// the window opens at the size the plan was made for, makes each view at its
// place with its zoom and clip, in the plan's stacking order. The shell then
// takes them over instead of making its own (see the web-view op "prepared").
// The plan is a cache of what the shell's stored board already says: a plan
// that is missing, unreadable or for another window size only means the views
// are made the usual way.
#pragma once

#include <cstdint>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/host_ops.h"
#include "core/result.h"

namespace zt {

struct PlannedView {
  std::string label;
  std::string url;
  int x = 0, y = 0, width = 0, height = 0;  // logical pixels of the main window
  double zoom = 1.0;
  bool separate_process = false;
  std::string container;  // empty: the default one
  std::optional<ClipRequest> clip;
};

struct StartPlan {
  // The shell view's size the places were computed for.
  int window_width = 0, window_height = 0;
  std::vector<PlannedView> views;  // bottom → top
};

inline constexpr std::size_t kStartPlanMaxViews = 64;
inline constexpr std::uintmax_t kStartPlanMaxBytes = std::uintmax_t{1024} * 1024;

// Checks a plan as the shell sends it: {window: {width, height}, views: [{label,
// url, x, y, width, height, zoom, separate?, container?, clip?}]}. Only http(s) addresses,
// distinct labels, sizes and zoom in sane ranges, valid container ids; the
// first fault is the error.
Result<StartPlan> parse_start_plan(const nlohmann::json& plan);
nlohmann::json start_plan_json(const StartPlan& plan);
// One view as the "prepared" op answers it (the plan's own entry; "container"
// only for a view outside the default container).
nlohmann::json planned_view_json(const PlannedView& view);

// The plan in `file`; no file is an empty plan, a file that cannot be read or
// checked is an error (the caller logs it and starts without a plan).
Result<StartPlan> read_start_plan(const std::filesystem::path& file);
// Replaces `file` with the plan (a temporary file renamed over it), making its
// folder when missing.
Result<void> write_start_plan(const std::filesystem::path& file, const StartPlan& plan);

// The views to make at start for a window of this size: the plan's, or none
// when it was made for another size (the shell would place them elsewhere).
std::vector<PlannedView> views_to_prepare(const StartPlan& plan, int window_width, int window_height);

// The size the main window opens at: the one the plan was made in (the window
// comes back as the user left it), unless there is no plan or it does not
// fit the screen's work area; then the configured default.
std::pair<int, int> start_window_size(const StartPlan& plan, int default_width, int default_height, int max_width,
                                      int max_height);

}  // namespace zt

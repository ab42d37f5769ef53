/*
 * Checks the start plan's JSON, turns it into plain values and back, and keeps it in a file. Text
 * from the file goes through parse_start_plan, so a stored plan meets the same rules as one sent
 * by the shell, while writing checks nothing. A default StartPlan, 0 by 0 with no views, stands
 * for having no plan, and the two choosing functions at the end treat it that way. The functions
 * share no state.
 */
#include "core/start_plan.h"

#include <cmath>
#include <fstream>
#include <set>
#include <sstream>
#include <system_error>

#include "core/containers.h"
#include "core/named_args.h"

namespace zt {

using nlohmann::json;

namespace {

// Bounds places and sizes alike, so x + width stays within 32768 and cannot overflow an int.
constexpr int kMaxSide = 16384;

constexpr auto kClipFields = fields<ClipRequest>({{"x", &ClipRequest::x},
                                                  {"y", &ClipRequest::y},
                                                  {"w", &ClipRequest::w},
                                                  {"h", &ClipRequest::h},
                                                  {"radius", &ClipRequest::radius},
                                                  {"holes", &ClipRequest::holes},
                                                  {"roundHoles", &ClipRequest::round_holes},
                                                  {"enable", &ClipRequest::enable}});

// A view's `clip` is missing here because parse_view decodes that nested object itself with
// kClipFields.
constexpr auto kViewFields = fields<PlannedView>({{"label", &PlannedView::label},
                                                  {"url", &PlannedView::url},
                                                  {"x", &PlannedView::x},
                                                  {"y", &PlannedView::y},
                                                  {"width", &PlannedView::width},
                                                  {"height", &PlannedView::height},
                                                  {"zoom", &PlannedView::zoom},
                                                  {"separate", &PlannedView::separate_process, kOptional},
                                                  {"container", &PlannedView::container, kOptional}});

bool is_web_address(std::string_view url) {
  // Only pages of the web are made before the shell has looked at them.
  return (url.starts_with("https://") && url.size() > 8) || (url.starts_with("http://") && url.size() > 7);
}

// Both ends count as inside.
bool in_range(int v, int lo, int hi) { return v >= lo && v <= hi; }

// `i` is the view's zero-based position in the list and serves only to name the entry in errors.
Result<PlannedView> parse_view(const json& entry, std::size_t i) {
  const std::string where = "start plan view " + std::to_string(i);
  auto view = decode_fields(where, kViewFields, entry);
  if (!view) return Error{view.error()};
  PlannedView v = std::move(view.value());
  if (v.label.empty()) return make_error(where + ": empty label");
  if (!is_web_address(v.url)) return make_error(where + ": only http and https addresses are made at start");
  // Places may be negative, for a view partly outside the window, and a size of 0 is accepted.
  if (!in_range(v.x, -kMaxSide, kMaxSide) || !in_range(v.y, -kMaxSide, kMaxSide) || !in_range(v.width, 0, kMaxSide) ||
      !in_range(v.height, 0, kMaxSide)) {
    return make_error(where + ": place out of range");
  }
  // The finite test has to be there: NaN compares false with both bounds and would slip through.
  // Exactly 0.05 is refused, exactly 10 accepted.
  if (!std::isfinite(v.zoom) || v.zoom <= 0.05 || v.zoom > 10) return make_error(where + ": zoom out of range");
  if (auto bad = container_error(v.container)) return make_error(where + ": " + *bad);
  // A clip that is absent or null leaves v.clip empty; a malformed one fails the whole view.
  if (auto c = entry.find("clip"); c != entry.end() && !c->is_null()) {
    auto clip = decode_fields(where + " clip", kClipFields, *c);
    if (!clip) return Error{clip.error()};
    v.clip = std::move(clip.value());
  }
  return v;
}

// Leaves unset hole lists out instead of writing them as null.
json clip_json(const ClipRequest& c) {
  json out = {{"x", c.x}, {"y", c.y}, {"w", c.w}, {"h", c.h}, {"radius", c.radius}, {"enable", c.enable}};
  if (c.holes) out["holes"] = *c.holes;
  if (c.round_holes) out["roundHoles"] = *c.round_holes;
  return out;
}

}  // namespace

// All or nothing: views gathered before a fault are dropped with `out`, so a caller never sees
// part of a plan.
Result<StartPlan> parse_start_plan(const json& plan) {
  if (!plan.is_object()) return make_error("start plan: expected an object");
  StartPlan out;
  auto win = plan.find("window");
  if (win == plan.end() || !win->is_object()) return make_error("start plan: `window` must be {width, height}");
  auto w = win->find("width");
  auto h = win->find("height");
  // The key and type tests come first because the short-circuit keeps get<int>() from running on a
  // missing or non-integer side. Unlike a view, the window must measure at least 1 each way.
  if (w == win->end() || h == win->end() || !w->is_number_integer() || !h->is_number_integer() ||
      !in_range(w->get<int>(), 1, kMaxSide) || !in_range(h->get<int>(), 1, kMaxSide)) {
    return make_error("start plan: `window` must be {width, height} in whole pixels");
  }
  out.window_width = w->get<int>();
  out.window_height = h->get<int>();
  auto views = plan.find("views");
  if (views == plan.end() || !views->is_array()) return make_error("start plan: `views` must be a list");
  if (views->size() > kStartPlanMaxViews) {
    return make_error("start plan: more than " + std::to_string(kStartPlanMaxViews) + " views");
  }
  std::set<std::string> labels;
  for (std::size_t i = 0; i < views->size(); ++i) {
    auto v = parse_view((*views)[i], i);
    if (!v) return Error{v.error()};
    // The set keeps its own copy of the label, so moving the view into the plan below does not
    // disturb later comparisons.
    if (!labels.insert(v.value().label).second) {
      return make_error("start plan: label `" + v.value().label + "` appears twice");
    }
    out.views.push_back(std::move(v.value()));
  }
  return out;
}

// Omits an empty container and an unset clip, both of which parse_view accepts as missing.
json planned_view_json(const PlannedView& v) {
  json out = {{"label", v.label}, {"url", v.url},       {"x", v.x},       {"y", v.y},
              {"width", v.width}, {"height", v.height}, {"zoom", v.zoom}, {"separate", v.separate_process}};
  if (!v.container.empty()) out["container"] = v.container;
  if (v.clip) out["clip"] = clip_json(*v.clip);
  return out;
}

// The array keeps the order of plan.views, which carries the stacking.
json start_plan_json(const StartPlan& plan) {
  json views = json::array();
  for (const auto& v : plan.views) views.push_back(planned_view_json(v));
  return {{"window", {{"width", plan.window_width}, {"height", plan.window_height}}}, {"views", std::move(views)}};
}

Result<StartPlan> read_start_plan(const std::filesystem::path& file) {
  std::error_code ec;
  if (!std::filesystem::exists(file, ec)) return StartPlan{};
  const auto size = std::filesystem::file_size(file, ec);
  if (ec) return make_error("start plan " + file.string() + ": " + ec.message());
  // Tested before opening, so an oversized file is refused without being loaded; exactly 1 MiB
  // still passes.
  if (size > kStartPlanMaxBytes) return make_error("start plan " + file.string() + ": larger than 1 MiB");
  std::ifstream in(file, std::ios::binary);
  if (!in) return make_error("start plan " + file.string() + ": cannot be opened");
  std::stringstream text;
  text << in.rdbuf();
  // With exceptions off, bad syntax, an empty file included, comes back as a discarded value that
  // must be caught before use.
  json parsed = json::parse(text.str(), nullptr, /*allow_exceptions=*/false);
  if (parsed.is_discarded()) return make_error("start plan " + file.string() + ": not JSON");
  return parse_start_plan(parsed);
}

Result<void> write_start_plan(const std::filesystem::path& file, const StartPlan& plan) {
  std::error_code ec;
  std::filesystem::create_directories(file.parent_path(), ec);
  if (ec) return make_error("start plan: cannot make " + file.parent_path().string() + ": " + ec.message());
  // The temporary file sits in the target's own folder, so the rename stays on one file system;
  // "plan.json" is staged as "plan.json.tmp".
  std::filesystem::path temp = file;
  temp += ".tmp";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out << start_plan_json(plan).dump();
    // Closing flushes the buffer, so a late write error such as a full disk shows in the stream
    // state; the destructor would swallow it.
    out.close();
    if (!out) {
      std::filesystem::remove(temp, ec);
      return make_error("start plan: cannot write " + temp.string());
    }
  }
  std::filesystem::rename(temp, file, ec);
  if (ec) {
    // The message is taken first because the cleanup below overwrites `ec`.
    const std::string why = ec.message();
    std::filesystem::remove(temp, ec);
    return make_error("start plan: cannot replace " + file.string() + ": " + why);
  }
  return {};
}

// The size must match exactly: a plan made at 1280x800 yields no views for a window of 1280x801.
std::vector<PlannedView> views_to_prepare(const StartPlan& plan, int window_width, int window_height) {
  if (plan.window_width != window_width || plan.window_height != window_height) return {};
  return plan.views;
}

// Width and height are taken together or not at all: a 1920x1200 plan with a 1920x1080 maximum
// gives both defaults. A side equal to its maximum fits.
std::pair<int, int> start_window_size(const StartPlan& plan, int default_width, int default_height, int max_width,
                                      int max_height) {
  if (plan.window_width <= 0 || plan.window_height <= 0 || plan.window_width > max_width ||
      plan.window_height > max_height) {
    return {default_width, default_height};
  }
  return {plan.window_width, plan.window_height};
}

}  // namespace zt

#include "core/commands.h"

#include <sys/stat.h>

#include <cmath>
#include <cstdint>
#include <limits>

#include "core/token.h"
#include "core/utf8.h"

namespace zt {

using nlohmann::json;

namespace {

// ---------------------------------------------------------------------------
// Decoding

std::string describe(const json& v) {
  switch (v.type()) {
    case json::value_t::null: return "null";
    case json::value_t::boolean: return std::string("boolean `") + (v.get<bool>() ? "true" : "false") + "`";
    case json::value_t::number_integer:
    case json::value_t::number_unsigned: return "integer `" + v.dump() + "`";
    case json::value_t::number_float: return "floating point `" + v.dump() + "`";
    case json::value_t::string: return "string " + v.dump();
    case json::value_t::array: return "an array";
    case json::value_t::object: return "an object";
    default: return "an unsupported value";
  }
}

std::optional<int> as_whole(const json& v) {
  if (v.is_number_integer()) {
    auto n = v.get<std::int64_t>();
    if (v.is_number_unsigned() && v.get<std::uint64_t>() > std::numeric_limits<std::int64_t>::max()) {
      return std::nullopt;
    }
    if (n < std::numeric_limits<int>::min() || n > std::numeric_limits<int>::max()) return std::nullopt;
    return static_cast<int>(n);
  }
  return std::nullopt;
}

constexpr std::string_view kWholeExpected = "a whole number that fits a signed 32-bit value";

template <std::size_t N>
Result<ArgValue> decode_tuples(const json& v, std::string_view what) {
  if (v.is_null()) return ArgValue{};
  std::string expected = "null or a list of [" + std::string(what) + "] whole numbers";
  if (!v.is_array()) return make_error("invalid type: " + describe(v) + ", expected " + expected);
  std::vector<std::array<int, N>> out;
  out.reserve(v.size());
  for (std::size_t i = 0; i < v.size(); ++i) {
    const json& item = v[i];
    if (!item.is_array() || item.size() != N) {
      return make_error("item " + std::to_string(i) + ": " + describe(item) + ", expected an array of " +
                        std::to_string(N) + " whole numbers [" + std::string(what) + "]");
    }
    std::array<int, N> tuple{};
    for (std::size_t k = 0; k < N; ++k) {
      auto n = as_whole(item[k]);
      if (!n) {
        return make_error("item " + std::to_string(i) + ": invalid value: " + describe(item[k]) +
                          ", expected " + std::string(kWholeExpected));
      }
      tuple[k] = *n;
    }
    out.push_back(tuple);
  }
  if constexpr (N == 4) {
    return ArgValue{RectList(std::move(out))};
  } else {
    return ArgValue{CircleList(std::move(out))};
  }
}

Result<ArgValue> decode_value(const json& v, ArgType type) {
  switch (type) {
    case ArgType::Text:
      if (v.is_string()) return ArgValue{v.get<std::string>()};
      return make_error("invalid type: " + describe(v) + ", expected a string");
    case ArgType::Whole:
      if (auto n = as_whole(v)) return ArgValue{*n};
      return make_error("invalid " + std::string(v.is_number() ? "value: " : "type: ") + describe(v) +
                        ", expected " + std::string(kWholeExpected));
    case ArgType::Real:
      if (v.is_number()) return ArgValue{v.get<double>()};
      return make_error("invalid type: " + describe(v) + ", expected a number");
    case ArgType::Flag:
      if (v.is_boolean()) return ArgValue{v.get<bool>()};
      return make_error("invalid type: " + describe(v) + ", expected a boolean");
    case ArgType::RectList: return decode_tuples<4>(v, "x, y, w, h");
    case ArgType::CircleList: return decode_tuples<3>(v, "cx, cy, r");
  }
  return make_error("unknown argument type");
}

bool is_optional(ArgType type) { return type == ArgType::RectList || type == ArgType::CircleList; }

}  // namespace

Result<Args> decode_named_args(std::string_view name, std::span<const ArgSpec> specs, const json& args) {
  const CommandDef def{name, specs, nullptr};
  static const json kEmpty = json::object();
  const json& obj = args.is_null() ? kEmpty : args;
  if (!obj.is_object()) {
    return make_error("invalid args for command `" + std::string(def.name) + "`: " + describe(obj) +
                      ", expected an object of named arguments");
  }
  std::vector<ArgValue> values;
  values.reserve(def.args.size());
  for (const ArgSpec& arg : def.args) {
    auto it = obj.find(arg.key);
    if (it == obj.end()) {
      if (is_optional(arg.type)) {
        values.emplace_back();
        continue;
      }
      return make_error("command " + std::string(def.name) + " missing required key " +
                        std::string(arg.key));
    }
    auto value = decode_value(*it, arg.type);
    if (!value) {
      return make_error("invalid args `" + std::string(arg.key) + "` for command `" +
                        std::string(def.name) + "`: " + value.error());
    }
    values.push_back(std::move(value.value()));
  }
  return Args(std::move(values));
}

namespace {

// ---------------------------------------------------------------------------
// Commands

Result<json> done(Result<void> r) {
  if (!r) return Error{r.error()};
  return json(nullptr);
}

#define ZT_FIND_WEBVIEW(ops, label) \
  if (!(ops).has_webview(label)) return make_error(webview_not_found(label))

Result<json> cmd_execute_webview_script(HostOps& ops, const Args& a) {
  ZT_FIND_WEBVIEW(ops, a.text(0));
  return done(ops.evaluate_script(a.text(0), a.text(1)));
}

Result<json> cmd_set_webview_clip(HostOps& ops, const Args& a) {
  ZT_FIND_WEBVIEW(ops, a.text(0));
  ClipRequest clip;
  clip.x = a.whole(1);
  clip.y = a.whole(2);
  clip.w = a.whole(3);
  clip.h = a.whole(4);
  clip.radius = a.whole(5);
  clip.holes = a.rects(6);
  clip.round_holes = a.circles(7);
  clip.enable = a.flag(8);
  return done(ops.set_clip(a.text(0), std::move(clip)));
}

Result<json> cmd_raise_webview(HostOps& ops, const Args& a) {
  ZT_FIND_WEBVIEW(ops, a.text(0));
  return done(ops.raise(a.text(0)));
}

Result<json> cmd_set_webview_interactive(HostOps& ops, const Args& a) {
  ZT_FIND_WEBVIEW(ops, a.text(0));
  return done(ops.set_interactive(a.text(0), a.flag(1)));
}

Result<json> cmd_hook_popup(HostOps& ops, const Args& a) {
  ZT_FIND_WEBVIEW(ops, a.text(0));
  return done(ops.install_hooks(a.text(0)));
}

Result<json> cmd_navegar_historial(HostOps& ops, const Args& a) {
  ZT_FIND_WEBVIEW(ops, a.text(0));
  return done(ops.navigate_history(a.text(0), a.flag(1)));
}

Result<json> cmd_set_webview_zoom(HostOps& ops, const Args& a) {
  ZT_FIND_WEBVIEW(ops, a.text(0));
  return done(ops.set_zoom(a.text(0), sanitize_zoom_factor(a.real(1))));
}

Result<json> cmd_open_external_url(HostOps& ops, const Args& a) {
  auto url = check_external_url(a.text(0));
  if (!url) return Error{url.error()};
  return done(ops.open_url(url.value()));
}

Result<json> cmd_mostrar_en_carpeta(HostOps& ops, const Args& a) {
  const std::string& path = a.text(0);
  if (!is_existing_file(path)) return make_error(std::string(kFileGone));
  return done(ops.show_in_folder(path));
}

Result<json> cmd_emitcrop(HostOps& ops, const Args& a) { return done(ops.emit(a.text(0), a.text(1))); }

Result<json> cmd_get_bridge_token(HostOps&, const Args&) { return json(bridge_token()); }

#undef ZT_FIND_WEBVIEW

using enum ArgType;
constexpr ArgSpec kLabelJs[] = {{"label", Text}, {"js", Text}};
constexpr ArgSpec kClip[] = {{"label", Text}, {"x", Whole},          {"y", Whole},
                             {"w", Whole},     {"h", Whole},          {"radius", Whole},
                             {"holes", RectList}, {"roundHoles", CircleList}, {"enable", Flag}};
constexpr ArgSpec kLabel[] = {{"label", Text}};
constexpr ArgSpec kInteractive[] = {{"label", Text}, {"interactive", Flag}};
constexpr ArgSpec kHistory[] = {{"label", Text}, {"atras", Flag}};
constexpr ArgSpec kZoom[] = {{"label", Text}, {"factor", Real}};
constexpr ArgSpec kUrl[] = {{"url", Text}};
constexpr ArgSpec kRuta[] = {{"ruta", Text}};
constexpr ArgSpec kEmit[] = {{"event", Text}, {"payload", Text}};

constexpr CommandDef kCommands[] = {
    {"execute_webview_script", kLabelJs, cmd_execute_webview_script},
    {"set_webview_clip", kClip, cmd_set_webview_clip},
    {"raise_webview", kLabel, cmd_raise_webview},
    {"set_webview_interactive", kInteractive, cmd_set_webview_interactive},
    {"hook_popup", kLabel, cmd_hook_popup},
    {"navegar_historial", kHistory, cmd_navegar_historial},
    {"set_webview_zoom", kZoom, cmd_set_webview_zoom},
    {"open_external_url", kUrl, cmd_open_external_url},
    {"mostrar_en_carpeta", kRuta, cmd_mostrar_en_carpeta},
    {"emitcrop", kEmit, cmd_emitcrop},
    {"get_bridge_token", {}, cmd_get_bridge_token},
};

}  // namespace

std::optional<zt::RectList> Args::rects(std::size_t i) const {
  if (auto* v = std::get_if<zt::RectList>(&m_values[i])) return *v;
  return std::nullopt;
}

std::optional<zt::CircleList> Args::circles(std::size_t i) const {
  if (auto* v = std::get_if<zt::CircleList>(&m_values[i])) return *v;
  return std::nullopt;
}

std::span<const CommandDef> command_table() { return kCommands; }

Result<json> dispatch_command(HostOps& ops, std::string_view command, const json& args) {
  for (const CommandDef& def : kCommands) {
    if (def.name != command) continue;
    auto decoded = decode_named_args(def.name, def.args, args);
    if (!decoded) return Error{decoded.error()};
    return def.run(ops, decoded.value());
  }
  return make_error("command " + std::string(command) + " not found");
}

double sanitize_zoom_factor(double factor) {
  return (std::isfinite(factor) && factor > 0.05) ? factor : 1.0;
}

Result<std::string> check_external_url(std::string_view url) {
  std::string trimmed = trim_unicode_whitespace(url);
  if (trimmed.empty() || trimmed.size() > kMaxExternalUrlBytes) return make_error(std::string(kUrlRefused));
  std::string lower = trimmed.substr(0, 8);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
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

std::string webview_not_found(std::string_view label) {
  return "Webview " + std::string(label) + " not found";
}

}  // namespace zt

// The native command surface: one declarative table of the commands the shell
// may invoke, their arguments and types, and the generic decoder in front of them.
#pragma once

#include <nlohmann/json.hpp>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "core/host_ops.h"
#include "core/result.h"

namespace zt {

enum class ArgType { Text, Whole, Real, Flag, RectList, CircleList };

struct ArgSpec {
  std::string_view key;
  ArgType type;
};

using ArgValue =
    std::variant<std::monostate, std::string, int, double, bool, RectList, CircleList>;

// Decoded arguments, in the order of the command's table row.
class Args {
 public:
  explicit Args(std::vector<ArgValue> values) : m_values(std::move(values)) {}
  const std::string& text(std::size_t i) const { return std::get<std::string>(m_values[i]); }
  int whole(std::size_t i) const { return std::get<int>(m_values[i]); }
  double real(std::size_t i) const { return std::get<double>(m_values[i]); }
  bool flag(std::size_t i) const { return std::get<bool>(m_values[i]); }
  std::optional<RectList> rects(std::size_t i) const;
  std::optional<CircleList> circles(std::size_t i) const;

 private:
  std::vector<ArgValue> m_values;
};

using CommandFn = Result<nlohmann::json> (*)(HostOps&, const Args&);

struct CommandDef {
  std::string_view name;
  std::span<const ArgSpec> args;
  CommandFn run;
};

std::span<const CommandDef> command_table();

// The table's decoder, for other tables of named arguments: every argument
// is looked up by key (unknown keys ignored), with the same types and error
// texts as the commands'.
Result<Args> decode_named_args(std::string_view name, std::span<const ArgSpec> specs,
                               const nlohmann::json& args);

// Decodes `args` (a JSON object; unknown keys ignored) for `command` and runs it.
Result<nlohmann::json> dispatch_command(HostOps& ops, std::string_view command,
                                        const nlohmann::json& args);

// Pieces of individual commands, exposed for tests.
double sanitize_zoom_factor(double factor);
inline constexpr std::size_t kMaxExternalUrlBytes = 2047;
// The trimmed address, or the refusal text.
Result<std::string> check_external_url(std::string_view url);
bool is_existing_file(const std::string& path);

inline constexpr std::string_view kUrlRefused = "URL no permitida: solo se admiten http y https";
inline constexpr std::string_view kFileGone = "El archivo ya no existe";
std::string webview_not_found(std::string_view label);

}  // namespace zt

// The native command surface: one declarative table of the commands the shell
// may invoke, their arguments and types, and the generic decoder in front of them.
#pragma once

#include <functional>
#include <nlohmann/json.hpp>
#include <span>
#include <string>
#include <string_view>

#include "core/host_ops.h"
#include "core/named_args.h"
#include "core/result.h"

namespace zt {

// Runs one command: decodes its arguments (refusing bad ones with the
// table's texts) and calls the host.
using CommandFn = Result<nlohmann::json> (*)(HostOps&, std::string_view name, const nlohmann::json& args);
// Receives the answer of a command that answers later.
using CommandDone = std::function<void(Result<nlohmann::json>)>;
using LaterCommandFn = void (*)(HostOps&, std::string_view name, const nlohmann::json& args, CommandDone done);

// A command answers at once (`run`) or later (`run_later`, when its work
// waits for the engine): exactly one of the two is set.
struct CommandDef {
  std::string_view name;
  std::span<const ArgDesc> args;
  CommandFn run = nullptr;
  LaterCommandFn run_later = nullptr;
};

std::span<const CommandDef> command_table();

// Decodes `args` (a JSON object; unknown keys ignored) for `command` and runs
// it. A command that answers later is refused here: it goes through
// dispatch_later_command.
Result<nlohmann::json> dispatch_command(HostOps& ops, std::string_view command, const nlohmann::json& args);
// Whether `command` is one of the table's commands that answer later.
bool answers_later(std::string_view command);
// Runs such a command; `done` gets its answer exactly once.
void dispatch_later_command(HostOps& ops, std::string_view command, const nlohmann::json& args, CommandDone done);

// Pieces of individual commands, exposed for tests.
double sanitize_zoom_factor(double factor);
inline constexpr std::size_t kMaxExternalUrlBytes = 2047;
// The trimmed address, or the refusal text.
Result<std::string> check_external_url(std::string_view url);
bool is_existing_file(const std::string& path);

inline constexpr std::string_view kUrlRefused = "URL no permitida: solo se admiten http y https";
inline constexpr std::string_view kFileGone = "El archivo ya no existe";
// The code beside kFileGone, on which the shell decides.
inline constexpr std::string_view kFileGoneCode = "file-gone";
// The code of show_in_folder's error when no program to show the file with
// (a file manager, xdg-open) could be found.
inline constexpr std::string_view kNoFileManagerCode = "no-file-manager";
inline constexpr std::string_view kBridgeNotListening = "the bridge is not listening";
std::string webview_not_found(std::string_view label);
// The refusal of a host-window operation (clip, raise, input, hooks) on the
// shell's own view, which is the window's base layer and not a view over it.
inline constexpr std::string_view kMainIsNotAChildView =
    "`main` is the shell's own view: clip, raise, input and hooks act on child web views only";

}  // namespace zt

// The host's two call tables (the commands and the web-view operations) as
// JSON: each name maps to its arguments in decoding order, each argument as
// [key, type, optional] with type one of text, whole, real, flag, rects,
// circles. The shell's fake host (e2e/fake-host.js) checks calls against it,
// from the copy kept in e2e/command-table.json.
#pragma once

#include <nlohmann/json.hpp>

namespace zt {

// {"commands": {name: [args]}, "webviewOps": {name: [args]}}
nlohmann::json command_table_json();

}  // namespace zt

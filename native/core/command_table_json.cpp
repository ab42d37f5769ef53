#include "core/command_table_json.h"

#include <span>
#include <string>

#include "core/commands.h"
#include "core/shell_channel.h"

namespace zt {
namespace {

const char* type_name(ArgType type) {
  switch (type) {
    case ArgType::Text: return "text";
    case ArgType::Whole: return "whole";
    case ArgType::Real: return "real";
    case ArgType::Flag: return "flag";
    case ArgType::RectList: return "rects";
    case ArgType::CircleList: return "circles";
  }
  return "unknown";
}

template <class Def>
nlohmann::json describe(std::span<const Def> table) {
  nlohmann::json out = nlohmann::json::object();
  for (const Def& def : table) {
    nlohmann::json args = nlohmann::json::array();
    for (const ArgDesc& a : def.args) args.push_back(nlohmann::json::array({a.key, type_name(a.type), a.optional}));
    out[std::string(def.name)] = std::move(args);
  }
  return out;
}

}  // namespace

nlohmann::json command_table_json() {
  return {{"commands", describe(command_table())}, {"webviewOps", describe(webview_op_table())}};
}

}  // namespace zt

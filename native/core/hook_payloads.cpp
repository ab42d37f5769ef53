#include "core/hook_payloads.h"

#include <nlohmann/json.hpp>

namespace zt {

namespace {

// Bytes that are not UTF-8 (a file name from a foreign system, say) become
// U+FFFD rather than an exception inside a signal handler.
std::string dump(const nlohmann::json& j) { return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace); }

}  // namespace

std::string popup_payload(const std::string& url, const std::string& label, bool user_gesture) {
  return dump({{"url", url}, {"label", label}, {"gesto", user_gesture}});
}

std::string download_started_payload(const std::string& path, const std::string& url, const std::string& label,
                                     bool had_document) {
  return dump({{"ruta", path}, {"url", url}, {"label", label}, {"documento", had_document}});
}

std::string download_state_payload(const std::string& path, const std::string& state) {
  return dump({{"ruta", path}, {"estado", state}});
}

}  // namespace zt

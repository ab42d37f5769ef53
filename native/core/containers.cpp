#include "core/containers.h"

#include <system_error>

namespace zt {

bool is_valid_container_id(std::string_view id) {
  if (id.empty() || id.size() > 32) return false;
  for (std::size_t i = 0; i < id.size(); ++i) {
    const char c = id[i];
    const bool ok = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || (c == '-' && i > 0);
    if (!ok) return false;
  }
  return true;
}

std::optional<std::string> container_error(std::string_view id) {
  if (id.empty() || is_valid_container_id(id)) return std::nullopt;
  return std::string(kContainerIdRule);
}

std::optional<std::string> container_removal_error(std::string_view id) {
  if (id.empty()) return std::string(kDefaultContainerNotRemovable);
  return container_error(id);
}

std::string container_has_open_views(std::string_view id) {
  return "container " + std::string(id) + " still has open views";
}

std::filesystem::path container_folder(const std::filesystem::path& profile, std::string_view id) {
  return profile / kContainersFolder / std::string(id);
}

Result<void> remove_container_folder(const std::filesystem::path& profile, std::string_view id) {
  if (auto bad = container_removal_error(id)) return make_error(*bad);
  std::error_code ec;
  const std::filesystem::path parent = profile / kContainersFolder;
  const auto parent_status = std::filesystem::symlink_status(parent, ec);
  if (parent_status.type() == std::filesystem::file_type::not_found) return {};
  if (ec) return make_error("cannot look at " + parent.string() + ": " + ec.message());
  if (parent_status.type() != std::filesystem::file_type::directory) {
    return make_error(parent.string() + " is not a folder: its containers' data is left alone");
  }
  const std::filesystem::path folder = parent / std::string(id);
  // remove_all deletes a link itself, not what it points to, at every depth.
  std::filesystem::remove_all(folder, ec);
  if (ec) return make_error("cannot remove " + folder.string() + ": " + ec.message());
  return {};
}

}  // namespace zt

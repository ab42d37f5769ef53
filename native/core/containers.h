// Containers: separate sets of browsing data (cookies, storage, cache,
// service workers, permissions) that views are made in. The shell names
// them by id; the default container has none ("") and is the profile's own
// folders. A container's folders sit under the profile's, at
// containers/<id>/, so an id is checked to be a plain name before anything
// makes a path of it.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.h"

namespace zt {

inline constexpr std::string_view kContainerIdRule =
    "a container id is 1 to 32 lowercase letters, digits or '-', starting with a letter or digit";
inline constexpr std::string_view kDefaultContainerNotRemovable = "the default container cannot be removed";
// The folder under the profile's data and cache folders that holds one
// folder per container.
inline constexpr std::string_view kContainersFolder = "containers";

// `^[a-z0-9][a-z0-9-]{0,31}$`.
bool is_valid_container_id(std::string_view id);
// Why `id` cannot name a container a view is made in, or nothing ("" is the
// default container and fine).
std::optional<std::string> container_error(std::string_view id);
// Why the container cannot be removed before its views are looked at: the
// default one, or a bad id.
std::optional<std::string> container_removal_error(std::string_view id);
std::string container_has_open_views(std::string_view id);

// The folder of a (valid, non-default) container under a profile folder.
std::filesystem::path container_folder(const std::filesystem::path& profile, std::string_view id);
// Deletes a container's folder under `profile` with everything in it; a
// folder that does not exist is no error. Links inside are removed, never
// followed, and a `containers` folder that is itself a link is refused, so
// nothing outside the profile is touched.
Result<void> remove_container_folder(const std::filesystem::path& profile, std::string_view id);

}  // namespace zt

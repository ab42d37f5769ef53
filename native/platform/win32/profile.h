// Where the program keeps its data on Windows: a folder named by the
// application identifier under the user's local application data
// (%LOCALAPPDATA%), with the WebView2 user data (the shell's storage, the
// pages' cookies and caches) in "WebView2" inside it.
#pragma once

#include <filesystem>
#include <string_view>

#include "core/result.h"

namespace zt::win32 {

// The folder, made when it is missing.
Result<std::filesystem::path> profile_folder(std::string_view identifier);
std::filesystem::path webview2_user_data(const std::filesystem::path& profile);

}  // namespace zt::win32

#include "platform/win32/profile.h"

#include <windows.h>
// windows.h first: the shell's headers need its types.
#include <knownfolders.h>
#include <shlobj.h>

#include <system_error>

#include "platform/win32/text.h"

namespace zt::win32 {

Result<std::filesystem::path> profile_folder(std::string_view identifier) {
  if (identifier.empty() || identifier == "." || identifier == ".." ||
      identifier.find_first_of("\\/:*?\"<>|") != std::string_view::npos) {
    return make_error("the application identifier \"" + std::string(identifier) + "\" is not a folder name");
  }
  PWSTR local = nullptr;
  const HRESULT hr = SHGetKnownFolderPath(FOLDERID_LocalAppData, KF_FLAG_CREATE, nullptr, &local);
  if (FAILED(hr) || !local) {
    if (local) CoTaskMemFree(local);
    return make_error("cannot find the local application data folder");
  }
  std::filesystem::path folder = std::filesystem::path(local) / widen(identifier);
  CoTaskMemFree(local);
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) return make_error("cannot create " + narrow(folder.wstring()) + ": " + ec.message());
  return folder;
}

std::filesystem::path webview2_user_data(const std::filesystem::path& profile) { return profile / L"WebView2"; }

}  // namespace zt::win32

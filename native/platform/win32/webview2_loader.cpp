#include "platform/win32/webview2_loader.h"

#include <cstdio>
#include <utility>
#include <vector>

#include "platform/win32/text.h"

namespace zt::win32 {

namespace {

std::string hresult_text(HRESULT hr) {
  char code[16];
  std::snprintf(code, sizeof code, "0x%08lx", static_cast<unsigned long>(hr));
  return code;
}

template <typename Fn>
Fn entry_point(HMODULE module, const char* name) {
  // GetProcAddress answers a generic function pointer; the loader's
  // documented signature is the one named by Fn.
  return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

}  // namespace

const wchar_t kNoRuntimeTitle[] = L"Zentile: WebView2 Runtime missing";

std::wstring no_runtime_message(const std::string& detail) {
  std::wstring text =
      L"Zentile needs the Microsoft Edge WebView2 Runtime, which is not installed on this computer.\n\n"
      L"Install the \"Evergreen\" WebView2 Runtime from Microsoft "
      L"(https://developer.microsoft.com/microsoft-edge/webview2/), then start Zentile again.";
  if (!detail.empty()) text += L"\n\n(" + widen(detail) + L")";
  return text;
}

Result<WebView2Loader> WebView2Loader::load(const std::filesystem::path& path) {
  // Only this file: no search along PATH or the current folder.
  HMODULE module = LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  if (!module) {
    return make_error("cannot load " + narrow(path.wstring()) + ": error " + std::to_string(GetLastError()));
  }
  auto create = entry_point<CreateEnvironment>(module, "CreateCoreWebView2EnvironmentWithOptions");
  auto version = entry_point<GetVersion>(module, "GetAvailableCoreWebView2BrowserVersionString");
  if (!create || !version) {
    FreeLibrary(module);
    return make_error(narrow(path.wstring()) + " is not the WebView2 loader");
  }
  return WebView2Loader(module, create, version);
}

WebView2Loader::WebView2Loader(WebView2Loader&& other) noexcept
    : m_module(std::exchange(other.m_module, nullptr)),
      m_create(std::exchange(other.m_create, nullptr)),
      m_version(std::exchange(other.m_version, nullptr)) {}

WebView2Loader::~WebView2Loader() {
  if (m_module) FreeLibrary(m_module);
}

Result<std::wstring> WebView2Loader::runtime_version() const {
  LPWSTR version = nullptr;
  const HRESULT hr = m_version(nullptr, &version);
  if (FAILED(hr) || !version) {
    if (version) CoTaskMemFree(version);
    return make_error("no WebView2 Runtime found (" + hresult_text(hr) + ")");
  }
  std::wstring out(version);
  CoTaskMemFree(version);
  return out;
}

HRESULT WebView2Loader::create_environment(const std::filesystem::path& user_data_folder,
                                           ICoreWebView2EnvironmentOptions* options,
                                           ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) const {
  return m_create(nullptr, user_data_folder.c_str(), options, handler);
}

std::filesystem::path loader_beside_executable() {
  std::vector<wchar_t> buffer(MAX_PATH);
  while (true) {
    const DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0) return L"WebView2Loader.dll";
    if (n < buffer.size())
      return std::filesystem::path(std::wstring(buffer.data(), n)).parent_path() / L"WebView2Loader.dll";
    buffer.resize(buffer.size() * 2);
  }
}

}  // namespace zt::win32

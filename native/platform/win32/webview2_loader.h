// The WebView2 loader (WebView2Loader.dll, shipped beside the executable from
// the SDK's NuGet package), loaded at run time: the SDK's static loader
// library is built for MSVC and does not link with mingw-w64.
#pragma once

#include <windows.h>
// windows.h first: the SDK's header needs its types.
#include <WebView2.h>

#include <filesystem>
#include <string>

#include "core/result.h"

namespace zt::win32 {

// What the user is told, in a message box, when no runtime is installed:
// what is missing and what to install. The program then exits with
// kNoRuntimeExitCode.
extern const wchar_t kNoRuntimeTitle[];
std::wstring no_runtime_message(const std::string& detail);
constexpr int kNoRuntimeExitCode = 3;

class WebView2Loader {
 public:
  // The loader DLL at `path`: an error when the file cannot be loaded or does
  // not export the loader's entry points.
  static Result<WebView2Loader> load(const std::filesystem::path& path);

  WebView2Loader(WebView2Loader&& other) noexcept;
  WebView2Loader& operator=(WebView2Loader&&) = delete;
  WebView2Loader(const WebView2Loader&) = delete;
  WebView2Loader& operator=(const WebView2Loader&) = delete;
  ~WebView2Loader();

  // The version of the installed runtime; an error when none is installed.
  Result<std::wstring> runtime_version() const;

  // CreateCoreWebView2EnvironmentWithOptions with the installed runtime.
  HRESULT create_environment(const std::filesystem::path& user_data_folder, ICoreWebView2EnvironmentOptions* options,
                             ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) const;

 private:
  using CreateEnvironment = HRESULT(STDAPICALLTYPE*)(PCWSTR, PCWSTR, ICoreWebView2EnvironmentOptions*,
                                                     ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler*);
  using GetVersion = HRESULT(STDAPICALLTYPE*)(PCWSTR, LPWSTR*);
  WebView2Loader(HMODULE module, CreateEnvironment create, GetVersion version)
      : m_module(module), m_create(create), m_version(version) {}

  HMODULE m_module = nullptr;
  CreateEnvironment m_create = nullptr;
  GetVersion m_version = nullptr;
};

// WebView2Loader.dll in the running executable's folder.
std::filesystem::path loader_beside_executable();

}  // namespace zt::win32

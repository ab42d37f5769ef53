// The SDK's real WebView2Loader.dll, loaded at run time. Under Wine there is
// no WebView2 Runtime, which is the case these tests check; on a Windows
// machine with the runtime the version is read instead.
#include "platform/win32/webview2_loader.h"

#include <gtest/gtest.h>

#include "platform/win32/text.h"

namespace zt::win32 {
namespace {

bool under_wine() { return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr; }

TEST(WebView2Loader, LoadsTheSdkLoaderBesideTheExecutable) {
  const auto path = loader_beside_executable();
  EXPECT_EQ(path.filename(), L"WebView2Loader.dll");
  auto loader = WebView2Loader::load(path);
  ASSERT_TRUE(loader.ok()) << loader.error();

  auto version = loader.value().runtime_version();
  if (under_wine()) {
    ASSERT_FALSE(version.ok()) << "Wine has no WebView2 Runtime";
    EXPECT_NE(version.error().find("no WebView2 Runtime"), std::string::npos) << version.error();
    // The user's message names what to install and carries the detail.
    const std::wstring message = no_runtime_message(version.error());
    EXPECT_NE(message.find(L"WebView2 Runtime"), std::wstring::npos);
    EXPECT_NE(message.find(L"developer.microsoft.com/microsoft-edge/webview2"), std::wstring::npos);
    EXPECT_NE(message.find(widen(version.error())), std::wstring::npos);
  } else {
    ASSERT_TRUE(version.ok()) << version.error();
    EXPECT_FALSE(version.value().empty());
  }
}

TEST(WebView2Loader, AMissingOrWrongDllIsAClearError) {
  auto missing = WebView2Loader::load(loader_beside_executable().parent_path() / L"no-such-loader.dll");
  ASSERT_FALSE(missing.ok());
  EXPECT_NE(missing.error().find("cannot load"), std::string::npos) << missing.error();
  EXPECT_NE(missing.error().find("no-such-loader.dll"), std::string::npos) << missing.error();

  wchar_t system[MAX_PATH];
  ASSERT_GT(GetSystemDirectoryW(system, MAX_PATH), 0u);
  auto wrong = WebView2Loader::load(std::filesystem::path(system) / L"version.dll");
  ASSERT_FALSE(wrong.ok());
  EXPECT_NE(wrong.error().find("is not the WebView2 loader"), std::string::npos) << wrong.error();
}

}  // namespace
}  // namespace zt::win32

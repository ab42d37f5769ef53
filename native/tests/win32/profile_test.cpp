/*
 * Checks that a profile folder resolves to an existing directory directly under LOCALAPPDATA, and
 * that identifiers unusable as a single folder name come back as errors.
 */
#include "platform/win32/profile.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "core/config.h"

namespace zt::win32 {
namespace {

TEST(Profile, LivesUnderLocalAppDataByIdentifier) {
  const wchar_t* local = _wgetenv(L"LOCALAPPDATA");
  ASSERT_NE(local, nullptr);
  auto folder = profile_folder(kIdentifier);
  ASSERT_TRUE(folder.ok()) << folder.error();
  // equivalent asks the file system whether both paths name the same directory, so a different
  // spelling or letter case still matches.
  EXPECT_TRUE(std::filesystem::equivalent(folder.value().parent_path(), local));
  EXPECT_EQ(folder.value().filename(), L"com.zentile.app");
  EXPECT_TRUE(std::filesystem::is_directory(folder.value()));
  EXPECT_EQ(webview2_user_data(folder.value()), folder.value() / L"WebView2");
}

TEST(Profile, AnIdentifierThatIsNotAFolderNameIsRefused) {
  for (const char* bad : {"", ".", "..", "a/b", "..\\x", "c:", "q?"}) {
    auto folder = profile_folder(bad);
    ASSERT_FALSE(folder.ok()) << bad;
    EXPECT_NE(folder.error().find("is not a folder name"), std::string::npos) << folder.error();
  }
}

}  // namespace
}  // namespace zt::win32

// Command lines for the programs started for the user, read back the way the
// started program's runtime splits them. Nothing is opened for the user here.
#include "platform/win32/launch.h"

#include <windows.h>
// windows.h first: shellapi.h needs its types.
#include <shellapi.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zt::win32 {
namespace {

std::vector<std::wstring> split(const std::wstring& line) {
  int count = 0;
  LPWSTR* parts = CommandLineToArgvW(line.c_str(), &count);
  std::vector<std::wstring> out;
  for (int i = 0; i < count; ++i) out.emplace_back(parts[i]);
  LocalFree(parts);
  return out;
}

TEST(Launch, EveryArgumentComesBackWhole) {
  const std::vector<std::wstring> arguments = {
      L"url.dll,FileProtocolHandler",
      L"https://example.com/a b?q=\"x\"&r=1;s",
      L"C:\\Users\\a b\\Downloads\\",  // a trailing backslash
      L"C:\\dir\\\"quoted\\\\\"",      // backslashes before quotes
      L"",                             // an empty argument stays one
      L"tab\there",
      L"\u00e9\u4e2d \U0001F600",
      L"/select,",
      L"\\\\server\\share\\file name.txt",
  };
  const std::wstring program = L"C:\\Windows\\System32\\rundll32.exe";
  const std::vector<std::wstring> parts = split(command_line(program, arguments));
  ASSERT_EQ(parts.size(), arguments.size() + 1);
  EXPECT_EQ(parts[0], program);
  for (std::size_t i = 0; i < arguments.size(); ++i) EXPECT_EQ(parts[i + 1], arguments[i]) << i;
}

TEST(Launch, APlainArgumentIsLeftAsItIs) {
  EXPECT_EQ(quote_argument(L"url.dll,FileProtocolHandler"), L"url.dll,FileProtocolHandler");
  EXPECT_EQ(quote_argument(L"a b"), L"\"a b\"");
}

TEST(Launch, AProgramThatCannotStartGivesTheSystemsText) {
  auto started = start_program(L"C:\\no\\such\\program.exe", {L"x"});
  ASSERT_FALSE(started.ok());
  EXPECT_FALSE(started.error().empty());
  EXPECT_EQ(started.error().find("error "), std::string::npos) << "a description, not a bare code: " << started.error();
}

}  // namespace
}  // namespace zt::win32

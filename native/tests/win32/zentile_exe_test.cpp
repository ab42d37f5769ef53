// zentile.exe itself, started where no WebView2 runtime is installed (Wine
// has none): it shows the message naming what to install and, once the user
// closes it, exits with kNoRuntimeExitCode. Every wait is bounded.
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "platform/win32/launch.h"
#include "platform/win32/webview2_loader.h"

namespace zt::win32 {
namespace {

std::wstring beside_tests(const wchar_t* name) {
  wchar_t path[MAX_PATH];
  const DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring folder(path, n);
  return folder.substr(0, folder.find_last_of(L'\\') + 1) + name;
}

// A null box means that none was found in time; text can be empty even when a box was found.
struct Found {
  HWND box = nullptr;
  std::wstring text;
};

// Called for each child of the box. Only text that mentions WebView2 is kept, which passes over
// the button, and TRUE keeps the enumeration going.
BOOL CALLBACK find_text(HWND child, LPARAM data) {
  auto& found = *reinterpret_cast<Found*>(data);
  wchar_t text[2048];
  const int n = GetWindowTextW(child, text, 2048);
  if (n > 0 && std::wstring(text, n).find(L"WebView2") != std::wstring::npos) found.text.assign(text, n);
  return TRUE;
}

// The message box's window of process `pid`, or none within `limit`.
Found wait_for_box(DWORD pid, std::chrono::seconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  Found found;
  while (std::chrono::steady_clock::now() < deadline) {
    // #32770 is the system's window class for dialogs, message boxes included. Another process may
    // show a box with the same title, so the search goes on until the owner matches.
    for (HWND w = FindWindowW(L"#32770", kNoRuntimeTitle); w;
         w = FindWindowExW(nullptr, w, L"#32770", kNoRuntimeTitle)) {
      DWORD owner = 0;
      GetWindowThreadProcessId(w, &owner);
      if (owner != pid) continue;
      found.box = w;
      EnumChildWindows(w, find_text, reinterpret_cast<LPARAM>(&found));
      return found;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return found;
}

TEST(ZentileExe, WithoutTheRuntimeItSaysWhatToInstallAndExitsWithItsStatus) {
  const std::wstring program = beside_tests(L"zentile.exe");
  ASSERT_NE(GetFileAttributesW(program.c_str()), INVALID_FILE_ATTRIBUTES) << "zentile.exe is built beside the tests";
  // CreateProcessW may write to the command line it is given, so it needs a string of its own that
  // can be changed.
  std::wstring line = command_line(program, {});
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  ASSERT_TRUE(
      CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process));
  // Only the process handle is needed, for the wait and the exit status below.
  CloseHandle(process.hThread);

  Found box = wait_for_box(process.dwProcessId, std::chrono::seconds(30));
  // The process is ended before the assertion, which leaves the test at once and would otherwise
  // leave zentile.exe running.
  if (!box.box) TerminateProcess(process.hProcess, 99);
  ASSERT_NE(box.box, nullptr) << "no message box within 30 s";
  EXPECT_NE(box.text.find(L"Microsoft Edge WebView2 Runtime"), std::wstring::npos);
  EXPECT_NE(box.text.find(L"Evergreen"), std::wstring::npos);
  EXPECT_NE(box.text.find(L"https://developer.microsoft.com/microsoft-edge/webview2/"), std::wstring::npos);

  // The user closes the message: the program ends at once.
  PostMessageW(box.box, WM_COMMAND, IDOK, 0);
  const DWORD waited = WaitForSingleObject(process.hProcess, 30000);
  // A process that hangs is ended with status 99, so the test cannot leave it behind.
  if (waited != WAIT_OBJECT_0) TerminateProcess(process.hProcess, 99);
  EXPECT_EQ(waited, WAIT_OBJECT_0) << "still running 30 s after the message was closed";
  DWORD status = 0;
  GetExitCodeProcess(process.hProcess, &status);
  CloseHandle(process.hProcess);
  EXPECT_EQ(status, static_cast<DWORD>(kNoRuntimeExitCode));
}

}  // namespace
}  // namespace zt::win32

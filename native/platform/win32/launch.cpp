#include "platform/win32/launch.h"

#include <windows.h>

#include "platform/win32/text.h"

namespace zt::win32 {

namespace {

std::string system_error_text(DWORD code) {
  LPWSTR buffer = nullptr;
  const DWORD n =
      FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                     nullptr, code, 0, reinterpret_cast<LPWSTR>(&buffer), 0, nullptr);
  std::wstring text = n && buffer ? std::wstring(buffer, n) : L"error " + std::to_wstring(code);
  if (buffer) LocalFree(buffer);
  while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' ')) text.pop_back();
  return narrow(text);
}

std::wstring windows_folder(bool system) {
  wchar_t folder[MAX_PATH];
  const UINT n = system ? GetSystemDirectoryW(folder, MAX_PATH) : GetWindowsDirectoryW(folder, MAX_PATH);
  return n > 0 && n < MAX_PATH ? std::wstring(folder, n) : std::wstring();
}

}  // namespace

std::wstring quote_argument(std::wstring_view argument) {
  if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring_view::npos) {
    return std::wstring(argument);
  }
  // Backslashes are literal unless they come before a quote: there they are
  // doubled, and the quote itself gets one more.
  std::wstring out = L"\"";
  std::size_t backslashes = 0;
  for (wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    if (c == L'"') {
      out.append(backslashes * 2 + 1, L'\\');
    } else {
      out.append(backslashes, L'\\');
    }
    backslashes = 0;
    out += c;
  }
  out.append(backslashes * 2, L'\\');  // before the closing quote
  out += L'"';
  return out;
}

std::wstring command_line(const std::wstring& program, const std::vector<std::wstring>& arguments) {
  std::wstring line = quote_argument(program);
  for (const std::wstring& argument : arguments) line += L" " + quote_argument(argument);
  return line;
}

Result<void> start_program(const std::wstring& program, const std::vector<std::wstring>& arguments) {
  std::wstring line = command_line(program, arguments);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
    return make_error(system_error_text(GetLastError()));
  }
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return {};
}

Result<void> open_address(const std::string& url) {
  return start_program(windows_folder(true) + L"\\rundll32.exe", {L"url.dll,FileProtocolHandler", widen(url)});
}

Result<void> show_file_in_folder(const std::string& path) {
  return start_program(windows_folder(false) + L"\\explorer.exe", {L"/select,", widen(path)});
}

}  // namespace zt::win32

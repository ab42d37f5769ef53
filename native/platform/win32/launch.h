// Programs started for the user on Windows: the default browser for an
// address (rundll32 with "url.dll,FileProtocolHandler") and the file browser
// showing a file (explorer with "/select,"). Each argument is quoted by the
// rules the started program's C runtime uses to split its command line, so
// no address or path can add an argument of its own; the programs are named
// by their full paths in the Windows folders, never looked up.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"

namespace zt::win32 {

// One argument as it must appear in a command line for CommandLineToArgvW
// (and the C runtime) to give it back unchanged.
std::wstring quote_argument(std::wstring_view argument);
std::wstring command_line(const std::wstring& program, const std::vector<std::wstring>& arguments);

// Starts `program` (a full path) with `arguments`, without waiting for it;
// its handles are released at once. An error carries the system's text.
Result<void> start_program(const std::wstring& program, const std::vector<std::wstring>& arguments);

// The address must be checked by the caller (core/commands.h does).
Result<void> open_address(const std::string& url);
Result<void> show_file_in_folder(const std::string& path);

}  // namespace zt::win32

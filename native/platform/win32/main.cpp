// zentile.exe: the program's entry on Windows (a GUI program, started
// without a console). Without the WebView2 runtime nothing can be shown: the
// user is told in a message box what to install, and the program exits with
// kNoRuntimeExitCode.
#include <windows.h>

#include <cstdio>
#include <string>

#include "app/application.h"
#include "platform/win32/text.h"
#include "platform/win32/webview2_loader.h"

int main() {
  using namespace zt::win32;
  std::string missing;
  auto loader = WebView2Loader::load(loader_beside_executable());
  if (!loader) {
    missing = loader.error();
  } else if (auto version = loader.value().runtime_version(); !version) {
    missing = version.error();
  }
  if (!missing.empty()) {
    std::fprintf(stderr, "%s\n", missing.c_str());
    MessageBoxW(nullptr, no_runtime_message(missing).c_str(), kNoRuntimeTitle, MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
    return kNoRuntimeExitCode;
  }
  return zt::run_application();
}

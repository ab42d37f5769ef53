// The application's fixed configuration: everything here is built into the
// executable; the program reads no settings of its own.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "core/embedded_files.h"
#include "core/result.h"

namespace zt {

inline constexpr std::string_view kProductName = "Zentile";
inline constexpr std::string_view kIdentifier = "com.zentile.app";

// The shell is served under this origin; index.html is its start document.
inline constexpr std::string_view kAppScheme = "zentile";
inline constexpr std::string_view kAppOrigin = "zentile://app";
inline constexpr std::string_view kPopupScheme = "zt-popup";
// The bridge server's port on 127.0.0.1 (the browser extension posts there).
inline constexpr std::uint16_t kBridgePort = 14233;

// The port this run's bridge listens on (kBridgePort, or the free port tests
// ask for); 0 until it listens and once it stopped. The shell learns it with
// the `get_bridge_port` command. Thread-safe.
std::uint16_t listening_bridge_port();
void set_listening_bridge_port(std::uint16_t port);

// Does the address use the application's own scheme (letter case ignored, as
// URL schemes are)? Only the shell's own view may load such addresses.
bool is_app_scheme_address(std::string_view uri);

struct WindowConfig {
  std::string label = "main";
  std::string title = std::string(kProductName);
  int width = 800;
  int height = 600;
  std::string start_document = "index.html";
  std::string user_agent =
      "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
      "Chrome/130.0.0.0 Safari/537.36";
};

struct UpdaterConfig {
  std::string endpoint = "https://updates.zentile.app/updater.json";
  // Minisign public key, the two-line key file as one Base64 line. Set with
  // the release signing key when the updater ships.
  std::string public_key;
};

struct AppConfig {
  std::string product_name;
  std::string version;
  std::string identifier;
  WindowConfig main_window;
  UpdaterConfig updater;
  ShellFiles shell_files{std::span<const EmbeddedFile>{}};
  std::span<const std::uint8_t> icon_rgba;  // 32 x 32, 4 bytes per pixel
  int icon_size = 32;
  // The bridge's port; tests give 0 (any free port) so that they never meet
  // a running application.
  std::uint16_t bridge_port = kBridgePort;
  std::string web_font_css_host = "https://fonts.googleapis.com";
  std::string web_font_file_host = "https://fonts.gstatic.com";
};

// Checks and assembles the configuration (the embedded shell must hold index.html).
Result<AppConfig> build_config(std::span<const EmbeddedFile> shell_files, std::span<const std::uint8_t> icon_rgba);

// Builds the configuration on a thread with an 8 MiB stack and waits for it.
// Exits the process as the start-up rules say when that is impossible.
AppConfig build_config_on_thread(std::span<const EmbeddedFile> shell_files, std::span<const std::uint8_t> icon_rgba);

// The content-security policy of the shell document for one load; the shell
// may reach the bridge on `bridge_port` (none when 0).
std::string content_security_policy(const AppConfig& config, std::string_view nonce, std::uint16_t bridge_port);

// Gives every <script> tag of the document the nonce attribute.
std::string add_script_nonce(std::string_view html, std::string_view nonce);

// A fresh nonce: 128 random bits, Base64.
std::string make_nonce();

}  // namespace zt

#include "core/config.h"

#include <pthread.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "core/os_random.h"
#include "core/version.h"

namespace zt {

Result<AppConfig> build_config(std::span<const EmbeddedFile> shell_files, std::span<const std::uint8_t> icon_rgba) {
  AppConfig config;
  config.product_name = std::string(kProductName);
  config.version = std::string(kVersion);
  config.identifier = std::string(kIdentifier);
  config.shell_files = ShellFiles(shell_files);
  // The start document is looked up now, so a shell without it fails here and not when the window
  // loads.
  if (!config.shell_files.find(config.main_window.start_document)) {
    return make_error("the embedded shell has no " + config.main_window.start_document);
  }
  // Four bytes per pixel of a square icon: a size of 32 needs 32 * 32 * 4 = 4096 bytes. The cast
  // comes first so that the product is computed in size_t.
  std::size_t icon_bytes = static_cast<std::size_t>(config.icon_size) * config.icon_size * 4;
  if (icon_rgba.size() != icon_bytes) {
    return make_error("the window icon must be " + std::to_string(icon_bytes) + " bytes of RGBA");
  }
  config.icon_rgba = icon_rgba;
  return config;
}

namespace {

// Lives on the stack of build_config_on_thread(). `result` stays empty until the thread has stored
// its outcome.
struct ConfigJob {
  std::span<const EmbeddedFile> files;
  std::span<const std::uint8_t> icon;
  std::optional<Result<AppConfig>> result;
};

void* config_thread_main(void* arg) {
  auto* job = static_cast<ConfigJob*>(arg);
  job->result.emplace(build_config(job->files, job->icon));
  return nullptr;
}

}  // namespace

AppConfig build_config_on_thread(std::span<const EmbeddedFile> shell_files, std::span<const std::uint8_t> icon_rgba) {
  ConfigJob job{shell_files, icon_rgba, std::nullopt};
  pthread_attr_t attr;
  pthread_t thread;
  // The chain stops at the first call that fails; 8u << 20 is 8388608 bytes.
  bool started = pthread_attr_init(&attr) == 0 && pthread_attr_setstacksize(&attr, 8u << 20) == 0 &&
                 pthread_create(&thread, &attr, config_thread_main, &job) == 0;
  pthread_attr_destroy(&attr);
  if (!started) {
    std::fputs("unable to create thread with 8MiB stack\n", stderr);
    std::abort();
  }
  // The thread writes into `job` on this stack frame, so it must have ended before the result is
  // read or the function returns.
  pthread_join(thread, nullptr);
  if (!job.result || !job.result->ok()) {
    std::fprintf(stderr, "error while building the application configuration: %s\n",
                 job.result ? job.result->error().c_str() : "the configuration thread failed");
    std::exit(101);
  }
  return std::move(job.result->value());
}

namespace {
// 0 means that no port has been set. Atomic, so one thread may store the port while others read
// it.
std::atomic<std::uint16_t> g_listening_bridge_port{0};
}  // namespace

std::uint16_t listening_bridge_port() { return g_listening_bridge_port.load(); }
void set_listening_bridge_port(std::uint16_t port) { g_listening_bridge_port.store(port); }

std::string content_security_policy(const AppConfig& config, std::string_view nonce, std::uint16_t bridge_port) {
  std::string csp;
  csp += "default-src 'self'; ";
  csp += "script-src 'self' 'nonce-" + std::string(nonce) + "'; ";
  csp += "style-src 'self' 'unsafe-inline' " + config.web_font_css_host + "; ";
  csp += "font-src 'self' " + config.web_font_file_host + "; ";
  csp += "img-src 'self' data: https:; ";
  csp += "connect-src 'self'";
  // The bridge's port makes it a separate origin that 'self' does not cover, so without this entry
  // the page could not connect to it. With port 0 only 'self' remains.
  if (bridge_port != 0) csp += " http://127.0.0.1:" + std::to_string(bridge_port);
  csp += "; ";
  csp += "object-src 'none'; base-uri 'self'; form-action 'self'";
  return csp;
}

std::string add_script_nonce(std::string_view html, std::string_view nonce) {
  std::string out;
  out.reserve(html.size() + 64);
  const std::string attr = " nonce=\"" + std::string(nonce) + "\"";
  std::size_t pos = 0;
  // Copies the text up to and including each "<script", then adds the attribute if a real tag
  // follows: "<script src=x>" gains the nonce before " src", while "<scripts>" is copied
  // unchanged.
  while (pos < html.size()) {
    std::size_t hit = html.find("<script", pos);
    if (hit == std::string_view::npos) break;
    std::size_t after = hit + 7;
    out.append(html.substr(pos, after - pos));
    // Only a real tag: "<script" followed by white space or ">".
    if (after < html.size() && (html[after] == '>' || html[after] == ' ' || html[after] == '\n' ||
                                html[after] == '\t' || html[after] == '\r')) {
      out += attr;
    }
    pos = after;
  }
  out.append(html.substr(pos));
  return out;
}

std::string make_nonce() {
  std::uint8_t bytes[16];
  os_random_bytes(bytes);
  static constexpr char kB64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (std::size_t i = 0; i < sizeof bytes; i += 3) {
    unsigned v = bytes[i] << 16;
    if (i + 1 < sizeof bytes) v |= bytes[i + 1] << 8;
    if (i + 2 < sizeof bytes) v |= bytes[i + 2];
    out += kB64[(v >> 18) & 63];
    out += kB64[(v >> 12) & 63];
    out += (i + 1 < sizeof bytes) ? kB64[(v >> 6) & 63] : '=';
    out += (i + 2 < sizeof bytes) ? kB64[v & 63] : '=';
  }
  return out;
}

bool is_app_scheme_address(std::string_view uri) {
  // Leading white space and control characters are dropped by URL parsers.
  std::size_t start = 0;
  while (start < uri.size() && static_cast<unsigned char>(uri[start]) <= 0x20) ++start;
  uri.remove_prefix(start);
  const std::string_view scheme = kAppScheme;
  // Being longer than the scheme guarantees that the index of the colon exists.
  if (uri.size() <= scheme.size() || uri[scheme.size()] != ':') return false;
  for (std::size_t i = 0; i < scheme.size(); ++i) {
    char c = uri[i];
    // Only the address is folded, so kAppScheme itself has to be lower case.
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != scheme[i]) return false;
  }
  return true;
}

}  // namespace zt

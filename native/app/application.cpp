/*
 * Serves the shell's files to the window, runs the bridge server beside it and ties both to the
 * window layer. run_application builds the configuration, registers the handlers on the layer,
 * runs the event loop and stops the bridge afterwards, whether the loop succeeded or not. The
 * bound port links the two halves: Services publishes it once the server is made, and
 * serve_shell_file passes it to the start document's security policy, so a document served earlier
 * is built with the previous value.
 */
#include "app/application.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include "bridge/server.h"
#include "core/commands.h"
#include "core/output.h"
#include "core/updater.h"
#ifndef _WIN32
#include "updater/curl_fetcher.h"
#endif

namespace zt {

SchemeResponse serve_shell_file(const AppConfig& config, const SchemeRequest& request) {
  std::string path = request.path;
  // The lookup and the start document test below need the bare path: "a.html?v=2#top" becomes
  // "a.html", and "?v=2" becomes empty and so the start document.
  if (auto q = path.find_first_of("?#"); q != std::string::npos) path.resize(q);
  if (path.empty()) path = config.main_window.start_document;
  auto contents = config.shell_files.read(path);
  if (!contents) return SchemeResponse{404, "text/plain; charset=utf-8", "Not found", {}};

  SchemeResponse response;
  response.content_type = std::string(mime_type_for(path));
  // "text/html" becomes "text/html; charset=utf-8", while "image/png" stays as it is.
  if (response.content_type.starts_with("text/") || response.content_type == "application/json") {
    response.content_type += "; charset=utf-8";
  }
  response.headers.emplace_back("Content-Type", response.content_type);
  response.headers.emplace_back("Cache-Control", "no-store");
  if (path == config.main_window.start_document) {
    // Body and header must carry the same nonce, or the browser refuses the document's scripts.
    std::string nonce = make_nonce();
    response.body = add_script_nonce(contents.value(), nonce);
    response.headers.emplace_back("Content-Security-Policy",
                                  content_security_policy(config, nonce, listening_bridge_port()));
  } else {
    response.body = std::move(contents.value());
  }
  return response;
}

SchemeResponse serve_popup(const SchemeRequest&) { return SchemeResponse{204, "", "", {}}; }

namespace {

class Services final : public AppServices {
 public:
  void start(AppHandle app, std::uint16_t port) {
    std::lock_guard lock(m_mutex);
    bridge::ServerOptions options;
    options.port = port;
    m_bridge = std::make_unique<bridge::BridgeServer>(std::move(app), options);
    // Publishes the port the server reports, not the one requested; if the constructor throws,
    // nothing is published.
    set_listening_bridge_port(m_bridge->port());
  }
  void stop() override {
    // Ownership leaves m_bridge under the lock, but the join happens after its release, so a
    // bridge thread calling bridge_port() meanwhile cannot deadlock. A second call finds null and
    // does nothing, which lets the destructor repeat it.
    std::unique_ptr<bridge::BridgeServer> bridge;
    {
      std::lock_guard lock(m_mutex);
      bridge = std::move(m_bridge);
      set_listening_bridge_port(0);
    }
    if (bridge) bridge->stop();
  }
  std::uint16_t bridge_port() const override {
    std::lock_guard lock(m_mutex);
    return m_bridge ? m_bridge->port() : 0;
  }
  ~Services() override { stop(); }

 private:
  mutable std::mutex m_mutex;
  std::unique_ptr<bridge::BridgeServer> m_bridge;
};

}  // namespace

std::shared_ptr<AppServices> register_application(WindowLayer& layer, const AppConfig& config) {
  auto services = std::make_shared<Services>();
  layer.register_scheme(std::string(kPopupScheme), serve_popup);
  // The handler keeps a reference, so config must outlive the layer.
  layer.register_scheme(std::string(kAppScheme),
                        [&config](const SchemeRequest& r) { return serve_shell_file(config, r); });
#ifdef _WIN32
  // The updater's HTTPS and self-replacing steps are libcurl's and POSIX's.
  write_line("updates are off: Windows has no updater yet");
#else
  // Updating is optional: when it cannot work here (no signing key, a system
  // install that the package manager updates), the application runs without it.
  std::shared_ptr<Updater> updater = make_app_updater(config);
  if (!updater->enabled()) write_line(updater->disabled_reason());
  for (const auto& name : updater->removed_leftovers()) {
    write_line("removed " + name + ", left behind by an update that did not finish");
  }
  // The move empties updater, so its reads come first.
  layer.set_updater(std::move(updater));
#endif
  layer.set_webview_event_log([](const std::string& label, const std::string& event) {
    write_line("Evento de webview " + label + ": " + event);
  });
  layer.set_setup([services, port = config.bridge_port](AppHandle app) -> Result<void> {
    try {
      services->start(std::move(app), port);
    } catch (const std::system_error& e) {
      // Without the bridge thread the application cannot run as designed.
      std::fprintf(stderr, "failed to start the bridge thread: %s\n", e.what());
      std::abort();
    }
    return {};
  });
  layer.set_command_dispatcher([&layer](std::string_view command, const nlohmann::json& args) {
    return dispatch_command(layer.host_ops(), command, args);
  });
  return services;
}

int run_application() {
  // Tools read our lines while the application runs: flush each at once.
#ifdef _WIN32
  // Windows' C runtime has no line buffering: no buffering at all instead.
  std::setvbuf(stdout, nullptr, _IONBF, 0);
#else
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
#endif
  // Declared before the layer, so destroyed after it, as the handlers' reference requires.
  AppConfig config = build_config_on_thread(embedded_shell_files(), window_icon_rgba());
  auto layer = create_window_layer();
  auto services = register_application(*layer, config);
  auto ran = layer->run(config);
  // No request reaches the application once its window is gone.
  services->stop();
  // Checked only after the stop, so a failed run also joins the bridge thread.
  if (!ran) {
    std::fprintf(stderr, "error while running the application: %s\n", ran.error().c_str());
    return 101;
  }
  return 0;
}

}  // namespace zt

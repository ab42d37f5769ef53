/*
 * Builds WebKit contexts whose cookies and memory limits are fixed before any view uses them, and
 * answers requests for the application's own schemes from memory. A scheme request travels from
 * the callback that register_schemes installs to handle_scheme_request, which checks the asking
 * view, calls the entry's handler and wraps the returned body in a stream for the engine. WebKit
 * is given raw pointers to the scheme entries, so these must outlive the contexts they are
 * registered with. The network limit is process-wide and has to be set before the first context is
 * made.
 */
#include "platform/gtk/web_engine.h"

#include <libsoup/soup.h>

#include "platform/gtk/callback_data.h"

namespace zt::gtk {

void set_network_memory_limit(const EngineTuning& tuning) {
  // Zero or a negative limit leaves the engine's own default in force.
  if (tuning.network_memory_limit_mib <= 0) return;
  g_autoptr(WebKitMemoryPressureSettings) net = webkit_memory_pressure_settings_new();
  webkit_memory_pressure_settings_set_memory_limit(net, tuning.network_memory_limit_mib);
  webkit_website_data_manager_set_memory_pressure_settings(net);
}

GObjectPtr<WebKitWebContext> make_web_context(const EngineTuning& tuning, const char* data_dir, const char* cache_dir) {
  auto manager = adopt(
      webkit_website_data_manager_new("base-data-directory", data_dir, "base-cache-directory", cache_dir, nullptr));
  // The engine keeps cookies in memory unless told where to store them: a
  // site signed in to stays signed in after a restart only with this.
  g_mkdir_with_parents(data_dir, 0700);
  // The directory is created just above because SQLite creates a missing file but not a missing
  // folder. Mode 0700 keeps a newly created folder, and so the cookies, readable by its owner
  // alone; a folder that already exists keeps its mode.
  GCharPtr cookies(g_build_filename(data_dir, "cookies.sqlite", nullptr));
  webkit_cookie_manager_set_persistent_storage(webkit_website_data_manager_get_cookie_manager(manager.get()),
                                               cookies.get(), WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
  // The web processes' memory limits go with the context, to each process
  // when it starts.
  GObjectPtr<WebKitWebContext> context;
  // One positive value is enough to take this branch, and the others stay at the engine's
  // defaults: a limit of 512 with both thresholds at 0 sets the limit alone. The settings are a
  // construct-only property, hence g_object_new here in place of the shorter constructor used
  // below.
  if (tuning.web_memory_limit_mib > 0 || tuning.web_conservative_threshold > 0 || tuning.web_strict_threshold > 0) {
    g_autoptr(WebKitMemoryPressureSettings) web = webkit_memory_pressure_settings_new();
    if (tuning.web_memory_limit_mib > 0) {
      webkit_memory_pressure_settings_set_memory_limit(web, tuning.web_memory_limit_mib);
    }
    if (tuning.web_conservative_threshold > 0) {
      webkit_memory_pressure_settings_set_conservative_threshold(web, tuning.web_conservative_threshold);
    }
    if (tuning.web_strict_threshold > 0) {
      webkit_memory_pressure_settings_set_strict_threshold(web, tuning.web_strict_threshold);
    }
    context = adopt(WEBKIT_WEB_CONTEXT(g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager", manager.get(),
                                                    "memory-pressure-settings", web, nullptr)));
  } else {
    context = adopt(webkit_web_context_new_with_website_data_manager(manager.get()));
  }
  // Whatever is neither of the two document models falls through to the web browser model, which
  // caches the most.
  webkit_web_context_set_cache_model(context.get(), tuning.cache_model == EngineTuning::CacheModel::DocumentViewer
                                                        ? WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER
                                                    : tuning.cache_model == EngineTuning::CacheModel::DocumentBrowser
                                                        ? WEBKIT_CACHE_MODEL_DOCUMENT_BROWSER
                                                        : WEBKIT_CACHE_MODEL_WEB_BROWSER);
  return context;
}

GObjectPtr<WebKitSettings> make_shell_settings(const std::string& user_agent) {
  auto settings = adopt(webkit_settings_new());
  // Accelerated compositing on a software GL stack leaves grey patches where
  // child views move, and almost doubles memory.
  webkit_settings_set_hardware_acceleration_policy(settings.get(), WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  webkit_settings_set_user_agent(settings.get(), user_agent.c_str());
  return settings;
}

GObjectPtr<WebKitSettings> make_page_settings() {
  auto settings = adopt(webkit_settings_new());
  webkit_settings_set_hardware_acceleration_policy(settings.get(), WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  // Scripts may ask for a window without a user gesture. With this off the engine drops such
  // requests itself, before the application hears of them.
  webkit_settings_set_javascript_can_open_windows_automatically(settings.get(), TRUE);
  return settings;
}

namespace {

// Answers one request in a single pass: each path finishes the request exactly once, with an error
// or with a response. The handler runs synchronously, so a slow one holds up the thread that
// delivers the requests.
void handle_scheme_request(WebKitURISchemeRequest* request, const SchemeEntry& entry) {
  if (entry.main_view_only) {
    // Whatever asks (a navigation, an iframe, a fetch, a redirect, a worker),
    // only requests made on behalf of the shell's own view are answered.
    WebKitWebView* requester = webkit_uri_scheme_request_get_web_view(request);
    // The shell pointer is read through its slot at each request, so schemes can be registered
    // before the shell's view exists; until the slot is filled every request to such an entry is
    // refused. A request with no view of its own is refused too, since null never equals the
    // shell. An entry with main_view_only must have its slot address set, because it is
    // dereferenced unchecked.
    if (!*entry.shell || requester != *entry.shell) {
      GErrorPtr error(g_error_new_literal(G_IO_ERROR, G_IO_ERROR_PERMISSION_DENIED,
                                          "the application's own pages are not available here"));
      webkit_uri_scheme_request_finish_error(request, error.get());
      return;
    }
  }
  const SchemeHandler& handler = entry.handler;
  SchemeRequest req;
  req.uri = webkit_uri_scheme_request_get_uri(request);
  // Handlers get a path without leading slashes: "/assets/app.js" becomes "assets/app.js", and "/"
  // becomes empty, which the handler has to treat as the root.
  const char* path = webkit_uri_scheme_request_get_path(request);
  req.path = path ? path : "";
  while (!req.path.empty() && req.path.front() == '/') req.path.erase(0, 1);
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  req.method = method ? method : "GET";

  SchemeResponse res = handler(req);
  // The body moves to the heap before its address is taken, because the engine may read the stream
  // after this function has returned. From here on res.body is spent, while the status, type and
  // headers of res are still used below.
  gpointer boxed_body = box(std::move(res.body));
  const std::string& body = peek<std::string>(boxed_body);
  auto stream =
      adopt(g_memory_input_stream_new_from_data(body.data(), static_cast<gssize>(body.size()), [](gpointer) {}));
  // The stream does not copy; the string lives as long as the stream.
  g_object_set_data_full(G_OBJECT(stream.get()), "zt-body", boxed_body, release<std::string>);
  // The length is passed explicitly here and to the stream, so a body with zero bytes in it is
  // sent whole.
  auto response = adopt(webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(body.size())));
  webkit_uri_scheme_response_set_status(response.get(), static_cast<guint>(res.status), nullptr);
  if (!res.content_type.empty()) webkit_uri_scheme_response_set_content_type(response.get(), res.content_type.c_str());
  if (!res.headers.empty()) {
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    // Appending keeps repeated names, so a handler can send the same header twice.
    for (const auto& [name, value] : res.headers) soup_message_headers_append(headers, name.c_str(), value.c_str());
    webkit_uri_scheme_response_set_http_headers(response.get(), headers);  // takes ownership
  }
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

}  // namespace

// The callback data is the address of the entry itself. Each entry sits behind a unique_ptr, so
// that address holds even if the vector reallocates. No destroy function is given, which leaves
// ownership with the caller.
void register_schemes(WebKitWebContext* context, const std::vector<std::unique_ptr<SchemeEntry>>& entries) {
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  for (const auto& entry : entries) {
    webkit_web_context_register_uri_scheme(
        context, entry->scheme.c_str(),
        [](WebKitURISchemeRequest* request, gpointer data) {
          handle_scheme_request(request, *static_cast<const SchemeEntry*>(data));
        },
        entry.get(), nullptr);
    // A secure scheme is not treated as mixed content when it meets https, and a CORS-enabled one
    // can be the target of cross-origin requests, still subject to the response's CORS headers.
    webkit_security_manager_register_uri_scheme_as_secure(security, entry->scheme.c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, entry->scheme.c_str());
  }
}

}  // namespace zt::gtk

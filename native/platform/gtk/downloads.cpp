#include "platform/gtk/downloads.h"

#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <utility>

#include "core/config.h"
#include "core/download_names.h"
#include "core/shell_notices.h"
#include "platform/gtk/callback_data.h"
#include "platform/gtk/gobject_ptr.h"

namespace zt::gtk {

namespace {

constexpr const char* kOriginKey = "zt-download-origin";

// One download state hook: the path read when the download started.
struct DownloadWatch {
  AppHandle app;
  std::string path;
  bool failed = false;
};

// Destinations handed out and not yet finished, so that two downloads of the
// same name at once get different files.
std::set<std::string>& reserved_destinations() {
  static std::set<std::string> paths;
  return paths;
}

std::string download_folder() {
  const char* special = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
  GCharPtr folder(special ? g_strdup(special) : g_build_filename(g_get_home_dir(), "Downloads", nullptr));
  g_mkdir_with_parents(folder.get(), 0755);
  return folder.get();
}

// WebKitGTK writes a download into its destination's name followed by
// ".wkdownload" and renames it when done, so the name leaves room for that
// suffix within the file system's bound.
constexpr std::size_t kEngineTemporarySuffixBytes = std::string_view(".wkdownload").size();

// The suggested name, then "name (1).ext", "name (2).ext" ... the first
// that is free, each short enough for the file system.
std::string unique_destination(const std::string& folder, const char* suggested) {
  for (int n = 0;; ++n) {
    const std::string file =
        download_file_name(suggested ? suggested : "", n, kMaxFileNameBytes - kEngineTemporarySuffixBytes);
    GCharPtr path(g_build_filename(folder.c_str(), file.c_str(), nullptr));
    if (!reserved_destinations().contains(path.get()) && !g_file_test(path.get(), G_FILE_TEST_EXISTS)) {
      return path.get();
    }
  }
}

void watch_download(WebKitDownload* download, DownloadWatch watch) {
  // The watch lives as long as the download (freed with the last handler).
  using SharedWatch = std::shared_ptr<DownloadWatch>;
  auto shared = std::make_shared<DownloadWatch>(std::move(watch));
  g_signal_connect_data(download, "failed", G_CALLBACK(+[](WebKitDownload*, GError*, gpointer data) {
                          auto& w = *peek<SharedWatch>(data);
                          w.failed = true;
                          (void)emit(w.app, bus_event::download_ended(w.path, DownloadEnd::Interrupted));
                        }),
                        box(shared), release_closure<SharedWatch>, G_CONNECT_DEFAULT);
  // A failed download finishes too; only a clean finish is completed.
  g_signal_connect_data(download, "finished", G_CALLBACK(+[](WebKitDownload*, gpointer data) {
                          auto& w = *peek<SharedWatch>(data);
                          if (!w.failed) (void)emit(w.app, bus_event::download_ended(w.path, DownloadEnd::Completed));
                        }),
                        box(std::move(shared)), release_closure<SharedWatch>, G_CONNECT_DEFAULT);
}

// WebKitGTK's own choice, when nobody decides, is the suggested name in the
// download folder (or the home folder when none is configured), and the
// download fails when that file exists. Downloads here behave like those of
// a desktop browser instead: the download folder (~/Downloads by default)
// and a free name. This is also the moment the file path is known, so the
// download hooks report the start here.
gboolean on_decide_destination(WebKitDownload* download, const char* suggested, gpointer) {
  std::string path = unique_destination(download_folder(), suggested);
  GCharPtr uri(g_filename_to_uri(path.c_str(), nullptr, nullptr));
  if (!uri) return FALSE;  // leave it to WebKit
  webkit_download_set_destination(download, uri.get());
  reserved_destinations().insert(path);
  g_signal_connect_data(download, "finished", G_CALLBACK(+[](WebKitDownload*, gpointer data) {
                          reserved_destinations().erase(peek<std::string>(data));
                        }),
                        box(path), release_closure<std::string>, G_CONNECT_DEFAULT);

  auto* origin = static_cast<DownloadOrigin*>(g_object_get_data(G_OBJECT(download), kOriginKey));
  if (!origin) return TRUE;
  WebKitURIRequest* request = webkit_download_get_request(download);
  const char* address = request ? webkit_uri_request_get_uri(request) : nullptr;
  (void)emit(origin->app,
             bus_event::download_started(path, address && g_utf8_validate(address, -1, nullptr) ? address : "",
                                         origin->label, origin->had_document));
  watch_download(download, DownloadWatch{origin->app, path, false});
  return TRUE;
}

void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer data) {
  g_signal_connect(download, "decide-destination", G_CALLBACK(on_decide_destination), nullptr);
  WebKitWebView* view = webkit_download_get_web_view(download);
  if (!view) return;
  // The origin is read now: the view may be gone when the destination is asked for.
  std::optional<DownloadOrigin> origin = peek<DownloadOriginOf>(data)(view);
  if (!origin) return;
  g_object_set_data_full(G_OBJECT(download), kOriginKey, box(std::move(*origin)), release<DownloadOrigin>);
}

}  // namespace

SignalConnection attach_download_dispatch(WebKitWebContext* context, DownloadOriginOf origin_of) {
  return SignalConnection(
      context, g_signal_connect_data(context, "download-started", G_CALLBACK(on_download_started),
                                     box(std::move(origin_of)), release_closure<DownloadOriginOf>, G_CONNECT_DEFAULT));
}

}  // namespace zt::gtk

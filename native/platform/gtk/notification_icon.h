// The icon a page gives its notification (`new Notification(title, { icon })`),
// which the engine does not hand over: a script of the host in the page's
// own world names it to the host before the notification is made, and the
// host fetches it, decodes it and sends the pixels with the Notify call.
#pragma once

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <libsoup/soup.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "platform/gtk/gobject_ptr.h"

namespace zt::gtk {

// The channel the script posts on, in the pages' main world: pages see it
// and can post anything on it, so what comes is checked like any page input.
inline constexpr const char* kNotificationIconChannel = "ztNotificationIcon";

// The script, run at document start in every frame of a child view: it wraps
// the page's Notification so that making one with an icon, once the site is
// allowed, first posts {title, body, tag, icon} (the icon as an absolute
// address) on the channel, and the engine's notification is made without
// that icon (the page still reads it). Everything else of the page's API is
// the engine's own.
const char* notification_icon_script();

// An icon's bytes as an image of at most kIconSideMax on each side: only
// PNG, JPEG, GIF, ICO and BMP are read (the format is told by the bytes,
// never by what the page says), and a picture of more than 2048 x 2048 is
// refused. Null for anything that cannot be read.
GObjectPtr<GdkPixbuf> decode_icon(const guint8* data, std::size_t size);

// The freedesktop "image-data" hint's value, (iiibiiay), floating.
GVariant* image_data_hint(GdkPixbuf* image);

// Gets icons: data: addresses are decoded, http(s) ones fetched on a session
// of its own: no cookies, no cache, a 5 s timeout, redirects only to
// http(s), at most kIconBytesMax bytes read. Nothing else is fetched.
class IconFetcher {
 public:
  using Done = std::function<void(GObjectPtr<GdkPixbuf>)>;
  IconFetcher();
  // Fetches still running are cancelled; their `done` never runs.
  ~IconFetcher();
  IconFetcher(const IconFetcher&) = delete;
  IconFetcher& operator=(const IconFetcher&) = delete;

  // `done` runs once, later on the main loop, with the decoded icon or null
  // (not an address taken, the fetch failed, or what came is not an icon),
  // unless cancel() comes first. Answers the fetch's id.
  std::uint64_t fetch(const std::string& url, Done done);
  void cancel(std::uint64_t id);

 private:
  struct Fetch;
  static void on_sent(GObject* source, GAsyncResult* result, gpointer data);
  static void on_read(GObject* source, GAsyncResult* result, gpointer data);
  static void read_more(const std::shared_ptr<Fetch>& fetch);
  static void deliver_later(const std::shared_ptr<Fetch>& fetch);
  // Hands the fetch's image (null: none) to its `done`, unless it was cancelled.
  static void finish(const std::shared_ptr<Fetch>& fetch);

  GObjectPtr<SoupSession> m_session;
  std::map<std::uint64_t, std::shared_ptr<Fetch>> m_fetches;
  std::uint64_t m_next = 0;
};

}  // namespace zt::gtk

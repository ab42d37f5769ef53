#include "platform/gtk/notification_icon.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <utility>

#include "core/desktop_notifications.h"
#include "platform/gtk/callback_data.h"

namespace zt::gtk {

namespace {

// What the wrapper calls is taken before the page's first script runs. A
// page that meddles with it can only change what is posted for its own
// notification, as it can by posting on the channel itself; the host checks
// every message. It reads the page's arguments only as the engine does (no
// conversion that runs page code), and whatever happens in it, the engine's
// constructor runs with the page's own arguments, but for an icon it named:
// that is hidden from the engine, which would otherwise load it itself and
// hold the notification back until that load ends, however long it takes
// (the page still reads it as `icon`). A Proxy keeps the rest as it was: the
// static permission and requestPermission, the prototype, instanceof,
// subclasses.
constexpr const char* kScript = R"js((() => {
  'use strict';
  const Real = window.Notification;
  const handlers = window.webkit && window.webkit.messageHandlers;
  const channel = handlers && handlers.ztNotificationIcon;
  if (typeof Real !== 'function' || !channel) return;
  const apply = Reflect.apply;
  const construct = Reflect.construct;
  const get = Reflect.get;
  const slice = Array.prototype.slice;
  const Wrapper = Proxy;
  const post = channel.postMessage;
  const permission = Object.getOwnPropertyDescriptor(Real, 'permission');
  const iconOf = Object.getOwnPropertyDescriptor(Real.prototype, 'icon');
  const baseURI = Object.getOwnPropertyDescriptor(Node.prototype, 'baseURI').get;
  const href = Object.getOwnPropertyDescriptor(URL.prototype, 'href').get;
  const Address = URL;
  const toText = String;
  const doc = document;
  const icons = new WeakMap();
  const { get: iconGet, has: iconHas, set: iconSet } = WeakMap.prototype;
  const text = (v) => (v !== null && (typeof v === 'object' || typeof v === 'function')) || typeof v === 'symbol'
    ? null : toText(v);
  // The icon's address once it is posted; undefined when there is none.
  const named = (args) => {
    const options = args[1];
    if (args.length < 1 || options === null || typeof options !== 'object') return undefined;
    if (permission && permission.get && apply(permission.get, Real, []) !== 'granted') return undefined;
    const icon = options.icon;
    if (typeof icon !== 'string' || icon === '') return undefined;
    const title = text(args[0]);
    const body = options.body === undefined ? '' : text(options.body);
    const tag = options.tag === undefined ? '' : text(options.tag);
    if (title === null || body === null || tag === null) return undefined;
    const address = apply(href, new Address(icon, apply(baseURI, doc, [])), []);
    apply(post, channel, [{ title, body, tag, icon: address }]);
    return address;
  };
  const withoutIcon = (options) => new Wrapper(options, {
    get: (target, key, receiver) => (key === 'icon' ? undefined : get(target, key, receiver)),
  });
  const Notification = new Wrapper(Real, {
    construct(target, args, newTarget) {
      let address;
      let passed = args;
      try {
        address = named(args);
        if (address !== undefined) {
          passed = apply(slice, args, []);
          passed[1] = withoutIcon(args[1]);
        }
      } catch (e) { /* the engine's constructor says what is wrong */ }
      const made = construct(target, passed, newTarget === Notification ? target : newTarget);
      if (address !== undefined) apply(iconSet, icons, [made, address]);
      return made;
    },
  });
  if (iconOf && iconOf.get && iconOf.configurable) {
    const engineIcon = iconOf.get;
    Object.defineProperty(Real.prototype, 'icon', {
      configurable: true,
      enumerable: iconOf.enumerable,
      get: { icon() { return apply(iconHas, icons, [this]) ? apply(iconGet, icons, [this]) : apply(engineIcon, this, []); } }.icon,
    });
  }
  Real.prototype.constructor = Notification;
  window.Notification = Notification;
})();
)js";

// More pixels than this is not an icon, and is not decoded.
constexpr int kDecodeSideMax = 2048;
constexpr int kIconTimeoutSeconds = 5;
constexpr gsize kReadChunk = 64 * 1024;

bool starts(const guint8* data, std::size_t size, std::string_view magic, std::size_t at = 0) {
  return size >= at + magic.size() && std::memcmp(data + at, magic.data(), magic.size()) == 0;
}

// The format the bytes are in, as the loader names it; null for one not read.
const char* format_of(const guint8* data, std::size_t size) {
  using namespace std::string_view_literals;
  if (starts(data, size, "\x89PNG\r\n\x1a\n"sv)) return "png";
  if (starts(data, size, "\xff\xd8\xff"sv)) return "jpeg";
  if (starts(data, size, "GIF87a"sv) || starts(data, size, "GIF89a"sv)) return "gif";
  if (starts(data, size, "\x00\x00\x01\x00"sv)) return "ico";
  if (starts(data, size, "BM"sv)) return "bmp";
  return nullptr;
}

void on_size_prepared(GdkPixbufLoader* loader, int width, int height, gpointer data) {
  auto* refused = static_cast<bool*>(data);
  if (width <= 0 || height <= 0 || width > kDecodeSideMax || height > kDecodeSideMax) {
    // A loader told a size of zero stops.
    *refused = true;
    gdk_pixbuf_loader_set_size(loader, 0, 0);
    return;
  }
  if (width <= kIconSideMax && height <= kIconSideMax) return;
  // Loaders that can decode at a smaller size do.
  const double scale = static_cast<double>(kIconSideMax) / std::max(width, height);
  gdk_pixbuf_loader_set_size(loader, std::max(1, static_cast<int>(width * scale)),
                             std::max(1, static_cast<int>(height * scale)));
}

}  // namespace

const char* notification_icon_script() { return kScript; }

GObjectPtr<GdkPixbuf> decode_icon(const guint8* data, std::size_t size) {
  const char* format = format_of(data, size);
  if (!format) return nullptr;
  GError* raw = nullptr;
  auto loader = adopt(gdk_pixbuf_loader_new_with_type(format, &raw));
  GErrorPtr error(raw);
  if (!loader) return nullptr;
  bool refused = false;
  g_signal_connect(loader.get(), "size-prepared", G_CALLBACK(on_size_prepared), &refused);
  // A loader that fails to take the bytes closes itself.
  if (!gdk_pixbuf_loader_write(loader.get(), data, size, nullptr)) return nullptr;
  const bool closed = gdk_pixbuf_loader_close(loader.get(), nullptr) != FALSE;
  GdkPixbuf* image = gdk_pixbuf_loader_get_pixbuf(loader.get());
  if (!closed || refused || !image) return nullptr;
  if (gdk_pixbuf_get_colorspace(image) != GDK_COLORSPACE_RGB || gdk_pixbuf_get_bits_per_sample(image) != 8) {
    return nullptr;
  }
  const int width = gdk_pixbuf_get_width(image), height = gdk_pixbuf_get_height(image);
  if (width <= kIconSideMax && height <= kIconSideMax) return GObjectPtr<GdkPixbuf>(GDK_PIXBUF(g_object_ref(image)));
  const double scale = static_cast<double>(kIconSideMax) / std::max(width, height);
  return adopt(gdk_pixbuf_scale_simple(image, std::max(1, static_cast<int>(width * scale)),
                                       std::max(1, static_cast<int>(height * scale)), GDK_INTERP_BILINEAR));
}

GVariant* image_data_hint(GdkPixbuf* image) {
  GVariant* pixels = g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, gdk_pixbuf_read_pixels(image),
                                               gdk_pixbuf_get_byte_length(image), 1);
  return g_variant_new("(iiibii@ay)", gdk_pixbuf_get_width(image), gdk_pixbuf_get_height(image),
                       gdk_pixbuf_get_rowstride(image), gdk_pixbuf_get_has_alpha(image),
                       gdk_pixbuf_get_bits_per_sample(image), gdk_pixbuf_get_n_channels(image), pixels);
}

// One icon being fetched. Its async steps hold it; `live` is false once the
// fetch is cancelled (or its fetcher went), after which nothing of the
// fetcher is touched.
struct IconFetcher::Fetch {
  IconFetcher* owner = nullptr;
  std::uint64_t id = 0;
  bool live = true;
  // A redirect went to something other than http(s).
  bool refused = false;
  Done done;
  GObjectPtr<GCancellable> cancel;
  GObjectPtr<SoupMessage> message;
  GObjectPtr<GInputStream> body;
  std::string bytes;
  GObjectPtr<GdkPixbuf> image;
};

void IconFetcher::deliver_later(const std::shared_ptr<Fetch>& fetch) {
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      +[](gpointer data) -> gboolean {
        finish(peek<std::shared_ptr<Fetch>>(data));
        return G_SOURCE_REMOVE;
      },
      box(fetch), release<std::shared_ptr<Fetch>>);
}

IconFetcher::IconFetcher()
    : m_session(adopt(soup_session_new_with_options("timeout", kIconTimeoutSeconds, "idle-timeout", kIconTimeoutSeconds,
                                                    nullptr))) {
  // A new session has no cookie jar and no cache: none is added.
}

IconFetcher::~IconFetcher() {
  for (auto& [id, fetch] : m_fetches) {
    fetch->live = false;
    g_cancellable_cancel(fetch->cancel.get());
  }
  m_fetches.clear();
  soup_session_abort(m_session.get());
}

std::uint64_t IconFetcher::fetch(const std::string& url, Done done) {
  auto fetch = std::make_shared<Fetch>();
  fetch->owner = this;
  fetch->id = ++m_next;
  fetch->done = std::move(done);
  fetch->cancel = adopt(g_cancellable_new());
  m_fetches.emplace(fetch->id, fetch);
  const IconSource source = notification_icon_source(url);
  if (source == IconSource::data) {
    // Decoded at once; the answer still comes later, as for any other.
    GBytes* bytes = soup_uri_decode_data_uri(url.c_str(), nullptr);
    if (bytes) {
      gsize size = 0;
      const auto* data = static_cast<const guint8*>(g_bytes_get_data(bytes, &size));
      fetch->image = decode_icon(data, size);
      g_bytes_unref(bytes);
    }
    deliver_later(fetch);
    return fetch->id;
  }
  if (source == IconSource::http) fetch->message = adopt(soup_message_new(SOUP_METHOD_GET, url.c_str()));
  if (!fetch->message) {
    deliver_later(fetch);
    return fetch->id;
  }
  // Each redirect restarts the message at its new address.
  g_signal_connect(
      fetch->message.get(), "restarted", G_CALLBACK(+[](SoupMessage* message, gpointer data) {
        auto* f = static_cast<Fetch*>(data);
        const char* scheme = g_uri_get_scheme(soup_message_get_uri(message));
        if (scheme && (g_ascii_strcasecmp(scheme, "http") == 0 || g_ascii_strcasecmp(scheme, "https") == 0)) {
          return;
        }
        f->refused = true;
        g_cancellable_cancel(f->cancel.get());
      }),
      fetch.get());
  soup_session_send_async(m_session.get(), fetch->message.get(), G_PRIORITY_DEFAULT, fetch->cancel.get(), on_sent,
                          box(fetch));
  return fetch->id;
}

void IconFetcher::cancel(std::uint64_t id) {
  auto it = m_fetches.find(id);
  if (it == m_fetches.end()) return;
  std::shared_ptr<Fetch> fetch = std::move(it->second);
  m_fetches.erase(it);
  fetch->live = false;
  g_cancellable_cancel(fetch->cancel.get());
}

void IconFetcher::on_sent(GObject* source, GAsyncResult* result, gpointer data) {
  auto fetch = *unbox<std::shared_ptr<Fetch>>(data);
  GError* raw = nullptr;
  GInputStream* body = soup_session_send_finish(SOUP_SESSION(source), result, &raw);
  GErrorPtr error(raw);
  fetch->body = adopt(body);
  if (!fetch->live) return;
  const guint status = soup_message_get_status(fetch->message.get());
  if (!body || fetch->refused || status < 200 || status > 299) return finish(fetch);
  read_more(fetch);
}

void IconFetcher::read_more(const std::shared_ptr<Fetch>& fetch) {
  // One byte more than an icon may have tells one that is too long.
  const gsize want = std::min<gsize>(kReadChunk, kIconBytesMax + 1 - fetch->bytes.size());
  g_input_stream_read_bytes_async(fetch->body.get(), want, G_PRIORITY_DEFAULT, fetch->cancel.get(), on_read,
                                  box(fetch));
}

void IconFetcher::on_read(GObject* source, GAsyncResult* result, gpointer data) {
  auto fetch = *unbox<std::shared_ptr<Fetch>>(data);
  GError* raw = nullptr;
  GBytes* chunk = g_input_stream_read_bytes_finish(G_INPUT_STREAM(source), result, &raw);
  GErrorPtr error(raw);
  if (!fetch->live) {
    if (chunk) g_bytes_unref(chunk);
    return;
  }
  if (!chunk) return finish(fetch);
  gsize size = 0;
  const auto* bytes = static_cast<const char*>(g_bytes_get_data(chunk, &size));
  if (size > 0) fetch->bytes.append(bytes, size);
  g_bytes_unref(chunk);
  if (fetch->bytes.size() > kIconBytesMax) return finish(fetch);
  if (size == 0) {
    fetch->image = decode_icon(reinterpret_cast<const guint8*>(fetch->bytes.data()), fetch->bytes.size());
    return finish(fetch);
  }
  read_more(fetch);
}

void IconFetcher::finish(const std::shared_ptr<Fetch>& fetch) {
  if (!fetch->live) return;
  fetch->live = false;
  fetch->owner->m_fetches.erase(fetch->id);
  Done done = std::move(fetch->done);
  done(std::move(fetch->image));
}

}  // namespace zt::gtk

// Pages' notifications on the desktop: the call that shows one through the
// freedesktop notification service (what the shell is told about them is in
// core/shell_notices.h), which desktop notification stands for which page notification,
// and the per-container, per-site answers handed to the engine at start.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"

namespace zt {

// The freedesktop notification service.
inline constexpr std::string_view kNotificationsService = "org.freedesktop.Notifications";
inline constexpr std::string_view kNotificationsPath = "/org/freedesktop/Notifications";
inline constexpr std::string_view kNotificationsInterface = "org.freedesktop.Notifications";
// The action a click on the notification's body invokes.
inline constexpr std::string_view kDefaultAction = "default";

// The arguments of one Notify call (susssasa{sv}i).
struct NotifyCall {
  std::string app_name;
  std::uint32_t replaces_id = 0;
  std::string app_icon;
  std::string summary;
  std::string body;
  std::vector<std::string> actions;  // key, label, key, label ...
  std::string desktop_entry;         // the "desktop-entry" hint; empty: none
  std::int32_t expire_timeout = -1;  // the server's default
};

// What a page's notification becomes on the desktop. The panel's name is the
// sender the user sees; without one, `site`.
// Text that is not valid UTF-8 is repaired (D-Bus refuses it); the body is
// sent as plain text, so markup the server would read is escaped.
NotifyCall build_notify_call(const std::string& panel_name, const std::string& site, const std::string& title,
                             const std::string& body, const std::string& desktop_entry);

// Where the icon a page names for a notification comes from. The page's
// script names it as an absolute address; only an http(s) address of at
// most kIconUrlMax characters and a data:image/ address of at most
// kIconBytesMax are taken, anything else is none.
enum class IconSource { none, http, data };
inline constexpr std::size_t kIconUrlMax = 2048;
// Also the most bytes of a fetched icon that are read.
inline constexpr std::size_t kIconBytesMax = std::size_t{256} * 1024;
// The largest side of the image sent with a notification.
inline constexpr int kIconSideMax = 128;
IconSource notification_icon_source(std::string_view url);

// The icons one view's pages named for notifications they are about to show,
// in the order named, each with the title, body and tag it was named for.
// What the pages say is not trusted: only a few are kept (the oldest go), and
// only an acceptable address (notification_icon_source) is kept at all.
class PendingIcons {
 public:
  struct Named {
    std::string title, body, tag, icon;
  };
  static constexpr std::size_t kMax = 4;
  // False (and nothing kept) for an address that is not taken.
  bool add(Named named);
  // The icon named for a notification shown with this title, body and tag.
  // It goes, with those named before it: the page's notifications are shown
  // in the order they were named, so those were never shown.
  std::optional<std::string> take(const std::string& title, const std::string& body, const std::string& tag);
  void clear() { m_named.clear(); }
  std::size_t size() const { return m_named.size(); }

 private:
  std::deque<Named> m_named;
};

// Which desktop notification stands for which page notification. Page
// notifications are known by the engine's id; desktop ones by the server's
// id, which arrives later (the Notify reply). Each entry has one view label.
class NotificationIds {
 public:
  struct Entry {
    std::uint64_t page_id = 0;
    std::string label;
    std::uint32_t server_id = 0;  // 0: Notify not answered yet
  };
  // A page notification sent to the server. Answers false when the id is
  // already shown (the page showed it again: the caller replaces it).
  bool add(std::uint64_t page_id, const std::string& label);
  // The server's answer for it; false when the page notification went meanwhile.
  bool set_server_id(std::uint64_t page_id, std::uint32_t server_id);
  std::optional<Entry> by_page(std::uint64_t page_id) const;
  std::optional<Entry> by_server(std::uint32_t server_id) const;
  // Forgets one and answers it (nothing when unknown).
  std::optional<Entry> remove_page(std::uint64_t page_id);
  // Forgets every notification of a view and answers them.
  std::vector<Entry> remove_label(const std::string& label);
  std::size_t size() const { return m_entries.size(); }

 private:
  std::map<std::uint64_t, Entry> m_entries;
};

// The shell's answers per container and site (an origin such as
// "https://mail.example"), as each container's engine is given them at
// start. Container "" is the default one.
class NotificationRules {
 public:
  void set(const std::string& container, const std::string& site, bool allowed) { m_rules[container][site] = allowed; }
  std::optional<bool> answer(const std::string& container, const std::string& site) const;
  std::vector<std::string> sites(const std::string& container, bool allowed) const;
  // Forgets every answer for the container.
  void remove_container(const std::string& container) { m_rules.erase(container); }
  bool operator==(const NotificationRules&) const = default;

  // {"allowed": [...], "blocked": [...], "containers": {"<id>": {"allowed":
  // [...], "blocked": [...]}}}: the default container's answers at the top,
  // as files without containers have them; "containers" only when there are
  // answers for one.
  std::string to_json() const;
  // Refuses anything but that shape, with the reason.
  static Result<NotificationRules> from_json(std::string_view text);

 private:
  std::map<std::string, std::map<std::string, bool>> m_rules;
};

// The rules kept beside the profile, read before any web process starts.
// A missing file is an empty set; a damaged one is an error (and is left
// alone for the user to look at).
Result<NotificationRules> read_notification_rules(const std::filesystem::path& file);
// Written to a temporary file and renamed over the old one.
Result<void> write_notification_rules(const std::filesystem::path& file, const NotificationRules& rules);

// A site as the shell and the engine know it: "scheme://host[:port]" of an
// http(s) address, lower case; empty for anything else.
std::string notification_site(std::string_view uri);

}  // namespace zt

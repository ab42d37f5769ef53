#include "core/desktop_notifications.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "core/containers.h"

namespace zt {

using nlohmann::json;

namespace {

// Invalid UTF-8 sequences become U+FFFD.
std::string repaired(const std::string& text) {
  return json::parse(json(text).dump(-1, ' ', false, json::error_handler_t::replace)).get<std::string>();
}

// Notification servers may read the body as a subset of HTML.
std::string plain_body(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      default: out += c;
    }
  }
  return out;
}

std::string dumped(const json& j) { return j.dump(-1, ' ', false, json::error_handler_t::replace); }

}  // namespace

NotifyCall build_notify_call(const std::string& panel_name, const std::string& site, const std::string& title,
                             const std::string& body, const std::string& desktop_entry) {
  NotifyCall call;
  call.app_name = repaired(panel_name.empty() ? site : panel_name);
  call.summary = repaired(title);
  call.body = plain_body(repaired(body));
  call.actions = {std::string(kDefaultAction), "Open"};
  call.desktop_entry = desktop_entry;
  return call;
}

bool NotificationIds::add(std::uint64_t page_id, const std::string& label) {
  return m_entries.try_emplace(page_id, Entry{page_id, label, 0}).second;
}

bool NotificationIds::set_server_id(std::uint64_t page_id, std::uint32_t server_id) {
  auto it = m_entries.find(page_id);
  if (it == m_entries.end()) return false;
  it->second.server_id = server_id;
  return true;
}

std::optional<NotificationIds::Entry> NotificationIds::by_page(std::uint64_t page_id) const {
  auto it = m_entries.find(page_id);
  if (it == m_entries.end()) return std::nullopt;
  return it->second;
}

std::optional<NotificationIds::Entry> NotificationIds::by_server(std::uint32_t server_id) const {
  if (server_id == 0) return std::nullopt;
  for (const auto& [id, entry] : m_entries) {
    if (entry.server_id == server_id) return entry;
  }
  return std::nullopt;
}

std::optional<NotificationIds::Entry> NotificationIds::remove_page(std::uint64_t page_id) {
  auto it = m_entries.find(page_id);
  if (it == m_entries.end()) return std::nullopt;
  Entry out = it->second;
  m_entries.erase(it);
  return out;
}

std::vector<NotificationIds::Entry> NotificationIds::remove_label(const std::string& label) {
  std::vector<Entry> out;
  for (auto it = m_entries.begin(); it != m_entries.end();) {
    if (it->second.label == label) {
      out.push_back(it->second);
      it = m_entries.erase(it);
    } else {
      ++it;
    }
  }
  return out;
}

std::optional<bool> NotificationRules::answer(const std::string& container, const std::string& site) const {
  auto rules = m_rules.find(container);
  if (rules == m_rules.end()) return std::nullopt;
  auto it = rules->second.find(site);
  if (it == rules->second.end()) return std::nullopt;
  return it->second;
}

std::vector<std::string> NotificationRules::sites(const std::string& container, bool allowed) const {
  std::vector<std::string> out;
  auto rules = m_rules.find(container);
  if (rules == m_rules.end()) return out;
  for (const auto& [site, allow] : rules->second) {
    if (allow == allowed) out.push_back(site);
  }
  return out;
}

std::string NotificationRules::to_json() const {
  json out{{"allowed", sites("", true)}, {"blocked", sites("", false)}};
  json containers = json::object();
  for (const auto& [container, rules] : m_rules) {
    if (container.empty() || rules.empty()) continue;
    containers[container] = {{"allowed", sites(container, true)}, {"blocked", sites(container, false)}};
  }
  if (!containers.empty()) out["containers"] = std::move(containers);
  return dumped(out);
}

namespace {

// One container's {"allowed", "blocked"} into `rules`.
Result<void> read_answers(const json& object, const std::string& container, NotificationRules& rules) {
  for (const auto& [key, allowed] : {std::pair{"allowed", true}, std::pair{"blocked", false}}) {
    if (!object.contains(key)) continue;
    const json& list = object[key];
    if (!list.is_array()) return make_error(std::string("\"") + key + "\" is not a list");
    for (const json& site : list) {
      if (!site.is_string() || site.get<std::string>().empty() ||
          notification_site(site.get<std::string>()) != site.get<std::string>()) {
        return make_error(std::string("\"") + key + "\" holds something that is not a site: " + dumped(site));
      }
      rules.set(container, site.get<std::string>(), allowed);
    }
  }
  return {};
}

}  // namespace

Result<NotificationRules> NotificationRules::from_json(std::string_view text) {
  json parsed = json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (parsed.is_discarded() || !parsed.is_object()) return make_error("not a JSON object");
  NotificationRules rules;
  if (auto r = read_answers(parsed, "", rules); !r) return Error{r.error()};
  if (!parsed.contains("containers")) return rules;
  const json& containers = parsed["containers"];
  if (!containers.is_object()) return make_error("\"containers\" is not an object");
  for (const auto& [id, answers] : containers.items()) {
    if (!is_valid_container_id(id)) return make_error("\"containers\" holds a key that is not a container id: " + id);
    if (!answers.is_object()) return make_error("the answers of container " + id + " are not an object");
    if (auto r = read_answers(answers, id, rules); !r) return make_error("container " + id + ": " + r.error());
  }
  return rules;
}

Result<NotificationRules> read_notification_rules(const std::filesystem::path& file) {
  std::error_code ec;
  if (!std::filesystem::exists(file, ec)) return NotificationRules{};
  std::ifstream in(file, std::ios::binary);
  if (!in) return make_error("notification permissions " + file.string() + ": cannot be read");
  std::ostringstream text;
  text << in.rdbuf();
  auto rules = NotificationRules::from_json(text.str());
  if (!rules) return make_error("notification permissions " + file.string() + ": " + rules.error());
  return rules;
}

Result<void> write_notification_rules(const std::filesystem::path& file, const NotificationRules& rules) {
  std::error_code ec;
  std::filesystem::create_directories(file.parent_path(), ec);
  if (ec)
    return make_error("notification permissions: cannot make " + file.parent_path().string() + ": " + ec.message());
  std::filesystem::path temp = file;
  temp += ".tmp";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out << rules.to_json();
    out.close();
    if (!out) {
      std::filesystem::remove(temp, ec);
      return make_error("notification permissions: cannot write " + temp.string());
    }
  }
  std::filesystem::rename(temp, file, ec);
  if (ec) {
    const std::string why = ec.message();
    std::filesystem::remove(temp, ec);
    return make_error("notification permissions: cannot replace " + file.string() + ": " + why);
  }
  return {};
}

std::string notification_site(std::string_view uri) {
  std::string lower(uri);
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  std::size_t scheme_end = 0;
  if (lower.starts_with("https://")) {
    scheme_end = 8;
  } else if (lower.starts_with("http://")) {
    scheme_end = 7;
  } else {
    return {};
  }
  const std::size_t end = lower.find_first_of("/?#", scheme_end);
  std::string authority = lower.substr(scheme_end, end == std::string::npos ? std::string::npos : end - scheme_end);
  // No user information in a site.
  if (auto at = authority.rfind('@'); at != std::string::npos) authority.erase(0, at + 1);
  if (authority.empty() || authority.front() == ':') return {};
  for (unsigned char c : authority) {
    if (!(std::isalnum(c) || c == '.' || c == '-' || c == ':' || c == '[' || c == ']' || c == '_')) return {};
  }
  // A default port is not part of the site.
  const bool https = scheme_end == 8;
  if (https && authority.ends_with(":443")) authority.resize(authority.size() - 4);
  if (!https && authority.ends_with(":80")) authority.resize(authority.size() - 3);
  return lower.substr(0, scheme_end) + authority;
}

IconSource notification_icon_source(std::string_view url) {
  std::string head(url.substr(0, std::min<std::size_t>(url.size(), 11)));
  std::transform(head.begin(), head.end(), head.begin(), [](unsigned char c) { return std::tolower(c); });
  if (head.starts_with("data:image/")) return url.size() <= kIconBytesMax ? IconSource::data : IconSource::none;
  if (url.size() > kIconUrlMax || notification_site(url).empty()) return IconSource::none;
  // An address the page's own parser made has these escaped.
  for (unsigned char c : url) {
    if (c <= ' ' || c == 0x7F) return IconSource::none;
  }
  return IconSource::http;
}

bool PendingIcons::add(Named named) {
  if (notification_icon_source(named.icon) == IconSource::none) return false;
  if (m_named.size() == kMax) m_named.pop_front();
  m_named.push_back(std::move(named));
  return true;
}

std::optional<std::string> PendingIcons::take(const std::string& title, const std::string& body,
                                              const std::string& tag) {
  auto it = std::find_if(m_named.begin(), m_named.end(),
                         [&](const Named& n) { return n.title == title && n.body == body && n.tag == tag; });
  if (it == m_named.end()) return std::nullopt;
  std::string icon = std::move(it->icon);
  m_named.erase(m_named.begin(), it + 1);
  return icon;
}

}  // namespace zt

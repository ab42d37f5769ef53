/*
 * Reduces a web address to a string that compares equal for addresses of one site, dropping
 * subdomain, port and path; GLib parses the address and libsoup's public suffix data yields the
 * registrable domain.
 */
#include "platform/gtk/site.h"

#include <libsoup/soup.h>

#include "platform/gtk/gobject_ptr.h"

namespace zt::gtk {

std::string site_of(std::string_view url) {
  const std::string text(url);
  GError* raw = nullptr;
  g_autoptr(GUri) uri = g_uri_parse(text.c_str(), G_URI_FLAGS_NONE, &raw);
  GErrorPtr error(raw);
  if (!uri) return {};
  std::string scheme = g_uri_get_scheme(uri) ? g_uri_get_scheme(uri) : "";
  const char* host = g_uri_get_host(uri);
  std::string site;
  if ((scheme == "http" || scheme == "https") && host && *host) {
    GCharPtr lower(g_ascii_strdown(host, -1));
    std::string h = lower.get();
    while (!h.empty() && h.back() == '.') h.pop_back();
    // Stays the whole host when the lookup below is skipped or fails, as for "co.uk", which is
    // itself a public suffix.
    std::string base = h;
    if (!h.empty() && !g_hostname_is_ip_address(h.c_str()) && h != "localhost") {
      GError* tld_raw = nullptr;
      const char* registrable = soup_tld_get_base_domain(h.c_str(), &tld_raw);
      GErrorPtr tld_error(tld_raw);
      if (registrable) base = registrable;
    }
    if (!base.empty()) site = scheme + "://" + base;
  }
  return site;
}

}  // namespace zt::gtk

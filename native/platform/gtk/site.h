// Sites of web addresses: which child views may share one web process.
#pragma once

#include <string>
#include <string_view>

namespace zt::gtk {

// The site of an http(s) address: its scheme and registrable domain
// ("https://example.co.uk" for https://a.b.example.co.uk/x), or the scheme
// and the whole host for `localhost`, IP addresses and hosts that have no
// registrable part. Empty for anything else (no site: never shared).
std::string site_of(std::string_view url);

}  // namespace zt::gtk

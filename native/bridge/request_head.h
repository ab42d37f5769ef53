// Builds the routing's view of a request from a parsed Beast request header.
#pragma once

#include <boost/beast/http/message.hpp>
#include <string_view>
#include <vector>

#include "core/bridge_routing.h"

namespace zt::bridge {

inline std::string_view to_std(boost::beast::string_view s) { return {s.data(), s.size()}; }

// `storage` keeps the header list that the returned view points into; both
// refer to `header`'s own buffers, so `header` must outlive them.
template <class Fields>
RequestHead make_request_head(const boost::beast::http::header<true, Fields>& header, std::vector<Header>& storage) {
  storage.clear();
  for (const auto& field : header) {
    storage.push_back(Header{to_std(field.name_string()), to_std(field.value())});
  }
  return RequestHead{to_std(header.method_string()), to_std(header.target()), storage};
}

}  // namespace zt::bridge

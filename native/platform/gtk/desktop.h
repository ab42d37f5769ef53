// Programs started for the user; none is waited for.
#pragma once

#include <string>

#include "core/result.h"

namespace zt::gtk {

// The desktop's URL opener with one already-checked http(s) address.
Result<void> open_url(const std::string& url);
// The file manager, showing an existing file selected (its folder when no
// file manager answers).
Result<void> show_in_folder(const std::string& path);

}  // namespace zt::gtk

// Downloads of every child view: where they go, and their reports.
#pragma once

#include <webkit2/webkit2.h>

#include <functional>
#include <optional>

#include "platform/gtk/child_view.h"
#include "platform/gtk/signal_connection.h"

namespace zt::gtk {

// Who to tell about a download that started in `view`; none for a view
// that is not a child view.
using DownloadOriginOf = std::function<std::optional<DownloadOrigin>(WebKitWebView* view)>;

// Context-wide wiring for downloads (destination and their reports), once
// per web context; the wiring ends with the answered connection.
SignalConnection attach_download_dispatch(WebKitWebContext* context, DownloadOriginOf origin_of);

}  // namespace zt::gtk

// The shell's protocol over WebKitGTK: it only moves texts. The core
// decodes the shell's messages (core/shell_channel.h) and builds what the
// shell hears (core/shell_notices.h).
#pragma once

#include <webkit2/webkit2.h>

#include "core/shell_channel.h"
#include "core/shell_notices.h"
#include "platform/gtk/signal_connection.h"

namespace zt::gtk {

// Injects the shell's half of the protocol (core/host_api.js) into the
// shell's content manager, for the application's own pages only, and
// registers the channel it posts on. Each message goes to `shell`'s call
// handling below with `dispatch` and `window`, which outlive the answered
// connection.
SignalConnection attach_shell_channel(WebKitUserContentManager* ucm, WebKitWebView* const* shell,
                                      const CommandDispatch* dispatch, WindowPrimitives* window);

// Calls window.__ZENTILE_INTERNAL__.dispatch(kind, a, b) in the shell.
void send_notice(WebKitWebView* shell, const ShellNotice& notice);

}  // namespace zt::gtk

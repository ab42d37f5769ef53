// The local bridge server: HTTP on 127.0.0.1:14233 for the browser extension's
// tab lists, crop selections posted by page scripts and the shell's log lines.
#pragma once

#include "core/event_bus.h"

namespace zt::bridge {

// Runs the bridge on the calling thread (the detached bridge thread started by
// the application's setup step): binds, writes its status line, serves until
// the listener ends. Returns only when the server cannot run any longer.
void run_bridge_server(AppHandle app);

}  // namespace zt::bridge

#include "bridge/server.h"

#include "bridge/http_server.h"
#include "core/output.h"
#include "core/token.h"

namespace zt::bridge {

void run_bridge_server(AppHandle app) {
  HttpServer server(
      ServerOptions{},
      [app](std::string_view event, std::string_view payload) {
        // The sender is answered "OK" whether or not the event could be queued.
        (void)app.emit(std::string(event), std::string(payload));
      },
      [](std::string_view line) { write_line(line); });
  if (!server.bind()) return;
  server.run(bridge_token());
}

}  // namespace zt::bridge

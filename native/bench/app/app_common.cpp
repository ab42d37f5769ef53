/*
 * Helpers shared by the benchmark's phases. The drag phase prepends the message counter to its own
 * script, runs both through shell_json, and turns the returned frame stamps into gaps.
 */
#include "app_bench.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using nlohmann::json;

namespace ztbench::app {

// Probes by connecting over IPv4 loopback, so a listener on ::1 alone reads as false.
bool port_listening(int port) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(static_cast<uint16_t>(port));
  bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  ::close(fd);
  return ok;
}

WebKitWebView* view_of(zt::WindowLayer& layer, const std::string& label) {
  // Written by reference inside the lambda, so run_on_main must finish the call before returning;
  // stays null if the lambda never runs.
  WebKitWebView* found = nullptr;
  (void)layer.run_on_main(label, [&](zt::NativeView* v) { found = WEBKIT_WEB_VIEW(v); });
  return found;
}

std::optional<json> shell_json(WebKitWebView* shell, const std::string& body, int timeout_ms, std::string* err) {
  auto r = eval_js(shell, body, timeout_ms, err);
  if (!r) return std::nullopt;
  // With exceptions off, bad text yields a discarded value instead of throwing.
  auto j = json::parse(*r, nullptr, false);
  if (j.is_discarded()) {
    if (err) *err = "not JSON: " + *r;
    return std::nullopt;
  }
  return j;
}

std::vector<double> diffs(const json& stamps) {
  std::vector<double> out;
  // Stamps 10, 26, 43 give 16, 17; starting at 1 leaves empty or single input without gaps.
  for (std::size_t i = 1; i < stamps.size(); ++i) out.push_back(stamps[i].get<double>() - stamps[i - 1].get<double>());
  return out;
}

std::string count_messages_js(const std::string& name) {
  // Patches the prototype yet still forwards each message, even one that fails to parse.
  return "const c = (window['" + name + R"JS('] = { on: true, counts: {} });
    const proto = Object.getPrototypeOf(window.webkit.messageHandlers.zentile);
    const post = proto.postMessage;
    proto.postMessage = function (m) {
      if (c.on) {
        try {
          const o = JSON.parse(m);
          const k = o.kind === 'invoke' ? o.cmd : o.kind + ':' + o.op;
          c.counts[k] = (c.counts[k] || 0) + 1;
        } catch (e) {}
      }
      return post.call(this, m);
    };
  )JS";
}

}  // namespace ztbench::app

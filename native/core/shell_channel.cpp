#include "core/shell_channel.h"

#include <algorithm>

#include "core/commands.h"
#include "core/config.h"
#include "core/event_bus.h"

namespace zt {

using nlohmann::json;

namespace {

using enum ArgType;
constexpr ArgSpec kLabelOnly[] = {{"label", Text}};
constexpr ArgSpec kCreate[] = {{"label", Text}, {"url", Text},    {"x", Whole},       {"y", Whole},
                               {"width", Whole}, {"height", Whole}, {"separate", Flag}};
constexpr ArgSpec kPosition[] = {{"label", Text}, {"x", Whole}, {"y", Whole}};
constexpr ArgSpec kSize[] = {{"label", Text}, {"width", Whole}, {"height", Whole}};
// Optional beside create's own arguments: decoded only when the message has it.
constexpr ArgSpec kCreateSessionState[] = {{"sessionState", Text}};

constexpr WebviewOpDef kWebviewOps[] = {
    {"get", kLabelOnly},         {"show", kLabelOnly}, {"hide", kLabelOnly},   {"close", kLabelOnly},
    {"reload", kLabelOnly},      {"setPosition", kPosition}, {"setSize", kSize}, {"create", kCreate},
    {"sessionState", kLabelOnly},
};

Result<json> done(Result<void> r) {
  if (!r) return Error{r.error()};
  return json(nullptr);
}

Result<json> parse_message(std::string_view text) {
  json msg = json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (!msg.is_object()) return make_error("malformed message: expected a JSON object");
  return msg;
}

std::string text_field(const json& msg, const char* key) {
  auto it = msg.find(key);
  return it != msg.end() && it->is_string() ? it->get<std::string>() : std::string();
}

Result<json> invoke(const json& msg, const CommandDispatch& dispatch) {
  auto cmd = msg.find("cmd");
  if (cmd == msg.end() || !cmd->is_string()) return make_error("invoke needs a command name");
  if (!dispatch) return make_error("no command dispatcher");
  auto args = msg.find("args");
  return dispatch(cmd->get<std::string>(), args == msg.end() ? json::object() : *args);
}

Result<json> webview_op(const json& msg, WindowPrimitives& window) {
  const std::string op = text_field(msg, "op");
  const auto* def = std::find_if(std::begin(kWebviewOps), std::end(kWebviewOps),
                                 [&](const WebviewOpDef& d) { return d.name == op; });
  if (def == std::end(kWebviewOps)) return make_error("unknown web view operation " + op);
  // The operation's arguments sit beside "kind" and "op" in the message.
  auto decoded = decode_named_args(def->name, def->args, msg);
  if (!decoded) return Error{decoded.error()};
  const Args& a = decoded.value();
  const std::string& label = a.text(0);
  if (op == "get") return json(window.has_webview(label));
  if (op == "show") return done(window.show_webview(label));
  if (op == "hide") return done(window.hide_webview(label));
  if (op == "close") return done(window.close_webview(label));
  if (op == "reload") return done(window.reload_webview(label));
  if (op == "setPosition") return done(window.set_webview_position(label, a.whole(1), a.whole(2)));
  if (op == "setSize") return done(window.set_webview_size(label, a.whole(1), a.whole(2)));
  if (op == "sessionState") {
    auto state = window.webview_session_state(label);
    if (!state) return Error{state.error()};
    return state.value().empty() ? json(nullptr) : json(state.value());
  }
  CreateWebview request{label, a.text(1), a.whole(2), a.whole(3), a.whole(4), a.whole(5), a.flag(6), {}};
  if (msg.contains("sessionState")) {
    auto state = decode_named_args(def->name, kCreateSessionState, msg);
    if (!state) return Error{state.error()};
    request.session_state = state.value().text(0);
  }
  return done(window.create_webview(request));
}

}  // namespace

std::span<const WebviewOpDef> webview_op_table() { return kWebviewOps; }

void handle_shell_message(std::string_view text, const CommandDispatch& dispatch, WindowPrimitives& window,
                          const Reply& reply) {
  auto parsed = parse_message(text);
  if (!parsed) return reply(Error{parsed.error()});
  const json& msg = parsed.value();
  const std::string kind = text_field(msg, "kind");
  if (kind == "invoke") return reply(invoke(msg, dispatch));
  if (kind == "webview") return reply(webview_op(msg, window));
  const std::string op = text_field(msg, "op");
  if (kind == "app" && op == "version") return reply(json(std::string(kVersion)));
  if (kind == "app" && op == "checkEvent") {
    const std::string name = text_field(msg, "event");
    if (!msg.contains("event") || !msg["event"].is_string() || !is_valid_event_name(name)) {
      return reply(make_error(invalid_event_name_error(name)));
    }
    return reply(json(nullptr));
  }
  if (kind == "updater" && op == "check") return window.check_for_update(reply);
  if (kind == "updater" && op == "install") return window.install_update(reply);
  reply(make_error("unknown request"));
}

Result<json> handle_page_message(std::string_view text, HostOps& ops, std::span<const std::string_view> allowed) {
  auto parsed = parse_message(text);
  if (!parsed) return Error{parsed.error()};
  const json& msg = parsed.value();
  if (text_field(msg, "kind") != "invoke") return make_error("pages may only invoke commands");
  auto cmd = msg.find("cmd");
  if (cmd == msg.end() || !cmd->is_string()) return make_error("invoke needs a command name");
  const std::string name = cmd->get<std::string>();
  if (std::find(allowed.begin(), allowed.end(), name) == allowed.end()) {
    return make_error("command " + name + " is not available to pages");
  }
  return invoke(msg, [&ops](std::string_view command, const json& args) {
    return dispatch_command(ops, command, args);
  });
}

}  // namespace zt

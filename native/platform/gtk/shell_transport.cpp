#include "platform/gtk/shell_transport.h"

#include <string>
#include <string_view>

#include "core/config.h"
#include "core/host_api_js.h"
#include "platform/gtk/callback_data.h"
#include "platform/gtk/gobject_ptr.h"

namespace zt::gtk {

namespace {

struct ChannelEnds {
  WebKitWebView* const* shell;
  const CommandDispatch* dispatch;
  WindowPrimitives* window;
};

gboolean on_shell_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer data) {
  const auto& ends = peek<ChannelEnds>(data);
  // Only the shell document, on the application's own origin, may talk to us.
  WebKitWebView* shell = *ends.shell;
  const char* uri = shell ? webkit_web_view_get_uri(shell) : nullptr;
  if (!uri || !std::string_view(uri).starts_with(std::string(kAppOrigin) + "/")) {
    webkit_script_message_reply_return_error_message(reply, "not allowed from this document");
    return TRUE;
  }
  std::string text;
  if (jsc_value_is_string(value)) {
    GCharPtr s(jsc_value_to_string(value));
    if (s) text = s.get();
  }
  // Most answers are given at once; the updater's come later, from the main
  // loop. The references taken here belong to the answer, given once, which
  // releases them. They are not tied to the copies of the answer function:
  // one that is dropped unanswered may go on the updater's thread, where
  // WebKit's objects must not be released. A reply that never comes (the
  // window closed meanwhile) is dropped with the process.
  webkit_script_message_reply_ref(reply);
  auto* context = JSC_CONTEXT(g_object_ref(jsc_value_get_context(value)));
  handle_shell_message(text, *ends.dispatch, *ends.window, [reply, context](Result<nlohmann::json> result) {
    OwnedPtr<WebKitScriptMessageReply, webkit_script_message_reply_unref> reply_ref(reply);
    auto context_ref = adopt(context);
    if (!result) {
      webkit_script_message_reply_return_error_message(reply, error_answer(result).c_str());
    } else {
      std::string answer_text = result.value().dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
      auto answer = adopt(jsc_value_new_string(context, answer_text.c_str()));
      webkit_script_message_reply_return_value(reply, answer.get());
    }
  });
  return TRUE;
}

}  // namespace

SignalConnection attach_shell_channel(WebKitUserContentManager* ucm, WebKitWebView* const* shell,
                                      const CommandDispatch* dispatch, WindowPrimitives* window) {
  const std::string origin_pattern = std::string(kAppOrigin) + "/*";
  const char* allow[] = {origin_pattern.c_str(), nullptr};
  g_autoptr(WebKitUserScript) script =
      webkit_user_script_new(host_api_script(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr);
  webkit_user_content_manager_add_script(ucm, script);
  webkit_user_content_manager_register_script_message_handler_with_reply(ucm, kShellChannel, nullptr);
  const std::string signal = std::string("script-message-with-reply-received::") + kShellChannel;
  return SignalConnection(ucm, g_signal_connect_data(ucm, signal.c_str(), G_CALLBACK(on_shell_message),
                                                     box(ChannelEnds{shell, dispatch, window}),
                                                     release_closure<ChannelEnds>, G_CONNECT_DEFAULT));
}

void send_notice(WebKitWebView* shell, const ShellNotice& notice) {
  // The arguments: kind, then a and b as JSON literals (a GVariant string
  // ends at the first NUL; the literals hold none).
  GVariantBuilder builder;
  g_variant_builder_init(&builder, G_VARIANT_TYPE("a{sv}"));
  const std::string kind(notice.kind);
  g_variant_builder_add(&builder, "{sv}", "kind", g_variant_new_string(kind.c_str()));
  g_variant_builder_add(&builder, "{sv}", "a", g_variant_new_string(json_literal(notice.a).c_str()));
  if (notice.b) g_variant_builder_add(&builder, "{sv}", "b", g_variant_new_string(json_literal(*notice.b).c_str()));
  g_autoptr(GVariant) args = g_variant_ref_sink(g_variant_builder_end(&builder));
  webkit_web_view_call_async_javascript_function(shell, kShellDispatchBody.data(),
                                                 static_cast<gssize>(kShellDispatchBody.size()), args, nullptr, nullptr,
                                                 nullptr, nullptr, nullptr);
}

}  // namespace zt::gtk

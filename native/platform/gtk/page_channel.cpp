/*
 * Turns each script message into text, hands it to the core's handler and gives exactly one reply:
 * null on success, the error text on failure. The channel is registered before its signal is
 * connected.
 */
#include "platform/gtk/page_channel.h"

#include <string>

#include "core/shell_channel.h"
#include "platform/gtk/callback_data.h"
#include "platform/gtk/gobject_ptr.h"

namespace zt::gtk {

namespace {

gboolean on_page_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer data) {
  std::string text;
  // A string goes on as it is and an object as JSON; another value, such as the number 5, goes on
  // as empty text.
  if (jsc_value_is_string(value)) {
    GCharPtr s(jsc_value_to_string(value));
    if (s) text = s.get();
  } else if (jsc_value_is_object(value)) {
    GCharPtr s(jsc_value_to_json(value, 0));
    if (s) text = s.get();
  }
  auto result = handle_page_message(text, peek<AppHandle>(data));
  if (!result) {
    webkit_script_message_reply_return_error_message(reply, result.error().c_str());
    return TRUE;
  }
  auto answer = adopt(jsc_value_new_null(jsc_value_get_context(value)));
  webkit_script_message_reply_return_value(reply, answer.get());
  return TRUE;
}

}  // namespace

void attach_page_channel(WebKitUserContentManager* ucm, const AppHandle& app) {
  // Registration fails when the name is already taken in that world; stopping here keeps a second
  // handler from running each message twice.
  if (!webkit_user_content_manager_register_script_message_handler_with_reply(ucm, kPageChannel, kPageWorld)) return;
  // The handle lives as long as the content manager.
  const std::string signal = std::string("script-message-with-reply-received::") + kPageChannel;
  g_signal_connect_data(ucm, signal.c_str(), G_CALLBACK(on_page_message), box(app), release_closure<AppHandle>,
                        G_CONNECT_DEFAULT);
}

}  // namespace zt::gtk

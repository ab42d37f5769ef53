/*
 * Shows a script's alert, confirm or prompt in a GTK message box and returns without waiting for
 * the user. The response handler stores the answer in WebKit's dialog and then destroys the box,
 * whose destroy handler closes WebKit's dialog and lets the script go on. The answer must
 * therefore be stored before the box is destroyed.
 */
#include "platform/gtk/script_dialog.h"

namespace zt::gtk {

gboolean present_script_dialog(GtkWidget* window, WebKitScriptDialog* dialog) {
  const auto type = webkit_script_dialog_get_dialog_type(dialog);
  if (!window || type == WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM) return FALSE;
  const bool alert = type == WEBKIT_SCRIPT_DIALOG_ALERT;
  // The message is an argument of "%s", not the format itself, so a text such as "100%d" appears
  // literally.
  GtkWidget* box = gtk_message_dialog_new(
      GTK_WINDOW(window), static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
      alert ? GTK_MESSAGE_INFO : GTK_MESSAGE_QUESTION, alert ? GTK_BUTTONS_OK : GTK_BUTTONS_OK_CANCEL, "%s",
      webkit_script_dialog_get_message(dialog));
  gtk_window_set_title(GTK_WINDOW(box), gtk_window_get_title(GTK_WINDOW(window)));
  gtk_window_set_position(GTK_WINDOW(box), GTK_WIN_POS_CENTER_ON_PARENT);
  gtk_dialog_set_default_response(GTK_DIALOG(box), GTK_RESPONSE_OK);
  if (type == WEBKIT_SCRIPT_DIALOG_PROMPT) {
    GtkWidget* entry = gtk_entry_new();
    gtk_entry_set_text(GTK_ENTRY(entry), webkit_script_dialog_prompt_get_default_text(dialog));
    // Enter in the entry activates the default response set above, so it submits the text like a
    // click on OK.
    gtk_entry_set_activates_default(GTK_ENTRY(entry), TRUE);
    gtk_container_add(GTK_CONTAINER(gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(box))), entry);
    // The box owns the entry; this borrowed pointer is good only until the box is destroyed.
    g_object_set_data(G_OBJECT(box), "zt-entry", entry);
  }
  // The answer is given on a response; the page is released when the dialog
  // goes, also when the window closes under it (an unanswered confirm is "no").
  g_signal_connect(box, "response", G_CALLBACK(+[](GtkDialog* d, gint response, gpointer data) {
                     auto* sd = static_cast<WebKitScriptDialog*>(data);
                     // Escape or the title bar's close button gives another response, which counts
                     // as Cancel.
                     const bool ok = response == GTK_RESPONSE_OK;
                     switch (webkit_script_dialog_get_dialog_type(sd)) {
                       case WEBKIT_SCRIPT_DIALOG_CONFIRM: webkit_script_dialog_confirm_set_confirmed(sd, ok); break;
                       case WEBKIT_SCRIPT_DIALOG_PROMPT:
                         // On Cancel no text is set, which keeps a cancelled prompt distinct from
                         // OK with an empty entry.
                         if (ok) {
                           auto* entry = static_cast<GtkEntry*>(g_object_get_data(G_OBJECT(d), "zt-entry"));
                           webkit_script_dialog_prompt_set_text(sd, gtk_entry_get_text(entry));
                         }
                         break;
                       default: break;
                     }
                     gtk_widget_destroy(GTK_WIDGET(d));
                   }),
                   dialog);
  // The destroy handler's connection holds the reference on the page's
  // dialog that both handlers use, and drops it as the dialog goes.
  g_signal_connect_data(
      box, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer data) {
        webkit_script_dialog_close(static_cast<WebKitScriptDialog*>(data));
      }),
      webkit_script_dialog_ref(dialog),
      [](gpointer data, GClosure*) { webkit_script_dialog_unref(static_cast<WebKitScriptDialog*>(data)); },
      G_CONNECT_DEFAULT);
  // GTK 3 widgets start hidden, so the added entry needs this too.
  gtk_widget_show_all(box);
  gtk_window_present(GTK_WINDOW(box));
  // TRUE tells WebKit the dialog is handled here; the reference taken above keeps it open after
  // this return.
  return TRUE;
}

}  // namespace zt::gtk

#include "platform/gtk/child_features.h"

namespace zt::gtk {

namespace {

constexpr const char* kClipKey = "zt-clip";

ChildClip* clip_state(WebKitWebView* view) {
  return static_cast<ChildClip*>(g_object_get_data(G_OBJECT(view), kClipKey));
}

}  // namespace

void attach_child_features(WebKitWebView* view) {
  g_object_set_data_full(G_OBJECT(view), kClipKey, new ChildClip{}, [](gpointer p) {
    auto* state = static_cast<ChildClip*>(p);
    if (state->region) cairo_region_destroy(state->region);
    delete state;
  });
}

void apply_clip(WebKitWebView* view, const ClipRequest& clip) {
  (void)view;
  (void)clip;
}

void apply_interactive(WebKitWebView* view, bool interactive) {
  ChildClip* state = clip_state(view);
  if (!state) return;
  state->interactive = interactive;
  GtkWidget* widget = GTK_WIDGET(view);
  if (interactive) {
    gtk_widget_input_shape_combine_region(widget, state->region);
    gtk_widget_set_can_focus(widget, TRUE);
  } else {
    cairo_region_t* empty = cairo_region_create();
    gtk_widget_input_shape_combine_region(widget, empty);
    cairo_region_destroy(empty);
    gtk_widget_set_can_focus(widget, FALSE);
    // Keyboard input goes with the mouse: move the focus back to the shell.
    GtkWidget* toplevel = gtk_widget_get_toplevel(widget);
    if (GTK_IS_WINDOW(toplevel) && gtk_window_get_focus(GTK_WINDOW(toplevel)) == widget) {
      gtk_window_set_focus(GTK_WINDOW(toplevel), nullptr);
    }
  }
}

void install_hooks(WebKitWebView* view, const std::string& label, const AppHandle& app) {
  (void)view;
  (void)label;
  (void)app;
}

void attach_download_dispatch(WebKitWebContext* context) { (void)context; }

}  // namespace zt::gtk

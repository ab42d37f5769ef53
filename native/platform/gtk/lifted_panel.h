// A panel lifted for a drag: a picture of it (the shell's own pixels) with
// its shadow, drawn by a widget just under its view and moved with it; with
// a followed lift, moved with the pointer by the host itself.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/lift_follow.h"
#include "core/lift_shadow.h"
#include "core/result.h"
#include "core/shell_channel.h"
#include "core/shell_notices.h"
#include "platform/gtk/child_view.h"
#include "platform/gtk/signal_connection.h"

namespace zt::gtk {

class LiftedPanel {
 public:
  using Notify = std::function<void(ShellNotice)>;
  // Lifts `child`'s panel over `overlay`, its picture taken from `shell`.
  // `child` and `shell` outlive the lift (the layer ends it before either goes).
  static Result<std::unique_ptr<LiftedPanel>> lift(GtkOverlay* overlay, WebKitWebView* shell, ChildView& child,
                                                   const LiftRequest& request, Notify notify);
  // Stops following the pointer and takes the picture away.
  ~LiftedPanel();
  LiftedPanel(const LiftedPanel&) = delete;
  LiftedPanel& operator=(const LiftedPanel&) = delete;

  const std::string& label() const { return m_child.label(); }
  GtkWidget* area() const { return m_area; }
  // Where the picture's widget lies: the box with the shadow's margins.
  GdkRectangle allocation() const;
  // Puts the picture's box at x, y and keeps the view where it was against it.
  void move_to(int x, int y);

 private:
  LiftedPanel(ChildView& child, WebKitWebView* shell, Notify notify)
      : m_child(child), m_shell(shell), m_notify(std::move(notify)) {}
  void draw(cairo_t* cr) const;
  // Moves a followed lift to the pointer at (px, py) in the shell's pixels,
  // and tells the shell when it must hear of it (`tell`: at once).
  void follow_pointer(double px, double py, bool tell);
  void stop_following();

  ChildView& m_child;
  WebKitWebView* m_shell;
  Notify m_notify;
  GtkWidget* m_area = nullptr;  // held by the overlay; destroyed with the lift
  Rect m_box;                   // the panel's box in the window
  SurfacePtr m_picture;         // the shell's pixels of that box
  ShadowMask m_shadow;          // its box lies at (shadow.box_x, shadow.box_y)
  int m_radius = 0;
  double m_shadow_alpha = 0;
  int m_view_dx = 0, m_view_dy = 0;  // the view's place against the box
  // Set while the host follows the pointer itself (see LiftRequest).
  std::optional<LiftFollow> m_follow;
  FollowStep m_told;                     // the last step the shell heard of
  SignalConnection m_motion, m_release;  // on the shell's view, while following
};

}  // namespace zt::gtk

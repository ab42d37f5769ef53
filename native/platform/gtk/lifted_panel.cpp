#include "platform/gtk/lifted_panel.h"

#include <cmath>
#include <utility>

namespace zt::gtk {

namespace {

// Where a realized widget's top-left corner lies on the screen.
std::pair<int, int> widget_origin(GtkWidget* w) {
  int x = 0;
  int y = 0;
  gdk_window_get_origin(gtk_widget_get_window(w), &x, &y);
  if (!gtk_widget_get_has_window(w)) {
    GtkAllocation a;
    gtk_widget_get_allocation(w, &a);
    x += a.x;
    y += a.y;
  }
  return {x, y};
}

void rounded_box_path(cairo_t* cr, double x, double y, double w, double h, double r) {
  if (r <= 0) {
    cairo_rectangle(cr, x, y, w, h);
    return;
  }
  cairo_new_sub_path(cr);
  cairo_arc(cr, x + w - r, y + r, r, -G_PI / 2, 0);
  cairo_arc(cr, x + w - r, y + h - r, r, 0, G_PI / 2);
  cairo_arc(cr, x + r, y + h - r, r, G_PI / 2, G_PI);
  cairo_arc(cr, x + r, y + r, r, G_PI, 3 * G_PI / 2);
  cairo_close_path(cr);
}

}  // namespace

Result<std::unique_ptr<LiftedPanel>> LiftedPanel::lift(GtkOverlay* overlay, WebKitWebView* shell_view, ChildView& child,
                                                       const LiftRequest& r, Notify notify) {
  // The picture: what the shell's view shows at the box, drawn from its own
  // backing store (the child views are separate widgets and are not in it).
  GtkWidget* shell = GTK_WIDGET(shell_view);
  const int scale = std::max(1, gtk_widget_get_scale_factor(shell));
  SurfacePtr picture(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, r.width * scale, r.height * scale));
  cairo_surface_set_device_scale(picture.get(), scale, scale);
  cairo_t* cr = cairo_create(picture.get());
  cairo_translate(cr, -r.x, -r.y);
  gtk_widget_draw(shell, cr);
  cairo_destroy(cr);
  if (cairo_surface_status(picture.get()) != CAIRO_STATUS_SUCCESS) {
    return make_error("the lifted panel's picture could not be drawn");
  }

  std::unique_ptr<LiftedPanel> lift(new LiftedPanel(child, shell_view, std::move(notify)));
  LiftedPanel& l = *lift;
  l.m_box = Rect{r.x, r.y, r.width, r.height};
  l.m_picture = std::move(picture);
  l.m_shadow = drop_shadow(r.width, r.height, r.radius, r.shadow_y, r.shadow_blur);
  l.m_radius = r.radius;
  l.m_shadow_alpha = r.shadow_alpha;
  l.m_view_dx = child.rect().x - r.x;
  l.m_view_dy = child.rect().y - r.y;
  l.m_area = gtk_drawing_area_new();
  g_signal_connect(l.m_area, "draw", G_CALLBACK(+[](GtkWidget*, cairo_t* c, gpointer self) -> gboolean {
                     static_cast<const LiftedPanel*>(self)->draw(c);
                     return TRUE;
                   }),
                   lift.get());
  gtk_overlay_add_overlay(overlay, l.m_area);
  gtk_overlay_set_overlay_pass_through(overlay, l.m_area, TRUE);
  // The lifted panel goes over every other: the picture, added on top, and
  // its view raised over it (the shell may ask for that raise only after
  // the lift).
  gtk_overlay_reorder_overlay(overlay, child.widget(), -1);
  gtk_widget_show(l.m_area);

  if (!r.follow) return lift;
  // From now on the pointer's moves stop here: the shell's view, which
  // holds the pointer since the press, gets none of them until the
  // release, so nothing runs in the shell's process as the panel moves.
  l.m_follow = r.follow_plan();
  l.m_motion = connect(
      shell, "motion-notify-event",
      +[](GtkWidget* w, GdkEventMotion* e, gpointer self) -> gboolean {
        auto* lifted = static_cast<LiftedPanel*>(self);
        if (!lifted->m_follow) return FALSE;
        if (!(e->state & GDK_BUTTON1_MASK)) {
          // The release went elsewhere: the drag is the shell's again.
          lifted->stop_following();
          return FALSE;
        }
        const auto origin = widget_origin(w);
        lifted->follow_pointer(e->x_root - origin.first, e->y_root - origin.second, false);
        return TRUE;
      },
      lift.get());
  // The release goes on to the shell, which drops the panel; the pointer
  // is the shell's again from then on.
  l.m_release = connect(
      shell, "button-release-event",
      +[](GtkWidget*, GdkEventButton* e, gpointer self) -> gboolean {
        if (e->button == GDK_BUTTON_PRIMARY) static_cast<LiftedPanel*>(self)->stop_following();
        return FALSE;
      },
      lift.get());
  // The first place: where the pointer is now.
  GdkSeat* seat = gdk_display_get_default_seat(gtk_widget_get_display(shell));
  GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
  double px = r.press_x;
  double py = r.press_y;
  if (pointer) {
    int rx = 0;
    int ry = 0;
    gdk_device_get_position(pointer, nullptr, &rx, &ry);
    auto [ox, oy] = widget_origin(shell);
    px = rx - ox;
    py = ry - oy;
  }
  l.follow_pointer(px, py, true);
  return lift;
}

LiftedPanel::~LiftedPanel() {
  stop_following();
  gtk_widget_destroy(m_area);
}

void LiftedPanel::follow_pointer(double px, double py, bool tell) {
  if (!m_follow) return;
  const FollowStep step = follow_step(*m_follow, px, py);
  const int x = static_cast<int>(std::lround(step.x));
  const int y = static_cast<int>(std::lround(step.y));
  // A pointer that moves while the panel stays (held at the board's edge or
  // by a snap) lays nothing out again.
  if (x != m_box.x || y != m_box.y) move_to(x, y);
  if (tell || step.differs_for_shell(m_told)) m_notify(notice::lift_step(label(), step));
  m_told = step;
}

void LiftedPanel::stop_following() {
  m_motion.disconnect();
  m_release.disconnect();
  m_follow.reset();
}

void LiftedPanel::move_to(int x, int y) {
  m_box.x = x;
  m_box.y = y;
  m_child.set_position(x + m_view_dx, y + m_view_dy);
  gtk_widget_queue_resize(m_area);
}

GdkRectangle LiftedPanel::allocation() const {
  return GdkRectangle{m_box.x - m_shadow.box_x, m_box.y - m_shadow.box_y,
                      cairo_image_surface_get_width(m_shadow.mask.get()),
                      cairo_image_surface_get_height(m_shadow.mask.get())};
}

void LiftedPanel::draw(cairo_t* cr) const {
  const double bx = m_shadow.box_x;
  const double by = m_shadow.box_y;
  if (m_shadow_alpha > 0) {
    // The shadow shows only around the box, as a box shadow does.
    cairo_save(cr);
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
    cairo_rectangle(cr, 0, 0, cairo_image_surface_get_width(m_shadow.mask.get()),
                    cairo_image_surface_get_height(m_shadow.mask.get()));
    rounded_box_path(cr, bx, by, m_box.width, m_box.height, m_radius);
    cairo_clip(cr);
    cairo_set_source_rgba(cr, 0, 0, 0, m_shadow_alpha);
    cairo_mask_surface(cr, m_shadow.mask.get(), 0, 0);
    cairo_restore(cr);
  }
  rounded_box_path(cr, bx, by, m_box.width, m_box.height, m_radius);
  cairo_clip(cr);
  cairo_set_source_surface(cr, m_picture.get(), bx, by);
  cairo_paint(cr);
}

}  // namespace zt::gtk

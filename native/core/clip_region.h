// Clip-region geometry for child web views.
//
// Regions are sets of whole pixels in the platform's region type (see
// core/pixel_region.h: cairo on GTK, GDI on Windows). Every rectangle here has exclusive right
// and bottom edges, as window regions do: [left, right) x [top, bottom).
// The rounded shapes follow the classic window-region conventions: the
// bounding box given for a rounded rectangle or an ellipse is one pixel too
// large at the right and at the bottom, so an ellipse over (cx - r, cy - r,
// cx + r + 1, cy + r + 1) covers exactly 2r x 2r pixels centred on (cx, cy).
#pragma once

#include <memory>
#include <optional>

#include "core/host_ops.h"
#include "core/pixel_region.h"

namespace zt {

// The rectangle [left, right) x [top, bottom); swapped edges are put in order.
RegionPtr rect_region(int left, int top, int right, int bottom);

// A rectangle with its four corners rounded by quarters of an ellipse of
// ellipse_w x ellipse_h pixels. The shape covers [left, right - 1) x
// [top, bottom - 1); the ellipse is limited to that size, and one narrower
// or lower than 2 pixels gives the plain rectangle. A pixel belongs to a
// corner when its centre lies inside the ellipse.
RegionPtr round_rect_region(int left, int top, int right, int bottom, int ellipse_w, int ellipse_h);

// The ellipse inscribed in [left, right - 1) x [top, bottom - 1).
RegionPtr ellipse_region(int left, int top, int right, int bottom);

// The region a clip request asks for, built from scratch:
//  - radius <= 0: the rectangle (x, y, x + w, y + h);
//  - radius > 0: the rounded rectangle (x, y, x + w + 1, y + h + 1) with a
//    2r x 2r ellipse, joined with the top strip (x, y, x + w, y + radius), so
//    only the two bottom corners end up rounded;
//  - then every rectangular hole is cut out, in list order, and after them
//    every round hole with r > 0, as the circle (cx - r, cy - r, cx + r + 1,
//    cy + r + 1).
// No value is checked or clipped beforehand: parts of holes outside the base
// shape simply have no effect. Answers nothing when the request disables the
// clip (the view is then shown whole).
//
// With `view`, the size of the web view in device pixels, the work is bounded
// by the view: the answer is the same region cut to [0, width) x [0, height),
// but built without visiting anything outside it, so huge boxes and radii or
// long lists of holes cost no more than the view is large.
struct ViewBounds {
  int width = 0, height = 0;
};
std::optional<RegionPtr> build_clip_region(const ClipRequest& clip, std::optional<ViewBounds> view = std::nullopt);

}  // namespace zt

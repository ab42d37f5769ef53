#include "core/clip_region.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

namespace zt {

namespace {

// Coordinates are kept within +-2^24 pixels, far beyond any screen, so that
// sums such as x + w + 1 and the ellipse arithmetic below cannot overflow.
constexpr std::int64_t kCoordLimit = std::int64_t{1} << 24;

__extension__ typedef __int128 Wide;

int clamp_coord(std::int64_t v) { return static_cast<int>(std::clamp(v, -kCoordLimit, kCoordLimit)); }

RegionPtr region_from(const std::vector<PixelRect>& rects) { return region_from_rects(rects); }

RegionPtr rect_region64(std::int64_t left, std::int64_t top, std::int64_t right, std::int64_t bottom) {
  int l = clamp_coord(left), t = clamp_coord(top), r = clamp_coord(right), b = clamp_coord(bottom);
  if (l > r) std::swap(l, r);
  if (t > b) std::swap(t, b);
  if (l == r || t == b) return region_empty();
  const PixelRect rect{l, t, r - l, b - t};
  return region_from_rects({&rect, 1});
}

// Is the pixel centre at doubled offset (dx2, dy2) from the ellipse centre
// inside the ellipse with doubled semi-axes a2, b2?  (x/a)^2 + (y/b)^2 <= 1,
// in whole numbers.
bool inside_ellipse(std::int64_t dx2, std::int64_t dy2, std::int64_t a2, std::int64_t b2) {
  Wide a_sq = Wide{a2} * a2, b_sq = Wide{b2} * b2;
  return Wide{dx2} * dx2 * b_sq + Wide{dy2} * dy2 * a_sq <= a_sq * b_sq;
}

std::int64_t floor_half(std::int64_t v) { return v >= 0 ? v / 2 : -((-v + 1) / 2); }

}  // namespace

RegionPtr rect_region(int left, int top, int right, int bottom) { return rect_region64(left, top, right, bottom); }

namespace {

// Only the rows and columns of the shape inside this box are produced.
struct Window {
  std::int64_t left = -kCoordLimit, top = -kCoordLimit, right = kCoordLimit, bottom = kCoordLimit;
};

RegionPtr round_rect_within(std::int64_t left, std::int64_t top, std::int64_t right, std::int64_t bottom,
                            std::int64_t ellipse_w, std::int64_t ellipse_h, const Window& window) {
  left = std::clamp(left, -kCoordLimit, kCoordLimit);
  top = std::clamp(top, -kCoordLimit, kCoordLimit);
  right = std::clamp(right, -kCoordLimit, kCoordLimit);
  bottom = std::clamp(bottom, -kCoordLimit, kCoordLimit);
  if (left > right) std::swap(left, right);
  if (top > bottom) std::swap(top, bottom);
  // The given box reaches one pixel beyond the shape at the right and bottom.
  right -= 1;
  bottom -= 1;
  const std::int64_t width = right - left, height = bottom - top;
  if (width <= 0 || height <= 0) return region_empty();

  const std::int64_t ew = std::min(width, std::abs(ellipse_w));
  const std::int64_t eh = std::min(height, std::abs(ellipse_h));
  if (ew < 2 || eh < 2) return rect_region64(left, top, right, bottom);

  // Doubled coordinates keep every centre on whole numbers: the corner
  // ellipses are centred at 2*left + ew (left side) and at 2*top + eh (top
  // corners) or 2*bottom - eh (bottom corners); pixel centres at 2p + 1.
  const std::int64_t top_centre2 = 2 * top + eh, bottom_centre2 = 2 * bottom - eh;
  const std::int64_t left_centre2 = 2 * left + ew;
  const std::int64_t max_inset = (ew + 1) / 2;  // an inset this large leaves the row empty
  // The last row that lies between the corners (its centre between the two
  // ellipse centres): every such row is whole.
  const std::int64_t straight_last = floor_half(bottom_centre2 - 1);

  std::vector<PixelRect> rects;
  std::int64_t run_start = 0, run_inset = -1;
  auto flush = [&](std::int64_t row_end) {
    if (run_inset < 0 || run_inset >= max_inset || row_end <= run_start) return;
    std::int64_t x0 = std::max(left + run_inset, window.left), x1 = std::min(right - run_inset, window.right);
    if (x1 > x0) rects.push_back({int(x0), int(run_start), int(x1 - x0), int(row_end - run_start)});
  };

  const std::int64_t first = std::max(top, window.top), last = std::min(bottom, window.bottom);
  for (std::int64_t y = first; y < last; ++y) {
    const std::int64_t yc2 = 2 * y + 1;
    std::int64_t dy2 = 0;
    if (yc2 < top_centre2) {
      dy2 = top_centre2 - yc2;
    } else if (yc2 > bottom_centre2) {
      dy2 = yc2 - bottom_centre2;
    }
    std::int64_t inset = 0;
    if (dy2 != 0) {
      // The smallest inset whose pixel centre lies inside the corner ellipse:
      // estimated in floating point, then settled exactly.
      auto ok = [&](std::int64_t i) { return inside_ellipse(2 * (left + i) + 1 - left_centre2, dy2, ew, eh); };
      const double t = double(dy2) / double(eh);
      const double estimate = std::ceil((double(ew) - double(ew) * std::sqrt(std::max(0.0, 1.0 - t * t)) - 1.0) / 2.0);
      inset = std::clamp<std::int64_t>(static_cast<std::int64_t>(estimate), 0, max_inset);
      while (inset > 0 && ok(inset - 1)) --inset;
      while (inset < max_inset && !ok(inset)) ++inset;
    }
    if (inset != run_inset) {
      flush(y);
      run_start = y;
      run_inset = inset;
    }
    // Skip the straight middle rows in one step.
    if (dy2 == 0) y = std::max(y, std::min(straight_last, last - 1));
  }
  flush(last);
  return region_from(rects);
}

}  // namespace

RegionPtr round_rect_region(int left, int top, int right, int bottom, int ellipse_w, int ellipse_h) {
  return round_rect_within(left, top, right, bottom, ellipse_w, ellipse_h, Window{});
}

RegionPtr ellipse_region(int left, int top, int right, int bottom) {
  return round_rect_within(left, top, right, bottom, std::int64_t{right} - left, std::int64_t{bottom} - top, Window{});
}

std::optional<RegionPtr> build_clip_region(const ClipRequest& clip, std::optional<ViewBounds> view) {
  if (!clip.enable) return std::nullopt;
  const std::int64_t x = clip.x, y = clip.y, w = clip.w, h = clip.h, r = clip.radius;
  Window window;
  if (view) window = Window{0, 0, std::max(0, view->width), std::max(0, view->height)};
  // A rectangle cut to the window (an empty one when they do not meet).
  auto within = [&](std::int64_t left, std::int64_t top, std::int64_t right, std::int64_t bottom) {
    if (left > right) std::swap(left, right);
    if (top > bottom) std::swap(top, bottom);
    left = std::max(left, window.left), top = std::max(top, window.top);
    right = std::min(right, window.right), bottom = std::min(bottom, window.bottom);
    if (left >= right || top >= bottom) return region_empty();
    return rect_region64(left, top, right, bottom);
  };

  RegionPtr region;
  if (r <= 0) {
    region = within(x, y, x + w, y + h);
  } else {
    region = round_rect_within(x, y, x + w + 1, y + h + 1, 2 * r, 2 * r, window);
    RegionPtr top_strip = within(x, y, x + w, y + r);
    region_unite(region.get(), top_strip.get());
  }
  if (region_is_empty(region.get())) return region;

  // Cutting the holes one by one costs the size of the region each time;
  // cutting their union once gives the same result.
  const PixelRect extents = region_extents(region.get());
  const std::int64_t ex0 = extents.x, ey0 = extents.y, ex1 = ex0 + extents.w, ey1 = ey0 + extents.h;
  std::vector<PixelRect> cut;
  if (clip.holes) {
    for (const auto& [hx, hy, hw, hh] : *clip.holes) {
      std::int64_t l = std::min<std::int64_t>(hx, std::int64_t{hx} + hw),
                   t = std::min<std::int64_t>(hy, std::int64_t{hy} + hh);
      std::int64_t rr = std::max<std::int64_t>(hx, std::int64_t{hx} + hw),
                   b = std::max<std::int64_t>(hy, std::int64_t{hy} + hh);
      l = std::max(l, ex0), t = std::max(t, ey0), rr = std::min(rr, ex1), b = std::min(b, ey1);
      if (l >= rr || t >= b) continue;  // nothing of it lies over the region
      cut.push_back({int(l), int(t), int(rr - l), int(b - t)});
    }
  }
  if (clip.round_holes) {
    const Window over{ex0, ey0, ex1, ey1};
    for (const auto& [cx, cy, cr] : *clip.round_holes) {
      if (cr <= 0) continue;
      const std::int64_t c_x = cx, c_y = cy, rr = cr;
      if (c_x + rr + 1 <= ex0 || c_x - rr >= ex1 || c_y + rr + 1 <= ey0 || c_y - rr >= ey1) continue;
      // Only the part of the circle over the region matters.
      RegionPtr circle =
          round_rect_within(c_x - rr, c_y - rr, c_x + rr + 1, c_y + rr + 1, 2 * rr + 1, 2 * rr + 1, over);
      for (const PixelRect& part : region_rectangles(circle.get())) cut.push_back(part);
    }
  }
  if (!cut.empty()) {
    RegionPtr holes = region_from(cut);
    region_subtract(region.get(), holes.get());
  }
  return region;
}

}  // namespace zt

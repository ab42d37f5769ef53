// The cairo backend of pixel_region.h (every platform but Windows).
#if !defined(_WIN32)

#include "core/pixel_region.h"

namespace zt {

namespace {
cairo_region_t* mut(const cairo_region_t* region) { return const_cast<cairo_region_t*>(region); }
}  // namespace

RegionPtr region_empty() { return RegionPtr(cairo_region_create()); }

// Overlapping or repeated rectangles are merged by cairo, so the input needs no order. When no
// rectangle is left, the count of 0 gives an empty region.
RegionPtr region_from_rects(std::span<const PixelRect> rects) {
  std::vector<cairo_rectangle_int_t> boxes;
  boxes.reserve(rects.size());
  for (const PixelRect& r : rects) {
    // A side of zero or less covers no pixels; such a rectangle must not reach cairo as a box.
    if (r.w > 0 && r.h > 0) boxes.push_back({r.x, r.y, r.w, r.h});
  }
  return RegionPtr(cairo_region_create_rectangles(boxes.data(), static_cast<int>(boxes.size())));
}

// The copy has its own owner: changing it leaves `region` as it was.
RegionPtr region_copy(const RegionHandle* region) { return RegionPtr(cairo_region_copy(region)); }

void region_unite(RegionHandle* into, const RegionHandle* other) { cairo_region_union(into, other); }

void region_subtract(RegionHandle* from, const RegionHandle* other) { cairo_region_subtract(from, other); }

void region_intersect_rect(RegionHandle* region, PixelRect rect) {
  // cairo's rectangle also holds an origin and a size, so the fields carry over without turning
  // them into edges.
  const cairo_rectangle_int_t box{rect.x, rect.y, rect.w, rect.h};
  cairo_region_intersect_rectangle(region, &box);
}

bool region_is_empty(const RegionHandle* region) { return cairo_region_is_empty(region) != 0; }

bool region_equal(const RegionHandle* a, const RegionHandle* b) { return cairo_region_equal(a, b) != 0; }

bool region_contains_point(const RegionHandle* region, int x, int y) {
  return cairo_region_contains_point(region, x, y) != 0;
}

PixelRect region_extents(const RegionHandle* region) {
  // Asked first because cairo may keep a leftover origin in the extents of an emptied region,
  // while callers are promised all zeros.
  if (region_is_empty(region)) return {};
  cairo_rectangle_int_t box;
  cairo_region_get_extents(region, &box);
  return {box.x, box.y, box.width, box.height};
}

std::vector<PixelRect> region_rectangles(const RegionHandle* region) {
  std::vector<PixelRect> out;
  // The region is not changed during the loop, so this count stays valid for the indices below,
  // and cairo's own order is kept.
  const int n = cairo_region_num_rectangles(mut(region));
  out.reserve(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    cairo_rectangle_int_t box;
    cairo_region_get_rectangle(region, i, &box);
    out.push_back({box.x, box.y, box.width, box.height});
  }
  return out;
}

}  // namespace zt

#endif

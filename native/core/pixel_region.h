// Sets of whole pixels in the platform's own region type: a cairo region
// where GTK shapes the child views, a GDI region (HRGN) where Windows clips
// child windows with SetWindowRgn. The clip geometry builds its shapes as
// rectangles and only these few calls touch the region type.
// Rectangles have exclusive right and bottom edges: [x, x + w) x [y, y + h).
#pragma once

#if defined(_WIN32)
#include <windows.h>
#else
#include <cairo.h>
#endif

#include <memory>
#include <span>
#include <vector>

namespace zt {

struct PixelRect {
  int x = 0, y = 0, w = 0, h = 0;
  bool operator==(const PixelRect&) const = default;
};

#if defined(_WIN32)
using RegionHandle = std::remove_pointer_t<HRGN>;
struct RegionDeleter {
  void operator()(HRGN region) const { DeleteObject(region); }
};
#else
using RegionHandle = cairo_region_t;
struct RegionDeleter {
  void operator()(cairo_region_t* region) const { cairo_region_destroy(region); }
};
#endif
using RegionPtr = std::unique_ptr<RegionHandle, RegionDeleter>;

RegionPtr region_empty();
// The union of `rects`; empty ones are ignored.
RegionPtr region_from_rects(std::span<const PixelRect> rects);
RegionPtr region_copy(const RegionHandle* region);
void region_unite(RegionHandle* into, const RegionHandle* other);
void region_subtract(RegionHandle* from, const RegionHandle* other);
void region_intersect_rect(RegionHandle* region, PixelRect rect);
bool region_is_empty(const RegionHandle* region);
bool region_equal(const RegionHandle* a, const RegionHandle* b);
bool region_contains_point(const RegionHandle* region, int x, int y);
// The smallest rectangle holding the region; all zero when it is empty.
PixelRect region_extents(const RegionHandle* region);
// The region as disjoint rectangles, in bands from top to bottom.
std::vector<PixelRect> region_rectangles(const RegionHandle* region);

}  // namespace zt

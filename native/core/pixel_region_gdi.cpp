// The GDI backend of pixel_region.h (Windows).
#if defined(_WIN32)

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "core/pixel_region.h"

namespace zt {

namespace {

// GDI takes a plain HRGN even where it only reads. Use this for source operands, not for a region
// that a call writes to.
HRGN mut(const RegionHandle* region) { return const_cast<HRGN>(region); }

}  // namespace

// An empty region is still a real handle, which CombineRgn needs for its destination.
RegionPtr region_empty() { return RegionPtr(CreateRectRgn(0, 0, 0, 0)); }

RegionPtr region_from_rects(std::span<const PixelRect> rects) {
  // One RGNDATA with every rectangle: GDI sorts them into bands itself.
  std::vector<RECT> boxes;
  boxes.reserve(rects.size());
  for (const PixelRect& r : rects) {
    // RECT holds edges instead of sizes: x 10, y 20, w 30, h 40 becomes left 10, top 20, right 40,
    // bottom 60. GDI leaves out the right and bottom edges too.
    if (r.w > 0 && r.h > 0) boxes.push_back({r.x, r.y, r.x + r.w, r.y + r.h});
  }
  // The bounds below start from the first box, so there must be one.
  if (boxes.empty()) return region_empty();
  // The block is the header with the rectangles directly behind it: three of them take 32 + 3 * 16
  // = 80 bytes.
  std::vector<std::byte> data(sizeof(RGNDATAHEADER) + boxes.size() * sizeof(RECT));
  RGNDATAHEADER header{};
  header.dwSize = sizeof(RGNDATAHEADER);
  header.iType = RDH_RECTANGLES;
  header.nCount = static_cast<DWORD>(boxes.size());
  header.nRgnSize = static_cast<DWORD>(boxes.size() * sizeof(RECT));
  // Starting from a real box and not from zeros keeps (0, 0) out of the bounds: boxes spanning 10
  // to 20 and 30 to 50 give 10 to 50.
  header.rcBound = boxes.front();
  for (const RECT& b : boxes) {
    header.rcBound.left = std::min(header.rcBound.left, b.left);
    header.rcBound.top = std::min(header.rcBound.top, b.top);
    header.rcBound.right = std::max(header.rcBound.right, b.right);
    header.rcBound.bottom = std::max(header.rcBound.bottom, b.bottom);
  }
  std::memcpy(data.data(), &header, sizeof header);
  std::memcpy(data.data() + sizeof header, boxes.data(), boxes.size() * sizeof(RECT));
  HRGN region =
      ExtCreateRegion(nullptr, static_cast<DWORD>(data.size()), reinterpret_cast<const RGNDATA*>(data.data()));
  if (region) return RegionPtr(region);
  // ExtCreateRegion has a limit on the rectangles it takes; unite them instead.
  RegionPtr out = region_empty();
  for (const RECT& b : boxes) {
    // CombineRgn leaves its sources alone, so each one-box region is freed at the end of its
    // round.
    RegionPtr one(CreateRectRgn(b.left, b.top, b.right, b.bottom));
    CombineRgn(out.get(), out.get(), one.get(), RGN_OR);
  }
  return out;
}

RegionPtr region_copy(const RegionHandle* region) {
  RegionPtr out = region_empty();
  // RGN_COPY reads only the first source, hence the null second one; the destination has to exist
  // already.
  CombineRgn(out.get(), mut(region), nullptr, RGN_COPY);
  return out;
}

// CombineRgn allows the destination to be one of its sources, so the union is made in place.
void region_unite(RegionHandle* into, const RegionHandle* other) { CombineRgn(into, into, mut(other), RGN_OR); }

void region_subtract(RegionHandle* from, const RegionHandle* other) { CombineRgn(from, from, mut(other), RGN_DIFF); }

void region_intersect_rect(RegionHandle* region, PixelRect rect) {
  // A negative size is clamped to zero, which makes the box empty and the intersection with it
  // empty as well; a width of -5 would otherwise put the right edge left of x.
  RegionPtr box(CreateRectRgn(rect.x, rect.y, rect.x + std::max(rect.w, 0), rect.y + std::max(rect.h, 0)));
  CombineRgn(region, region, box.get(), RGN_AND);
}

bool region_is_empty(const RegionHandle* region) {
  RECT box;
  return GetRgnBox(mut(region), &box) == NULLREGION;
}

bool region_equal(const RegionHandle* a, const RegionHandle* b) { return EqualRgn(mut(a), mut(b)) != FALSE; }

bool region_contains_point(const RegionHandle* region, int x, int y) { return PtInRegion(mut(region), x, y) != FALSE; }

PixelRect region_extents(const RegionHandle* region) {
  RECT box;
  if (GetRgnBox(mut(region), &box) == NULLREGION) return {};
  return {box.left, box.top, box.right - box.left, box.bottom - box.top};
}

std::vector<PixelRect> region_rectangles(const RegionHandle* region) {
  // Without a buffer the call only reports the bytes needed; the second call fills a buffer of
  // that size. Zero from either one gives an empty list.
  const DWORD size = GetRegionData(mut(region), 0, nullptr);
  std::vector<PixelRect> out;
  if (size == 0) return out;
  std::vector<std::byte> data(size);
  auto* rgn = reinterpret_cast<RGNDATA*>(data.data());
  if (GetRegionData(mut(region), size, rgn) == 0) return out;
  const auto* boxes = reinterpret_cast<const RECT*>(rgn->Buffer);
  out.reserve(rgn->rdh.nCount);
  for (DWORD i = 0; i < rgn->rdh.nCount; ++i) {
    // Edges are turned back into sizes, the reverse of region_from_rects.
    out.push_back({boxes[i].left, boxes[i].top, boxes[i].right - boxes[i].left, boxes[i].bottom - boxes[i].top});
  }
  return out;
}

}  // namespace zt

#endif

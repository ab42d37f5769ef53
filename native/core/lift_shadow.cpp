#include "core/lift_shadow.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

namespace zt {

namespace {

// One box-blur pass of half-width r along a line of n values, `step` apart.
void box_pass(float* line, int n, std::ptrdiff_t step, int r, std::vector<float>& scratch) {
  if (r <= 0 || n <= 0) return;
  scratch.resize(n);
  for (int i = 0; i < n; ++i) scratch[i] = line[static_cast<std::ptrdiff_t>(i) * step];
  const float scale = 1.0F / static_cast<float>(2 * r + 1);
  // The values beyond both ends are 0 (the mask's margin is as wide as the blur).
  float sum = 0;
  for (int i = 0; i <= std::min(r, n - 1); ++i) sum += scratch[i];
  for (int i = 0; i < n; ++i) {
    line[static_cast<std::ptrdiff_t>(i) * step] = sum * scale;
    if (i + r + 1 < n) sum += scratch[i + r + 1];
    if (i - r >= 0) sum -= scratch[i - r];
  }
}

}  // namespace

ShadowMask drop_shadow(int box_w, int box_h, int radius, int offset_y, int blur) {
  box_w = std::max(box_w, 1);
  box_h = std::max(box_h, 1);
  blur = std::max(blur, 0);
  offset_y = std::max(offset_y, 0);
  radius = std::clamp(radius, 0, std::min(box_w, box_h) / 2);
  const int w = box_w + 2 * blur;
  const int h = box_h + 2 * blur + offset_y;

  // The box, moved down, as coverage at each pixel's centre.
  std::vector<float> a(static_cast<size_t>(w) * h, 0.0F);
  const int top = blur + offset_y;
  for (int y = 0; y < box_h; ++y) {
    for (int x = 0; x < box_w; ++x) {
      // Corners: a pixel whose centre lies outside its corner's circle is out.
      const double cx = x + 0.5;
      const double cy = y + 0.5;
      const double ox = cx < radius ? radius - cx : (cx > box_w - radius ? cx - (box_w - radius) : 0);
      const double oy = cy < radius ? radius - cy : (cy > box_h - radius ? cy - (box_h - radius) : 0);
      if (ox > 0 && oy > 0 && ox * ox + oy * oy > static_cast<double>(radius) * radius) continue;
      a[static_cast<size_t>(top + y) * w + blur + x] = 1.0F;
    }
  }

  // Three box passes each way approach a Gaussian of the same variance:
  // each pass of width 2r + 1 adds ((2r + 1)^2 - 1) / 12.
  const double sigma = blur / 2.0;
  const int r = sigma <= 0 ? 0 : static_cast<int>(std::lround((std::sqrt(4.0 * sigma * sigma + 1.0) - 1.0) / 2.0));
  std::vector<float> scratch;
  for (int pass = 0; pass < 3; ++pass) {
    for (int y = 0; y < h; ++y) box_pass(&a[static_cast<size_t>(y) * w], w, 1, r, scratch);
    for (int x = 0; x < w; ++x) box_pass(&a[x], h, w, r, scratch);
  }

  SurfacePtr surface(cairo_image_surface_create(CAIRO_FORMAT_A8, w, h));
  cairo_surface_flush(surface.get());
  unsigned char* data = cairo_image_surface_get_data(surface.get());
  const int stride = cairo_image_surface_get_stride(surface.get());
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      data[static_cast<size_t>(y) * stride + x] =
          static_cast<unsigned char>(std::lround(std::clamp(a[static_cast<size_t>(y) * w + x], 0.0F, 1.0F) * 255));
    }
  }
  cairo_surface_mark_dirty(surface.get());
  return ShadowMask{std::move(surface), blur, blur};
}

}  // namespace zt

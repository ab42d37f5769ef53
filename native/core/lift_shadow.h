// The drop shadow under a lifted panel: an alpha mask, drawn once when the
// drag starts and moved with the panel's picture.
#pragma once

#include <cairo.h>

#include <memory>

namespace zt {

struct SurfaceDeleter {
  void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
};
using SurfacePtr = std::unique_ptr<cairo_surface_t, SurfaceDeleter>;

// The shadow of a box of box_w x box_h pixels with corners of `radius`,
// moved down by offset_y and blurred the way a CSS box shadow's blur radius
// is (a Gaussian of standard deviation blur / 2, here three box passes). The
// mask is an A8 image of (box_w + 2 blur) x (box_h + 2 blur + offset_y)
// pixels; the box itself sits at (blur, blur) in it. The shadow is not cut
// out under the box: whoever paints the box over it does that.
struct ShadowMask {
  SurfacePtr mask;
  int box_x = 0, box_y = 0;  // where the box's top-left corner lies in the mask
};
ShadowMask drop_shadow(int box_w, int box_h, int radius, int offset_y, int blur);

}  // namespace zt

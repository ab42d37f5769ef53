#include "core/lift_shadow.h"

#include <gtest/gtest.h>

namespace zt {
namespace {

int at(const ShadowMask& s, int x, int y) {
  cairo_surface_t* m = s.mask.get();
  return cairo_image_surface_get_data(m)[y * cairo_image_surface_get_stride(m) + x];
}

TEST(LiftShadow, BlursTheMovedBoxLikeACssShadow) {
  // A 200 x 100 box, corners of 8, 16 px down, a 40 px blur.
  ShadowMask s = drop_shadow(200, 100, 8, 16, 40);
  ASSERT_EQ(cairo_image_surface_get_format(s.mask.get()), CAIRO_FORMAT_A8);
  EXPECT_EQ(cairo_image_surface_get_width(s.mask.get()), 280);
  EXPECT_EQ(cairo_image_surface_get_height(s.mask.get()), 196);
  EXPECT_EQ(s.box_x, 40);
  EXPECT_EQ(s.box_y, 40);
  // Nearly full under the middle of the moved box (it is 5 standard
  // deviations high); half at its edges away from the corners (a straight
  // edge blurred symmetrically); next to nothing at the margins, 2 standard
  // deviations out.
  const int cy = 40 + 16 + 50;
  EXPECT_NEAR(at(s, 140, cy), 252, 2);
  EXPECT_NEAR(at(s, 40, cy), 128, 6);
  EXPECT_NEAR(at(s, 239, cy), 128, 6);
  EXPECT_NEAR(at(s, 140, 40 + 16), 128, 6);
  EXPECT_NEAR(at(s, 140, 40 + 16 + 99), 128, 6);
  EXPECT_LE(at(s, 0, cy), 8);
  EXPECT_LE(at(s, 140, 0), 1);
  EXPECT_LE(at(s, 140, 195), 8);
  // Left and right are mirror images; the shadow fades outwards.
  for (int x = 0; x < 140; ++x) EXPECT_EQ(at(s, x, cy), at(s, 279 - x, cy)) << x;
  for (int x = 1; x <= 140; ++x) EXPECT_GE(at(s, x, cy), at(s, x - 1, cy)) << x;
  // A corner fades sooner than an edge does.
  EXPECT_LT(at(s, 40, 40 + 16), at(s, 40, cy));
}

TEST(LiftShadow, NoBlurIsTheBoxItself) {
  ShadowMask s = drop_shadow(10, 6, 0, 2, 0);
  EXPECT_EQ(cairo_image_surface_get_width(s.mask.get()), 10);
  EXPECT_EQ(cairo_image_surface_get_height(s.mask.get()), 8);
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 10; ++x) EXPECT_EQ(at(s, x, y), y >= 2 ? 255 : 0) << x << "," << y;
  }
}

}  // namespace
}  // namespace zt

#include "core/clip_region.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

namespace zt {
namespace {

struct Box {
  int x0, y0, x1, y1;  // [x0, x1) x [y0, y1)
};

RegionPtr region_of(const std::vector<Box>& boxes) {
  std::vector<PixelRect> rects;
  for (const auto& b : boxes) rects.push_back({b.x0, b.y0, b.x1 - b.x0, b.y1 - b.y0});
  return region_from_rects(rects);
}

// Equal as sets of pixels (two empty regions may differ in their extents).
bool same_pixels(const RegionHandle* a, const RegionHandle* b) {
  RegionPtr a_only = region_copy(a), b_only = region_copy(b);
  region_subtract(a_only.get(), b);
  region_subtract(b_only.get(), a);
  return region_is_empty(a_only.get()) && region_is_empty(b_only.get());
}

std::string describe(const RegionHandle* r) {
  std::string out;
  for (const PixelRect& b : region_rectangles(r)) {
    out += "[" + std::to_string(b.x) + "," + std::to_string(b.y) + " .. " + std::to_string(b.x + b.w) + "," +
           std::to_string(b.y + b.h) + ") ";
  }
  return out.empty() ? "(empty)" : out;
}

// The 100 x 60 panel with its bottom corners rounded by a 16 x 16 ellipse.
// Each of the last eight rows loses this many pixels at either end (a pixel
// is kept when its centre lies inside the circle of radius 8); hand-computed
// from 8 - sqrt(64 - dy^2) - 0.5 rounded up, dy = 0.5 ... 7.5.
std::vector<Box> rounded_panel_100x60() {
  std::vector<Box> boxes{{0, 0, 100, 52}};
  const int insets[8] = {0, 0, 0, 1, 1, 2, 3, 5};
  for (int row = 0; row < 8; ++row) boxes.push_back({insets[row], 52 + row, 100 - insets[row], 53 + row});
  return boxes;
}

ClipRequest clip(int x, int y, int w, int h, int radius = 0) {
  ClipRequest c;
  c.x = x, c.y = y, c.w = w, c.h = h, c.radius = radius;
  return c;
}

TEST(ClipRegion, BuildsTheRequestedShape) {
  struct Row {
    const char* name;
    ClipRequest request;
    std::vector<Box> expected;
  };
  auto with_holes = [](ClipRequest c, RectList holes, CircleList circles = {}) {
    c.holes = std::move(holes);
    if (!circles.empty()) c.round_holes = std::move(circles);
    return c;
  };
  const Row rows[] = {
      {"plain rectangle, right and bottom edges excluded", clip(10, 20, 100, 50), {{10, 20, 110, 70}}},
      {"radius 8 rounds only the bottom corners", clip(0, 0, 100, 60, 8), rounded_panel_100x60()},
      {"radius 8 away from the origin", clip(30, 40, 100, 60, 8),
       [] {
         auto boxes = rounded_panel_100x60();
         for (auto& b : boxes) b = {b.x0 + 30, b.y0 + 40, b.x1 + 30, b.y1 + 40};
         return boxes;
       }()},
      {"negative radius is a plain rectangle", clip(0, 0, 50, 50, -4), {{0, 0, 50, 50}}},
      {"empty hole and round holes of radius 0 or less change nothing",
       with_holes(clip(0, 0, 100, 60, 8), {{0, 0, 0, 0}}, {{50, 30, 0}, {10, 10, -3}}), rounded_panel_100x60()},
      {"hole over everything leaves nothing", with_holes(clip(10, 10, 80, 40), {{0, 0, 200, 200}}), {}},
      {"hole partly outside cuts only its inside part",
       with_holes(clip(0, 0, 100, 100), {{-10, -10, 30, 30}}),
       {{20, 0, 100, 20}, {0, 20, 100, 100}}},
      // Rectangles given with a negative size are put in order, as window regions do.
      {"hole with negative size",
       with_holes(clip(0, 0, 40, 40), {{20, 20, -10, -10}}),
       {{0, 0, 40, 10}, {0, 10, 10, 20}, {20, 10, 40, 20}, {0, 20, 40, 40}}},
      {"several holes in one row",
       with_holes(clip(0, 0, 100, 10), {{10, 0, 10, 10}, {50, 0, 10, 10}}),
       {{0, 0, 10, 10}, {20, 0, 50, 10}, {60, 0, 100, 10}}},
      // Circle of radius 3 at (50, 50): 6 x 6 pixels from 47 to 52 with the
      // outermost rows one pixel shorter at each end.
      {"round hole",
       with_holes(clip(40, 40, 20, 20), {}, {{50, 50, 3}}),
       {{40, 40, 60, 47},
        {40, 47, 48, 48},
        {52, 47, 60, 48},
        {40, 48, 47, 52},
        {53, 48, 60, 52},
        {40, 52, 48, 53},
        {52, 52, 60, 53},
        {40, 53, 60, 60}}},
      {"zero width shows nothing", clip(10, 10, 0, 50), {}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    auto built = build_clip_region(row.request);
    ASSERT_TRUE(built.has_value());
    auto expected = region_of(row.expected);
    EXPECT_TRUE(same_pixels(built->get(), expected.get()))
        << "built:    " << describe(built->get()) << "\nexpected: " << describe(expected.get());
  }
}

TEST(ClipRegion, DisabledClipGivesNoRegion) {
  ClipRequest c = clip(0, 0, 10, 10, 4);
  c.holes = RectList{{0, 0, 5, 5}};
  c.enable = false;
  EXPECT_FALSE(build_clip_region(c).has_value());
}

TEST(ClipRegion, CirclesAreSymmetricAboutTheirCentre) {
  for (int r : {1, 2, 5, 8, 13, 40}) {
    SCOPED_TRACE("radius " + std::to_string(r));
    auto circle = ellipse_region(-r, -r, r + 1, r + 1);
    EXPECT_EQ(region_extents(circle.get()), (PixelRect{-r, -r, 2 * r, 2 * r}));
    for (int y = -r; y < r; ++y) {
      for (int x = -r; x < r; ++x) {
        bool in = region_contains_point(circle.get(), x, y);
        // Mirror images about the centre point (0, 0) of the pixel grid.
        ASSERT_EQ(in, region_contains_point(circle.get(), -1 - x, y)) << x << "," << y;
        ASSERT_EQ(in, region_contains_point(circle.get(), y, x)) << x << "," << y;
        // A pixel is in exactly when its centre is inside the circle.
        double cx = x + 0.5, cy = y + 0.5;
        ASSERT_EQ(in, cx * cx + cy * cy <= double(r) * r) << x << "," << y;
      }
    }
  }
}

TEST(ClipRegion, ExtremeValuesStayWellDefined) {
  // Sums such as x + w + 1 would overflow 32 bits; coordinates are held far
  // outside any screen instead, so the visible part is still right.
  auto huge = build_clip_region(clip(INT_MIN, INT_MIN, INT_MAX, INT_MAX));
  ASSERT_TRUE(huge.has_value());
  EXPECT_TRUE(region_contains_point(huge->get(), -5, -5));
  EXPECT_FALSE(region_contains_point(huge->get(), 5, 5));

  // 2 x radius does not fit 32 bits; the ellipse is limited to the panel.
  auto round = build_clip_region(clip(0, 0, 20, 10, INT_MAX));
  ASSERT_TRUE(round.has_value());
  EXPECT_TRUE(region_contains_point(round->get(), 10, 5));
  EXPECT_TRUE(region_contains_point(round->get(), 0, 0));

  ClipRequest c = clip(0, 0, 300, 200);
  c.holes = RectList{{INT_MAX, INT_MAX, INT_MAX, INT_MAX}, {-10, 100, INT_MAX, 10}};
  c.round_holes = CircleList{{INT_MAX, INT_MAX, INT_MAX}};
  auto holed = build_clip_region(c);
  ASSERT_TRUE(holed.has_value());
  EXPECT_TRUE(region_contains_point(holed->get(), 150, 50));
  EXPECT_FALSE(region_contains_point(holed->get(), 150, 105));
}

TEST(ClipRegion, WorkIsBoundedByTheView) {
  // A request built for a view gives exactly the unbounded region cut to the
  // view; absurd boxes, radii and hole lists give what their clamped
  // equivalents give, without visiting pixels outside the view.
  const ViewBounds view{800, 600};
  auto cut_to_view = [&](RegionPtr r) {
    region_intersect_rect(r.get(), {0, 0, view.width, view.height});
    return r;
  };
  auto with = [](ClipRequest c, RectList holes, CircleList round = {}) {
    c.holes = std::move(holes);
    if (!round.empty()) c.round_holes = std::move(round);
    return c;
  };
  RectList many_pixels;
  for (int i = 0; i < 30000; ++i) many_pixels.push_back({(i * 7) % 900 - 50, (i * 13) % 700 - 50, 1, 1});
  struct Row {
    const char* name;
    ClipRequest request;
    ClipRequest clamped;  // what the request must give inside this view
  };
  const Row rows[] = {
      {"huge box and radius", clip(0, 0, 16777216, 16777216, 8388608), clip(0, 0, 800, 600)},
      {"box reaching far out on every side", clip(-1000000, -1000000, 3000000, 3000000), clip(0, 0, 800, 600)},
      {"rounded panel larger than the view", clip(10, 10, 2000, 2000, 8), clip(10, 10, 790, 590)},
      {"holes far outside are ignored", with(clip(0, 0, 800, 600), {{5000, 5000, 10, 10}, {-900, -900, 10, 10}}),
       clip(0, 0, 800, 600)},
      {"huge round hole outside", with(clip(0, 0, 800, 600), {}, {{4000000, 0, 1000000}}), clip(0, 0, 800, 600)},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    auto bounded = build_clip_region(row.request, view);
    auto expected = build_clip_region(row.clamped);
    ASSERT_TRUE(bounded && expected);
    EXPECT_TRUE(same_pixels(bounded->get(), expected->get()))
        << "bounded:  " << describe(bounded->get()) << "\nexpected: " << describe(expected->get());
  }

  // In general: bounded == unbounded cut to the view, holes and circles included.
  const ClipRequest general[] = {
      with(clip(-30, 20, 900, 500, 12), {{100, 100, 50, 50}, {780, 500, 100, 100}}, {{0, 0, 40}, {799, 599, 25}}),
      with(clip(0, 0, 800, 600), many_pixels),
      with(clip(790, 590, 50, 50, 20), {{795, 595, 2, 2}}),
  };
  for (const auto& request : general) {
    auto bounded = build_clip_region(request, view);
    auto whole = build_clip_region(request);
    ASSERT_TRUE(bounded && whole);
    auto expected = cut_to_view(std::move(*whole));
    EXPECT_TRUE(same_pixels(bounded->get(), expected.get()));
  }
}

}  // namespace
}  // namespace zt

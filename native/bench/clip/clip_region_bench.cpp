// Cost of building one clip region as the shell asks for it: an 800 x 600
// panel with 8 px bottom corners and 0, 5 or 20 rectangular holes (the
// overlays that intersect the panel), plus one variant with round holes.
#include <benchmark/benchmark.h>

#include "core/clip_region.h"

namespace {

zt::ClipRequest panel_with_holes(int holes, int round_holes) {
  zt::ClipRequest c;
  c.x = 0, c.y = 0, c.w = 800, c.h = 600, c.radius = 8;
  if (holes > 0) {
    c.holes.emplace();
    // Spread over the panel, some overlapping each other and some the edges.
    for (int i = 0; i < holes; ++i) c.holes->push_back({(i * 97) % 760 - 20, (i * 61) % 560 - 10, 120, 90});
  }
  if (round_holes > 0) {
    c.round_holes.emplace();
    for (int i = 0; i < round_holes; ++i) c.round_holes->push_back({70 + i * 160, 585 - i * 7, 24});
  }
  return c;
}

void BM_BuildClipRegion(benchmark::State& state) {
  const zt::ClipRequest request = panel_with_holes(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  int rectangles = 0;
  for (auto _ : state) {
    auto region = zt::build_clip_region(request);
    rectangles = cairo_region_num_rectangles(region->get());
    benchmark::DoNotOptimize(rectangles);
  }
  state.counters["rectangles"] = rectangles;
}
BENCHMARK(BM_BuildClipRegion)
    ->ArgNames({"holes", "round_holes"})
    ->Args({0, 0})
    ->Args({5, 0})
    ->Args({20, 0})
    ->Args({20, 5})
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();

/*
 * Turns a pointer position into the place of a dragged panel. Each step works on the result of the
 * one before: pointer offset, limits of the board, snapping, then the swap candidate. No state is
 * kept between calls, so the same plan and pointer give the same step.
 */
#include "core/lift_follow.h"

#include <cmath>

namespace zt {

namespace {

constexpr double kSnapDistance = 10;  // strictly closer than this snaps

bool near(double a, double b) { return std::abs(a - b) < kSnapDistance; }

// One axis of the snap: the panel's near edge `a` and size `len` against a
// box from `p` of `plen`. Sets `a` and the guide when an edge matches.
bool snap_axis(double& a, double len, double p, double plen, std::optional<double>& guide) {
  // With a = 195 and a box from 100 of length 100, `far` is 200; the distance 5 is under 10, so
  // the panel moves to 200 and the guide shows there.
  const double far = p + plen;
  if (near(a, far)) {
    a = far;
    guide = a;
  } else if (near(a + len, p)) {
    a = p - len;
    guide = a + len;
  } else if (near(a, p)) {
    a = p;
    guide = a;
  } else if (near(a + len, far)) {
    a = far - len;
    guide = a + len;
  } else {
    return false;
  }
  return true;
}

}  // namespace

FollowStep follow_step(const LiftFollow& f, double px, double py) {
  FollowStep s;
  double x = f.start_x + (px - f.press_x);
  double y = f.start_y + (py - f.press_y);
  const double w = f.width;
  const double h = f.height;
  if (x < 0) {
    x = 0;
  } else if (x + w > f.board_width) {
    x = f.board_width - w;
  }
  if (y < f.board_top) {
    y = f.board_top;
  } else if (y + h > f.board_bottom) {
    y = f.board_bottom - h;
  }
  for (const auto& [bx, by, bw, bh] : f.snap) {
    // A guide that is set also marks its axis as decided, so x and y may snap to different panels.
    if (!s.guide_v) snap_axis(x, w, bx, bw, s.guide_v);
    if (!s.guide_h) snap_axis(y, h, by, bh, s.guide_h);
    if (s.guide_v && s.guide_h) break;
  }
  s.x = x;
  s.y = y;
  // Taken after snapping, so the candidate fits the place the panel is shown at. Box edges count
  // as inside; on a shared edge the earlier candidate wins.
  const double cx = x + w / 2;
  const double cy = y + h / 2;
  for (std::size_t i = 0; i < f.swap.size(); ++i) {
    const auto& [bx, by, bw, bh] = f.swap[i];
    if (cx >= bx && cx <= bx + bw && cy >= by && cy <= by + bh) {
      s.swap = static_cast<int>(i);
      break;
    }
  }
  return s;
}

// A NaN start would pass through follow_step's limits unnoticed, since every comparison with it is
// false. The messages are string literals, so the pointer stays valid.
std::optional<const char*> lift_follow_error(const LiftFollow& f) {
  if (!std::isfinite(f.press_x) || !std::isfinite(f.press_y)) return "a followed lift needs the pointer's start";
  if (f.board_width < 1 || f.board_bottom <= f.board_top) {
    return "a followed lift needs a board of at least one pixel (boardWidth, boardTop, boardBottom)";
  }
  return std::nullopt;
}

}  // namespace zt

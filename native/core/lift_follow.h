// Where a lifted panel goes as the pointer moves, worked out by the host
// itself so that a drag needs no round trip through the shell per move.
//
// The rules are the shell's drag rules, kept in step with them by one table
// of cases that both run (native/tests/fixtures/lift_follow.json): the panel
// keeps the pointer's offset from where the drag started, stays on the board
// (not left of 0, not right of the usable width, not above the toolbar, not
// below the window), snaps its edges to the other panels' edges closer than
// 10 pixels (for each axis the first panel in board order that matches
// decides: near edge to far edge, far to near, near to near, far to far),
// and names the first swap candidate whose box holds its centre.
#pragma once

#include <array>
#include <optional>
#include <vector>

namespace zt {

struct LiftFollow {
  double press_x = 0, press_y = 0;       // the pointer when the drag started, in the shell's pixels
  int start_x = 0, start_y = 0;          // the panel's place then
  int width = 0, height = 0;             // the panel's size
  int board_width = 0;                   // the usable width: the panel's right edge stays left of it
  int board_top = 0;                     // the toolbar's height: the panel's top stays below it
  int board_bottom = 0;                  // the window's height: the panel's bottom stays above it
  std::vector<std::array<int, 4>> snap;  // the panels it snaps to, [x, y, w, h], in board order
  std::vector<std::array<int, 4>> swap;  // the panels it may swap with, likewise
};

struct FollowStep {
  double x = 0, y = 0;
  std::optional<double> guide_v, guide_h;  // where the alignment guides show, if they do
  int swap = -1;                           // index into `swap`, or -1

  // Whether the shell has to hear of this step after `before`: a guide or
  // the swap candidate changed. The place alone is the host's business.
  bool differs_for_shell(const FollowStep& before) const {
    return guide_v != before.guide_v || guide_h != before.guide_h || swap != before.swap;
  }
};

// The panel's place with the pointer at (px, py).
FollowStep follow_step(const LiftFollow& f, double px, double py);

// The first thing wrong with a follow plan, or nothing.
std::optional<const char*> lift_follow_error(const LiftFollow& f);

}  // namespace zt

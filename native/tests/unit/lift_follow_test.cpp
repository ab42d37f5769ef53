/*
 * Checks where a dragged panel goes for a pointer position, and which steps are worth telling the
 * shell about. A LiftFollow holds the fixed facts of one drag plus its snap and swap boxes,
 * follow_step turns it and a pointer into a FollowStep, and lift_follow_error refuses a board
 * without room. The expected steps come from a JSON table, read through boxes and guide.
 */
#include "core/lift_follow.h"

#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>

namespace zt {
namespace {

using nlohmann::json;

std::vector<std::array<int, 4>> boxes(const json& list) {
  std::vector<std::array<int, 4>> out;
  for (const auto& b : list) out.push_back({b[0].get<int>(), b[1].get<int>(), b[2].get<int>(), b[3].get<int>()});
  return out;
}

// A null in the table means no guide, which is different from a guide at 0.
std::optional<double> guide(const json& v) {
  return v.is_null() ? std::nullopt : std::optional<double>(v.get<double>());
}

// The table the shell's drag geometry runs too (shell/tests/arrastre-plan.test.js).
TEST(LiftFollow, FollowsTheSharedTableOfDragCases) {
  std::ifstream in(ZT_SOURCE_DIR "/native/tests/fixtures/lift_follow.json");
  ASSERT_TRUE(in) << "the table of drag cases is missing";
  const json table = json::parse(in);
  const json& plan = table["plan"];
  LiftFollow f;
  f.press_x = plan["press"][0];
  f.press_y = plan["press"][1];
  f.start_x = plan["start"][0];
  f.start_y = plan["start"][1];
  f.width = plan["size"][0];
  f.height = plan["size"][1];
  f.board_width = plan["board"]["width"];
  f.board_top = plan["board"]["top"];
  f.board_bottom = plan["board"]["bottom"];
  ASSERT_GE(table["cases"].size(), 10u);
  for (const json& c : table["cases"]) {
    SCOPED_TRACE(c["name"].get<std::string>());
    // Only the boxes and the pointer change from case to case; both lists are replaced each time,
    // so nothing carries over.
    f.snap = boxes(c["snap"]);
    f.swap = boxes(c["swap"]);
    const FollowStep s = follow_step(f, c["pointer"][0], c["pointer"][1]);
    const json& e = c["expect"];
    EXPECT_DOUBLE_EQ(s.x, e["x"].get<double>());
    EXPECT_DOUBLE_EQ(s.y, e["y"].get<double>());
    EXPECT_EQ(s.guide_v, guide(e["guideV"]));
    EXPECT_EQ(s.guide_h, guide(e["guideH"]));
    EXPECT_EQ(s.swap, e["swap"].get<int>());
  }
}

TEST(LiftFollow, TellsTheShellOnlyOfGuideAndSwapChanges) {
  FollowStep a{.x = 10, .y = 20, .guide_v = std::nullopt, .guide_h = 40.0, .swap = -1};
  FollowStep moved = a;
  moved.x = 300;
  moved.y = 7;
  EXPECT_FALSE(moved.differs_for_shell(a));
  FollowStep guide_gone = a;
  guide_gone.guide_h.reset();
  EXPECT_TRUE(guide_gone.differs_for_shell(a));
  FollowStep guide_moved = a;
  guide_moved.guide_h = 41.0;
  EXPECT_TRUE(guide_moved.differs_for_shell(a));
  FollowStep swap = a;
  swap.swap = 0;
  EXPECT_TRUE(swap.differs_for_shell(a));
}

TEST(LiftFollow, RefusesABoardWithNoRoom) {
  LiftFollow f;
  f.board_width = 800;
  f.board_top = 40;
  f.board_bottom = 600;
  EXPECT_FALSE(lift_follow_error(f));
  // One row each for no width, a bottom equal to the top, and a bottom above the top; the last two
  // leave 0 and -560 pixels of height.
  for (auto [w, top, bottom] : {std::array{0, 40, 600}, {800, 600, 600}, {800, 600, 40}}) {
    LiftFollow bad = f;
    bad.board_width = w;
    bad.board_top = top;
    bad.board_bottom = bottom;
    EXPECT_TRUE(lift_follow_error(bad)) << w << " " << top << " " << bottom;
  }
}

}  // namespace
}  // namespace zt

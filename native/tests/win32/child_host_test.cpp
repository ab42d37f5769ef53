// The Win32 child host windows under a real window manager (Wine under Xvfb
// on Linux, or Windows itself): placement, clip regions read back from the
// window, stacking order and input.
#include "platform/win32/child_host.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "core/clip_region.h"

namespace zt::win32 {
namespace {

LRESULT CALLBACK parent_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  return DefWindowProcW(hwnd, message, wparam, lparam);
}

// A top-level window standing in for the main window.
class ChildHost : public ::testing::Test {
 protected:
  // The function-local static registers the class once per process: SetUp runs again for each
  // test, and registering the same class name a second time would fail. The stored result is still
  // asserted each time, so a failed registration stops every test of the fixture.
  void SetUp() override {
    static const bool registered = [] {
      WNDCLASSEXW wc{};
      wc.cbSize = sizeof wc;
      wc.lpfnWndProc = parent_proc;
      wc.hInstance = GetModuleHandleW(nullptr);
      wc.lpszClassName = L"ZentileTestParent";
      return RegisterClassExW(&wc) != 0;
    }();
    ASSERT_TRUE(registered);
    m_parent = CreateWindowExW(0, L"ZentileTestParent", L"parent", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, 0, 0, 800,
                               600, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(m_parent, nullptr);
  }
  // Runs after the test body, so the ChildHostWindow locals have already destroyed their windows
  // while the parent still existed. m_parent is null here when SetUp stopped early.
  void TearDown() override {
    if (m_parent) DestroyWindow(m_parent);
  }

  // Hands the window over by move, so the caller's local variable owns it and the window lives
  // until that variable goes out of scope.
  ChildHostWindow make(HostRect bounds) {
    auto window = ChildHostWindow::create(m_parent, bounds);
    EXPECT_TRUE(window.ok()) << (window.ok() ? "" : window.error());
    return std::move(window.value());
  }

  // The parent's children, topmost first.
  std::vector<HWND> stacking() const {
    std::vector<HWND> out;
    // GW_CHILD gives the child at the top of the Z order and GW_HWNDNEXT the one below it, so the
    // walk runs from top to bottom.
    for (HWND w = GetWindow(m_parent, GW_CHILD); w; w = GetWindow(w, GW_HWNDNEXT)) out.push_back(w);
    return out;
  }

  HWND m_parent = nullptr;
};

RECT in_parent(HWND child) {
  RECT r{};
  // GetWindowRect answers in screen coordinates. Mapping the RECT as two POINTs, its top-left and
  // bottom-right corners, turns them into the parent's client coordinates, which is what a
  // HostRect is given in.
  GetWindowRect(child, &r);
  MapWindowPoints(HWND_DESKTOP, GetParent(child), reinterpret_cast<POINT*>(&r), 2);
  return r;
}

TEST_F(ChildHost, WindowsAreCreatedAndMovedAtTheirRectangles) {
  ChildHostWindow a = make({10, 20, 300, 200});
  ChildHostWindow b = make({-40, 500, 120, 90});  // partly outside the parent: kept as given
  // A HostRect holds x, y, width and height while a RECT holds edges: {-40, 500, 120, 90} must end
  // at right -40 + 120 = 80 and bottom 500 + 90 = 590.
  for (auto [window, expected] : {std::pair{&a, RECT{10, 20, 310, 220}}, std::pair{&b, RECT{-40, 500, 80, 590}}}) {
    RECT r = in_parent(window->hwnd());
    EXPECT_EQ(r.left, expected.left);
    EXPECT_EQ(r.top, expected.top);
    EXPECT_EQ(r.right, expected.right);
    EXPECT_EQ(r.bottom, expected.bottom);
    EXPECT_EQ(GetParent(window->hwnd()), m_parent);
    // The style bit is read instead of calling IsWindowVisible, which also needs visible
    // ancestors: the parent is never shown in these tests.
    EXPECT_TRUE(GetWindowLongW(window->hwnd(), GWL_STYLE) & WS_VISIBLE);
  }
  a.move({5, 6, 70, 80});
  RECT r = in_parent(a.hwnd());
  EXPECT_EQ(r.left, 5);
  EXPECT_EQ(r.top, 6);
  EXPECT_EQ(r.right, 75);
  EXPECT_EQ(r.bottom, 86);

  // The handle is copied first because the move takes the window away from `a`. The inner scope
  // then ends the new owner's life.
  HWND gone = a.hwnd();
  { ChildHostWindow moved = std::move(a); }
  EXPECT_FALSE(IsWindow(gone)) << "the window goes with its owner";
}

// Pixels of a 100 x 60 window, in the window's own coordinates.
struct ClipCase {
  const char* what;
  ClipRequest clip;
  // `in` pixels must belong to the region and `out` pixels must not.
  std::vector<POINT> in, out;
};

// Leaves `enable` at its default, and the cases count on that being on; the holes are added by the
// caller.
ClipRequest request(int x, int y, int w, int h, int radius = 0) {
  ClipRequest c;
  c.x = x, c.y = y, c.w = w, c.h = h, c.radius = radius;
  return c;
}

TEST_F(ChildHost, ClipRegionIsTheWindowRegion) {
  ClipRequest holed = request(0, 0, 100, 60);
  // The rectangular hole covers pixels 20 to 29 both ways, so 19 and 30 are still shown. The round
  // one has its centre at 70,30 and radius 5: 74,30 is cut away and 76,30 stays.
  holed.holes = RectList{{20, 20, 10, 10}};
  holed.round_holes = CircleList{{70, 30, 5}};
  ClipRequest rounded_holed = request(0, 0, 100, 60, 8);
  // Starts outside the window and reaches pixel 9, as -5 + 15 = 10 is the first one past it; hence
  // 9,9 is cut while 10,0 and 0,10 remain.
  rounded_holed.holes = RectList{{-5, -5, 15, 15}};
  const std::vector<ClipCase> cases = {
      {"rectangle", request(10, 10, 30, 20), {{10, 10}, {39, 29}}, {{9, 10}, {40, 10}, {10, 30}}},
      {"bottom corners rounded",
       request(0, 0, 100, 60, 8),
       {{0, 0}, {99, 0}, {50, 59}, {8, 59}},
       {{0, 59}, {99, 59}, {1, 58}}},
      {"rectangular and round holes",
       holed,
       {{19, 25}, {30, 25}, {70, 36}, {76, 30}},
       {{20, 20}, {29, 29}, {70, 30}, {74, 30}}},
      {"a hole over a corner", rounded_holed, {{10, 0}, {0, 10}, {50, 50}}, {{0, 0}, {9, 9}, {0, 59}}},
      {"beyond the window: cut to it", request(50, 40, 1000, 1000), {{99, 59}}, {{49, 40}}},
  };
  ChildHostWindow window = make({0, 0, 100, 60});
  for (const ClipCase& c : cases) {
    SCOPED_TRACE(c.what);
    window.set_clip(c.clip);
    // GetWindowRgn copies into a region that must already exist, so an empty one is made for it to
    // fill.
    RegionPtr read_back = region_empty();
    ASSERT_NE(GetWindowRgn(window.hwnd(), read_back.get()), ERROR);
    for (POINT p : c.in) EXPECT_TRUE(PtInRegion(read_back.get(), p.x, p.y)) << p.x << "," << p.y;
    for (POINT p : c.out) EXPECT_FALSE(PtInRegion(read_back.get(), p.x, p.y)) << p.x << "," << p.y;
    // Exactly the core's region for a window of this size.
    auto expected = build_clip_region(c.clip, ViewBounds{100, 60});
    ASSERT_TRUE(expected.has_value());
    EXPECT_TRUE(region_equal(read_back.get(), expected->get()));
  }

  // The window still carries the last case's region at this point, so this checks that switching
  // clipping off removes it.
  ClipRequest off = request(0, 0, 10, 10);
  off.enable = false;
  window.set_clip(off);
  RegionPtr none = region_empty();
  EXPECT_EQ(GetWindowRgn(window.hwnd(), none.get()), ERROR) << "no region: the window is shown whole";
}

TEST_F(ChildHost, RaisingPutsAWindowAboveEverySibling) {
  ChildHostWindow a = make({0, 0, 50, 50});
  ChildHostWindow b = make({20, 20, 50, 50});
  ChildHostWindow c = make({40, 40, 50, 50});
  EXPECT_EQ(stacking(), (std::vector<HWND>{c.hwnd(), b.hwnd(), a.hwnd()})) << "each new window comes on top";

  a.raise();
  // No previous sibling means nothing lies above the window.
  EXPECT_EQ(GetWindow(a.hwnd(), GW_HWNDPREV), nullptr);
  EXPECT_EQ(GetWindow(c.hwnd(), GW_HWNDPREV), a.hwnd());
  EXPECT_EQ(stacking(), (std::vector<HWND>{a.hwnd(), c.hwnd(), b.hwnd()}));

  b.raise();
  b.raise();  // raising the topmost changes nothing
  EXPECT_EQ(stacking(), (std::vector<HWND>{b.hwnd(), a.hwnd(), c.hwnd()}));
}

TEST_F(ChildHost, InputOffAndOn) {
  ChildHostWindow a = make({0, 0, 50, 50});
  ChildHostWindow b = make({60, 0, 50, 50});
  EXPECT_TRUE(IsWindowEnabled(a.hwnd()));
  a.set_input(false);
  EXPECT_FALSE(IsWindowEnabled(a.hwnd()));
  EXPECT_TRUE(IsWindowEnabled(b.hwnd())) << "only the window asked";
  a.set_input(false);
  EXPECT_FALSE(IsWindowEnabled(a.hwnd()));
  a.set_input(true);
  EXPECT_TRUE(IsWindowEnabled(a.hwnd()));
}

}  // namespace
}  // namespace zt::win32

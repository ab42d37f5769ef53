// Dragging a file over the shell writes one diagnostic line per drag event and
// changes nothing else.
#include <algorithm>
#include <string>
#include <vector>

#include "harness.h"

namespace zt::testing {
namespace {

TEST_F(AppTest, DraggingAFileOverTheShellLogsEachDragEvent) {
  start_app();
  std::vector<std::string> lines;
  layer().set_webview_event_log(
      [&](const std::string& label, const std::string& event) { lines.push_back(label + ": " + event); });

  DragSource source("file:///tmp/zt-drag-probe.txt\r\n");
  ASSERT_TRUE(source.ready());
  auto [ox, oy] = window_origin();

  auto before = shell("return document.body.innerHTML.length + ':' + location.href;");
  ASSERT_TRUE(before.ok());
  source.drag_to(ox + 410, oy + 310);
  ASSERT_TRUE(wait_until(
      [&] {
        return std::any_of(lines.begin(), lines.end(),
                           [](const auto& l) { return l.starts_with("main: arrastre suelta en ("); });
      },
      10000))
      << "no drop was logged; lines: " << lines.size();

  // enter, then moves, then exactly one drop, which ends the drag: the leave
  // that GTK sends just before a drop is not a leave.
  ASSERT_GE(lines.size(), 3u);
  EXPECT_TRUE(lines.front().starts_with("main: arrastre entra en (")) << lines.front();
  EXPECT_TRUE(lines.back().starts_with("main: arrastre suelta en (")) << lines.back();
  for (std::size_t i = 1; i + 1 < lines.size(); ++i) {
    EXPECT_TRUE(lines[i].starts_with("main: arrastre sobre (")) << i << ": " << lines[i];
  }
  pump_for(300);
  auto after = shell("return document.body.innerHTML.length + ':' + location.href;");
  ASSERT_TRUE(after.ok());
  EXPECT_EQ(before.value(), after.value()) << "a drop over the shell changes nothing";
}

}  // namespace
}  // namespace zt::testing

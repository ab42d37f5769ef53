// What the host tells the shell (bus events, titles, created notifications)
// arrives byte for byte, however awkward the text, and costs no memory once
// delivered.
#include <unistd.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "harness.h"

namespace zt::testing {
namespace {

using nlohmann::json;

class Notifications : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    start_app();
    auto r = shell(R"js(
      window.__got = [];
      window.__count = 0;
      await window.__ZENTILE__.listen('zt-probe', (e) => { window.__got.push(e.payload); });
      await window.__ZENTILE__.listen('zt-big', (e) => { window.__count += 1; window.__lastLength = e.payload.length; });
      return true;
    )js");
    ASSERT_TRUE(r.ok()) << r.error();
  }

  long received_count() {
    auto r = shell("return window.__count;");
    return r.ok() ? std::stol(r.value()) : -1;
  }
};

// Resident memory of this process (the UI process), in bytes.
long resident_bytes() {
  std::ifstream statm("/proc/self/statm");
  long size = 0, resident = 0;
  statm >> size >> resident;
  return resident * ::sysconf(_SC_PAGESIZE);
}

TEST_F(Notifications, PayloadsArriveByteForByte) {
  std::string mega(1 << 20, 'x');
  mega[17] = '\0';
  mega[4096] = '"';
  mega[(1 << 20) - 1] = '\\';
  const std::vector<std::string> payloads = {
      std::string("a\0b", 3),
      "",
      "\\u0000 \\x00 \\ud800 \\u12 \\",          // escapes in the text itself, kept as text
      "\xF0\x9F\x98\x80 \xE2\x82\xAC \xC3\xA9",  // 4-, 3- and 2-byte UTF-8
      "\"quoted\";semi\nnewline\ttab\r",
      "[{\"url\":\"https://a.test/\\u0000\",\"title\":\"x\"}]",  // a tab list with an escaped NUL
      mega,
  };
  for (const auto& p : payloads) ASSERT_TRUE(layer().app_handle().emit("zt-probe", p).ok());
  // The same through the pages' channel: the host's script in a page emits it.
  ASSERT_TRUE(
      layer().create_webview({"wv-nul__a", "data:text/html,<title>p</title>", 0, 60, 100, 100, false, {}, {}}).ok());
  ASSERT_TRUE(wait_until([&] {
    return view("wv-nul__a") && webkit_web_view_get_title(view("wv-nul__a")) &&
           std::string(webkit_web_view_get_title(view("wv-nul__a"))) == "p";
  }));
  auto r = eval_js(view("wv-nul__a"),
                   "return await window.webkit.messageHandlers.zentile.postMessage(JSON.stringify({kind: 'invoke',"
                   " cmd: 'emitcrop', args: {event: 'zt-probe', payload: 'crop\\u0000tail'}}));",
                   "zentile");
  ASSERT_TRUE(r.ok()) << r.error();

  ASSERT_TRUE(wait_until([&] {
    auto n = shell("return window.__got.length;");
    return n.ok() && n.value() == std::to_string(payloads.size() + 1);
  }));
  auto got = shell("return window.__got;");
  ASSERT_TRUE(got.ok()) << got.error();
  json arrived = json::parse(got.value());
  ASSERT_EQ(arrived.size(), payloads.size() + 1);
  for (std::size_t i = 0; i < payloads.size(); ++i) {
    SCOPED_TRACE("payload " + std::to_string(i));
    EXPECT_EQ(arrived[i].get<std::string>(), payloads[i]);
  }
  EXPECT_EQ(arrived.back().get<std::string>(), std::string("crop\0tail", 9));
}

TEST_F(Notifications, DeliveredPayloadsAreReleased) {
  const std::string big(16 << 20, 'z');
  auto deliver = [&](int n) {
    long target = received_count() + n;
    for (int i = 0; i < n; ++i) {
      ASSERT_TRUE(layer().app_handle().emit("zt-big", big).ok());
      // One at a time, so that nothing is merely waiting in a queue.
      ASSERT_TRUE(wait_until([&] { return received_count() >= target - (n - 1 - i); }, 30000));
    }
  };
  deliver(3);  // warm-up: the allocator and the engine settle their pools
  auto length = shell("return window.__lastLength;");
  ASSERT_TRUE(length.ok());
  EXPECT_EQ(length.value(), std::to_string(big.size()));
  const long before = resident_bytes();
  deliver(10);
  const long grown = resident_bytes() - before;
  // Ten payloads of 16 MiB: kept, they would add 160 MiB or more.
  EXPECT_LT(grown, 48L << 20) << "resident memory grew by " << (grown >> 20) << " MiB";
}

}  // namespace
}  // namespace zt::testing

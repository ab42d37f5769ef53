/*
 * Checks that emitting an event only queues its delivery and that listeners run later, on the
 * thread that drains the loop. The bus hands its tasks to FakeLoop::post, and drain runs them in
 * the order they came, so the tests emit, drain and then compare what the listeners recorded.
 */
#include "core/event_bus.h"

#include <gtest/gtest.h>

#include <deque>
#include <mutex>
#include <thread>

namespace zt {
namespace {

// A main loop stand-in: tasks queue up and run when drained on the test's thread.
struct FakeLoop {
  std::mutex mutex;
  std::deque<EventBus::Task> tasks;
  bool ended = false;
  bool post(EventBus::Task t) {
    std::lock_guard lock(mutex);
    // A refused post drops the task, and the last step of the second test expects the bus to
    // report it as a failed emit.
    if (ended) return false;
    tasks.push_back(std::move(t));
    return true;
  }
  void drain() {
    for (;;) {
      EventBus::Task t;
      {
        // The lock ends with this inner block, before the task runs. A task that posted another
        // one while the mutex was held would lock it twice and hang.
        std::lock_guard lock(mutex);
        if (tasks.empty()) return;
        t = std::move(tasks.front());
        tasks.pop_front();
      }
      t();
    }
  }
};

TEST(EventBus, DeliversOnTheLoopWithPayloadUnchanged) {
  FakeLoop loop;
  EventBus bus([&](EventBus::Task t) { return loop.post(std::move(t)); });
  std::vector<std::string> got;
  bus.listen("webview-crop-event", [&](const std::string& e, const std::string& p) { got.push_back(e + "|" + p); });
  bus.listen(std::string(EventBus::kAllEvents),
             [&](const std::string& e, const std::string&) { got.push_back("*" + e); });

  // The explicit length of 19 keeps the zero byte and what follows it: 11 bytes of JSON, a new
  // line, the zero, 4 letters and the 2 bytes of é.
  const std::string payload = std::string("{\"a\":\"x;y\"}\n\0tail\xc3\xa9", 19);
  std::thread other([&] { ASSERT_TRUE(bus.emit("webview-crop-event", payload).ok()); });
  other.join();
  ASSERT_TRUE(bus.emit("other", "1").ok());
  EXPECT_TRUE(got.empty()) << "emit only queues";
  loop.drain();
  EXPECT_EQ(got, (std::vector<std::string>{"webview-crop-event|" + payload, "*webview-crop-event", "*other"}));
}

TEST(EventBus, RefusesBadNamesAndEmitsAfterTheLoopEnded) {
  FakeLoop loop;
  EventBus bus([&](EventBus::Task t) { return loop.post(std::move(t)); });
  int calls = 0;
  auto id = bus.listen(std::string(EventBus::kAllEvents), [&](const std::string&, const std::string&) { ++calls; });

  auto bad = bus.emit("no spaces", "x");
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error(),
            "invalid event name `no spaces`: only alphanumeric, '-', '/', ':' and '_' characters are allowed");
  EXPECT_FALSE(bus.emit(std::string("\xff", 1), "x").ok()) << "not UTF-8";
  loop.drain();
  EXPECT_EQ(calls, 0);

  ASSERT_TRUE(bus.emit("a", "1").ok());
  // The task is already queued here, so the bus has to check for the listener at delivery.
  bus.unlisten(id);
  loop.drain();
  EXPECT_EQ(calls, 0) << "unlistened before delivery";

  loop.ended = true;
  auto late = bus.emit("a", "1");
  ASSERT_FALSE(late.ok());
}

}  // namespace
}  // namespace zt

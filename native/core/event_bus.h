// The application's event bus: named events with one text payload each.
// emit() may be called from any thread; listeners always run on the main
// thread, through the poster that the window layer supplies.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"

namespace zt {

// Letters and digits (Unicode), "-", "/", ":" and "_"; the empty name passes.
bool is_valid_event_name(std::string_view name);
std::string invalid_event_name_error(std::string_view name);

class EventBus {
 public:
  using Task = std::function<void()>;
  // Hands a task to the main thread; answers false when that is no longer
  // possible (the event loop has ended).
  using Poster = std::function<bool(Task)>;
  using Listener = std::function<void(const std::string& event, const std::string& payload)>;
  using ListenerId = std::uint64_t;

  explicit EventBus(Poster poster);

  // Listen to one event name, or to every event with kAllEvents.
  static constexpr std::string_view kAllEvents = "*";
  ListenerId listen(std::string event, Listener listener);
  void unlisten(ListenerId id);

  // Checks the name, then queues delivery to every listener. Safe from any thread.
  Result<void> emit(std::string event, std::string payload);

 private:
  struct Entry {
    ListenerId id;
    std::string event;
    Listener listener;
  };
  void deliver(const std::string& event, const std::string& payload);

  Poster m_poster;
  std::mutex m_mutex;
  std::vector<Entry> m_entries;
  ListenerId m_next_id = 1;
};

// What other threads hold to reach the application: copyable, and keeps the
// bus alive for as long as any copy exists.
class AppHandle {
 public:
  explicit AppHandle(std::shared_ptr<EventBus> bus) : m_bus(std::move(bus)) {}
  Result<void> emit(std::string event, std::string payload) const {
    return m_bus->emit(std::move(event), std::move(payload));
  }
  EventBus& bus() const { return *m_bus; }

 private:
  std::shared_ptr<EventBus> m_bus;
};

}  // namespace zt

// The door through which other threads hand work to the main loop.
#pragma once

#include <glib.h>

#include <memory>
#include <mutex>

#include "core/event_bus.h"
#include "platform/gtk/callback_data.h"

namespace zt::gtk {

// Every poster (the event bus, AppHandle copies held by the bridge thread)
// shares it; the layer closes it before it dies, after which posting is
// refused and tasks still queued are dropped unrun, so nothing reaches a
// freed layer.
class PostGate {
 public:
  bool post(EventBus::Task task) {
    std::lock_guard lock(m_mutex);
    if (!m_open) return false;
    struct Queued {
      std::shared_ptr<PostGate> gate;
      EventBus::Task task;
    };
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
          auto& q = peek<Queued>(data);
          // Closing happens on the main thread too, so this check cannot race it.
          if (q.gate && q.gate->is_open()) q.task();
          return G_SOURCE_REMOVE;
        },
        box(Queued{m_self.lock(), std::move(task)}), release<Queued>);
    return true;
  }
  void close() {
    std::lock_guard lock(m_mutex);
    m_open = false;
  }
  bool is_open() {
    std::lock_guard lock(m_mutex);
    return m_open;
  }
  static std::shared_ptr<PostGate> make() {
    auto gate = std::make_shared<PostGate>();
    gate->m_self = gate;
    return gate;
  }

 private:
  std::mutex m_mutex;
  bool m_open = true;
  std::weak_ptr<PostGate> m_self;
};

}  // namespace zt::gtk

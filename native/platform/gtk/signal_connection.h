// One signal handler, disconnected when its owner goes.
#pragma once

#include <glib-object.h>

#include <utility>

namespace zt::gtk {

// Owns one handler connected on `instance`, which must outlive it (hold a
// reference on it, or end the connection first). A handler that its
// instance already dropped (the object was disposed) is left alone.
class SignalConnection {
 public:
  SignalConnection() = default;
  SignalConnection(gpointer instance, gulong id) : m_instance(instance), m_id(id) {}
  SignalConnection(SignalConnection&& other) noexcept
      : m_instance(std::exchange(other.m_instance, nullptr)), m_id(std::exchange(other.m_id, 0)) {}
  SignalConnection& operator=(SignalConnection&& other) noexcept {
    if (this != &other) {
      disconnect();
      m_instance = std::exchange(other.m_instance, nullptr);
      m_id = std::exchange(other.m_id, 0);
    }
    return *this;
  }
  SignalConnection(const SignalConnection&) = delete;
  SignalConnection& operator=(const SignalConnection&) = delete;
  ~SignalConnection() { disconnect(); }

  void disconnect() {
    if (m_instance && m_id && g_signal_handler_is_connected(m_instance, m_id)) {
      g_signal_handler_disconnect(m_instance, m_id);
    }
    m_instance = nullptr;
    m_id = 0;
  }
  explicit operator bool() const { return m_id != 0; }

 private:
  gpointer m_instance = nullptr;
  gulong m_id = 0;
};

// Connects `callback` with `data` and answers the owned connection.
template <class Callback>
SignalConnection connect(gpointer instance, const char* signal, Callback callback, gpointer data) {
  return SignalConnection(instance, g_signal_connect(instance, signal, G_CALLBACK(callback), data));
}

}  // namespace zt::gtk

// C++ values handed to GLib, GTK and WebKit as a callback's user data.
//
// box() moves a value to the heap and answers it as the gpointer to pass.
// From then on exactly one party owns it, and says so once:
//  - a callback that runs exactly once takes it back with unbox<T>() before
//    anything else, so every way out of the callback frees it;
//  - otherwise the destroy notify given with it frees it: release<T> where a
//    GDestroyNotify is asked for (sources, object data), release_closure<T>
//    where a GClosureNotify is (signal handlers), while the callbacks only
//    borrow it with peek<T>().
#pragma once

#include <glib-object.h>

#include <memory>
#include <utility>

namespace zt::gtk {

template <class T>
gpointer box(T value) {
  return new T(std::move(value));
}

template <class T>
std::unique_ptr<T> unbox(gpointer data) {
  return std::unique_ptr<T>(static_cast<T*>(data));
}

template <class T>
T& peek(gpointer data) {
  return *static_cast<T*>(data);
}

template <class T>
void release(gpointer data) {
  delete static_cast<T*>(data);
}

template <class T>
void release_closure(gpointer data, GClosure*) {
  delete static_cast<T*>(data);
}

}  // namespace zt::gtk

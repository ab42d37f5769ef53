// The little COM that the WebView2 calls need: an owning interface pointer,
// and handler objects that call a C++ function (the SDK's completion and
// event handlers are COM interfaces with one Invoke method).
#pragma once

#include <unknwn.h>
#include <windows.h>

#include <atomic>
#include <functional>
#include <utility>

namespace zt::win32 {

template <typename T>
class ComPtr {
 public:
  ComPtr() = default;
  // Takes a reference of its own.
  explicit ComPtr(T* p) : m_p(p) {
    if (m_p) m_p->AddRef();
  }
  ComPtr(const ComPtr& other) : ComPtr(other.m_p) {}
  ComPtr(ComPtr&& other) noexcept : m_p(std::exchange(other.m_p, nullptr)) {}
  ComPtr& operator=(ComPtr other) noexcept {
    std::swap(m_p, other.m_p);
    return *this;
  }
  ~ComPtr() { reset(); }

  T* get() const { return m_p; }
  T* operator->() const { return m_p; }
  explicit operator bool() const { return m_p != nullptr; }
  // For calls that hand out a new reference through T**.
  T** put() {
    reset();
    return &m_p;
  }
  void reset() {
    if (m_p) std::exchange(m_p, nullptr)->Release();
  }

 private:
  T* m_p = nullptr;
};

// A COM object implementing handler interface I (whose IID is `iid`) with
// `fn` as its Invoke.
template <typename I, const IID& iid, typename... Args>
class Callback final : public I {
 public:
  using Fn = std::function<HRESULT(Args...)>;
  static ComPtr<I> make(Fn fn) {
    auto* object = new Callback(std::move(fn));
    ComPtr<I> out(object);
    object->Release();  // the ComPtr holds the only reference
    return out;
  }

  HRESULT STDMETHODCALLTYPE Invoke(Args... args) override { return m_fn(args...); }
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
    if (!out) return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, iid)) {
      *out = static_cast<I*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++m_refs; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --m_refs;
    if (left == 0) delete this;
    return left;
  }

 private:
  explicit Callback(Fn fn) : m_fn(std::move(fn)) {}
  ~Callback() = default;
  Fn m_fn;
  std::atomic<ULONG> m_refs{1};
};

}  // namespace zt::win32

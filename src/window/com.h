#pragma once
// Owners for COM objects on Windows: an interface pointer released when it
// goes, a text the callee allocated with CoTaskMemAlloc, and a one-method
// object (a callback handler) that runs a function.
#include <objbase.h>

#include <atomic>
#include <functional>
#include <string>
#include <utility>

#include "base/utf8.h"

namespace twk {

template <typename T>
class ComPtr {
 public:
  ComPtr() = default;
  // Takes over a reference the caller holds.
  explicit ComPtr(T* p) : p_(p) {}
  ComPtr(ComPtr&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
  ComPtr& operator=(ComPtr&& o) noexcept {
    if (this != &o) reset(std::exchange(o.p_, nullptr));
    return *this;
  }
  ComPtr(const ComPtr&) = delete;
  ComPtr& operator=(const ComPtr&) = delete;
  ~ComPtr() { reset(); }

  // A new reference of its own to p.
  static ComPtr share(T* p) {
    if (p) p->AddRef();
    return ComPtr(p);
  }
  T* get() const { return p_; }
  T* operator->() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }
  // For a call that hands back a new reference through T**.
  T** put() {
    reset();
    return &p_;
  }
  void reset(T* p = nullptr) {
    if (p_) p_->Release();
    p_ = p;
  }

 private:
  T* p_ = nullptr;
};

// A text the runtime hands out and the caller frees with CoTaskMemFree.
class CoTaskText {
 public:
  CoTaskText() = default;
  CoTaskText(const CoTaskText&) = delete;
  CoTaskText& operator=(const CoTaskText&) = delete;
  ~CoTaskText() { CoTaskMemFree(p_); }
  LPWSTR* put() {
    CoTaskMemFree(std::exchange(p_, nullptr));
    return &p_;
  }
  std::wstring wide() const { return p_ ? std::wstring(p_) : std::wstring(); }
  std::string utf8() const { return narrow(wide()); }

 private:
  LPWSTR p_ = nullptr;
};

// A COM object with one method, Invoke, that runs fn. Its owners count
// references the COM way; it deletes itself when the last one goes.
template <typename Iface, typename... Args>
class ComHandler final : public Iface {
 public:
  static ComPtr<Iface> make(const GUID& iid, std::function<HRESULT(Args...)> fn) {
    return ComPtr<Iface>(new ComHandler(iid, std::move(fn)));
  }
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
    if (!out) return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, iid_)) {
      *out = static_cast<Iface*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() override {
    ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
  }
  HRESULT STDMETHODCALLTYPE Invoke(Args... args) override { return fn_(args...); }

 private:
  ComHandler(const GUID& iid, std::function<HRESULT(Args...)> fn) : iid_(iid), fn_(std::move(fn)) {}
  ~ComHandler() = default;

  GUID iid_;
  std::function<HRESULT(Args...)> fn_;
  std::atomic<ULONG> refs_{1};
};

}  // namespace twk

#pragma once
// IUnknown, the intrusive ComPtr, and ComImpl, which implements reference
// counting and a fixed QueryInterface table for an object's interfaces.
#include <atomic>
#include <tuple>
#include <type_traits>
#include <utility>

#include "platform/com/guid.h"
#include "platform/com/hresult.h"
#include "platform/com/types.h"

namespace kolvat {

// Every interface declares `static constexpr IID iid`; an interface that
// extends another declares `using Parent = Base;` so QueryInterface answers
// the base's id too.
struct IUnknown {
  static constexpr IID iid = MakeGuid("00000000-0000-0000-C000-000000000046");
  virtual HRESULT QueryInterface(REFIID riid, void** ppv) = 0;
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;

 protected:
  ~IUnknown() = default;
};

template <class I>
constexpr const IID& IidOf() {
  return I::iid;
}

template <class T>
class ComPtr {
 public:
  ComPtr() = default;
  ComPtr(std::nullptr_t) {}
  // Takes a new reference.
  explicit ComPtr(T* p) : p_(p) {
    if (p_) p_->AddRef();
  }
  ComPtr(const ComPtr& o) : ComPtr(o.p_) {}
  ComPtr(ComPtr&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
  template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
  ComPtr(const ComPtr<U>& o) : ComPtr(static_cast<T*>(o.Get())) {}
  ~ComPtr() { Reset(); }

  ComPtr& operator=(ComPtr o) noexcept {
    std::swap(p_, o.p_);
    return *this;
  }

  // Adopts a reference the caller already owns (no AddRef).
  static ComPtr Adopt(T* p) {
    ComPtr c;
    c.p_ = p;
    return c;
  }

  T* Get() const { return p_; }
  T* operator->() const { return p_; }
  T& operator*() const { return *p_; }
  explicit operator bool() const { return p_ != nullptr; }

  void Reset() {
    if (T* p = std::exchange(p_, nullptr)) p->Release();
  }
  // Releases what it holds and hands out the slot for an out parameter.
  T** Put() {
    Reset();
    return &p_;
  }
  void** PutVoid() { return reinterpret_cast<void**>(Put()); }
  // Gives the reference to the caller.
  T* Detach() { return std::exchange(p_, nullptr); }
  // Writes a new reference into an out parameter.
  HRESULT CopyTo(T** out) const {
    if (!out) return E_POINTER;
    *out = p_;
    if (p_) p_->AddRef();
    return S_OK;
  }

  template <class U>
  HRESULT As(ComPtr<U>* out) const {
    if (!p_) return E_POINTER;
    return p_->QueryInterface(IidOf<U>(), out->PutVoid());
  }
  template <class U>
  ComPtr<U> As() const {
    ComPtr<U> out;
    if (p_) p_->QueryInterface(IidOf<U>(), out.PutVoid());
    return out;
  }

  friend bool operator==(const ComPtr& a, const ComPtr& b) { return a.p_ == b.p_; }

 private:
  T* p_ = nullptr;
};

template <class T, class... Args>
ComPtr<T> MakeCom(Args&&... args);

namespace com_detail {
template <class I, class = void>
struct ParentOf {
  using type = void;
};
template <class I>
struct ParentOf<I, std::void_t<typename I::Parent>> {
  using type = typename I::Parent;
};

template <class I, class Self>
bool Match(Self* self, REFIID riid, void** ppv) {
  if (riid == IidOf<I>()) {
    *ppv = static_cast<I*>(self);
    return true;
  }
  using P = typename ParentOf<I>::type;
  if constexpr (!std::is_void_v<P>) {
    I* asI = static_cast<I*>(self);
    return Match<P>(asI, riid, ppv);
  }
  return false;
}
}  // namespace com_detail

// Base for an object implementing the given interfaces. The first interface
// also serves IUnknown. Reference counts are plain (objects live in one
// apartment) unless the object says otherwise; the count starts at 0 and
// MakeCom takes the first reference.
template <class... Interfaces>
class ComImpl : public Interfaces... {
 public:
  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (riid == IidOf<IUnknown>()) {
      *ppv = static_cast<IUnknown*>(static_cast<First*>(this));
    } else if (!(com_detail::Match<Interfaces>(this, riid, ppv) || ...)) {
      return QueryExtra(riid, ppv);
    }
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override {
    ULONG n = --refs_;
    if (n == 0) delete this;
    return n;
  }

 protected:
  ComImpl() = default;
  virtual ~ComImpl() = default;
  // Interfaces not in the list (tear-offs, inner objects). Its result is
  // returned as it stands, so an answer must AddRef what it hands out.
  virtual HRESULT QueryExtra(REFIID, void**) { return E_NOINTERFACE; }

 private:
  using First = std::tuple_element_t<0, std::tuple<Interfaces...>>;
  std::atomic<ULONG> refs_{0};
};

template <class T, class... Args>
ComPtr<T> MakeCom(Args&&... args) {
  return ComPtr<T>(new T(std::forward<Args>(args)...));
}

}  // namespace kolvat

#pragma once
// IUnknown, the intrusive ComPtr, and ComImpl, which implements reference
// counting and a fixed QueryInterface table for an object's interfaces.
#include <atomic>
#include <new>
#include <tuple>
#include <type_traits>
#include <utility>

#include "kolvatwmv/guid.h"
#include "kolvatwmv/hresult.h"
#include "kolvatwmv/types.h"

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
// also serves IUnknown. Reference counts are atomic but objects are meant for
// one apartment; the count starts at 0 and MakeCom or CreateComInstance takes
// the first reference.
//
// Aggregation: an object made by CreateComInstance with an outer unknown
// hands the outer its non-delegating IUnknown (the only thing that counts the
// object's references and answers its interfaces); every interface of the
// object then forwards QueryInterface, AddRef and Release to the outer, so
// the client sees one object. A class needs nothing of its own for this; it
// must merely not assume that `this`'s IUnknown is its identity.
template <class... Interfaces>
class ComImpl : public Interfaces... {
 public:
  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (outer_) return outer_->QueryInterface(riid, ppv);
    return InnerQueryInterface(riid, ppv);
  }
  ULONG AddRef() override { return outer_ ? outer_->AddRef() : InnerAddRef(); }
  ULONG Release() override { return outer_ ? outer_->Release() : InnerRelease(); }

  // The non-delegating IUnknown (the object's own, even when aggregated).
  IUnknown* NonDelegatingUnknown() {
    return outer_ ? static_cast<IUnknown*>(&inner_) : static_cast<IUnknown*>(static_cast<First*>(this));
  }
  // Makes the object part of `outer`. Only before any reference is taken.
  void SetOuterUnknown(IUnknown* outer) { outer_ = outer; }

 protected:
  ComImpl() = default;
  virtual ~ComImpl() = default;
  // Interfaces not in the list (tear-offs, inner objects). Its result is
  // returned as it stands, so an answer must AddRef what it hands out.
  virtual HRESULT QueryExtra(REFIID, void**) { return E_NOINTERFACE; }

 private:
  using First = std::tuple_element_t<0, std::tuple<Interfaces...>>;

  HRESULT InnerQueryInterface(REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (riid == IidOf<IUnknown>()) {
      *ppv = NonDelegatingUnknown();
      InnerAddRef();
      return S_OK;
    }
    if (!(com_detail::Match<Interfaces>(this, riid, ppv) || ...)) return QueryExtra(riid, ppv);
    // Through the interface, so an aggregated object counts on its outer.
    static_cast<IUnknown*>(static_cast<First*>(this))->AddRef();
    return S_OK;
  }
  ULONG InnerAddRef() { return ++refs_; }
  ULONG InnerRelease() {
    ULONG n = --refs_;
    if (n == 0) delete this;
    return n;
  }

  // The non-delegating IUnknown of an aggregated object.
  struct Inner final : IUnknown {
    explicit Inner(ComImpl* self) : self(self) {}
    HRESULT QueryInterface(REFIID riid, void** ppv) override { return self->InnerQueryInterface(riid, ppv); }
    ULONG AddRef() override { return self->InnerAddRef(); }
    ULONG Release() override { return self->InnerRelease(); }
    ComImpl* self;
  };

  std::atomic<ULONG> refs_{0};
  IUnknown* outer_ = nullptr;  // not counted: the outer owns us
  Inner inner_{this};
};

// Creates a T, alone or aggregated by `outer`, and answers `riid` from it.
// An aggregated object may only be asked for IUnknown (its non-delegating
// one); anything else gives CLASS_E_NOAGGREGATION, as class factories do.
template <class T, class... Args>
HRESULT CreateComInstance(IUnknown* outer, REFIID riid, void** ppv, Args&&... args) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (outer && !(riid == IidOf<IUnknown>())) return CLASS_E_NOAGGREGATION;
  T* object = new (std::nothrow) T(std::forward<Args>(args)...);
  if (!object) return E_OUTOFMEMORY;
  object->SetOuterUnknown(outer);
  IUnknown* own = object->NonDelegatingUnknown();
  own->AddRef();  // keeps the object alive through a failing QueryInterface
  HRESULT hr = own->QueryInterface(riid, ppv);
  own->Release();
  return hr;
}

template <class T, class... Args>
ComPtr<T> MakeCom(Args&&... args) {
  return ComPtr<T>(new T(std::forward<Args>(args)...));
}

}  // namespace kolvat

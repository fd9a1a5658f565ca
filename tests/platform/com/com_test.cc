// Reference counting, QueryInterface and aggregation of ComImpl objects.
#include "platform/com/unknown.h"

#include <gtest/gtest.h>

namespace kolvat {
namespace {

struct IBase : IUnknown {
  static constexpr IID iid = MakeGuid("A0000000-0000-0000-0000-000000000001");
  virtual int Base() = 0;
};
// Parent names the interface this one extends. Through it QueryInterface answers IBase on an
// object that lists just IDerived.
struct IDerived : IBase {
  static constexpr IID iid = MakeGuid("A0000000-0000-0000-0000-000000000002");
  using Parent = IBase;
  virtual int Derived() = 0;
};
struct IOther : IUnknown {
  static constexpr IID iid = MakeGuid("A0000000-0000-0000-0000-000000000003");
  virtual int Other() = 0;
};
// Thing doesn't implement this interface, so it serves to test refusals. Outer implements it later
// as its own.
struct INever : IUnknown {
  static constexpr IID iid = MakeGuid("A0000000-0000-0000-0000-000000000004");
};

// Implements two unrelated interface branches and counts its live instances through a pointer, so
// a test can see when an object is really freed. The counter must outlive the object.
class Thing final : public ComImpl<IDerived, IOther> {
 public:
  explicit Thing(int* alive) : liveCount(alive) { ++*liveCount; }
  ~Thing() override { --*liveCount; }
  int Base() override { return 1; }
  int Derived() override { return 2; }
  int Other() override { return 3; }

 private:
  int* liveCount;
};

template <class T>
ULONG RefCount(T* p) {
  // Release returns the remaining count, so adding and dropping a reference reads it without
  // changing it. The caller must already hold a reference, or the Release would destroy the
  // object.
  p->AddRef();
  return p->Release();
}

TEST(ComImpl, ReferenceCountingFreesOnLastRelease) {
  int alive = 0;
  {
    ComPtr<Thing> t = MakeCom<Thing>(&alive);
    EXPECT_EQ(alive, 1);
    EXPECT_EQ(RefCount(t.Get()), 1u);
    ComPtr<Thing> copy = t;
    EXPECT_EQ(RefCount(t.Get()), 2u);
    // A move hands over the reference, so the count stays at 2 and the source is left empty.
    ComPtr<Thing> moved = std::move(copy);
    EXPECT_FALSE(copy);
    EXPECT_EQ(RefCount(t.Get()), 2u);
    moved.Reset();
    EXPECT_EQ(RefCount(t.Get()), 1u);

    IDerived* raw = nullptr;
    // The temporary pointer's own reference goes at the end of the statement. What remains is the
    // one CopyTo gave to raw, and Adopt takes that over without adding another.
    EXPECT_EQ(ComPtr<IDerived>(t).CopyTo(&raw), S_OK);
    EXPECT_EQ(RefCount(t.Get()), 2u);
    ComPtr<IDerived> adopted = ComPtr<IDerived>::Adopt(raw);
    EXPECT_EQ(RefCount(t.Get()), 2u);
    IDerived* detached = adopted.Detach();
    EXPECT_EQ(RefCount(t.Get()), 2u);
    // Detach gives up ownership without releasing, so this reference has to be dropped by hand or
    // the object would outlive the block.
    detached->Release();
  }
  EXPECT_EQ(alive, 0);
}

TEST(ComImpl, QueryInterfaceAnswersListedAndParentInterfaces) {
  int alive = 0;
  ComPtr<Thing> t = MakeCom<Thing>(&alive);
  ComPtr<IBase> base = t.As<IBase>();
  ASSERT_TRUE(base);
  EXPECT_EQ(base->Base(), 1);
  ComPtr<IDerived> derived = base.As<IDerived>();
  ASSERT_TRUE(derived);
  EXPECT_EQ(derived->Derived(), 2);
  ComPtr<IOther> other = derived.As<IOther>();
  ASSERT_TRUE(other);
  EXPECT_EQ(other->Other(), 3);
  // The four holders are t, base, derived and other.
  EXPECT_EQ(RefCount(t.Get()), 4u);

  // One identity: IUnknown is the same pointer from every interface.
  ComPtr<IUnknown> u1 = base.As<IUnknown>();
  ComPtr<IUnknown> u2 = other.As<IUnknown>();
  EXPECT_EQ(u1.Get(), u2.Get());

  // Starts as a non-null value so the check can tell that a failed query clears it.
  void* none = reinterpret_cast<void*>(1);
  EXPECT_EQ(t->QueryInterface(IidOf<INever>(), &none), E_NOINTERFACE);
  EXPECT_EQ(none, nullptr);
  EXPECT_EQ(t->QueryInterface(IidOf<IBase>(), nullptr), E_POINTER);
  ComPtr<INever> never;
  EXPECT_EQ(t.As(&never), E_NOINTERFACE);
  EXPECT_EQ(RefCount(t.Get()), 6u);  // u1, u2 too
  EXPECT_FALSE(ComPtr<IBase>().As<IOther>());
}

// An outer object that aggregates a Thing and exposes its interfaces as its own.
class Outer final : public ComImpl<INever> {
 public:
  // Creates the inner object with this one as its controlling unknown. Aggregation requires asking
  // for IUnknown, and the result leaves through created because a constructor can't return it.
  Outer(int* alive, HRESULT* created) {
    *created = CreateComInstance<Thing>(static_cast<INever*>(this), IidOf<IUnknown>(), innerUnknown.PutVoid(), alive);
  }
  IUnknown* Inner() { return innerUnknown.Get(); }

 protected:
  // Answers for interfaces the outer doesn't list itself. It must ask the inner's non-delegating
  // IUnknown, since a delegating one would send the query back here without end.
  HRESULT QueryExtra(REFIID riid, void** ppv) override { return innerUnknown->QueryInterface(riid, ppv); }

 private:
  ComPtr<IUnknown> innerUnknown;  // the inner's non-delegating IUnknown
};

TEST(Aggregation, InnerInterfacesDelegateToTheOuter) {
  int alive = 0;
  HRESULT created = E_FAIL;
  ComPtr<Outer> outer = MakeCom<Outer>(&alive, &created);
  ASSERT_EQ(created, S_OK);
  EXPECT_EQ(alive, 1);

  // Interfaces of the inner object come through the outer one...
  ComPtr<IOther> other = outer.As<IOther>();
  ASSERT_TRUE(other);
  EXPECT_EQ(other->Other(), 3);
  // ...and count on it.
  EXPECT_EQ(RefCount(outer.Get()), 2u);
  // The identity is the outer's, asked from either side.
  EXPECT_EQ(other.As<IUnknown>().Get(), outer.As<IUnknown>().Get());
  EXPECT_TRUE(other.As<INever>()) << "an inner interface answers for the outer's own";
  EXPECT_TRUE(other.As<IBase>());

  // The non-delegating IUnknown is the inner's own and not its identity.
  IUnknown* inner = outer->Inner();
  EXPECT_NE(inner, outer.As<IUnknown>().Get());
  ComPtr<IUnknown> innerAgain;
  ASSERT_EQ(inner->QueryInterface(IidOf<IUnknown>(), innerAgain.PutVoid()), S_OK);
  EXPECT_EQ(innerAgain.Get(), inner);
  // The outer's member and innerAgain hold these two. The reference held by other counts on the
  // outer and doesn't show here.
  EXPECT_EQ(RefCount(inner), 2u);
  innerAgain.Reset();

  other.Reset();
  outer.Reset();
  EXPECT_EQ(alive, 0) << "the outer's last release frees the inner";
}

TEST(Aggregation, CreateChecksTheRequest) {
  int alive = 0;
  ComPtr<IUnknown> dummyOuter;
  {
    HRESULT created;
    // The temporary pointer to Outer dies with the statement, leaving dummyOuter with the sole
    // reference and one live inner Thing.
    dummyOuter = MakeCom<Outer>(&alive, &created).As<IUnknown>();
  }
  void* p = reinterpret_cast<void*>(1);
  // With an outer object just IUnknown may be asked for, so a request for IOther is refused.
  EXPECT_EQ(CreateComInstance<Thing>(dummyOuter.Get(), IidOf<IOther>(), &p, &alive), CLASS_E_NOAGGREGATION);
  EXPECT_EQ(p, nullptr);
  EXPECT_EQ(CreateComInstance<Thing>(nullptr, IidOf<INever>(), &p, &alive), E_NOINTERFACE);
  EXPECT_EQ(p, nullptr);
  EXPECT_EQ(alive, 1) << "the refused object was freed; only the outer's inner lives";
  EXPECT_EQ(CreateComInstance<Thing>(nullptr, IidOf<IOther>(), nullptr, &alive), E_POINTER);

  // Stand-alone creation hands out the asked interface with one reference.
  ASSERT_EQ(CreateComInstance<Thing>(nullptr, IidOf<IOther>(), &p, &alive), S_OK);
  // The void pointer holds the address of the IOther part, so it must be cast to exactly that
  // interface.
  auto* other = static_cast<IOther*>(p);
  EXPECT_EQ(other->Other(), 3);
  EXPECT_EQ(other->Release(), 0u);
  dummyOuter.Reset();
  EXPECT_EQ(alive, 0);
}

}  // namespace
}  // namespace kolvat

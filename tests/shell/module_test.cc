// The module face: class objects, the unload check, interface sets,
// connection point, aggregation and the type library.
#include <gtest/gtest.h>

#include "errors/class_ids.h"
#include "mediafile/iwmv_file.h"
#include "platform/com/error_info.h"
#include "profiles/ikolvat_profile_manager.h"
#include "shell/entry_points.h"
#include "shell/type_library.h"

namespace kolvat::test {
namespace {

ComPtr<IClassFactory> Factory(const CLSID& clsid) {
  ComPtr<IClassFactory> factory;
  EXPECT_EQ(DllGetClassObject(clsid, IidOf<IClassFactory>(), factory.PutVoid()), S_OK);
  return factory;
}

TEST(Module, ClassObjectsExistForBothClassesOnly) {
  EXPECT_TRUE(Factory(CLSID_WMVFile));
  EXPECT_TRUE(Factory(CLSID_KolvatProfileManager));
  ComPtr<IClassFactory> none;
  // An interface id is a valid GUID but names no class, so the lookup fails at the class and not
  // at the interface.
  EXPECT_EQ(DllGetClassObject(IID_IWMVFile, IidOf<IClassFactory>(), none.PutVoid()), CLASS_E_CLASSNOTAVAILABLE);
  EXPECT_EQ(DllGetClassObject(CLSID_WMVFile, IidOf<IClassFactory>(), nullptr), E_POINTER);
  ComPtr<IDispatch> wrong;
  // Here the class is known, but its class object does not answer IDispatch.
  EXPECT_EQ(DllGetClassObject(CLSID_WMVFile, IidOf<IDispatch>(), wrong.PutVoid()), E_NOINTERFACE);
}

TEST(Module, UnloadWaitsForObjectsAndLocks) {
  // Holds only when no object from an earlier test in this process is still alive.
  EXPECT_EQ(DllCanUnloadNow(), S_OK);
  for (const CLSID* clsid : {&CLSID_WMVFile, &CLSID_KolvatProfileManager}) {
    SCOPED_TRACE(GuidToString(*clsid));
    ComPtr<IClassFactory> factory = Factory(*clsid);
    EXPECT_EQ(DllCanUnloadNow(), S_OK);  // a class object alone does not hold the module
    ComPtr<IUnknown> object;
    ASSERT_EQ(factory->CreateInstance(nullptr, IidOf<IUnknown>(), object.PutVoid()), S_OK);
    EXPECT_EQ(DllCanUnloadNow(), S_FALSE);
    // Released before the next check, so that the lock that follows is the one thing holding the
    // module.
    object.Reset();
    EXPECT_EQ(DllCanUnloadNow(), S_OK);
    ASSERT_EQ(factory->LockServer(TRUE), S_OK);
    EXPECT_EQ(DllCanUnloadNow(), S_FALSE);
    ASSERT_EQ(factory->LockServer(FALSE), S_OK);
    EXPECT_EQ(DllCanUnloadNow(), S_OK);
  }
  // An unlock without a lock does not take away a live object's count.
  ComPtr<IClassFactory> factory = Factory(CLSID_WMVFile);
  ComPtr<IUnknown> object;
  ASSERT_EQ(factory->CreateInstance(nullptr, IidOf<IUnknown>(), object.PutVoid()), S_OK);
  // If locks and objects shared one plain counter, this call would take it from 1 to 0 and the
  // module would look free while the object still lives.
  factory->LockServer(FALSE);
  EXPECT_EQ(DllCanUnloadNow(), S_FALSE);
  object.Reset();
  EXPECT_EQ(DllCanUnloadNow(), S_OK);
}

TEST(Module, EachClassAnswersExactlyItsInterfaces) {
  // The order matters: the answers of each case below are matched to these ids by position.
  const IID ids[] = {IidOf<IUnknown>(), IID_IWMVFile, IID_IKolvatProfileManager, IidOf<IDispatch>(),
                     IidOf<ISupportErrorInfo>(), IidOf<IConnectionPointContainer>(), IidOf<IClassFactory>(),
                     IidOf<IConnectionPoint>(), DIID__IWMVFileEvents, IidOf<ITypeInfo>()};
  struct Case {
    const CLSID* clsid;
    std::vector<bool> answers;  // one per entry of ids
  } cases[] = {
      {&CLSID_WMVFile, {true, true, false, true, true, true, false, false, false, false}},
      {&CLSID_KolvatProfileManager, {true, false, true, true, true, false, false, false, false, false}},
  };
  for (const Case& c : cases) {
    ComPtr<IUnknown> object;
    ASSERT_EQ(Factory(*c.clsid)->CreateInstance(nullptr, IidOf<IUnknown>(), object.PutVoid()), S_OK);
    for (std::size_t i = 0; i < std::size(ids); ++i) {
      SCOPED_TRACE(GuidToString(*c.clsid) + " asked for " + GuidToString(ids[i]));
      ComPtr<IUnknown> itf;
      HRESULT hr = object->QueryInterface(ids[i], itf.PutVoid());
      EXPECT_EQ(hr, c.answers[i] ? S_OK : E_NOINTERFACE);
      // A refusal must also leave the pointer null, not just return the error code.
      EXPECT_EQ(bool(itf), c.answers[i]);
    }
    // IDispatch is the dual interface itself.
    ComPtr<IDispatch> dispatch;
    ComPtr<IUnknown> dual;
    ASSERT_EQ(object->QueryInterface(IidOf<IDispatch>(), dispatch.PutVoid()), S_OK);
    ASSERT_EQ(object->QueryInterface(*c.clsid == CLSID_WMVFile ? IID_IWMVFile : IID_IKolvatProfileManager,
                                     dual.PutVoid()),
              S_OK);
    // Compared as plain addresses: both requests must give the very same interface pointer, not
    // two that lead to one object.
    EXPECT_EQ(static_cast<void*>(dispatch.Get()), static_cast<void*>(dual.Get()));
    ComPtr<ISupportErrorInfo> support;
    ASSERT_EQ(object->QueryInterface(IidOf<ISupportErrorInfo>(), support.PutVoid()), S_OK);
    EXPECT_EQ(support->InterfaceSupportsErrorInfo(*c.clsid == CLSID_WMVFile ? IID_IWMVFile : IID_IKolvatProfileManager),
              S_OK);
    // Rich error information is declared for the class's own interface. The same pointer asked
    // about as IDispatch gets S_FALSE.
    EXPECT_EQ(support->InterfaceSupportsErrorInfo(IidOf<IDispatch>()), S_FALSE);
  }
}

// A sink for the events interface that counts what reaches it.
class Sink final : public ComImpl<IDispatch> {
 public:
  // Answers the events interface with the IDispatch implementation, since a dispinterface has no
  // vtable methods beyond those of IDispatch.
  HRESULT QueryExtra(REFIID riid, void** ppv) override {
    if (riid != DIID__IWMVFileEvents) return E_NOINTERFACE;
    *ppv = static_cast<IDispatch*>(this);
    // The pointer handed out carries a reference that the caller will release.
    AddRef();
    return S_OK;
  }
  // The comma expression counts the call first and then refuses it. The methods below do the same,
  // so any use of the sink as IDispatch shows in the counter.
  HRESULT GetTypeInfoCount(unsigned*) override { return ++calls, E_NOTIMPL; }
  HRESULT GetTypeInfo(unsigned, LCID, ITypeInfo**) override { return ++calls, E_NOTIMPL; }
  HRESULT GetIDsOfNames(REFIID, const WCHAR* const*, unsigned, LCID, DISPID*) override { return ++calls, E_NOTIMPL; }
  HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, unsigned*) override {
    return ++calls, E_NOTIMPL;
  }
  int calls = 0;
};

TEST(Module, TheEventsPointTakesSinksAndSendsNothing) {
  ComPtr<IConnectionPointContainer> container;
  ASSERT_EQ(Factory(CLSID_WMVFile)->CreateInstance(nullptr, IidOf<IConnectionPointContainer>(), container.PutVoid()),
            S_OK);
  ComPtr<IConnectionPoint> point;
  ASSERT_EQ(container->FindConnectionPoint(DIID__IWMVFileEvents, point.Put()), S_OK);
  ComPtr<IConnectionPoint> other;
  // The container has a point for the events interface; the class's own incoming interface is not
  // a source.
  EXPECT_EQ(container->FindConnectionPoint(IID_IWMVFile, other.Put()), CONNECT_E_NOCONNECTION);
  ComPtr<Sink> sink = MakeCom<Sink>();
  DWORD cookie = 0;
  ASSERT_EQ(point->Advise(sink.Get(), &cookie), S_OK);
  EXPECT_NE(cookie, 0u);

  ComPtr<IDispatch> file;
  // The same object seen through another interface, so the call below is made on the object the
  // sink is attached to.
  ASSERT_EQ(container.As(&file), S_OK);
  VARIANT r;
  DISPID id;
  const WCHAR* names[] = {u"CloseFile"};
  ASSERT_EQ(file->GetIDsOfNames(IID_NULL, names, 1, 0, &id), S_OK);
  DISPPARAMS none;
  // Closing an object that never opened a file succeeds, which gives a harmless call during which
  // an event could have been sent.
  EXPECT_EQ(file->Invoke(id, IID_NULL, 0, DISPATCH_METHOD, &none, &r, nullptr, nullptr), S_OK);
  EXPECT_EQ(sink->calls, 0);
  // The cookie from Advise is what ends the connection; the sink is still alive here.
  EXPECT_EQ(point->Unadvise(cookie), S_OK);
}

// An outer object that aggregates one of ours and counts its own references.
class Outer final : public IUnknown {
 public:
  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (riid == IidOf<IUnknown>()) {
      *ppv = static_cast<IUnknown*>(this);
      AddRef();
      return S_OK;
    }
    // IUnknown was answered above with the outer itself, which is what gives the pair one
    // identity. Other interfaces are passed to the inner object, or refused while there is none.
    return inner ? inner->QueryInterface(riid, ppv) : E_NOINTERFACE;
  }
  ULONG AddRef() override { return ++refs; }
  ULONG Release() override { return --refs; }
  // Holds the inner object's own IUnknown, whose references keep the inner alive and do not count
  // on the outer.
  ComPtr<IUnknown> inner;
  ULONG refs = 1;
};

TEST(Module, AggregatedObjectsShowTheOutersIdentity) {
  for (const CLSID* clsid : {&CLSID_WMVFile, &CLSID_KolvatProfileManager}) {
    SCOPED_TRACE(GuidToString(*clsid));
    Outer outer;
    ComPtr<IClassFactory> factory = Factory(*clsid);
    ComPtr<IDispatch> refused;
    // An aggregated object may be requested only as IUnknown, because the outer needs the inner's
    // own IUnknown to control its lifetime.
    EXPECT_EQ(factory->CreateInstance(&outer, IidOf<IDispatch>(), refused.PutVoid()), CLASS_E_NOAGGREGATION);
    EXPECT_FALSE(refused);
    ASSERT_EQ(factory->CreateInstance(&outer, IidOf<IUnknown>(), outer.inner.PutVoid()), S_OK);
    // If the inner gave back the outer's pointer here, Outer::QueryInterface would end up calling
    // itself.
    EXPECT_NE(static_cast<void*>(outer.inner.Get()), static_cast<void*>(&outer));

    ComPtr<IDispatch> dispatch;
    ASSERT_EQ(outer.QueryInterface(IidOf<IDispatch>(), dispatch.PutVoid()), S_OK);
    ComPtr<IUnknown> identity;
    ASSERT_EQ(dispatch->QueryInterface(IidOf<IUnknown>(), identity.PutVoid()), S_OK);
    // The interface came from the inner, yet asking it for IUnknown leads back to the outer.
    EXPECT_EQ(static_cast<void*>(identity.Get()), static_cast<void*>(&outer));
    identity.Reset();
    // Taken as a baseline because dispatch already holds a reference on the outer; the exact
    // number does not matter.
    ULONG before = outer.refs;
    dispatch->AddRef();
    EXPECT_EQ(outer.refs, before + 1);  // references count on the outer
    dispatch->Release();
    unsigned count = 0;
    EXPECT_EQ(dispatch->GetTypeInfoCount(&count), S_OK);
    EXPECT_EQ(count, 1u);
    // This reference counts on the outer and does not keep the inner alive, so it has to go before
    // the inner is released.
    dispatch.Reset();
    outer.inner.Reset();
    // The inner object is gone once its own reference is dropped. The factory is still held and
    // does not count.
    EXPECT_EQ(DllCanUnloadNow(), S_OK);
  }
}

TEST(TypeLibrary, DescribesTheLibraryItsInterfacesAndClasses) {
  ComPtr<ITypeLib> lib;
  ASSERT_EQ(LoadTypeLibrary(lib.Put()), S_OK);
  TypeLibAttributes attributes;
  ASSERT_EQ(lib->GetLibAttr(&attributes), S_OK);
  EXPECT_EQ(attributes.guid, LIBID_KolvatWMVFileLib);
  EXPECT_EQ(attributes.lcid, 1033u);
  EXPECT_EQ(attributes.majorVersion, 1);
  EXPECT_EQ(attributes.minorVersion, 0);
  Bstr name, help;
  // Index -1 asks for the library itself; indexes from 0 name its entries.
  ASSERT_EQ(lib->GetDocumentation(-1, name.Put(), help.Put()), S_OK);
  EXPECT_EQ(name.Utf8(), "KolvatWMVFileLib");
  EXPECT_EQ(help.Utf8(), "KolvatWMVFile 1.0 Type Library");

  // The rows stand in the library's own order, since the loop below uses the row number as the
  // entry's index.
  struct Case {
    GUID guid;
    const char* name;
    const char* help;
    TypeKind kind;
    // A property's getter and setter count as two members.
    unsigned members;
  } cases[] = {
      {IID_IWMVFile, "IWMVFile", "IWMVFile Interface", TypeKind::Dual, 52},
      {IID_IKolvatProfileManager, "IKolvatProfileManager", "IKolvatProfileManager Interface", TypeKind::Dual, 32},
      {DIID__IWMVFileEvents, "_IWMVFileEvents", "_IWMVFileEvents Interface", TypeKind::DispInterface, 0},
      {CLSID_WMVFile, "WMVFile", "WMVFile Class", TypeKind::CoClass, 0},
      {CLSID_KolvatProfileManager, "KolvatProfileManager", "KolvatProfileManager Class", TypeKind::CoClass, 0},
  };
  // Must be fatal, because the loop indexes the library by the rows of the table.
  ASSERT_EQ(lib->GetTypeInfoCount(), std::size(cases));
  for (unsigned i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.name);
    ComPtr<ITypeInfo> info;
    ASSERT_EQ(lib->GetTypeInfo(i, info.Put()), S_OK);
    GUID guid;
    ASSERT_EQ(info->GetGuid(&guid), S_OK);
    EXPECT_EQ(guid, c.guid);
    ASSERT_EQ(lib->GetDocumentation(static_cast<int>(i), name.Put(), help.Put()), S_OK);
    EXPECT_EQ(name.Utf8(), c.name);
    EXPECT_EQ(help.Utf8(), c.help);
    TypeKind kind;
    ASSERT_EQ(lib->GetTypeInfoType(i, &kind), S_OK);
    EXPECT_EQ(kind, c.kind);
    unsigned members = 0;
    ASSERT_EQ(info->GetMemberCount(&members), S_OK);
    EXPECT_EQ(members, c.members);
    ComPtr<ITypeInfo> byGuid;
    EXPECT_EQ(lib->GetTypeInfoOfGuid(c.guid, byGuid.Put()), S_OK);
  }
  // Members list in slot order with their help strings.
  ComPtr<ITypeInfo> file;
  ASSERT_EQ(lib->GetTypeInfoOfGuid(IID_IWMVFile, file.Put()), S_OK);
  // The getter and setter of hasAudio take two slots, 17 and 18, but share dispatch id 30; the
  // kind tells them apart. Slot 51 is the last of the 52 members.
  struct Member {
    unsigned index;
    const char* name;
    DISPID id;
    MemberKind kind;
    const char* help;
  } members[] = {
      {0, "OpenFile", 1, MemberKind::Method, "method OpenFile"},
      {17, "hasAudio", 30, MemberKind::PropertyGet, "property hasAudio"},
      {18, "hasAudio", 30, MemberKind::PropertyPut, "property hasAudio"},
      {51, "IsKeyFrame", 92, MemberKind::Method, "method IsKeyFrame"},
  };
  for (const Member& m : members) {
    SCOPED_TRACE(m.help);
    MemberDescription d;
    ASSERT_EQ(file->GetMember(m.index, &d), S_OK);
    EXPECT_EQ(Utf16ToUtf8(d.name), m.name);
    EXPECT_EQ(d.dispid, m.id);
    EXPECT_EQ(d.kind, m.kind);
    EXPECT_EQ(Utf16ToUtf8(d.helpString), m.help);
  }

  std::vector<ImplementedInterface> implemented;
  // Index 3 is the WMVFile class in the table above.
  ASSERT_EQ(lib->GetImplementedInterfaces(3, &implemented), S_OK);
  ASSERT_EQ(implemented.size(), 2u);
  EXPECT_EQ(implemented[0].iid, IID_IWMVFile);
  EXPECT_TRUE(implemented[0].isDefault && !implemented[0].isSource);
  EXPECT_EQ(implemented[1].iid, DIID__IWMVFileEvents);
  // Marked as a source: the class calls this interface on its clients and does not implement it.
  EXPECT_TRUE(implemented[1].isSource);
  ComPtr<ITypeInfo> none;
  EXPECT_EQ(lib->GetTypeInfoOfGuid(IID_NULL, none.Put()), TYPE_E_ELEMENTNOTFOUND);
  // The five entries have indexes 0 to 4, so 5 is the first one out of range.
  EXPECT_EQ(lib->GetTypeInfo(5, none.Put()), TYPE_E_ELEMENTNOTFOUND);
}

}  // namespace
}  // namespace kolvat::test

// The dispatch engine, type information and connection points, on a small
// fake class that serves a dual interface from a member table.
#include "platform/com/dispatch.h"

#include <gtest/gtest.h>

#include "platform/com/connection_points.h"
#include "platform/com/error_info.h"

namespace kolvat {
namespace {

// The dual interface under test. Where a member yields a value, it goes through the last
// parameter, which the table declares as the return type and not as an argument.
struct ICounter : IDispatch {
  static constexpr IID iid = MakeGuid("B0000000-0000-0000-0000-000000000001");
  using Parent = IDispatch;
  virtual HRESULT Add(LONG amount) = 0;
  virtual HRESULT Scale(LONG numerator, double factor, LONG* result) = 0;
  virtual HRESULT get_value(LONG* v) = 0;
  virtual HRESULT put_value(LONG v) = 0;
  virtual HRESULT get_name(BSTR* v) = 0;
  virtual HRESULT Fill(LONG count, SAFEARRAY** samples) = 0;
  virtual HRESULT Sum(SAFEARRAY** samples, LONG* total) = 0;
  virtual HRESULT Fail() = 0;
};
// Names the events interface, which has no C++ type here; sinks receive it as IDispatch.
constexpr IID DIID_CounterEvents = MakeGuid("B0000000-0000-0000-0000-000000000002");

// Built once, on the first call, and shared by all Counter objects. A row holds the name, the
// dispatch id, the kind, the parameter types, the result type, the help text and the invoker. The
// two rows for value share id 3 and differ by kind. The type information test reads rows by
// position, so their order matters.
const DispatchTable& CounterTable() {
  static const DispatchTable table(
      IidOf<ICounter>(), u"ICounter", u"ICounter Interface",
      {
          {u"Add", 1, MemberKind::Method, {VT_I4}, VT_EMPTY, u"method Add", CallMember<&ICounter::Add>()},
          {u"Scale", 2, MemberKind::Method, {VT_I4, VT_R8}, VT_I4, u"method Scale",
           CallMemberWithResult<&ICounter::Scale>()},
          {u"value", 3, MemberKind::PropertyGet, {}, VT_I4, u"property value",
           CallMemberWithResult<&ICounter::get_value>()},
          {u"value", 3, MemberKind::PropertyPut, {VT_I4}, VT_EMPTY, u"property value",
           CallMember<&ICounter::put_value>()},
          {u"name", 4, MemberKind::PropertyGet, {}, VT_BSTR, u"property name",
           CallMemberWithResult<&ICounter::get_name>()},
          {u"Fill", 5, MemberKind::Method, {VT_I4}, VT_ARRAY | VT_I2, u"method Fill",
           CallMemberWithResult<&ICounter::Fill>()},
          {u"Sum", 6, MemberKind::Method, {VT_ARRAY | VT_I2}, VT_I4, u"method Sum",
           CallMemberWithResult<&ICounter::Sum>()},
          {u"Fail", 7, MemberKind::Method, {}, VT_EMPTY, u"method Fail", CallMember<&ICounter::Fail>()},
      });
  return table;
}

// Joins both directions of a call: the IDispatch methods forward to the shared table, and the
// table's invokers call back into the ICounter methods of the same object.
class Counter final : public ComImpl<ICounter, IConnectionPointContainer> {
 public:
  HRESULT Add(LONG amount) override {
    stored += amount;
    return S_OK;
  }
  // The cast drops the fraction, so 7 times 1.5, or 10.5, gives 10.
  HRESULT Scale(LONG numerator, double factor, LONG* result) override {
    *result = static_cast<LONG>(numerator * factor);
    return S_OK;
  }
  HRESULT get_value(LONG* v) override {
    *v = stored;
    return S_OK;
  }
  HRESULT put_value(LONG v) override {
    stored = v;
    return S_OK;
  }
  HRESULT get_name(BSTR* v) override {
    *v = SysAllocString(u"counter");
    return S_OK;
  }
  // Fills a new array with 0, 1, 2 and so on up to count - 1. The array passes to the caller, who
  // must destroy it.
  HRESULT Fill(LONG count, SAFEARRAY** samples) override {
    *samples = SafeArrayCreateVector(VT_I2, 0, static_cast<ULONG>(count));
    for (LONG i = 0; i < count; ++i) static_cast<std::int16_t*>((*samples)->pvData)[i] = static_cast<std::int16_t>(i);
    return S_OK;
  }
  HRESULT Sum(SAFEARRAY** samples, LONG* total) override {
    // Keeps the address so a test can tell whether the member got the caller's array or a copy.
    sumArray = *samples;
    *total = 0;
    for (std::size_t i = 0; i < SafeArrayElementCount(*samples); ++i)
      *total += static_cast<std::int16_t*>((*samples)->pvData)[i];
    return S_OK;
  }
  // Leaves a full error description with the thread before returning the failure code, the pair
  // that Invoke turns into an exception record.
  HRESULT Fail() override {
    ComPtr<ICreateErrorInfo> create;
    CreateErrorInfo(create.Put());
    create->SetSource(u"Test.Counter.1");
    create->SetDescription(u"It broke.");
    create->SetHelpFile(u"counter.chm");
    create->SetHelpContext(5);
    // The temporary pointer is released at the end of this statement, and the thread's own
    // reference keeps the information alive.
    SetErrorInfo(0, create.As<IErrorInfo>().Get());
    return E_ACCESSDENIED;
  }

  HRESULT GetTypeInfoCount(unsigned* count) override { return CounterTable().GetTypeInfoCount(count); }
  HRESULT GetTypeInfo(unsigned index, LCID, ITypeInfo** info) override {
    return CounterTable().GetTypeInfo(index, info);
  }
  HRESULT GetIDsOfNames(REFIID riid, const WCHAR* const* names, unsigned count, LCID, DISPID* ids) override {
    return CounterTable().GetIDsOfNames(riid, names, count, ids);
  }
  HRESULT Invoke(DISPID id, REFIID riid, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                 EXCEPINFO* excepInfo, unsigned* argErr) override {
    // Invokers receive the object as an untyped pointer and use it as ICounter. The class has
    // several bases, so the cast must pick that exact part before the type is lost.
    return CounterTable().Invoke(static_cast<ICounter*>(this), id, riid, flags, params, result, excepInfo, argErr);
  }
  HRESULT FindConnectionPoint(REFIID riid, IConnectionPoint** point) override {
    return points.FindConnectionPoint(riid, point);
  }

  // A borrowed pointer, used for comparing addresses and never freed here.
  SAFEARRAY* sumArray = nullptr;

 private:
  LONG stored = 0;
  // Offers one connection point, for the events interface. The object passes itself in as the
  // container that a point reports back.
  ConnectionPoints points{static_cast<ICounter*>(this), {DIID_CounterEvents}};
};

// Clears its contents when it goes out of scope. Copying is deleted because two owners would free
// the same string or array twice. Passing one to Call copies just the plain VARIANT part, so
// ownership stays with the Var.
struct Var : VARIANT {
  Var() = default;
  Var(const Var&) = delete;
  ~Var() { VariantClear(this); }
};
VARIANT I4(LONG v) { VARIANT x; x.vt = VT_I4; x.lVal = v; return x; }
VARIANT R8(double v) { VARIANT x; x.vt = VT_R8; x.dblVal = v; return x; }

class DispatchTest : public ::testing::Test {
 protected:
  // Error information belongs to the thread and would otherwise carry over from one test to the
  // next.
  void SetUp() override { SetErrorInfo(0, nullptr); }
  void TearDown() override { SetErrorInfo(0, nullptr); }

  // Calls with the arguments in natural order (reversed for the call).
  HRESULT Call(DISPID id, WORD flags, std::vector<VARIANT> args, VARIANT* result = nullptr,
               EXCEPINFO* excep = nullptr, unsigned* argErr = nullptr) {
    // Dispatch arguments are stored last to first: Call(2, ..., {7, 1.5}) puts 1.5 in rgvarg[0]
    // and 7 in rgvarg[1]. The copies are shallow, so strings and arrays still belong to the
    // caller.
    std::vector<VARIANT> reversed(args.rbegin(), args.rend());
    DISPPARAMS p;
    p.rgvarg = reversed.data();
    p.cArgs = static_cast<unsigned>(reversed.size());
    DISPID putId = DISPID_PROPERTYPUT;
    // A property put must mark its value as the named argument DISPID_PROPERTYPUT. The id is
    // declared outside this block because the parameters point to it until Invoke returns.
    if (flags & DISPATCH_PROPERTYPUT) {
      p.rgdispidNamedArgs = &putId;
      p.cNamedArgs = 1;
    }
    return counter->Invoke(id, IID_NULL, 0, flags, &p, result, excep, argErr);
  }

  // Each test gets a fresh counter whose value starts at 0.
  ComPtr<Counter> counter = MakeCom<Counter>();
};

TEST_F(DispatchTest, NamesAreCaseInsensitive) {
  struct Case {
    const char16_t* name;
    HRESULT hr;
    DISPID id;
  };
  const Case cases[] = {
      {u"Add", S_OK, 1}, {u"aDD", S_OK, 1}, {u"VALUE", S_OK, 3}, {u"scale", S_OK, 2},
      {u"Ad", DISP_E_UNKNOWNNAME, DISPID_UNKNOWN}, {u"Addd", DISP_E_UNKNOWNNAME, DISPID_UNKNOWN},
      {u"", DISP_E_UNKNOWNNAME, DISPID_UNKNOWN},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Utf16ToUtf8(c.name));
    // An arbitrary start value, so that a failed lookup is seen to write DISPID_UNKNOWN. "Ad" and
    // "Addd" show that the whole name must match.
    DISPID id = 12345;
    const WCHAR* names[] = {c.name};
    EXPECT_EQ(counter->GetIDsOfNames(IID_NULL, names, 1, 0, &id), c.hr);
    EXPECT_EQ(id, c.id);
  }
  // Parameter names are not known; the member still resolves.
  const WCHAR* withParam[] = {u"Add", u"amount"};
  DISPID ids[2];
  // The first name is the member and the rest are its parameters. The call as a whole fails, yet
  // the id found for the member is still filled in.
  EXPECT_EQ(counter->GetIDsOfNames(IID_NULL, withParam, 2, 0, ids), DISP_E_UNKNOWNNAME);
  EXPECT_EQ(ids[0], 1);
  EXPECT_EQ(ids[1], DISPID_UNKNOWN);
  const WCHAR* one[] = {u"Add"};
  // The interface id argument is reserved and must be IID_NULL; even the object's own interface is
  // refused.
  EXPECT_EQ(counter->GetIDsOfNames(IidOf<ICounter>(), one, 1, 0, ids), DISP_E_UNKNOWNINTERFACE);
}

TEST_F(DispatchTest, MethodsAndPropertiesWithCoercedArguments) {
  ASSERT_EQ(Call(1, DISPATCH_METHOD, {I4(5)}), S_OK);
  // A string and a short are coerced to the declared long.
  VARIANT text;
  text.vt = VT_BSTR;
  // Spaces around the number are accepted in the conversion. The callee works on a converted
  // value, so the string is still the caller's to free after the call.
  text.bstrVal = SysAllocString(u" 10 ");
  ASSERT_EQ(Call(1, DISPATCH_METHOD, {text}), S_OK);
  SysFreeString(text.bstrVal);
  VARIANT shortArg;
  shortArg.vt = VT_I2;
  shortArg.iVal = 2;
  // Script callers may not know whether a name is a method or a property and then pass both flags,
  // which must still reach a method.
  ASSERT_EQ(Call(1, DISPATCH_METHOD | DISPATCH_PROPERTYGET, {shortArg}), S_OK);

  Var value;
  ASSERT_EQ(Call(3, DISPATCH_PROPERTYGET, {}, &value), S_OK);
  EXPECT_EQ(value.vt, VT_I4);
  // The sum of the three calls: 5 + 10 + 2.
  EXPECT_EQ(value.lVal, 17);

  // Coercion rounds to the nearest whole number, so 41.6 is stored as 42, unlike the cast in
  // Scale, which truncates.
  ASSERT_EQ(Call(3, DISPATCH_PROPERTYPUT, {R8(41.6)}), S_OK);
  ASSERT_EQ(Call(3, DISPATCH_PROPERTYGET, {}, &value), S_OK);
  EXPECT_EQ(value.lVal, 42);

  // Arguments come in reverse order: Scale(7, 1.5).
  Var scaled;
  ASSERT_EQ(Call(2, DISPATCH_METHOD, {I4(7), R8(1.5)}, &scaled), S_OK);
  EXPECT_EQ(scaled.vt, VT_I4);
  // 7 times 1.5 is 10.5, cut to 10. Had the arguments arrived swapped, 1.5 would be rounded to 2
  // before the product and give 14.
  EXPECT_EQ(scaled.lVal, 10);

  Var name;
  ASSERT_EQ(Call(4, DISPATCH_PROPERTYGET, {}, &name), S_OK);
  ASSERT_EQ(name.vt, VT_BSTR);
  EXPECT_EQ(BstrView(name.bstrVal), u"counter");
  // A result nobody asked for is freed, not leaked.
  ASSERT_EQ(Call(4, DISPATCH_PROPERTYGET, {}, nullptr), S_OK);
}

TEST_F(DispatchTest, ArraysGoInAndComeOut) {
  Var filled;
  // Fill(4) returns the samples 0, 1, 2 and 3, which the Sum calls below read back.
  ASSERT_EQ(Call(5, DISPATCH_METHOD, {I4(4)}, &filled), S_OK);
  ASSERT_EQ(filled.vt, VT_ARRAY | VT_I2);
  EXPECT_EQ(SafeArrayElementCount(filled.parray), 4u);

  // By value: the member sees the caller's array, not a copy.
  Var total;
  ASSERT_EQ(Call(6, DISPATCH_METHOD, {filled}, &total), S_OK);
  EXPECT_EQ(total.lVal, 0 + 1 + 2 + 3);
  EXPECT_EQ(counter->sumArray, filled.parray);
  // By reference too.
  VARIANT ref;
  ref.vt = VT_BYREF | VT_ARRAY | VT_I2;
  // The by-reference form carries the address of the array pointer, so the member must still end
  // up with the same array.
  ref.pparray = &filled.parray;
  ASSERT_EQ(Call(6, DISPATCH_METHOD, {ref}, &total), S_OK);
  EXPECT_EQ(total.lVal, 6);
  EXPECT_EQ(counter->sumArray, filled.parray);

  // An array of the wrong element type is refused.
  Var bytes;
  bytes.vt = VT_ARRAY | VT_UI1;
  bytes.parray = SafeArrayCreateVector(VT_UI1, 0, 2);
  // Starts at a value no valid index here could have, so the 0 below proves that the index was
  // written.
  unsigned argErr = 99;
  EXPECT_EQ(Call(6, DISPATCH_METHOD, {bytes}, &total, nullptr, &argErr), DISP_E_TYPEMISMATCH);
  EXPECT_EQ(argErr, 0u);
}

TEST_F(DispatchTest, CallErrors) {
  Var r;
  unsigned argErr = 99;
  EXPECT_EQ(Call(99, DISPATCH_METHOD, {}), DISP_E_MEMBERNOTFOUND);
  // The id exists, but no row with that id has the requested kind. This counts as a missing
  // member, not as a wrong call.
  EXPECT_EQ(Call(1, DISPATCH_PROPERTYGET, {I4(1)}), DISP_E_MEMBERNOTFOUND) << "Add is a method";
  EXPECT_EQ(Call(4, DISPATCH_PROPERTYPUT, {I4(1)}), DISP_E_MEMBERNOTFOUND) << "name has no put";
  EXPECT_EQ(Call(1, DISPATCH_METHOD, {}), DISP_E_BADPARAMCOUNT);
  EXPECT_EQ(Call(1, DISPATCH_METHOD, {I4(1), I4(2)}), DISP_E_BADPARAMCOUNT);

  VARIANT word;
  word.vt = VT_BSTR;
  word.bstrVal = SysAllocString(u"seven");
  // Scale(7, "seven"): the second argument is rgvarg[0].
  EXPECT_EQ(Call(2, DISPATCH_METHOD, {I4(7), word}, &r, nullptr, &argErr), DISP_E_TYPEMISMATCH);
  EXPECT_EQ(argErr, 0u);
  // Now the bad string comes first, so the reversal puts it in rgvarg[1] and the reported index is
  // 1.
  EXPECT_EQ(Call(2, DISPATCH_METHOD, {word, I4(7)}, &r, nullptr, &argErr), DISP_E_TYPEMISMATCH);
  EXPECT_EQ(argErr, 1u);
  SysFreeString(word.bstrVal);
  // The value is numeric but far above 2147483647, the largest LONG, so the error is an overflow
  // and not a type mismatch.
  EXPECT_EQ(Call(1, DISPATCH_METHOD, {R8(1e12)}, &r, nullptr, &argErr), DISP_E_OVERFLOW);
  EXPECT_EQ(argErr, 0u);

  DISPPARAMS none;
  EXPECT_EQ(counter->Invoke(3, IidOf<ICounter>(), 0, DISPATCH_PROPERTYGET, &none, &r, nullptr, nullptr),
            DISP_E_UNKNOWNINTERFACE);
  // Named arguments other than a put's value are not taken.
  VARIANT arg = I4(1);
  DISPID named = 0;
  // The fields are the arguments, the ids of the named ones, the argument count and the named
  // count.
  DISPPARAMS withNamed{&arg, &named, 1, 1};
  EXPECT_EQ(counter->Invoke(1, IID_NULL, 0, DISPATCH_METHOD, &withNamed, &r, nullptr, nullptr), DISP_E_NONAMEDARGS);
  // A null DISPPARAMS is no arguments.
  EXPECT_EQ(counter->Invoke(3, IID_NULL, 0, DISPATCH_PROPERTYGET, nullptr, &r, nullptr, nullptr), S_OK);
}

TEST_F(DispatchTest, FailingMemberRaisesAnException) {
  EXCEPINFO excep;
  Var r;
  // When the caller supplies an exception record, the member's own code moves into scode and
  // Invoke returns DISP_E_EXCEPTION. The thread's error information is used up in filling the
  // record.
  EXPECT_EQ(Call(7, DISPATCH_METHOD, {}, &r, &excep), DISP_E_EXCEPTION);
  EXPECT_EQ(excep.scode, E_ACCESSDENIED);
  EXPECT_EQ(BstrView(excep.bstrSource), u"Test.Counter.1");
  EXPECT_EQ(BstrView(excep.bstrDescription), u"It broke.");
  EXPECT_EQ(BstrView(excep.bstrHelpFile), u"counter.chm");
  EXPECT_EQ(excep.dwHelpContext, 5u);
  // The strings in the record belong to the caller, so they must be freed here.
  ClearExcepInfo(&excep);
  EXPECT_EQ(excep.bstrDescription, nullptr);
  ErrorDetails d;
  EXPECT_FALSE(TakeErrorDetails(&d)) << "the exception took the error information";

  // Without an EXCEPINFO the member's own result comes back and the
  // information stays with the thread.
  EXPECT_EQ(Call(7, DISPATCH_METHOD, {}, &r, nullptr), E_ACCESSDENIED);
  ASSERT_TRUE(TakeErrorDetails(&d));
  EXPECT_EQ(d.description, u"It broke.");
}

TEST(DispatchTable, ManyArgumentsAndPlainInvokers) {
  // Beyond the few arguments kept inline; strings force owned copies.
  const DispatchTable table(IID_NULL, u"IMany", u"", {
      {u"Sum", 1, MemberKind::Method, std::vector<VARTYPE>(10, VT_I4), VT_R8, u"method Sum",
       [](void* object, VARIANT* args, VARIANT* result) {
         EXPECT_EQ(object, nullptr);
         double total = 0;
         for (int i = 0; i < 10; ++i) total += args[i].lVal * (i + 1);
         // The invoker sets just the value. The type seen by the caller comes from the result type
         // declared in the row.
         result->dblVal = total;
         return S_OK;
       }},
      {u"Missing", 2, MemberKind::Method, {}, VT_EMPTY, u"method Missing", nullptr},
  });
  std::vector<VARIANT> args(10);
  for (int i = 0; i < 10; ++i) {
    args[i].vt = VT_BSTR;
    // Even positions hold "2" and odd ones "1", so the first argument, at position 9, is 1 and the
    // values alternate from there.
    args[i].bstrVal = SysAllocString(i % 2 ? u"1" : u"2");
  }
  DISPPARAMS p{args.data(), nullptr, 10, 0};
  Var r;
  ASSERT_EQ(table.Invoke(nullptr, 1, IID_NULL, DISPATCH_METHOD, &p, &r, nullptr, nullptr), S_OK);
  EXPECT_EQ(r.vt, VT_R8);
  // rgvarg[9] is the first argument: weights 1..10 against 1,2,1,2,...
  double want = 0;
  // Repeats the invoker's sum from the reversed positions. The odd weights add up to 25 and count
  // once, the even ones to 30 and count twice, giving 85.
  for (int i = 0; i < 10; ++i) want += ((9 - i) % 2 ? 1 : 2) * (i + 1);
  EXPECT_EQ(r.dblVal, want);
  for (VARIANT& a : args) VariantClear(&a);
  DISPPARAMS none;
  // A row with no invoker still resolves, and calling it reports E_NOTIMPL.
  EXPECT_EQ(table.Invoke(nullptr, 2, IID_NULL, DISPATCH_METHOD, &none, &r, nullptr, nullptr), E_NOTIMPL);
}

TEST_F(DispatchTest, TypeInfoListsTheTable) {
  unsigned count = 0;
  ASSERT_EQ(counter->GetTypeInfoCount(&count), S_OK);
  EXPECT_EQ(count, 1u);
  ComPtr<ITypeInfo> info;
  // There is one type description, so index 0 is the only valid one.
  EXPECT_EQ(counter->GetTypeInfo(1, 0, info.Put()), DISP_E_BADINDEX);
  ASSERT_EQ(counter->GetTypeInfo(0, 0, info.Put()), S_OK);
  GUID g;
  info->GetGuid(&g);
  EXPECT_EQ(g, IidOf<ICounter>());
  Bstr s;
  info->GetName(s.Put());
  EXPECT_EQ(s.View(), u"ICounter");
  info->GetHelpString(s.Put());
  EXPECT_EQ(s.View(), u"ICounter Interface");
  ASSERT_EQ(info->GetMemberCount(&count), S_OK);
  EXPECT_EQ(count, CounterTable().Members().size());
  MemberDescription m;
  // The argument is a position in the table and not a dispatch id: position 1 holds Scale, whose
  // id is 2.
  ASSERT_EQ(info->GetMember(1, &m), S_OK);
  EXPECT_EQ(m.name, u"Scale");
  EXPECT_EQ(m.dispid, 2);
  EXPECT_EQ(m.kind, MemberKind::Method);
  EXPECT_EQ(m.parameterTypes, (std::vector<VARTYPE>{VT_I4, VT_R8}));
  EXPECT_EQ(m.returnType, VT_I4);
  EXPECT_EQ(m.helpString, u"method Scale");
  // Position 3 is the second row for value, the put, with the same id as the get before it.
  ASSERT_EQ(info->GetMember(3, &m), S_OK);
  EXPECT_EQ(m.kind, MemberKind::PropertyPut);
  // The count itself is one past the last position.
  EXPECT_EQ(info->GetMember(count, &m), DISP_E_BADINDEX);
  // The dual interface answers IDispatch too.
  EXPECT_TRUE(counter.As<IDispatch>());
}

// A sink for the events interface.
class Sink final : public ComImpl<IDispatch> {
 public:
  // Counts live sinks, which shows when a connection point lets go of one.
  explicit Sink(int* alive) : liveCount(alive) { ++*liveCount; }
  ~Sink() override { --*liveCount; }
  // Answers the events interface with the IDispatch part, as events arrive through Invoke. The
  // caller gets its own reference, so AddRef is needed before returning.
  HRESULT QueryExtra(REFIID riid, void** ppv) override {
    if (!(riid == DIID_CounterEvents)) return E_NOINTERFACE;
    *ppv = static_cast<IDispatch*>(this);
    AddRef();
    return S_OK;
  }
  HRESULT GetTypeInfoCount(unsigned*) override { return E_NOTIMPL; }
  HRESULT GetTypeInfo(unsigned, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(REFIID, const WCHAR* const*, unsigned, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, unsigned*) override {
    // Fails the test if a sink is ever called.
    ADD_FAILURE() << "the object never calls its sinks";
    return E_NOTIMPL;
  }

 private:
  int* liveCount;
};

TEST(ConnectionPoints, SinksAreKeptUntilUnadviseOrTheObjectGoes) {
  int sinks = 0;
  ComPtr<Counter> counter = MakeCom<Counter>();
  ComPtr<IConnectionPointContainer> container = counter.As<IConnectionPointContainer>();
  ASSERT_TRUE(container);
  ComPtr<IConnectionPoint> point;
  EXPECT_EQ(container->FindConnectionPoint(IidOf<ICounter>(), point.Put()), CONNECT_E_NOCONNECTION);
  ASSERT_EQ(container->FindConnectionPoint(DIID_CounterEvents, point.Put()), S_OK);
  IID iid;
  point->GetConnectionInterface(&iid);
  EXPECT_EQ(iid, DIID_CounterEvents);
  ComPtr<IConnectionPointContainer> back;
  ASSERT_EQ(point->GetConnectionPointContainer(back.Put()), S_OK);
  EXPECT_EQ(back.Get(), container.Get());
  // This pointer holds a reference to the object and would keep it alive past the releases at the
  // end of the test.
  back.Reset();

  // Many sinks: the list grows; cookies are distinct and reused once freed.
  std::vector<DWORD> cookies;
  for (int i = 0; i < 20; ++i) {
    DWORD cookie = 0;
    // The temporary pointers to the sink die with this statement, so the connection point's
    // reference alone keeps the sink alive. That makes the live count equal the number of
    // connections.
    ASSERT_EQ(point->Advise(MakeCom<Sink>(&sinks).As<IUnknown>().Get(), &cookie), S_OK);
    EXPECT_NE(cookie, 0u);
    cookies.push_back(cookie);
  }
  EXPECT_EQ(sinks, 20);
  EXPECT_EQ(point->Unadvise(cookies[3]), S_OK);
  EXPECT_EQ(sinks, 19);
  // A cookie is dead once it has been used to disconnect. Zero is never handed out, so it can't
  // match a connection.
  EXPECT_EQ(point->Unadvise(cookies[3]), CONNECT_E_NOCONNECTION);
  EXPECT_EQ(point->Unadvise(0), CONNECT_E_NOCONNECTION);
  EXPECT_EQ(point->Unadvise(12345), CONNECT_E_NOCONNECTION);
  DWORD reused = 0;
  ASSERT_EQ(point->Advise(MakeCom<Sink>(&sinks).As<IUnknown>().Get(), &reused), S_OK);
  // The freed place is taken by the next sink, so an old cookie may later stand for a different
  // connection.
  EXPECT_EQ(reused, cookies[3]);

  // A sink that lacks the interface is refused.
  ComPtr<Counter> notASink = MakeCom<Counter>();
  // Starts non-zero so that the refused call is seen to reset it.
  DWORD cookie = 77;
  EXPECT_EQ(point->Advise(notASink.As<IUnknown>().Get(), &cookie), CONNECT_E_CANNOTCONNECT);
  EXPECT_EQ(cookie, 0u);
  EXPECT_EQ(point->Advise(nullptr, &cookie), E_POINTER);

  // The point keeps the object alive; releasing both frees every sink.
  container.Reset();
  counter.Reset();
  // Twenty were connected, one was removed and one added. All remain because point still holds the
  // object that owns the list.
  EXPECT_EQ(sinks, 20);
  // Dropping the last outside reference destroys the object, and with it the list and its
  // references to the sinks.
  point.Reset();
  EXPECT_EQ(sinks, 0);
}

}  // namespace
}  // namespace kolvat

// WMVFile as an object: construction, its COM face, the fixed getters.
#include <gtest/gtest.h>

#include <limits>

#include "errors/class_ids.h"
#include "mediafile/wmv_test_util.h"

namespace kolvat::test {
namespace {

// Runs WMVFile against scripted runtimes and files, so object behaviour is tested without decoding
// real media. The construction tests inject one failure per runtime, then look at the state of a
// fresh object and at setters and key-frame calls before and after opening. The COM tests check
// which interfaces are answered, that they share one identity, and how long event sinks live. Sink
// supports the last of these by keeping an external count that can still be read after the file
// object is gone.
TEST(WMVFileConstruction, FailsAsAWholeWhenARuntimeObjectIsMissing) {
  struct Case {
    const char* what;
    void (*inject)(ScriptedRuntime&);
  } cases[] = {
      {"converter", [](ScriptedRuntime& r) { r.converterFailure = E_OUTOFMEMORY; }},
      {"audio reader", [](ScriptedRuntime& r) { r.readerFailureAt = 0; }},
      {"video reader", [](ScriptedRuntime& r) { r.readerFailureAt = 1; }},
      {"writer", [](ScriptedRuntime& r) { r.writerFailure = E_FAIL; }},
      {"profile manager", [](ScriptedRuntime& r) { r.profileManagerFailure = E_NOTIMPL; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScriptedRuntime runtime;
    c.inject(runtime);
    // Starts as a non-null junk pointer, so the null check below passes only if Create itself
    // clears the output on failure.
    WMVFile* raw = reinterpret_cast<WMVFile*>(0x1);
    // The injected codes differ (E_OUTOFMEMORY, E_FAIL, E_NOTIMPL), yet the caller gets the same
    // one each time.
    EXPECT_EQ(WMVFile::Create(runtime, &raw), HrFromBits(0x80040300));
    EXPECT_EQ(raw, nullptr);
    EXPECT_EQ(TakeErrorText(), "Unexpected error.");
  }
}

TEST(WMVFileConstruction, NewObjectReportsNothingOpen) {
  ScriptedRuntime runtime;
  ComPtr<WMVFile> f = MakeWMVFile(runtime);
  ASSERT_TRUE(f);
  EXPECT_EQ(runtime.ReadersCreated(), 2);
  // The braced list needs one common member-pointer type, so a getter with another signature, such
  // as the double frame rate, can't be added here.
  for (auto getter : {&WMVFile::get_audioFormatTag, &WMVFile::get_audioCurrentTime, &WMVFile::get_audioCurrentSample,
                      &WMVFile::get_audioDuration, &WMVFile::get_audioSamplesCount, &WMVFile::get_videoDuration,
                      &WMVFile::get_videoFramesCount, &WMVFile::get_videoCurrentTime,
                      &WMVFile::get_videoCurrentFrame, &WMVFile::GetKeyFrameCount, &WMVFile::get_InterleavingRate,
                      &WMVFile::get_ResizingMode})
    EXPECT_EQ(GetLong(f.Get(), getter), 0);
  Bstr audio, video;
  ASSERT_EQ(f->get_audioCodecName(audio.Put()), S_OK);
  ASSERT_EQ(f->get_videoCodecName(video.Put()), S_OK);
  EXPECT_EQ(audio.View(), u"Windows Media Audio");
  EXPECT_EQ(video.View(), u"Windows Media Video");
}

TEST(WMVFileConstruction, PutsOfHasAudioAndHasVideoChangeNothing) {
  // The file has both sound and video, so both getters start out true and it is the VARIANT_FALSE
  // round that would expose a setter taking effect.
  ScriptedSetup s(ScriptedVideoFile(8, 4, 3, 400000, 400000, /*audio=*/true));
  ASSERT_EQ(s.Open(), S_OK);
  for (VARIANT_BOOL v : {VARIANT_TRUE, VARIANT_FALSE}) {
    EXPECT_EQ(s.object->put_hasAudio(v), S_OK);
    EXPECT_EQ(s.object->put_hasVideo(v), S_OK);
    VARIANT_BOOL a = 0, b = 0;
    s.object->get_hasAudio(&a);
    s.object->get_hasVideo(&b);
    EXPECT_EQ(a, VARIANT_TRUE);
    EXPECT_EQ(b, VARIANT_TRUE);
  }
}

TEST(WMVFileConstruction, PacingAndResizingPutsStoreOnlyWhatTheyMean) {
  struct Case {
    // Resizing collapses to a 0 or 1 flag while interleaving keeps a positive number: putting 7
    // gives 1 and 7, putting -5 gives 0 and 0.
    LONG put, resizing, interleaving;
  } cases[] = {
      {std::numeric_limits<LONG>::min(), 0, 0}, {-5, 0, 0}, {-3, 0, 0}, {-1, 0, 0}, {0, 0, 0},
      {1, 1, 1},        {7, 1, 7},  {12, 1, 12}, {std::numeric_limits<LONG>::max(), 1, std::numeric_limits<LONG>::max()},
  };
  ScriptedSetup s(ScriptedVideoFile(8, 4, 3, 400000, 400000));
  // The closed round comes first because the same object is then opened; the setters must work
  // without a file.
  for (bool open : {false, true}) {
    SCOPED_TRACE(open ? "open" : "closed");
    if (open) {
      ASSERT_EQ(s.Open(), S_OK);
    }
    for (const Case& c : cases) {
      SCOPED_TRACE(c.put);
      EXPECT_EQ(s.object->put_ResizingMode(c.put), S_OK);
      EXPECT_EQ(s.object->put_InterleavingRate(c.put), S_OK);
      EXPECT_EQ(GetLong(s.object.Get(), &WMVFile::get_ResizingMode), c.resizing);
      EXPECT_EQ(GetLong(s.object.Get(), &WMVFile::get_InterleavingRate), c.interleaving);
    }
  }
  // Closing keeps both.
  ASSERT_EQ(s.object->put_ResizingMode(3), S_OK);
  // The loop left the largest LONG stored, so new values are put to make the check after closing
  // distinct from it.
  ASSERT_EQ(s.object->put_InterleavingRate(4), S_OK);
  ASSERT_EQ(s.object->CloseFile(), S_OK);
  EXPECT_EQ(GetLong(s.object.Get(), &WMVFile::get_ResizingMode), 1);
  EXPECT_EQ(GetLong(s.object.Get(), &WMVFile::get_InterleavingRate), 4);
}

TEST(WMVFileConstruction, KeyFrameMembersCallEveryFrameAKeyFrame) {
  ScriptedSetup s(ScriptedVideoFile(8, 4, 7, 400000, 400000));
  for (bool open : {false, true}) {
    SCOPED_TRACE(open ? "open" : "closed");
    if (open) {
      ASSERT_EQ(s.Open(), S_OK);
    }
    // Frame numbers are not range-checked: -5 and 1000000 succeed on a 7-frame file, and even with
    // no file open.
    for (LONG n : {-5, 0, 3, 1000000}) {
      LONG num = 0;
      VARIANT_BOOL key = 0;
      EXPECT_EQ(s.object->GetKeyFrameNum(n, &num), S_OK);
      EXPECT_EQ(s.object->IsKeyFrame(n, &key), S_OK);
      EXPECT_EQ(num, -1);
      EXPECT_EQ(key, VARIANT_TRUE);
    }
    EXPECT_EQ(GetLong(s.object.Get(), &WMVFile::GetKeyFrameCount), open ? 7 : 0);
  }
}

TEST(WMVFileConstruction, ReleasingAnObjectWhileReadingClosesItsReaders) {
  ScriptedSetup s(ScriptedVideoFile(8, 4, 3, 400000, 400000));
  ASSERT_EQ(s.Open(), S_OK);
  SAFEARRAY* a = nullptr;
  // Reading one picture first makes the release happen in mid-read, with no CloseFile call to do
  // the closing.
  ASSERT_EQ(s.object->ReadVideo(&a), S_OK);
  SafeArrayDestroy(a);
  // This must drop the last reference, or the destructor would not run; the readers are inspected
  // afterwards through the setup.
  s.object.Reset();
  EXPECT_FALSE(s.readers.audio->IsOpen());
  EXPECT_FALSE(s.readers.video->IsOpen());
}

TEST(WMVFileCom, AnswersItsFiveInterfacesAndNothingElse) {
  ScriptedRuntime runtime;
  ComPtr<WMVFile> f = MakeWMVFile(runtime);
  ComPtr<IUnknown> identity;
  ASSERT_EQ(f->QueryInterface(IUnknown::iid, identity.PutVoid()), S_OK);
  for (const IID* iid : {&IUnknown::iid, &IWMVFile::iid, &IDispatch::iid, &ISupportErrorInfo::iid,
                         &IConnectionPointContainer::iid}) {
    SCOPED_TRACE(GuidToString(*iid));
    ComPtr<IUnknown> p;
    ASSERT_EQ(f->QueryInterface(*iid, p.PutVoid()), S_OK);
    // COM identity rule: asking for IUnknown through whichever interface must yield the same
    // pointer, since clients compare these to tell objects apart.
    ComPtr<IUnknown> back;
    ASSERT_EQ(p->QueryInterface(IUnknown::iid, back.PutVoid()), S_OK);
    EXPECT_EQ(back.Get(), identity.Get());
  }
  for (const IID* iid : {&IConnectionPoint::iid, &IClassFactory::iid, &IWMSyncReader::iid, &DIID__IWMVFileEvents,
                         &CLSID_WMVFile}) {
    // Junk again, because a failed QueryInterface must null the output.
    void* p = reinterpret_cast<void*>(0x1);
    EXPECT_EQ(f->QueryInterface(*iid, &p), E_NOINTERFACE);
    EXPECT_EQ(p, nullptr);
  }
  EXPECT_EQ(f->InterfaceSupportsErrorInfo(IWMVFile::iid), S_OK);
  // IDispatch is answered by QueryInterface, but rich error information is claimed for IWMVFile
  // alone.
  EXPECT_EQ(f->InterfaceSupportsErrorInfo(IDispatch::iid), S_FALSE);
  EXPECT_EQ(f->InterfaceSupportsErrorInfo(IUnknown::iid), S_FALSE);
}

// A sink that answers the events interface and counts its references.
class Sink final : public ComImpl<IDispatch> {
 public:
  // Counts live sinks, not references: two references to one sink still add 1. In the body, alive
  // is the parameter, which points to the same int as the field.
  explicit Sink(int* alive, bool answersEvents) : alive(alive), answersEvents(answersEvents) { ++*alive; }
  ~Sink() override { --*alive; }
  HRESULT GetTypeInfoCount(unsigned*) override { return E_NOTIMPL; }
  HRESULT GetTypeInfo(unsigned, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(REFIID, const WCHAR* const*, unsigned, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, unsigned*) override {
    ++invoked;
    return S_OK;
  }
  int invoked = 0;

 protected:
  HRESULT QueryExtra(REFIID riid, void** ppv) override {
    // With answersEvents false the events interface is refused, which gives the test a sink that
    // Advise has to reject.
    if (!answersEvents || riid != DIID__IWMVFileEvents) return E_NOINTERFACE;
    *ppv = static_cast<IDispatch*>(this);
    // The pointer handed out carries its own reference, which the caller releases.
    AddRef();
    return S_OK;
  }

 private:
  // Borrowed from the test, so the int must outlive the sink.
  int* alive;
  bool answersEvents;
};

TEST(WMVFileCom, OneConnectionPointKeepsSinksAndReleasesThemWithTheObject) {
  // Declared outside the inner block so that sinks destroyed at its end can still decrement it.
  int alive = 0;
  ScriptedRuntime runtime;
  {
    ComPtr<WMVFile> f = MakeWMVFile(runtime);
    ComPtr<IConnectionPointContainer> container = f.As<IConnectionPointContainer>();
    ASSERT_TRUE(container);
    ComPtr<IConnectionPoint> other;
    EXPECT_EQ(container->FindConnectionPoint(IWMVFile::iid, other.Put()), CONNECT_E_NOCONNECTION);
    ComPtr<IConnectionPoint> point;
    ASSERT_EQ(container->FindConnectionPoint(DIID__IWMVFileEvents, point.Put()), S_OK);
    IID iid{};
    EXPECT_EQ(point->GetConnectionInterface(&iid), S_OK);
    EXPECT_EQ(iid, DIID__IWMVFileEvents);
    ComPtr<IConnectionPointContainer> back;
    EXPECT_EQ(point->GetConnectionPointContainer(back.Put()), S_OK);
    EXPECT_EQ(back.Get(), container.Get());
    back.Reset();

    auto refuses = MakeCom<Sink>(&alive, false);
    DWORD cookie = 7;
    EXPECT_EQ(point->Advise(refuses.Get(), &cookie), CONNECT_E_CANNOTCONNECT);
    // Dropped before the count is taken; had the failed Advise kept a reference, alive would later
    // read 3 instead of 2.
    refuses.Reset();

    DWORD c1 = 0, c2 = 0;
    {
      // The inner scope ends the test's own references, leaving the connection point as the sinks'
      // sole owner.
      auto s1 = MakeCom<Sink>(&alive, true), s2 = MakeCom<Sink>(&alive, true);
      ASSERT_EQ(point->Advise(s1.Get(), &c1), S_OK);
      ASSERT_EQ(point->Advise(s2.Get(), &c2), S_OK);
      EXPECT_NE(c1, c2);
    }
    EXPECT_EQ(alive, 2);  // kept by the point
    EXPECT_EQ(point->Unadvise(c1), S_OK);
    // A cookie is spent after one Unadvise, and the repeat must not disturb the second sink.
    EXPECT_EQ(point->Unadvise(c1), CONNECT_E_NOCONNECTION);
    EXPECT_EQ(alive, 1);
    // The second sink is deliberately still advised here, so the final zero shows that destroying
    // the file object releases it.
    point.Reset();
  }
  EXPECT_EQ(alive, 0);
}

}  // namespace
}  // namespace kolvat::test

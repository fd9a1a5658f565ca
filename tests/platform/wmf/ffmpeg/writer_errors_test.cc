// The writer's refusals and failures: each comes back as an HRESULT from the
// call that meets it, and the writer stays usable afterwards.
#include "platform/writer_helpers.h"

namespace kolvat::test {
namespace {

ComPtr<IWMProfile> SmallProfile() {
  return MakeFakeProfile({FakeAudioStream(22050, 1, 32000), FakeVideoStream(WMMEDIASUBTYPE_WMV2, 64, 48, 25, 100000)});
}

// Writes `frames` video frames from frame `first` on, and some audio, into an open writer.
HRESULT WriteSome(IWMWriter* w, int frames, int first = 0) {
  InputMap in = FindInputs(w);
  for (int n = first; n < first + frames; ++n) {
    auto frame = PatternFrame(64, 48, n, PaddedStride(64));
    HRESULT hr = WriteBytes(w, in.video, QWORD(n) * 400000, frame.data(), frame.size());
    if (FAILED(hr)) return hr;
    auto pcm = Tone(22050, 1, 882);
    hr = WriteBytes(w, in.audio, QWORD(n) * 400000, pcm.data(), pcm.size() * 2);
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}

class WriterErrors : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = kolvat::test::TempDir("writer-errors");
    writer = NewWriter();
    ASSERT_EQ(writer->SetProfile(SmallProfile().Get()), S_OK);
  }
  HRESULT Begin(const std::string& path) {
    HRESULT hr = writer->SetOutputFilename(U16(path).c_str());
    return FAILED(hr) ? hr : writer->BeginWriting();
  }
  // The writer still writes a good file after whatever the test did.
  void ExpectUsable() {
    std::string path = dir + "/after.wmv";
    ASSERT_EQ(Begin(path), S_OK);
    ASSERT_EQ(WriteSome(writer.Get(), 10), S_OK);
    ASSERT_EQ(writer->EndWriting(), S_OK);
    EXPECT_EQ(Probe(path, "v:0")["nb_read_frames"], "10");
  }
  std::string dir;
  ComPtr<IWMWriter> writer;
};

TEST_F(WriterErrors, CallsOutOfOrder) {
  auto pcm = Tone(22050, 1, 100);
  EXPECT_EQ(WriteBytes(writer.Get(), 0, 0, pcm.data(), pcm.size() * 2), NS_E_INVALID_REQUEST);
  EXPECT_EQ(writer->EndWriting(), NS_E_INVALID_REQUEST);
  EXPECT_EQ(writer->Flush(), NS_E_INVALID_REQUEST);
  EXPECT_EQ(writer->BeginWriting(), NS_E_NOT_CONFIGURED);  // no file name yet
  EXPECT_EQ(writer->SetOutputFilename(u""), E_INVALIDARG);
  EXPECT_EQ(NewWriter()->BeginWriting(), NS_E_NOT_CONFIGURED);  // no profile

  ASSERT_EQ(Begin(dir + "/a.wmv"), S_OK);
  EXPECT_EQ(writer->BeginWriting(), NS_E_INVALID_REQUEST);
  EXPECT_EQ(writer->SetProfile(SmallProfile().Get()), NS_E_INVALID_REQUEST);
  EXPECT_EQ(SetAudioInput(writer.Get(), 0, 8000, 1), NS_E_INVALID_REQUEST);
  EXPECT_EQ(WriteBytes(writer.Get(), 7, 0, pcm.data(), pcm.size() * 2), E_INVALIDARG);
  EXPECT_EQ(writer->WriteSample(0, 0, 0, nullptr), E_POINTER);
  ASSERT_EQ(WriteSome(writer.Get(), 3), S_OK);
  EXPECT_EQ(writer->Flush(), S_OK);
  EXPECT_EQ(writer->EndWriting(), S_OK);
  EXPECT_EQ(writer->EndWriting(), NS_E_INVALID_REQUEST);
  ExpectUsable();
}

TEST_F(WriterErrors, UnopenablePaths) {
  struct {
    std::string path;
    HRESULT hr;
  } cases[] = {
      {dir + "/no/such/folder/x.wmv", NS_E_FILE_OPEN_FAILED},
      {dir, E_ACCESSDENIED},  // a folder
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(Begin(c.path), c.hr);
    EXPECT_EQ(writer->EndWriting(), NS_E_INVALID_REQUEST);
  }
  ExpectUsable();
}

TEST_F(WriterErrors, FullDiskIsReportedAndEndCanBeRepeated) {
  // The disk fills at the first write that reaches it: a sample, or the end.
  HRESULT hr = Begin("/dev/full");
  ASSERT_EQ(hr, S_OK);
  int written = 0;
  while (SUCCEEDED(hr) && written < 2000) hr = WriteSome(writer.Get(), 1, written), ++written;
  EXPECT_EQ(hr, E_DISK_FULL) << written;
  if (FAILED(hr)) {  // the file is broken: every later write says so
    EXPECT_EQ(WriteSome(writer.Get(), 1, written), hr);
  }
  EXPECT_EQ(writer->EndWriting(), E_DISK_FULL);
  // Ending again lets go of the broken file, and says there is nothing
  // left to finish: never success.
  EXPECT_EQ(writer->EndWriting(), NS_E_INVALID_REQUEST);
  EXPECT_EQ(writer->EndWriting(), NS_E_INVALID_REQUEST);
  ExpectUsable();
}

TEST_F(WriterErrors, FullDiskAtTheEnd) {
  ASSERT_EQ(Begin("/dev/full"), S_OK);
  ASSERT_EQ(WriteSome(writer.Get(), 2), S_OK);  // still in buffers
  EXPECT_EQ(writer->EndWriting(), E_DISK_FULL);
  EXPECT_EQ(writer->EndWriting(), NS_E_INVALID_REQUEST);
  ExpectUsable();
}

TEST_F(WriterErrors, ShortSampleIsRefusedAndTheFileGoesOn) {
  std::string path = dir + "/short.wmv";
  ASSERT_EQ(Begin(path), S_OK);
  InputMap in = FindInputs(writer.Get());
  auto frame = PatternFrame(64, 48, 0, PaddedStride(64));
  EXPECT_EQ(WriteBytes(writer.Get(), in.video, 0, frame.data(), frame.size() - 1), E_INVALIDARG);
  EXPECT_EQ(WriteBytes(writer.Get(), in.video, 0, frame.data(), 0), E_INVALIDARG);
  ASSERT_EQ(WriteSome(writer.Get(), 5), S_OK);
  ASSERT_EQ(writer->EndWriting(), S_OK);
  EXPECT_EQ(Probe(path, "v:0")["nb_read_frames"], "5");
}

TEST_F(WriterErrors, InputFormatsItCannotTake) {
  InputMap in = FindInputs(writer.Get());
  EXPECT_EQ(SetVideoInput(writer.Get(), in.video, 64, 48, false, WMMEDIASUBTYPE_RGB24, 16),
            NS_E_INVALID_INPUT_FORMAT);
  EXPECT_EQ(SetVideoInput(writer.Get(), in.video, 64, 48, false, WMMEDIASUBTYPE_WMV2, 24),
            NS_E_INVALID_INPUT_FORMAT);
  EXPECT_EQ(SetVideoInput(writer.Get(), in.video, 0, 48), NS_E_INVALID_INPUT_FORMAT);
  EXPECT_EQ(SetAudioInput(writer.Get(), in.audio, 44100, 9), NS_E_INVALID_INPUT_FORMAT);
  EXPECT_EQ(SetAudioInput(writer.Get(), in.audio, 0, 2), NS_E_INVALID_INPUT_FORMAT);

  // A video type on the audio input.
  ComPtr<IWMInputMediaProps> videoProps, audioProps;
  ASSERT_EQ(writer->GetInputProps(in.video, videoProps.Put()), S_OK);
  EXPECT_EQ(writer->SetInputProps(in.audio, videoProps.Get()), NS_E_INVALID_INPUT_FORMAT);
  // 8-bit PCM.
  ASSERT_EQ(writer->GetInputProps(in.audio, audioProps.Put()), S_OK);
  DWORD size = 0;
  ASSERT_EQ(audioProps->GetMediaType(nullptr, &size), S_OK);
  MediaTypeBuffer type;
  std::vector<std::uint64_t> block((size + 7) / 8);
  auto* mt = reinterpret_cast<WM_MEDIA_TYPE*>(block.data());
  ASSERT_EQ(audioProps->GetMediaType(mt, &size), S_OK);
  reinterpret_cast<WAVEFORMATEX*>(mt->pbFormat)->wBitsPerSample = 8;
  ASSERT_EQ(audioProps->SetMediaType(mt), S_OK);
  EXPECT_EQ(writer->SetInputProps(in.audio, audioProps.Get()), NS_E_INVALID_INPUT_FORMAT);
  ExpectUsable();  // refusals left the default inputs in place
}

}  // namespace
}  // namespace kolvat::test

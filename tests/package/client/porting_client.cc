// A client of the installed headers only, as an application ported from
// another platform uses such a component: it activates the class by ProgID,
// calls members by name through IDispatch, reads every frame and all the
// sound, seeks, writes a new file and reads it back, and reports a missing
// file with its cause. It prints one line per step; any failure exits 1.
#include <kolvatwmv/kolvatwmv.h>

#include <cstdio>
#include <cstdlib>
#include <string>

using namespace kolvat;

namespace {

int failures = 0;

void Expect(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "porting_client: %s\n", what);
    ++failures;
  }
}

// Calls a member by name; the result is the caller's to clear.
HRESULT CallByName(IDispatch* object, const WCHAR* name, WORD flags, VARIANT* args, unsigned count, VARIANT* result) {
  DISPID id = DISPID_UNKNOWN;
  if (HRESULT hr = object->GetIDsOfNames(IID_NULL, &name, 1, 0, &id); FAILED(hr)) return hr;
  DISPPARAMS params;
  params.rgvarg = args;
  params.cArgs = count;
  return object->Invoke(id, IID_NULL, 0, flags, &params, result, nullptr, nullptr);
}

LONG Long(IDispatch* object, const WCHAR* property) {
  VARIANT v;
  if (FAILED(CallByName(object, property, DISPATCH_PROPERTYGET, nullptr, 0, &v))) return -1;
  VARIANT asLong;
  const HRESULT hr = VariantChangeType(&asLong, &v, VT_I4);
  VariantClear(&v);
  return SUCCEEDED(hr) ? asLong.lVal : -1;
}

// Late bound: open, count the frames ReadVideo hands out (each a new array,
// destroyed by VariantClear), seek, close.
void ByName(IDispatch* file, const char* movie) {
  VARIANT name;
  name.vt = VT_BSTR;
  name.bstrVal = BstrFromUtf8(movie);
  VARIANT none;
  Expect(CallByName(file, u"OpenFile", DISPATCH_METHOD, &name, 1, &none) == S_OK, "OpenFile by name");
  VariantClear(&name);
  const LONG width = Long(file, u"videoWidth"), height = Long(file, u"videoHeight");
  long frames = 0;
  for (;;) {
    VARIANT frame;
    if (CallByName(file, u"ReadVideo", DISPATCH_METHOD, nullptr, 0, &frame) != S_OK) break;
    const bool picture = (frame.vt & VT_ARRAY) && SafeArrayElementCount(frame.parray) != 0;
    VariantClear(&frame);
    if (!picture) break;  // the end: an empty array
    ++frames;
  }
  VARIANT at;
  at.vt = VT_I4;
  at.lVal = 1000;
  Expect(CallByName(file, u"Seek", DISPATCH_METHOD, &at, 1, &none) == S_OK, "Seek by name");
  const LONG current = Long(file, u"videoCurrentFrame");
  Expect(CallByName(file, u"CloseFile", DISPATCH_METHOD, nullptr, 0, &none) == S_OK, "CloseFile by name");
  std::printf("by name: %dx%d, %ld frames, frame %d after Seek(1000)\n", int(width), int(height), frames,
              int(current));
}

// Early bound: every frame into one array, all the sound block by block,
// a seek to the middle; returns the frame count.
long ReadAll(IWMVFile* file, const std::string& movie, const char* what) {
  Bstr name(movie);
  if (FAILED(file->OpenFile(name.Get()))) {
    Expect(false, what);
    return -1;
  }
  LONG width = 0, height = 0, count = 0;
  file->get_videoWidth(&width);
  file->get_videoHeight(&height);
  file->get_videoFramesCount(&count);
  const SAFEARRAYBOUND bounds[3] = {{4, 0}, {ULONG(width), 0}, {ULONG(height), 0}};
  SafeArrayPtr frame(SafeArrayCreate(VT_UI1, 3, bounds));
  VARIANT_BOOL got = VARIANT_TRUE;
  long frames = 0;
  while (file->ReadVideoFast(reinterpret_cast<BYTE*>(frame.get()), &got) == S_OK && got) ++frames;
  // The top-left pixel: the last row in memory, bottom row first.
  const LONG topLeft[3] = {0, 0, height - 1};
  BYTE blue = 0;
  Expect(SafeArrayGetElement(frame.get(), topLeft, &blue) == S_OK, "SafeArrayGetElement");

  long sound = 0;
  for (;;) {
    SAFEARRAY* block = nullptr;  // [out]: a new array each call, destroyed here
    if (file->ReadAudio(4096, &block) != S_OK) break;
    const std::size_t samples = SafeArrayElementCount(block);
    SafeArrayDestroy(block);
    if (samples == 0) break;
    sound += long(samples);
  }
  Expect(file->SeekToFrame(count / 2) == S_OK, "SeekToFrame");
  LONG at = -1;
  file->get_videoCurrentFrame(&at);
  Expect(file->ReadVideoFast(reinterpret_cast<BYTE*>(frame.get()), &got) == S_OK && got, "read after a seek");
  file->CloseFile();
  std::printf("%s: %dx%d, %ld frames, %ld samples, frame %d after SeekToFrame(%d)\n", what, int(width), int(height),
              frames, sound, int(at), int(count / 2));
  return frames;
}

// Two seconds through the first system profile with video and sound.
void Write(IWMVFile* file, const std::string& out) {
  LONG profiles = 0, chosen = 0;
  file->GetWMVProfileCount(&profiles);
  for (LONG n = 1; n <= profiles && !chosen; ++n) {
    VARIANT_BOOL video = 0, audio = 0;
    file->SetWMVProfileNum(n);
    file->get_hasVideo(&video);
    file->get_hasAudio(&audio);
    if (video && audio) chosen = n;
  }
  Expect(chosen != 0, "a profile with video and sound");
  file->SetWMVProfileNum(chosen);
  LONG width = 0, height = 0, hz = 0, channels = 0;
  double rate = 0;
  file->get_videoWidth(&width);
  file->get_videoHeight(&height);
  file->get_videoFrameRate(&rate);
  file->get_audioFrequency(&hz);
  file->get_audioChannels(&channels);
  file->SetVideoArrayFormat(width, height, rate);
  file->SetAudioArrayFormat(hz, channels);
  Bstr name(out);
  if (HRESULT hr = file->CreateFile(name.Get()); FAILED(hr)) {
    Expect(false, "CreateFile");
    return;
  }
  const SAFEARRAYBOUND bounds[3] = {{4, 0}, {ULONG(width), 0}, {ULONG(height), 0}};
  SafeArrayPtr frame(SafeArrayCreate(VT_UI1, 3, bounds));
  SafeArrayPtr tone(SafeArrayCreateVector(VT_I2, 0, ULONG(hz / 10 * channels)));
  const int frames = int(rate * 2);
  for (int i = 0; i < frames; ++i) {
    // A bright column that moves, written pixel by pixel through the helpers.
    for (LONG y = 0; y < height; ++y) {
      const LONG at[3] = {1, (i * 4) % width, y};
      const BYTE green = 230;
      SafeArrayPutElement(frame.get(), at, &green);
    }
    SAFEARRAY* p = frame.get();
    Expect(file->WriteVideo(&p) == S_OK, "WriteVideo");
  }
  for (int block = 0; block < 20; ++block) {
    SAFEARRAY* p = tone.get();
    Expect(file->WriteAudio(&p) == S_OK, "WriteAudio");
  }
  Expect(file->CloseFile() == S_OK, "CloseFile after writing");
  std::printf("wrote: profile %d, %dx%d at %g fps, %d frames\n", int(chosen), int(width), int(height), rate, frames);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  const std::string movie = argv[1], folder = argv[2];
  // A registry of this run's own, written by the module as installation does.
  setenv("KOLVAT_REGISTRY", (folder + "/registry").c_str(), 1);
  Expect(DllRegisterServer() == S_OK, "DllRegisterServer");

  ComPtr<IDispatch> late;
  Expect(KolvatCreateInstance(u"KolvatWMVFile.WMVFile", IidOf<IDispatch>(), late.PutVoid()) == S_OK && late,
         "activation by ProgID");
  if (late) ByName(late.Get(), movie.c_str());

  ComPtr<IWMVFile> file;
  Expect(late && SUCCEEDED(late->QueryInterface(IID_IWMVFile, file.PutVoid())), "IWMVFile from the object");
  if (file) {
    ReadAll(file.Get(), movie, "read");
    Write(file.Get(), folder + "/written.wmv");
    ReadAll(file.Get(), folder + "/written.wmv", "read back");

    Bstr missing(folder + "/no-such-file.wmv");
    const HRESULT hr = file->OpenFile(missing.Get());
    ErrorDetails error;
    Expect(TakeErrorDetails(&error), "error details");
    std::printf("missing: %s (0x%08X): %s\n", Utf16ToUtf8(error.description).c_str(), unsigned(hr),
                Utf16ToUtf8(error.causeText).c_str());
  }
  file = nullptr;
  late = nullptr;
  Expect(DllUnregisterServer() == S_OK, "DllUnregisterServer");
  return failures ? 1 : 0;
}

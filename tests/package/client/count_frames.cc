// A client of the installed package: counts the frames of a file by reading
// every one into the same array, and names the first system profile.
#include <kolvatwmv/kolvatwmv.h>

#include <cstdio>

using namespace kolvat;

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  IWMVFile* raw = nullptr;
  if (FAILED(CreateWMVFile(&raw))) return 1;
  ComPtr<IWMVFile> file = ComPtr<IWMVFile>::Adopt(raw);

  Bstr name(argv[1]);
  if (HRESULT hr = file->OpenFile(name.Get()); FAILED(hr)) {
    ErrorDetails error;
    TakeErrorDetails(&error);
    std::fprintf(stderr, "%s (0x%08X)\n", Utf16ToUtf8(error.description).c_str(), unsigned(hr));
    return 1;
  }
  LONG width = 0, height = 0;
  file->get_videoWidth(&width);
  file->get_videoHeight(&height);
  SAFEARRAYBOUND bounds[3] = {{4, 0}, {ULONG(width), 0}, {ULONG(height), 0}};
  SafeArrayPtr frame(SafeArrayCreate(VT_UI1, 3, bounds));
  VARIANT_BOOL got = VARIANT_TRUE;
  long frames = 0;
  while (file->ReadVideoFast(reinterpret_cast<BYTE*>(frame.get()), &got) == S_OK && got) ++frames;
  file->CloseFile();

  Bstr profile;
  file->SetWMVProfileNum(1);
  file->GetWMVProfileName(profile.Put());
  std::printf("%ldx%ld %ld frames; profile 1: %s; library %s, headers %s\n", long(width), long(height), frames,
              profile.Utf8().c_str(), LibraryVersion(), KOLVAT_VERSION_STRING);
  return 0;
}

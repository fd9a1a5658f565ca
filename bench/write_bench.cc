// Writes raw 32-bit frames to a WMV8 file (or WMV7, WMV9) through
// WMVFile::WriteVideoFast, the way a client pushes frames: one array, filled
// again for every frame.
//
// usage: write_bench FRAMES.raw OUT.wmv WIDTH HEIGHT FPS BITRATE KEYSECONDS [WMV1|WMV2|WMV3]
// The raw file holds 4-byte pixels (blue, green, red, x), frame after frame.
#include <cstdio>
#include <fstream>
#include <string>

#include "mediafile/video_array.h"
#include "mediafile/wmv_file.h"

using namespace kolvat;

namespace {

int Fail(const char* what, HRESULT hr) {
  // The description is added only when TakeErrorDetails reports that it had one; otherwise the
  // line ends after the code. The result 1 is what main returns for a failed call, while 2 is kept
  // for bad arguments.
  ErrorDetails d;
  std::string why = TakeErrorDetails(&d) ? Utf16ToUtf8(d.description) : "";
  std::fprintf(stderr, "write_bench: %s failed (0x%08X) %s\n", what, static_cast<unsigned>(hr), why.c_str());
  return 1;
}

// A one-profile collection: video only, at the asked size, rate and bit rate.
std::string WriteProfile(const std::string& path, int w, int h, int fps, long bitrate, int keySeconds,
                         char version) {
  // The stream closes when it goes out of scope on return, so the text is flushed to disk before
  // the caller loads the file by the returned name.
  std::ofstream out(path, std::ios::binary);
  out << "<PRX><profile version=\"589824\" storageformat=\"1\" name=\"write bench\" description=\"\">"
      << "<streamconfig majortype=\"{73646976-0000-0010-8000-00AA00389B71}\" streamnumber=\"1\" "
      << "streamname=\"Video Stream\" inputname=\"Video\" bitrate=\"" << bitrate << "\" bufferwindow=\"3000\">"
      << "<videomediaprops maxkeyframespacing=\"" << keySeconds * 10000000LL << "\" quality=\"100\"/>"
      << "<wmmediatype subtype=\"{3" << version << "564D57-0000-0010-8000-00AA00389B71}\" bfixedsizesamples=\"0\" "
      << "btemporalcompression=\"1\" lsamplesize=\"0\">"
      << "<videoinfoheader dwbitrate=\"" << bitrate << "\" dwbiterrorrate=\"0\" avgtimeperframe=\""
      << 10000000 / fps << "\">"
      << "<rcsource left=\"0\" top=\"0\" right=\"" << w << "\" bottom=\"" << h << "\"/>"
      << "<rctarget left=\"0\" top=\"0\" right=\"" << w << "\" bottom=\"" << h << "\"/>"
      << "<bitmapinfoheader biwidth=\"" << w << "\" biheight=\"" << h << "\" biplanes=\"1\" bibitcount=\"24\" "
      << "bicompression=\"WMV" << version << "\" bisizeimage=\"0\" bixpelspermeter=\"0\" biypelspermeter=\"0\" "
      << "biclrused=\"0\" biclrimportant=\"0\"/></videoinfoheader></wmmediatype></streamconfig></profile></PRX>";
  return path;
}

}  // namespace

int main(int argc, char** argv) {
  // argv[8] is read only when it was given, so this line may run before the argument count is
  // checked.
  const std::string fourcc = argc == 9 ? argv[8] : "WMV2";
  if ((argc != 8 && argc != 9) || (fourcc != "WMV1" && fourcc != "WMV2" && fourcc != "WMV3")) {
    std::fprintf(stderr, "usage: write_bench FRAMES.raw OUT.wmv WIDTH HEIGHT FPS BITRATE KEYSECONDS [WMV1|WMV2|WMV3]\n");
    return 2;
  }
  const std::string rawPath = argv[1], outPath = argv[2];
  const int w = std::atoi(argv[3]), h = std::atoi(argv[4]), fps = std::atoi(argv[5]);
  const long bitrate = std::atol(argv[6]);
  const int keySeconds = std::atoi(argv[7]);

  WMVFile* raw = nullptr;
  if (HRESULT hr = WMVFile::Create(&raw); FAILED(hr)) return Fail("Create", hr);
  ComPtr<WMVFile> file = ComPtr<WMVFile>::Adopt(raw);
  // fourcc[3] is the digit '1', '2' or '3', as the check above lets only those three names
  // through. The profile stays beside the output, as OUT.wmv.prx for OUT.wmv.
  Bstr profiles(WriteProfile(outPath + ".prx", w, h, fps, bitrate, keySeconds, fourcc[3]));
  if (HRESULT hr = file->LoadWMVProfileFile(profiles.Get()); FAILED(hr)) return Fail("LoadWMVProfileFile", hr);
  // The collection written above holds a single profile, chosen here as number 1.
  if (HRESULT hr = file->SetWMVProfileNum(1); FAILED(hr)) return Fail("SetWMVProfileNum", hr);
  if (HRESULT hr = file->SetVideoArrayFormat(w, h, fps); FAILED(hr)) return Fail("SetVideoArrayFormat", hr);
  Bstr name(outPath);
  if (HRESULT hr = file->CreateFile(name.Get()); FAILED(hr)) return Fail("CreateFile", hr);

  SafeArrayPtr frame(CreateVideoArray(w, h));
  std::ifstream in(rawPath, std::ios::binary);
  // Widening the 4 first keeps the whole product in streamsize; 640x480 gives 1228800 bytes.
  const std::streamsize frameBytes = std::streamsize(4) * w * h;
  long frames = 0;
  // Each read overwrites the same array's pixels. A short read ends the loop, so a partial frame
  // at the end of the file is neither written nor counted.
  while (in.read(static_cast<char*>(frame.get()->pvData), frameBytes)) {
    // The pointer passed is the SAFEARRAY descriptor itself cast to BYTE*, not the pixel data in
    // pvData.
    if (HRESULT hr = file->WriteVideoFast(reinterpret_cast<BYTE*>(frame.get())); FAILED(hr))
      return Fail("WriteVideoFast", hr);
    ++frames;
  }
  // Closed explicitly so that a failure while finishing the file is reported instead of a frame
  // count.
  if (HRESULT hr = file->CloseFile(); FAILED(hr)) return Fail("CloseFile", hr);
  std::printf("%ld frames\n", frames);
  return 0;
}

/*
 * Builds what the writing tests start from: a media file object wired to a writer the test can
 * reach, a profile collection on disk, a one-colour frame array and the text of the last error.
 * The rig's constructor places the writer in the runtime before creating the file object, so that
 * a request for a writer finds it. Create then sets profile, frame format and output name, in that
 * order.
 */
#include "support/writing_rig.h"

#include <cstring>
#include <fstream>

#include <gtest/gtest.h>

#include "support/paths.h"

namespace kolvat::test {

WriterRig::WriterRig() {
  runtime.writer = writer;
  WMVFile* raw = nullptr;
  HRESULT hr = WMVFile::Create(runtime, &raw);
  // EXPECT, because the ASSERT macros contain a return statement that a constructor does not
  // allow.
  EXPECT_EQ(hr, S_OK);
  file = ComPtr<WMVFile>::Adopt(raw);
}

void WriterRig::Create(LONG width, LONG height, double rate) {
  // A failed ASSERT leaves only this method; the calling test carries on unless it checks for
  // fatal failures itself.
  ASSERT_EQ(file->SetWMVProfileNum(1), S_OK);
  ASSERT_EQ(file->SetVideoArrayFormat(width, height, rate), S_OK);
  Bstr name("out.wmv");
  ASSERT_EQ(file->CreateFile(name.Get()), S_OK);
}

std::string WriteCollection(const std::string& tag, int count, bool audio) {
  std::string path = TempDir(tag) + "/collection.prx";
  std::ofstream out(path, std::ios::binary);
  out << "<PRX>\n";
  // Numbering starts at 1, so a count of 3 gives P1, P2 and P3, and 0 gives a collection without
  // profiles. Each profile has a single stream, audio or video.
  for (int i = 1; i <= count; ++i) {
    out << "<profile version=\"589824\" storageformat=\"1\" name=\"P" << i << "\" description=\"\">";
    if (audio) {
      // The two rates agree: 8002 bytes per second times 8 is the 64016 bitrate.
      out << "<streamconfig majortype=\"{73647561-0000-0010-8000-00AA00389B71}\" streamnumber=\"1\" "
             "streamname=\"Audio Stream\" inputname=\"Audio\" bitrate=\"64016\" bufferwindow=\"3000\">"
             "<wmmediatype subtype=\"{00000161-0000-0010-8000-00AA00389B71}\" bfixedsizesamples=\"1\" "
             "btemporalcompression=\"0\" lsamplesize=\"2973\">"
             "<waveformatex wFormatTag=\"353\" nChannels=\"2\" nSamplesPerSec=\"44100\" nAvgBytesPerSec=\"8002\" "
             "nBlockAlign=\"2973\" wBitsPerSample=\"16\" codecdata=\"008800000F0000000000\"/>"
             "</wmmediatype></streamconfig>";
    } else {
      // The frame time is in 100-ns units: 400000 is 40 ms, or 25 frames per second.
      out << "<streamconfig majortype=\"{73646976-0000-0010-8000-00AA00389B71}\" streamnumber=\"1\" "
             "streamname=\"Video Stream\" inputname=\"Video\" bitrate=\"300000\" bufferwindow=\"3000\">"
             "<videomediaprops maxkeyframespacing=\"60000000\" quality=\"100\"/>"
             "<wmmediatype subtype=\"{32564D57-0000-0010-8000-00AA00389B71}\" bfixedsizesamples=\"0\" "
             "btemporalcompression=\"1\" lsamplesize=\"0\">"
             "<videoinfoheader dwbitrate=\"300000\" dwbiterrorrate=\"0\" avgtimeperframe=\"400000\">"
             "<rcsource left=\"0\" top=\"0\" right=\"320\" bottom=\"240\"/>"
             "<rctarget left=\"0\" top=\"0\" right=\"320\" bottom=\"240\"/>"
             "<bitmapinfoheader biwidth=\"320\" biheight=\"240\" biplanes=\"1\" bibitcount=\"24\" "
             "bicompression=\"WMV2\" bisizeimage=\"0\" bixpelspermeter=\"0\" biypelspermeter=\"0\" "
             "biclrused=\"0\" biclrimportant=\"0\"/>"
             "</videoinfoheader></wmmediatype></streamconfig>";
    }
    out << "</profile>\n";
  }
  out << "</PRX>";
  // Destroying the stream on return flushes and closes it, so the caller gets the path of a
  // finished file.
  return path;
}

std::string LastErrorDescription() {
  ErrorDetails d;
  if (!TakeErrorDetails(&d)) return "";
  return Utf16ToUtf8(d.description);
}

SAFEARRAY* SolidVideoArray(LONG width, LONG height, BYTE blue, BYTE green, BYTE red) {
  SAFEARRAY* a = CreateVideoArray(width, height);
  auto* p = static_cast<BYTE*>(a->pvData);
  // Four bytes per pixel, blue first: pixel 1 starts at byte 4. All pixels are equal, so row order
  // does not matter.
  for (LONG i = 0; i < width * height; ++i) {
    p[4 * i] = blue;
    p[4 * i + 1] = green;
    p[4 * i + 2] = red;
    p[4 * i + 3] = 0x5A;
  }
  return a;
}

}  // namespace kolvat::test

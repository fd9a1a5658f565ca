// kolvatwmv.WMVFile (extension class _kolvatwmv.WMVFile): the media file
// object's members under their own names, arrays as numpy arrays.
#include <cstdint>

#include "binding.h"
#include "mediafile/wmv_file.h"
#include "members.h"

namespace kolvat::python {
namespace {

// The object and the array formats that shape what it hands out and takes in.
// The component keeps them privately; they are followed here from the calls
// that change them (OpenFile sets the file's formats, the Set...ArrayFormat
// members set the asked ones).
struct PyWMVFile : Wrapped<WMVFile> {
  static constexpr const char* kName = "WMVFile";
  long arrayWidth = 0, arrayHeight = 0, arrayChannels = 0;

  PyWMVFile() {
    WMVFile* raw = nullptr;
    ClearErrorInfo();
    const HRESULT hr = WMVFile::Create(&raw);
    object = ComPtr<WMVFile>::Adopt(raw);
    Check(hr);
  }

  void OpenFile(const py::object& name) {
    Bstr file = FileName(name);
    LONG width = 0, height = 0, channels = 0;
    Check(Run(kName, true, [&](WMVFile* f) {
      HRESULT hr = f->OpenFile(file.Get());
      if (FAILED(hr)) return hr;
      VARIANT_BOOL video = VARIANT_FALSE;
      f->get_hasVideo(&video);
      if (video) {
        f->get_videoWidth(&width);
        f->get_videoHeight(&height);
      }
      f->get_audioChannels(&channels);
      return hr;
    }));
    arrayWidth = width;
    arrayHeight = height;
    arrayChannels = channels;
  }

  void CreateFile(const py::object& name) {
    Bstr file = FileName(name);
    Check(Run(kName, true, [&](WMVFile* f) { return f->CreateFile(file.Get()); }));
  }

  bool IsWMVFile(const py::object& name) {
    Bstr file = FileName(name);
    VARIANT_BOOL result = VARIANT_FALSE;
    Check(Run(kName, true, [&](WMVFile* f) { return f->IsWMVFile(file.Get(), &result); }));
    return result != VARIANT_FALSE;
  }

  void LoadWMVProfileFile(const py::object& name) {
    // An empty name loads the system catalogue; None stands for it too.
    Bstr file = name.is_none() ? Bstr("") : FileName(name);
    Check(Run(kName, true, [&](WMVFile* f) { return f->LoadWMVProfileFile(file.Get()); }));
  }

  py::array ReadVideo() {
    SAFEARRAY* out = nullptr;
    const HRESULT hr = Run(kName, true, [&](WMVFile* f) { return f->ReadVideo(&out); });
    SafeArrayPtr array(out);
    Check(hr);
    return VideoArrayToNumpy(std::move(array));
  }

  bool ReadVideoFast(const py::object& a) {
    BorrowedArray array = BorrowVideo(a, true, arrayWidth, arrayHeight);
    VARIANT_BOOL result = VARIANT_FALSE;
    Check(Run(kName, true,
              [&](WMVFile* f) { return f->ReadVideoFast(reinterpret_cast<BYTE*>(array.Get()), &result); }));
    return result != VARIANT_FALSE;
  }

  py::array ReadAudio(LONG nSamples) {
    SAFEARRAY* out = nullptr;
    const HRESULT hr = Run(kName, true, [&](WMVFile* f) { return f->ReadAudio(nSamples, &out); });
    SafeArrayPtr array(out);
    Check(hr);
    return AudioArrayToNumpy(std::move(array), arrayChannels);
  }

  void WriteVideo(const py::object& a) {
    BorrowedArray array = BorrowVideo(a, false, -1, -1);
    SAFEARRAY* p = array.Get();
    Check(Run(kName, true, [&](WMVFile* f) { return f->WriteVideo(&p); }));
  }

  void WriteVideoFast(const py::object& a) {
    BorrowedArray array = BorrowVideo(a, false, -1, -1);
    Check(Run(kName, true, [&](WMVFile* f) { return f->WriteVideoFast(reinterpret_cast<BYTE*>(array.Get())); }));
  }

  void WriteAudio(const py::object& a) {
    BorrowedArray array = BorrowAudio(a, arrayChannels);
    SAFEARRAY* p = array.Get();
    Check(Run(kName, true, [&](WMVFile* f) { return f->WriteAudio(&p); }));
  }

  void SetAudioArrayFormat(LONG frequency, LONG channels) {
    Check(Run(kName, false, [&](WMVFile* f) { return f->SetAudioArrayFormat(frequency, channels); }));
    arrayChannels = channels;
  }

  void SetVideoArrayFormat(LONG width, LONG height, double frameRate) {
    // Applying a new size while reading rebuilds the frame buffers.
    Check(Run(kName, true, [&](WMVFile* f) { return f->SetVideoArrayFormat(width, height, frameRate); }));
    arrayWidth = width;
    arrayHeight = height;
  }
};

// A member taking one long and giving nothing.
template <HRESULT (WMVFile::*Member)(LONG)>
void WithLong(PyWMVFile& self, LONG value) {
  Check(self.Run(PyWMVFile::kName, true, [&](WMVFile* f) { return (f->*Member)(value); }));
}
template <HRESULT (WMVFile::*Member)()>
void Plain(PyWMVFile& self) {
  Check(self.Run(PyWMVFile::kName, true, [&](WMVFile* f) { return (f->*Member)(); }));
}

}  // namespace

void RegisterWMVFile(py::module_& m) {
  using W = PyWMVFile;
  using F = WMVFile;
  py::class_<W> c(m, "WMVFile",
                  "A Windows Media file read frame by frame and sample by sample, or written from frames "
                  "and samples.\n\nApartment-threaded: use one object from one thread at a time (a second "
                  "thread entering it meanwhile gets RuntimeError). Long calls release the GIL.");
  c.def(py::init<>())
      .def("OpenFile", &W::OpenFile, py::arg("fileName"))
      .def("CreateFile", &W::CreateFile, py::arg("fileName"))
      .def("CloseFile", &Plain<&F::CloseFile>)
      .def("ReadAudio", &W::ReadAudio, py::arg("nSamples"),
           "int16 array of shape (frames, channels); no frames at the end")
      .def("ReadVideo", &W::ReadVideo,
           "uint8 array of shape (arrayHeight, arrayWidth, 4), bottom row first, bytes blue, green, red, "
           "unused; an empty array of shape (0,) at the end")
      .def("ReadVideoFast", &W::ReadVideoFast, py::arg("pVideo"),
           "fills a C-contiguous uint8 array of shape (arrayHeight, arrayWidth, 4) in place; False at the end")
      .def("WriteAudio", &W::WriteAudio, py::arg("pAudio"))
      .def("WriteVideo", &W::WriteVideo, py::arg("pVideo"))
      .def("WriteVideoFast", &W::WriteVideoFast, py::arg("pVideo"))
      .def("Seek", &WithLong<&F::Seek>, py::arg("timePos"))
      .def("SeekToFrame", &WithLong<&F::SeekToFrame>, py::arg("framePos"))
      .def("SeekToSample", &WithLong<&F::SeekToSample>, py::arg("samplePos"))
      .def("SetAudioArrayFormat", &W::SetAudioArrayFormat, py::arg("Frequency"), py::arg("Channels"))
      .def("SetVideoArrayFormat", &W::SetVideoArrayFormat, py::arg("Width"), py::arg("Height"),
           py::arg("frameRate"))
      .def("IsWMVFile", &W::IsWMVFile, py::arg("fileName"))
      .def("SkipVideo", &WithLong<&F::SkipVideo>, py::arg("nFrames"))
      .def("SkipAudio", &WithLong<&F::SkipAudio>, py::arg("nSamples"))
      .def("LoadWMVProfileFile", &W::LoadWMVProfileFile, py::arg("profileFileName"))
      .def("SetWMVProfileNum", &WithLong<&F::SetWMVProfileNum>, py::arg("nProfile"))
      .def("GetWMVProfileNum", &Get<W, &F::GetWMVProfileNum>)
      .def("GetWMVProfileCount", &Get<W, &F::GetWMVProfileCount>)
      .def("GetWMVProfileName", &Get<W, &F::GetWMVProfileName>)
      .def("IsWMVFileIndexed", &Get<W, &F::IsWMVFileIndexed>)
      .def("GetKeyFrameCount", &Get<W, &F::GetKeyFrameCount, true>)
      .def("GetKeyFrameNum",
           [](W& self, LONG keyFrameIndex) {
             LONG v = 0;
             Check(self.Run(W::kName, true, [&](F* f) { return f->GetKeyFrameNum(keyFrameIndex, &v); }));
             return v;
           },
           py::arg("keyFrameIndex"))
      .def("IsKeyFrame",
           [](W& self, LONG nFrame) {
             VARIANT_BOOL v = VARIANT_FALSE;
             Check(self.Run(W::kName, true, [&](F* f) { return f->IsKeyFrame(nFrame, &v); }));
             return v != VARIANT_FALSE;
           },
           py::arg("nFrame"));

  c.def_property("hasAudio", &Get<W, &F::get_hasAudio>, &PutBool<W, &F::put_hasAudio>)
      .def_property("hasVideo", &Get<W, &F::get_hasVideo>, &PutBool<W, &F::put_hasVideo>)
      .def_property_readonly("audioFormatTag", &Get<W, &F::get_audioFormatTag>)
      .def_property_readonly("audioChannels", &Get<W, &F::get_audioChannels>)
      .def_property_readonly("audioFrequency", &Get<W, &F::get_audioFrequency>)
      .def_property_readonly("audioBitrate", &Get<W, &F::get_audioBitrate>)
      .def_property_readonly("audioCurrentTime", &Get<W, &F::get_audioCurrentTime>)
      .def_property_readonly("audioCurrentSample", &Get<W, &F::get_audioCurrentSample>)
      .def_property_readonly("audioDuration", &Get<W, &F::get_audioDuration>)
      .def_property_readonly("audioSamplesCount", &Get<W, &F::get_audioSamplesCount>)
      .def_property_readonly("audioCodecName", &Get<W, &F::get_audioCodecName>)
      .def_property_readonly("videoDuration", &Get<W, &F::get_videoDuration>)
      .def_property_readonly("videoFramesCount", &Get<W, &F::get_videoFramesCount>)
      .def_property_readonly("videoFrameRate", &Get<W, &F::get_videoFrameRate>)
      .def_property_readonly("videoWidth", &Get<W, &F::get_videoWidth>)
      .def_property_readonly("videoHeight", &Get<W, &F::get_videoHeight>)
      .def_property_readonly("videoCurrentTime", &Get<W, &F::get_videoCurrentTime>)
      .def_property_readonly("videoCurrentFrame", &Get<W, &F::get_videoCurrentFrame>)
      .def_property_readonly("videoBitrate", &Get<W, &F::get_videoBitrate>)
      .def_property_readonly("videoCodecName", &Get<W, &F::get_videoCodecName>)
      .def_property("InterleavingRate", &Get<W, &F::get_InterleavingRate>, &Put<W, &F::put_InterleavingRate>)
      .def_property("ResizingMode", &Get<W, &F::get_ResizingMode>, &Put<W, &F::put_ResizingMode>)
      // The shape ReadVideo hands out and ReadVideoFast fills, and the
      // channels of ReadAudio's frames (the component has no getters for them).
      .def_property_readonly("videoArrayShape",
                             [](const W& self) { return py::make_tuple(self.arrayHeight, self.arrayWidth, 4); })
      .def_property_readonly("audioArrayChannels", [](const W& self) { return self.arrayChannels; });
}

}  // namespace kolvat::python

// kolvatwmv.WMVFile (extension class _kolvatwmv.WMVFile): the media file
// object's members under their own names, arrays as numpy arrays.
#include <cstdint>
#include <cstdio>
#include <string>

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
  // Goes to OneCaller through Run as the name of the object being entered. The Get, Put, PutBool
  // and Done templates read it as W::kName, so a wrapper class used with them must have this
  // member.
  static constexpr const char* kName = "WMVFile";
  // Copies of the component's array format, all 0 until a call sets them. They are assigned after
  // Check or CheckWithFile has passed, so a call that raises leaves the earlier values in place.
  // ReadVideoFast, ReadAudio and WriteAudio size or check arrays by them, so a new member that
  // changes the format must update them too.
  long arrayWidth = 0, arrayHeight = 0, arrayChannels = 0;
  double arrayRate = 0;
  // Changes with every file opened, created or closed: what a helper that
  // changed the reading settings checks before it puts them back.
  unsigned long long fileSerial = 0;
  // For repr: the file the object has open and how ("closed", "reading",
  // "writing"), followed from the calls that change them.
  std::string fileName;
  // Points at a string literal. Comparisons wrap it in std::string because == on two const char
  // pointers would compare addresses, not text.
  const char* state = "closed";

  // Without the GIL: closing waits for the decoding threads, on which a
  // callback another module gave FFmpeg's log (PyAV's) may want it.
  ~PyWMVFile() {
    // The GIL stays released to the end of this body. That is why the object is reset by hand:
    // left to the member's own destructor, the last release would run after this body, with the
    // GIL taken again.
    py::gil_scoped_release nogil;
    object.Reset();
  }

  // Creation can't go through Run, which needs an object to call, so the error information is
  // cleared here by hand. A failure leaves as an exception from the constructor and Python gets no
  // object.
  PyWMVFile() {
    WMVFile* raw = nullptr;
    ClearErrorInfo();
    const HRESULT hr = WMVFile::Create(&raw);
    // Taken over before the check. If Check throws, the destructor of this class does not run, but
    // the members already built are destroyed, and so a reference given out along with a failure
    // is still released.
    object = ComPtr<WMVFile>::Adopt(raw);
    Check(hr);
  }

  // Opens the file and then, in the same Run, asks for the formats that the arrays will have. The
  // answers go into locals first and reach the fields only once the open is known to have worked,
  // so a failed open leaves the previous format, name, state and serial as they were.
  void OpenFile(const py::object& name) {
    // The conversion handles a Python object and so must come before Run releases the GIL. The
    // lambda below uses only this Bstr and plain C++ locals for the same reason.
    Bstr file = FileName(name);
    LONG width = 0, height = 0, channels = 0;
    double rate = 0;
    CheckWithFile(Run(kName, true,
                      [&](WMVFile* f) {
                        HRESULT hr = f->OpenFile(file.Get());
                        if (FAILED(hr)) return hr;
                        // A file without video skips the three questions, which leaves width,
                        // height and rate at 0; videoArrayShape then gives (0, 0, 4). The channel
                        // count is asked for either way.
                        VARIANT_BOOL video = VARIANT_FALSE;
                        f->get_hasVideo(&video);
                        if (video) {
                          f->get_videoWidth(&width);
                          f->get_videoHeight(&height);
                          f->get_videoFrameRate(&rate);
                        }
                        f->get_audioChannels(&channels);
                        // Only the result of the open itself is reported. The results of the
                        // getters are dropped, and a value that a getter did not fill stays 0.
                        return hr;
                      }),
                  name);
    // From here on the call has succeeded. These lines replace whatever an earlier
    // SetVideoArrayFormat or SetAudioArrayFormat had left, so a caller who wants other arrays must
    // set the format after opening.
    arrayWidth = width;
    arrayHeight = height;
    arrayChannels = channels;
    arrayRate = rate;
    ++fileSerial;
    // os.fsdecode turns str, bytes and path objects alike into str, so that Repr has text to show
    // whatever form the caller used.
    fileName = py::str(py::module_::import("os").attr("fsdecode")(name));
    state = "reading";
  }

  // Creates the file and learns the channel count within one Run, so that no other caller can get
  // in between the two. The count is kept for WriteAudio, which checks blocks against it.
  void CreateFile(const py::object& name) {
    Bstr file = FileName(name);
    LONG channels = 0;
    CheckWithFile(Run(kName, true,
                      [&](WMVFile* f) {
                        HRESULT hr = f->CreateFile(file.Get());
                        // What WriteAudio takes: the audio format set or the profile's.
                        if (SUCCEEDED(hr)) f->get_audioChannels(&channels);
                        return hr;
                      }),
                  name, true);
    // A count already set wins over the one just read. After SetAudioArrayFormat(44100, 1) the
    // field is 1 and stays 1 even if the component answers 2 here; only when the field is still 0
    // does it become 2.
    if (arrayChannels <= 0) arrayChannels = channels;
    ++fileSerial;
    fileName = py::str(py::module_::import("os").attr("fsdecode")(name));
    state = "writing";
  }

  // The state changes only after the check. When finishing a written file fails, the exception
  // leaves the state at "writing" and the serial unchanged, so a later CloseFile is still treated
  // as closing an open file.
  void CloseFile() {
    Check(Run(kName, true, [&](WMVFile* f) { return f->CloseFile(); }));
    // Must come before the state is overwritten. Closing an object that is already closed keeps
    // the serial, so a helper that compares serials does not take it for a change of file.
    if (std::string(state) != "closed") ++fileSerial;
    state = "closed";
  }

  // Selects the profile and takes over its channel count. The order matters to callers:
  // SetAudioArrayFormat(44100, 1) followed by a stereo profile ends with 2 channels here, while
  // the same call made after the selection keeps 1.
  void SetWMVProfileNum(LONG number) {
    LONG channels = 0;
    Check(Run(kName, true, [&](WMVFile* f) {
      HRESULT hr = f->SetWMVProfileNum(number);
      // The profile's audio input format replaces the one set before.
      if (SUCCEEDED(hr)) f->get_audioChannels(&channels);
      return hr;
    }));
    // Assigned without a condition, unlike in CreateFile. If the getter gives no value the field
    // becomes 0, and CreateFile will then fill it.
    arrayChannels = channels;
  }

  // Built from the fields kept here, without entering the component. It therefore does not go
  // through Run and can't be refused because another call is busy, for instance when a debugger or
  // a log prints the object during a long read.
  std::string Repr() const {
    std::string text = "<kolvatwmv.WMVFile " + std::string(state);
    // Python's own repr adds the quotes and escapes odd characters in the name, so the text stays
    // on one line.
    if (std::string(state) != "closed") text += " " + static_cast<std::string>(py::repr(py::str(fileName)));
    // The array format is shown for reading only. A 320 by 240 stereo file at 25 frames per second
    // gives ", arrays 320x240 at 25 fps, 2 channels" after the name.
    if (std::string(state) == "reading") {
      char format[96];
      // %.6g keeps six significant digits and drops trailing zeros, so 30000/1001 prints as 29.97
      // and 25.0 as 25. The size argument makes snprintf cut an overlong text instead of writing
      // past the buffer.
      std::snprintf(format, sizeof format, ", arrays %ldx%ld at %.6g fps, %ld channel%s", arrayWidth, arrayHeight,
                    arrayRate, arrayChannels, arrayChannels == 1 ? "" : "s");
      text += format;
    }
    return text + ">";
  }

  // Three outcomes: True or False from the component's answer, False for a missing file, and an
  // exception for other failures. The missing file is told apart only after the failure has become
  // a ComError, since that is what carries missingFile.
  bool IsWMVFile(const py::object& name) {
    Bstr file = FileName(name);
    VARIANT_BOOL result = VARIANT_FALSE;
    const HRESULT hr = Run(kName, true, [&](WMVFile* f) { return f->IsWMVFile(file.Get(), &result); });
    try {
      CheckWithFile(hr, name);
    } catch (const ComError& e) {
      // A file that is not there is no Windows Media file; one that cannot
      // be read is a failure to report.
      if (!e.missingFile.empty()) return false;
      // A bare throw passes on the exception in flight with its full type and contents; throwing e
      // would make a new ComError copy and lose any derived type.
      throw;
    }
    return result != VARIANT_FALSE;
  }

  void LoadWMVProfileFile(const py::object& name) {
    // An empty name loads the system catalogue; None stands for it too.
    Bstr file = name.is_none() ? Bstr("") : FileName(name);
    // None has no file name to put into an error, so its result goes through the plain Check
    // below, while a real name goes through CheckWithFile.
    const HRESULT hr = Run(kName, true, [&](WMVFile* f) { return f->LoadWMVProfileFile(file.Get()); });
    if (name.is_none())
      Check(hr);
    else
      CheckWithFile(hr, name);
  }

  // Hands the component's array on to numpy. The holder takes over the out pointer before the
  // result is checked, so an array that came with a failure is freed when Check throws; on success
  // the ownership moves into the conversion.
  py::array ReadVideo() {
    SAFEARRAY* out = nullptr;
    const HRESULT hr = Run(kName, true, [&](WMVFile* f) { return f->ReadVideo(&out); });
    SafeArrayPtr array(out);
    Check(hr);
    return VideoArrayToNumpy(std::move(array));
  }

  // Reads into the caller's own array. It is requested at exactly the current array size, because
  // the component fills it in place; after SetVideoArrayFormat(320, 240, 15) the shape must be
  // (240, 320, 4), height first.
  bool ReadVideoFast(const py::object& a) {
    BorrowedArray array = BorrowVideo(a, true, arrayWidth, arrayHeight);
    VARIANT_BOOL result = VARIANT_FALSE;
    // The parameter is typed BYTE*, but what travels through the cast is the pointer to the
    // SAFEARRAY itself, not to the pixels. The borrowed array is a local that outlives the call,
    // so it still holds while the GIL is released.
    Check(Run(kName, true,
              [&](WMVFile* f) { return f->ReadVideoFast(reinterpret_cast<BYTE*>(array.Get()), &result); }));
    return result != VARIANT_FALSE;
  }

  // The count is in sample frames of the file, not of the array. With a file at 44100 Hz and
  // arrays at 22050 Hz, asking for 44100 gives about 22050 frames. The channel count kept here
  // tells the conversion how to split the samples into (frames, channels).
  py::array ReadAudio(LONG nSamples) {
    SAFEARRAY* out = nullptr;
    const HRESULT hr = Run(kName, true, [&](WMVFile* f) { return f->ReadAudio(nSamples, &out); });
    SafeArrayPtr array(out);
    Check(hr);
    return AudioArrayToNumpy(std::move(array), arrayChannels);
  }

  void WriteVideo(const py::object& a) {
    // Passes -1 for width and height, where ReadVideoFast passes real sizes, because a frame of
    // another size is accepted here and scaled by the component.
    BorrowedArray array = BorrowVideo(a, false, -1, -1);
    // WriteVideo wants the address of a SAFEARRAY pointer. A local copy supplies it, while the
    // borrowed array remains the owner of what it points to.
    SAFEARRAY* p = array.Get();
    Check(Run(kName, true, [&](WMVFile* f) { return f->WriteVideo(&p); }));
  }

  void WriteVideoFast(const py::object& a) {
    BorrowedArray array = BorrowVideo(a, false, -1, -1);
    Check(Run(kName, true, [&](WMVFile* f) { return f->WriteVideoFast(reinterpret_cast<BYTE*>(array.Get())); }));
  }

  // The channel check depends on the state. While writing a stereo format, a 1-D block of 8
  // samples is 4 frames and passes, and one of 7 raises ValueError. In other states -1 is passed,
  // since there is no format being written to check against.
  void WriteAudio(const py::object& a) {
    // Whole frames of the format being written, checked before the component
    // sees them (it would take any count and misplace the channels).
    BorrowedArray array = BorrowAudio(a, std::string(state) == "writing" ? arrayChannels : -1);
    SAFEARRAY* p = array.Get();
    Check(Run(kName, true, [&](WMVFile* f) { return f->WriteAudio(&p); }));
  }

  // Only the channel count is kept on this side, because it shapes the audio arrays. The frequency
  // changes how many frames come back, which the returned array shows by its own length.
  void SetAudioArrayFormat(LONG frequency, LONG channels) {
    Check(Run(kName, false, [&](WMVFile* f) { return f->SetAudioArrayFormat(frequency, channels); }));
    arrayChannels = channels;
  }

  // Once accepted, the new size is what ReadVideoFast demands and videoArrayShape reports. A
  // refused change raises before the fields are touched, so both keep matching the format that is
  // still in force.
  void SetVideoArrayFormat(LONG width, LONG height, double frameRate) {
    // Applying a new size while reading rebuilds the frame buffers.
    Check(Run(kName, true, [&](WMVFile* f) { return f->SetVideoArrayFormat(width, height, frameRate); }));
    arrayWidth = width;
    arrayHeight = height;
    arrayRate = frameRate;
  }

  // Changes the rate and the rule but not the frame size, so arrays already allocated for
  // ReadVideoFast keep their shape. The rule's name is translated before the component is entered.
  void SetVideoArrayClock(double frameRate, const std::string& rule) {
    const ArrayClock::Rule chosen = ClockRule(rule);
    Check(Run(kName, false, [&](WMVFile* f) { return f->SetVideoArrayClock(frameRate, chosen); }));
    arrayRate = frameRate;
  }
};

// A member taking one long and giving nothing.
template <HRESULT (WMVFile::*Member)(LONG)>
void WithLong(PyWMVFile& self, LONG value) {
  // The member is a template argument, so WithLong<&F::Seek> is an ordinary function that pybind11
  // can bind directly, with no lambda per member. The GIL is released for them all, seeking and
  // skipping included.
  Check(self.Run(PyWMVFile::kName, true, [&](WMVFile* f) { return (f->*Member)(value); }));
}
template <HRESULT (WMVFile::*Member)()>
void Plain(PyWMVFile& self) {
  Check(self.Run(PyWMVFile::kName, true, [&](WMVFile* f) { return (f->*Member)(); }));
}

}  // namespace

// Two kinds of entry are bound below. Methods of the wrapper serve where arrays, file names or the
// kept fields are involved; the Get, Put, PutBool and WithLong templates lead straight to a
// component member. A component member that changes the file or the array format belongs to the
// first kind, or the kept fields would go stale.
void RegisterWMVFile(py::module_& m) {
  using W = PyWMVFile;
  using F = WMVFile;
  py::class_<W> c(m, "WMVFile",
                  "A Windows Media file read frame by frame and sample by sample, or written from frames "
                  "and samples.\n\nTimes are milliseconds (int, truncated), positions are video frames of the "
                  "file or audio sample frames at the file's rate. Video arrays are uint8 (height, width, 4): "
                  "blue, green, red, unused, bottom row first; audio arrays are int16 (frames, channels).\n\n"
                  "Apartment-threaded: use one object from one thread at a time (a second thread entering it "
                  "meanwhile gets RuntimeError). Long calls release the GIL.");
  c.def(py::init<>())
      .def("__repr__", &W::Repr)
      .def("OpenFile", &W::OpenFile, py::arg("fileName"),
           "Opens a file for reading (str, bytes or path). The array formats become the file's. Raises "
           "kolvatwmv.FileNotFound (also a FileNotFoundError) when the file does not exist, Error for one "
           "that cannot be read (\"File format error.\") or while a file is open (\"Invalid operation.\").")
      .def("CreateFile", &W::CreateFile, py::arg("fileName"),
           "Creates a file to write with the selected profile (SetWMVProfileNum) and the array formats set. "
           "Raises kolvatwmv.FileNotFound when its folder does not exist, Error (\"File access error.\") when "
           "it cannot be created.")
      .def("CloseFile", &W::CloseFile,
           "Closes the file read, or finishes the file written (\"File access error.\" when the runtime cannot "
           "finish it; the object then stays writing and may try again). Does nothing when closed.")
      .def("ReadAudio", &W::ReadAudio, py::arg("nSamples"),
           "The next nSamples sample frames, counted at the file's own rate (audioFrequency) even after "
           "SetAudioArrayFormat, as int16 (frames, channels) in the array format: about nSamples x array "
           "rate / file rate frames of audioArrayChannels channels. Fewer at the end, an empty (0, channels) "
           "array past it or while not reading.")
      .def("ReadVideo", &W::ReadVideo,
           "The next frame as uint8 (arrayHeight, arrayWidth, 4), bottom row first, bytes blue, green, red, "
           "unused; an empty array of shape (0,) at the end or while not reading.")
      .def("ReadVideoFast", &W::ReadVideoFast, py::arg("pVideo"),
           "Fills a C-contiguous, writable uint8 array of shape videoArrayShape (arrayHeight, arrayWidth, 4) "
           "with the next frame, in place, laid out as ReadVideo's: bottom row first, bytes blue, green, red, "
           "unused. True when a frame was read, False at the end (the array is then left as it was).")
      .def("WriteAudio", &W::WriteAudio, py::arg("pAudio"),
           "Hands one block of int16 samples to the writer: (frames, channels) or 1-D interleaved, in whole "
           "frames of the channel count of the format being written (ValueError otherwise). Its time follows "
           "the sample frames written before it. Does nothing for a profile without audio.")
      .def("WriteVideo", &W::WriteVideo, py::arg("pVideo"),
           "Hands one frame, uint8 (height, width, 4), C-contiguous, bottom row first, bytes blue, green, "
           "red, unused, to the writer; another size is scaled "
           "to the video array format (ResizingMode). Its time is frames written x 1000 / frame rate ms. Does "
           "nothing for a profile without video.")
      .def("WriteVideoFast", &W::WriteVideoFast, py::arg("pVideo"),
           "WriteVideo, for the same arrays: uint8 (height, width, 4), C-contiguous, bottom row first, bytes "
           "blue, green, red, unused.")
      .def("Seek", &WithLong<&F::Seek>, py::arg("timePos"),
           "Moves the read position to the frame shown at timePos ms (past the end: the last frame), and the "
           "audio with it.")
      .def("SeekToFrame", &WithLong<&F::SeekToFrame>, py::arg("framePos"),
           "Moves the read position to file frame framePos, from 0 (past the end: the last frame).")
      .def("SeekToSample", &WithLong<&F::SeekToSample>, py::arg("samplePos"),
           "Moves the read position to audio sample frame samplePos, at the file's rate.")
      .def("SetAudioArrayFormat", &W::SetAudioArrayFormat, py::arg("Frequency"), py::arg("Channels"),
           "The rate (Hz) and channel count of the audio arrays read, or of those written (set it before "
           "CreateFile).")
      .def("SetVideoArrayFormat", &W::SetVideoArrayFormat, py::arg("Width"), py::arg("Height"),
           py::arg("frameRate"),
           "The size (pixels) and rate (frames per second) of the video arrays read (frames are scaled and "
           "repeated or dropped), or of those written. While reading, refused once a frame has been read.")
      .def("_SetVideoArrayClock", &W::SetVideoArrayClock, py::arg("frameRate"), py::arg("rule"),
           "The array rate and the rule (\"screen\" or \"object\", see ArrayClock) that ReadVideo follows "
           "from here on; allowed at any position while reading, going on from the file frame reached. "
           "What frames() and frame_at() build on.")
      .def(
          "_ShownTime",
          [](W& self) {
            // ShownTime returns its value directly and not an HRESULT. The lambda stores it and
            // answers S_OK, so that this call too can use Run and its guard against a second
            // caller.
            double ms = -1;
            Check(self.Run(W::kName, false, [&](F* f) {
              ms = f->ShownTime();
              return S_OK;
            }));
            return ms;
          },
          "The time (ms, float) the frame read last shows: its tick under the \"screen\" rule, the start "
          "of the file frame it shows under the \"object\" rule; -1 before any.")
      .def("IsWMVFile", &W::IsWMVFile, py::arg("fileName"),
           "True when the file starts as a Windows Media file does; False otherwise, a missing file too. A "
           "file that exists but cannot be read raises kolvatwmv.Error (\"File access error.\", its cause "
           "in cause_text).")
      .def("SkipVideo", &WithLong<&F::SkipVideo>, py::arg("nFrames"),
           "Skips nFrames array frames (not negative); does nothing while not reading.")
      .def("SkipAudio", &WithLong<&F::SkipAudio>, py::arg("nSamples"),
           "Skips nSamples audio sample frames; does nothing while not reading.")
      .def("LoadWMVProfileFile", &W::LoadWMVProfileFile, py::arg("profileFileName"),
           "Replaces the profile catalogue with the profiles of a collection file; None or \"\" loads the "
           "system catalogue. Raises kolvatwmv.FileNotFound for a missing file, Error (\"Unexpected error.\") "
           "for one that is not a collection.")
      .def("SetWMVProfileNum", &W::SetWMVProfileNum, py::arg("nProfile"),
           "Selects profile nProfile of the catalogue, from 1 (below 1: 1; above the count: the last), for the "
           "next CreateFile. Only while closed.")
      .def("GetWMVProfileNum", &Get<W, &F::GetWMVProfileNum>, "The selected profile's number, from 1.")
      .def("GetWMVProfileCount", &Get<W, &F::GetWMVProfileCount>, "The number of profiles in the catalogue.")
      .def("GetWMVProfileName", &Get<W, &F::GetWMVProfileName>,
           "The selected profile's name; an empty str before any profile was selected.")
      .def("IsWMVFileIndexed", &Get<W, &F::IsWMVFileIndexed>,
           "True when the open file's video has a frame duration, so that it is positioned by time directly.")
      .def("GetKeyFrameCount", &Get<W, &F::GetKeyFrameCount, true>,
           "The number of key frames of the open file (every frame counts as one).")
      .def("GetKeyFrameNum",
           [](W& self, LONG keyFrameIndex) {
             // Get can't bind this member, because it takes an index beside the out value. There
             // is also a difference in the result: if the component answers S_FALSE, Check lets it
             // pass and the starting value 0 is returned, where Get would give None.
             LONG v = 0;
             Check(self.Run(W::kName, true, [&](F* f) { return f->GetKeyFrameNum(keyFrameIndex, &v); }));
             return v;
           },
           py::arg("keyFrameIndex"), "The file frame number of key frame keyFrameIndex, from 0.")
      .def("IsKeyFrame",
           [](W& self, LONG nFrame) {
             VARIANT_BOOL v = VARIANT_FALSE;
             Check(self.Run(W::kName, true, [&](F* f) { return f->IsKeyFrame(nFrame, &v); }));
             // Compared with VARIANT_FALSE rather than with VARIANT_TRUE, which is -1, so that any
             // nonzero value counts as true.
             return v != VARIANT_FALSE;
           },
           py::arg("nFrame"), "Whether file frame nFrame is a key frame.")
      .def(
          "key_frames",
          [](W& self) {
            // Collected in a C++ vector because the walk runs without the GIL. The Python list and
            // its tuples are built after Run has returned, when the GIL is held again.
            std::vector<WMVFile::KeyFrame> keys;
            Check(self.Run(W::kName, true, [&](F* f) { return f->KeyFrames(&keys); }));
            py::list out;
            for (const WMVFile::KeyFrame& k : keys) out.append(py::make_tuple(k.frame, k.timeMs));
            return out;
          },
          "The key frames the open file's video really has, in order, as (frame, ms) tuples: the file frame "
          "(at the file's own rate) and the time it starts. Walks the stored packets once (no decoding). "
          "GetKeyFrameCount and IsKeyFrame keep their own answers (every frame of an indexed file counts).");

  // Get picks the Python type from the getter's out parameter: VARIANT_BOOL becomes bool, LONG
  // int, double float and BSTR str. A getter that answers S_FALSE gives None. PutBool turns the
  // Python bool into VARIANT_TRUE or VARIANT_FALSE before the setter sees it.
  c.def_property("hasAudio", &Get<W, &F::get_hasAudio>, &PutBool<W, &F::put_hasAudio>,
                 "Whether the open file (while reading) or the selected profile has audio. Setting it changes "
                 "nothing.")
      .def_property("hasVideo", &Get<W, &F::get_hasVideo>, &PutBool<W, &F::put_hasVideo>,
                    "Whether the open file (while reading) or the selected profile has video. Setting it changes "
                    "nothing.")
      .def_property_readonly("audioFormatTag", &Get<W, &F::get_audioFormatTag>, "Always 0.")
      .def_property_readonly("audioChannels", &Get<W, &F::get_audioChannels>,
                             "Channels of the file read, or of the selected profile.")
      .def_property_readonly("audioFrequency", &Get<W, &F::get_audioFrequency>,
                             "Sample rate in Hz of the file read, or of the selected profile.")
      .def_property_readonly("audioBitrate", &Get<W, &F::get_audioBitrate>,
                             "Audio bit rate in bit/s of the file read, or of the selected profile.")
      .def_property_readonly("audioCurrentTime", &Get<W, &F::get_audioCurrentTime>,
                             "Audio read (or write) position in ms.")
      .def_property_readonly("audioCurrentSample", &Get<W, &F::get_audioCurrentSample>,
                             "Audio read (or write) position in sample frames at the file's rate.")
      .def_property_readonly("audioDuration", &Get<W, &F::get_audioDuration>,
                             "Length of the audio in ms (while writing: of what was written); 0 when closed.")
      .def_property_readonly("audioSamplesCount", &Get<W, &F::get_audioSamplesCount>,
                             "Length of the audio in sample frames at the file's rate; 0 when closed.")
      .def_property_readonly("audioCodecName", &Get<W, &F::get_audioCodecName>,
                             "Always \"Windows Media Audio\", whatever the codec.")
      .def_property_readonly("videoDuration", &Get<W, &F::get_videoDuration>,
                             "Length of the video in ms (while writing: of what was written); 0 when closed.")
      .def_property_readonly("videoFramesCount", &Get<W, &F::get_videoFramesCount>,
                             "Number of frames of the file read; 0 when closed.")
      .def_property_readonly("videoFrameRate", &Get<W, &F::get_videoFrameRate>,
                             "Frames per second (float) of the file read or written, or of the selected profile.")
      .def_property_readonly("videoWidth", &Get<W, &F::get_videoWidth>,
                             "Frame width in pixels of the file read, or of the selected profile.")
      .def_property_readonly("videoHeight", &Get<W, &F::get_videoHeight>,
                             "Frame height in pixels of the file read, or of the selected profile.")
      .def_property_readonly("videoCurrentTime", &Get<W, &F::get_videoCurrentTime>,
                             "Video read (or write) position in ms.")
      .def_property_readonly("videoCurrentFrame", &Get<W, &F::get_videoCurrentFrame>,
                             "File frames read (or frames written) so far.")
      .def_property_readonly("videoBitrate", &Get<W, &F::get_videoBitrate>,
                             "Video bit rate in bit/s of the file read, or of the selected profile.")
      .def_property_readonly("videoCodecName", &Get<W, &F::get_videoCodecName>,
                             "Always \"Windows Media Video\", whatever the codec.")
      .def_property("InterleavingRate", &Get<W, &F::get_InterleavingRate>, &Put<W, &F::put_InterleavingRate>,
                    "Audio-to-video pacing of reading (0: none); negative values store 0.")
      .def_property("ResizingMode", &Get<W, &F::get_ResizingMode>, &Put<W, &F::put_ResizingMode>,
                    "How frames are scaled: 0 nearest, 1 bilinear (values below 1 store 0, above 0 store 1).")
      // The shape ReadVideo hands out and ReadVideoFast fills, and the
      // channels of ReadAudio's frames (the component has no getters for them).
      .def_property_readonly(
          "videoArrayShape", [](const W& self) { return py::make_tuple(self.arrayHeight, self.arrayWidth, 4); },
          "(height, width, 4): the shape of the video arrays read, in pixels.")
      .def_property_readonly(
          "audioArrayChannels", [](const W& self) { return self.arrayChannels; },
          "Channels of the audio arrays read, or of the format WriteAudio takes.")
      .def_property_readonly(
          "videoArrayFrameRate", [](const W& self) { return self.arrayRate; },
          "Frames per second of the video arrays read.")
      // Not a member of the component: a setting of its readers.
      .def_property(
          "decodingThreads", [](W& self) { return static_cast<long>(self.object->GetDecodingThreads()); },
          [](W& self, long n) {
            // Checked on the long that Python gave, before the cast to LONG below. Where LONG has
            // 32 bits, 4294967297 would narrow to 1 and look like a valid count. Both ends are
            // allowed: 1 and 64 pass, 0 and 65 raise ValueError without entering the component.
            if (n < 1 || n > 64)
              throw py::value_error("decodingThreads must be from 1 to 64, got " + std::to_string(n));
            // Without the GIL: the workers may log through Python while they stop.
            Check(self.Run(W::kName, true, [&](WMVFile* f) { return f->SetDecodingThreads(static_cast<LONG>(n)); }));
          },
          "Threads that decode video ahead of a sequential read (1: the calling thread alone; by default "
          "the environment's KOLVAT_THREADS, else the processors, at most 8). The frames and every result "
          "stay the same.")
      .def_property_readonly(
          "_videoArrayRule", [](const W& self) { return ClockRuleName(self.object->VideoArrayRule()); },
          "The rule ReadVideo follows: \"object\" unless _SetVideoArrayClock chose another for the file open.")
      .def_property_readonly(
          "_fileSerial", [](const W& self) { return self.fileSerial; },
          "A number that changes whenever a file is opened, created or closed.");
}

}  // namespace kolvat::python

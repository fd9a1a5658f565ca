// Version-9 video through the runtime's writer: the file names WMV3, FFmpeg
// decodes every frame of it without a message, and the readers people use
// beside this library (OpenCV, PyAV) read every frame too.
#include <gtest/gtest.h>

#include "platform/writer_helpers.h"
#include "support/paths.h"
#include "support/run_command.h"

namespace kolvat::test {
namespace {

TEST(Wmv3Writer, FilesAreReadByFfmpegOpenCvAndPyAv) {
  const int width = 320, height = 240, fps = 25, frames = 50;
  auto writer = NewWriter();
  ASSERT_EQ(writer->SetProfile(MakeFakeProfile({FakeVideoStream(WMMEDIASUBTYPE_WMV3, width, height, fps, 500000)}).Get()),
            S_OK);
  const std::string path = TempDir("wmv3-writer") + "/out.wmv";
  ASSERT_EQ(writer->SetOutputFilename(U16(path).c_str()), S_OK);
  ASSERT_EQ(writer->BeginWriting(), S_OK);
  const std::size_t stride = PaddedStride(width);
  for (int n = 0; n < frames; ++n) {
    auto image = PatternFrame(width, height, n, stride);
    ASSERT_EQ(WriteBytes(writer.Get(), 0, QWORD(n) * 10000000 / fps, image.data(), image.size()), S_OK);
  }
  ASSERT_EQ(writer->EndWriting(), S_OK);

  auto v = Probe(path, "v:0");
  EXPECT_EQ(v["codec_name"], "wmv3") << v["error"];
  EXPECT_EQ(RunCommand("ffprobe -v error -select_streams v:0 -show_entries stream=codec_tag_string -of csv=p=0 '" +
                       path + "'"),
            "WMV3\n");
  EXPECT_EQ(v["nb_read_frames"], std::to_string(frames));
  EXPECT_EQ(RunCommand("ffmpeg -nostdin -v warning -i '" + path + "' -f null - 2>&1"), "");

  // The system interpreter, where the distribution's OpenCV and PyAV live.
  const std::string python = "/usr/bin/python3";
  const std::string have = RunCommand(python + " -c 'import cv2, av; print(1)' 2>/dev/null");
  if (have != "1\n") GTEST_SKIP() << "OpenCV or PyAV is not installed for " << python;
  const std::string counted = RunCommand(
      python + " -c \"import cv2, av, sys\n"
               "c = cv2.VideoCapture(sys.argv[1]); n = 0\n"
               "while c.read()[0]: n += 1\n"
               "f = av.open(sys.argv[1]); m = sum(1 for _ in f.decode(video=0))\n"
               "print(n, m, f.streams.video[0].codec_context.name)\" '" + path + "' 2>&1");
  EXPECT_EQ(counted, std::to_string(frames) + " " + std::to_string(frames) + " wmv3\n");
}

}  // namespace
}  // namespace kolvat::test

// The README's command-line examples, run as written in a folder that holds
// what they name, do what the README says they do.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>

#include "run_tool.h"

namespace kolvat::test {
namespace {

namespace fs = std::filesystem;

// The indented "kolvat-wmv ..." lines after "The command line".
std::vector<std::string> ReadmeCommands() {
  // Nothing is collected before the heading. After it, blank lines and any text ahead of the first
  // command are passed over. Once a command has been found, the first other line that is not blank
  // ends the list, so all examples must stand in one run.
  std::istringstream readme(ReadFileBytes(SourcePath("README.md")));
  std::vector<std::string> commands;
  bool inside = false;
  for (std::string line; std::getline(readme, line);) {
    // rfind with position 0 can match only at the start of the line, which makes it a test for a
    // prefix.
    if (line.rfind("The command line", 0) == 0) inside = true;
    else if (inside && line.rfind("    kolvat-wmv ", 0) == 0) commands.push_back(line.substr(4));
    else if (inside && !commands.empty() && !line.empty()) break;
  }
  return commands;
}

// Unlike a listing of bare values, this output keeps the keys, one "key=value" per line.
// -count_frames makes ffprobe read the streams through to fill in nb_read_frames. A failed run
// shows up as text missing from the result.
std::string Probe(const std::string& file, const std::string& entries) {
  return RunProgram("ffprobe", {"-v", "error", "-count_frames", "-show_entries", entries, "-of", "default=nw=1", file})
      .out;
}

TEST(Readme, CommandLineExamplesDoWhatTheReadmeSays) {
  const std::string dir = TempDir("readme");
  // What the examples name: a movie of 6 s at 25 fps with sound, a folder
  // of pictures, and a program reading standard input.
  fs::copy_file(FixturePath("tone-av-25fps.wmv"), dir + "/movie.wmv");
  // The 12 pictures written here are the 12 frames expected later in new.wmv.
  ASSERT_EQ(RunTool({"frames", FixturePath("mf-av-320x240-25.wmv"), "--out", dir + "/pictures", "--count", "12"})
                .status,
            0);
  fs::create_directories(dir + "/bin");
  {
    // The inner block closes the script before its permissions are set and before an example runs
    // it.
    std::ofstream analyser(dir + "/bin/my-analyser");
    analyser << "#!/bin/sh\nwc -c > analysed.bytes\n";
  }
  fs::permissions(dir + "/bin/my-analyser", fs::perms::owner_all);
  const std::string path = fs::path(ToolPath()).parent_path().string() + ":" + dir + "/bin:/usr/bin:/bin";

  using Check = std::function<void(const ToolRun&)>;
  // Keys are the README's commands without the leading "kolvat-wmv ", so a changed example needs
  // its key changed too. The checks run in README order, not map order. That matters because the
  // encode examples read the sound.wav that the audio example writes.
  const std::map<std::string, Check> claims = {
      {"info movie.wmv --json",
       [&](const ToolRun& r) {
         EXPECT_EQ(r.out.front(), '{');
         EXPECT_EQ(JsonNumber(r.out, "videoWidth"), 320);
         EXPECT_EQ(JsonRaw(r.out, "protected"), "false");
       }},
      {"frames movie.wmv --out frames/ --start-ms 5000 --count 25",
       [&](const ToolRun&) {
         EXPECT_TRUE(fs::exists(dir + "/frames/frame-000000.png"));
         EXPECT_TRUE(fs::exists(dir + "/frames/frame-000024.png"));
         // Pictures are numbered from 0 whatever the start: 5000 ms is file frame 125, yet the
         // names run from 000000 to 000024.
         EXPECT_EQ(std::distance(fs::directory_iterator(dir + "/frames"), {}), 25);
       }},
      {"frames movie.wmv --out - --format raw --size 160x120 | my-analyser",
       [&](const ToolRun&) { EXPECT_EQ(std::stol(ReadFileBytes(dir + "/analysed.bytes")), 150L * 4 * 160 * 120); }},
      {"audio movie.wmv --out sound.wav --rate 16000 --channels 1",
       [&](const ToolRun&) {
         const std::string p = Probe(dir + "/sound.wav", "stream=sample_rate,channels");
         EXPECT_NE(p.find("sample_rate=16000"), std::string::npos) << p;
         EXPECT_NE(p.find("channels=1"), std::string::npos) << p;
       }},
      {"contact-sheet movie.wmv sheet.png --columns 5 --rows 4",
       [&](const ToolRun& r) {
         // 5 columns by 4 rows make 20.
         EXPECT_EQ(r.out, "20 frames placed in sheet.png\n");
         // Bytes 1 to 3 of a PNG file are the letters PNG.
         EXPECT_EQ(ReadFileBytes(dir + "/sheet.png").substr(1, 3), "PNG");
       }},
      {"encode new.wmv --frames pictures/ --audio sound.wav --profile 5",
       [&](const ToolRun&) {
         const std::string p = Probe(dir + "/new.wmv", "stream=codec_type,width,height,nb_read_frames");
         // ffprobe prints the three lines next to each other because no other entries of a video
         // stream were asked for.
         EXPECT_NE(p.find("width=320\nheight=240\nnb_read_frames=12"), std::string::npos) << p;
         EXPECT_NE(p.find("codec_type=audio"), std::string::npos) << p;
       }},
      {"encode test.wmv --pattern 10 --size 640x480 --rate 30",
       [&](const ToolRun& r) {
         EXPECT_NE(r.out.find("profile 12"), std::string::npos) << r.out;
         const std::string p = Probe(dir + "/test.wmv", "stream=width,height,r_frame_rate,nb_read_frames");
         EXPECT_NE(p.find("width=640\nheight=480\nr_frame_rate=30/1"), std::string::npos) << p;
         // 10 s at 30 fps make 300 frames.
         EXPECT_NE(p.find("nb_read_frames=300"), std::string::npos) << p;
       }},
      {"encode voice.wma --audio sound.wav",
       [&](const ToolRun&) {
         const std::string p = Probe(dir + "/voice.wma", "stream=codec_type");
         // Equality, not a search: one audio stream and nothing else.
         EXPECT_EQ(p, "codec_type=audio\n");
       }},
  };
  const std::vector<std::string> commands = ReadmeCommands();
  // Together with the lookup below, this fails both for an example without a check and for a check
  // whose example is gone.
  ASSERT_EQ(commands.size(), claims.size());
  for (const std::string& command : commands) {
    SCOPED_TRACE(command);
    auto claim = claims.find(command.substr(std::string("kolvat-wmv ").size()));
    ASSERT_NE(claim, claims.end()) << "an example without a check";
    // A shell is needed because one example contains a pipe. The status of a pipe is that of its
    // last command, so for that example the byte count in its check is what tests the tool's
    // output.
    ToolRun run = RunProgram("bash", {"-c", "cd " + ShellQuote(dir) + " && export PATH=" + ShellQuote(path) + " && " + command});
    ASSERT_EQ(run.status, 0) << run.err;
    claim->second(run);
  }
}

}  // namespace
}  // namespace kolvat::test

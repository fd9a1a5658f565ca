// kolvat-wmv tells the truth: every case of the table gives its exit status
// and one line on standard error, and no file it names is replaced, left
// half-written, or left behind under a temporary name.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "run_tool.h"

namespace kolvat::test {
namespace {

namespace fs = std::filesystem;

// Directory iteration has no defined order, so the names are sorted to let two listings be
// compared with `==`. Subfolders appear by name and are not entered.
std::vector<std::string> FolderEntries(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// The temporary stream is destroyed at the end of the statement, which flushes and closes the file
// before a tool run can look at it. An existing file is truncated.
void WriteText(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// One folder serves the whole table. It is filled once with the files the commands must not touch,
// then each case runs against it and the folder is compared with its state just before that run.
TEST(Behaviour, FailuresAreOneLineAndLeaveFilesAsTheyWere) {
  const std::string dir = TempDir("behaviour");
  const std::string movie = FixturePath("mf-av-320x240-25.wmv");
  const std::string kept = dir + "/kept.wmv";         // an existing output that must survive
  // The .prx ending gets this file past the check of the output's name, so the append case reaches
  // the check of its content, which lacks the `<PRX>` start.
  const std::string notCollection = dir + "/notes.prx";
  const std::string shortRaw = dir + "/short.raw";
  WriteText(kept, "precious bytes");
  WriteText(notCollection, "<profile name=\"one\"/>");
  // A 16x16 frame takes 4 * 16 * 16 = 1024 bytes, so these 1029 bytes are one whole frame and 5
  // bytes of a second. The file also serves as a profile file that is not one and as an existing
  // raw output.
  WriteText(shortRaw, std::string(4 * 16 * 16 + 5, '\x40'));
  // Outputs of an earlier run.
  WriteText(dir + "/frame-000003.png", "an earlier frame");
  WriteText(dir + "/sheet.png", "an earlier sheet");
  WriteText(dir + "/sound.wav", "an earlier sound");
  const std::string E = "kolvat-wmv: ";
  // The length is asked of the tool itself, so the expected message for a start past the end
  // follows the fixture instead of a number written here.
  const long duration = static_cast<long>(JsonNumber(RunTool({"info", movie, "--json"}).out, "videoDuration"));

  // Status 1 marks a request that was understood but could not be carried out, status 2 a command
  // line that was refused. An empty `firstLine` leaves the wording unchecked, while the other
  // checks still apply.
  struct Case {
    const char* name;
    std::vector<std::string> args;
    int status;
    std::string firstLine;  // of standard error, exactly
  } cases[] = {
      {"save into a missing folder", {"profile-build", "--out", "/nonexistent/dir/x.prx"}, 1,
       E + "/nonexistent/dir/x.prx: No such file or directory"},
      {"profile-build over an existing file", {"profile-build", "--out", notCollection}, 1,
       E + notCollection + ": File exists (give -y or --overwrite to replace it)"},
      {"append to a file that is not a collection", {"profile-build", "--out", notCollection, "--append"}, 1,
       E + notCollection + ": Not a profile collection (<PRX>); not appended to, left as it was"},
      {"encode over an existing file", {"encode", kept, "--pattern", "1"}, 1,
       E + kept + ": File exists (give -y or --overwrite to replace it)"},
      {"encode onto a folder", {"encode", dir, "--pattern", "1", "-y"}, 1, E + dir + ": Is a folder, not a file"},
      {"a missing WAV", {"encode", dir + "/new.wmv", "--pattern", "1", "--audio", dir + "/no.wav"}, 1,
       E + dir + "/no.wav: No such file or directory"},
      {"a folder of pictures that is a file", {"encode", dir + "/new.wmv", "--frames", kept}, 1,
       E + kept + ": Not a folder (--frames takes a folder of pictures)"},
      {"raw frames that end inside a frame",
       {"encode", dir + "/new.wmv", "--raw-video", shortRaw, "--raw-size", "16x16"}, 1,
       E + shortRaw + ": ends inside a frame (size does not match --raw-size)"},
      {"a missing profile file", {"encode", dir + "/new.wmv", "--pattern", "1", "--profile-file", dir + "/no.prx"}, 1,
       E + dir + "/no.prx: No such file or directory"},
      {"a profile file that is not one", {"profiles", "--file", shortRaw}, 1, ""},
      {"profile out of range", {"encode", dir + "/new.wmv", "--pattern", "1", "--profile", "36"}, 2,
       "kolvat-wmv encode: --profile wants a number from 1 to 35 (the profiles of the system catalogue), not '36'"},
      {"rate 0", {"encode", dir + "/new.wmv", "--pattern", "1", "--rate", "0"}, 2,
       "kolvat-wmv encode: --rate must be above 0, not '0'"},
      {"rate not a number", {"frames", movie, "--out", dir, "--rate", "fast"}, 2,
       "kolvat-wmv frames: option '--rate' wants a number, not 'fast'"},
      {"size too large", {"frames", movie, "--out", dir, "--size", "9000x10"}, 2,
       "kolvat-wmv frames: --size at most 8192x8192, not '9000x10'"},
      {"end before start", {"frames", movie, "--out", dir, "--start-ms", "500", "--end-ms", "400"}, 2,
       "kolvat-wmv frames: --end-ms must be after --start-ms (500)"},
      {"a contact sheet that is not png", {"contact-sheet", movie, dir + "/sheet.jpg"}, 2,
       "kolvat-wmv contact-sheet: OUT must end in .png or .bmp (the format written), not '" + dir + "/sheet.jpg'"},
      {"more columns than fit", {"contact-sheet", movie, dir + "/sheet.png", "--columns", "20"}, 2,
       "kolvat-wmv contact-sheet: at most 13 columns fit in --width 960 with readable labels; give fewer "
       "columns or a wider sheet"},
      // Every command refuses to replace an output unless asked.
      {"frames over an earlier run's", {"frames", movie, "--out", dir}, 1,
       E + dir + ": Holds frames of an earlier run (give -y or --overwrite to replace them)"},
      {"raw frames over a file", {"frames", movie, "--format", "raw", "--out", shortRaw}, 1,
       E + shortRaw + ": File exists (give -y or --overwrite to replace it)"},
      {"sound over a file", {"audio", movie, "--out", dir + "/sound.wav"}, 1,
       E + dir + "/sound.wav: File exists (give -y or --overwrite to replace it)"},
      {"a sheet over a file", {"contact-sheet", movie, dir + "/sheet.png"}, 1,
       E + dir + "/sheet.png: File exists (give -y or --overwrite to replace it)"},
      {"frames into a folder whose parent is missing", {"frames", movie, "--out", dir + "/no/such"}, 1,
       E + dir + "/no/such: No such file or directory"},
      // A start past the end is no frame of the file.
      {"frames from past the end", {"frames", movie, "--out", dir + "/new", "--start-ms", "999999"}, 1,
       E + movie + ": --start-ms 999999 is past the end of the video (" + std::to_string(duration) + " ms)"},
      {"frames from past the last frame", {"frames", movie, "--out", dir + "/new", "--start-frame", "125"}, 1,
       E + movie + ": --start-frame 125 is past the end of the video (125 frames)"},
      // A name that is not the format written.
      {"a movie named .mp4", {"encode", dir + "/new.mp4", "--pattern", "1"}, 2,
       "kolvat-wmv encode: OUT must end in .wmv or .asf (profile 4 writes video), not '" + dir + "/new.mp4'"},
      {"video named .wma", {"encode", dir + "/new.wma", "--pattern", "1", "--profile", "5"}, 2,
       "kolvat-wmv encode: OUT must end in .wmv or .asf (profile 5 writes video), not '" + dir + "/new.wma'"},
      {"sound alone named .wmv", {"encode", dir + "/new.wmv", "--pattern", "1", "--profile", "20"}, 2,
       "kolvat-wmv encode: OUT must end in .wma or .asf (profile 20 writes sound alone), not '" + dir + "/new.wmv'"},
      {"sound named .mp3", {"audio", movie, "--out", dir + "/o.mp3"}, 2,
       "kolvat-wmv audio: OUT must end in .wav (a WAV file; --format raw or a .raw name writes raw samples), not '" +
           dir + "/o.mp3'"},
      {"raw samples named .wav", {"audio", movie, "--format", "raw", "--out", dir + "/o.wav"}, 2,
       "kolvat-wmv audio: OUT must not end in .wav (raw samples are written; --format wav writes a WAV file), not '" +
           dir + "/o.wav'"},
      {"a collection named .txt", {"profile-build", "--out", dir + "/p.txt"}, 2,
       "kolvat-wmv profile-build: OUT must end in .prx (a profile collection), not '" + dir + "/p.txt'"},
      {"no input at all", {"encode", dir + "/new.wmv"}, 2,
       "kolvat-wmv encode: one of --pattern, --frames, --raw-video or --audio is needed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Taken anew for each case, so a leftover is reported under the case that made it and not
    // again under those that follow.
    const std::vector<std::string> before = FolderEntries(dir);
    ToolRun run = RunTool(c.args);
    EXPECT_EQ(run.status, c.status) << run.err;
    // Without a newline `find` gives npos and `substr` returns the whole text, so an unfinished
    // line is still compared.
    const std::string first = run.err.substr(0, run.err.find('\n'));
    if (!c.firstLine.empty()) {
      EXPECT_EQ(first, c.firstLine);
    }
    // A failed run must print exactly one line, starting with the bare program name. A refused
    // command line may go on after its first line, and has to include the usage text.
    if (c.status == 1) {
      EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
      // `rfind` with position 0 can match only at the very start, which makes this a starts-with
      // test.
      EXPECT_EQ(first.rfind(E, 0), 0u) << first;
    } else {
      EXPECT_NE(run.err.find("usage: kolvat-wmv"), std::string::npos);
    }
    EXPECT_EQ(run.out, "");
    // Nothing made, nothing replaced, nothing left under a temporary name.
    EXPECT_EQ(FolderEntries(dir), before);
    // A file replaced in place keeps its name and would pass the listing check, so contents are
    // compared as well.
    EXPECT_EQ(ReadFileBytes(kept), "precious bytes");
    EXPECT_EQ(ReadFileBytes(notCollection), "<profile name=\"one\"/>");
    EXPECT_EQ(ReadFileBytes(dir + "/frame-000003.png"), "an earlier frame");
  }
}

// A failure to write says why in the system's words, beside the library's
// own text and code, and leaves no file behind.
TEST(Behaviour, WriteFailuresNameTheirCause) {
  const std::string movie = FixturePath("mf-v-320x240-15.wmv");
  const std::string E = "kolvat-wmv: ";
  // A folder nobody may write into, whoever runs the tests.
  const std::string readOnly = "/sys";
  // Permission bits would not stop root, but sysfs refuses new files even to root. Should the
  // probe open after all, the skip leaves the whole test, including the full-disk half below.
  if (std::FILE* probe = std::fopen("/sys/kolvat-probe", "wb")) {
    std::fclose(probe);
    GTEST_SKIP() << "/sys is writable here";
  }
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string line;
  } readOnlyCases[] = {
      {"encode", {"encode", readOnly + "/x.wmv", "--pattern", "0.2"},
       E + readOnly + "/x.wmv: File access error. Permission denied (0x80040303)"},
      {"contact-sheet", {"contact-sheet", movie, readOnly + "/x.png"}, E + readOnly + "/x.png: Permission denied (0x80070005)"},
      {"audio", {"audio", FixturePath("mf-av-320x240-25.wmv"), "--out", readOnly + "/x.wav"},
       E + readOnly + "/x.wav: Permission denied"},
      {"profile-build", {"profile-build", "--out", readOnly + "/x.prx"},
       E + readOnly + "/x.prx: The built profile could not be saved: Permission denied"},
  };
  for (const Case& c : readOnlyCases) {
    SCOPED_TRACE(c.name);
    ToolRun run = RunTool(c.args);
    EXPECT_EQ(run.status, 1);
    // The whole of standard error is compared, so a second line would fail the case too.
    EXPECT_EQ(run.err, c.line + "\n");
  }

  // A disk that fills: a file size limit, which the runtime takes as one.
  const std::string dir = TempDir("behaviour-full");
  // After `-c`, bash takes the first argument as `$0`, here the tool's path, and the rest as `$@`.
  // `ulimit -f 40` caps a written file at 40 KiB. Going past the cap raises SIGXFSZ, which would
  // kill the process; ignoring it, a setting that survives `exec`, makes the write fail with an
  // error the tool can report.
  auto limited = [&](std::vector<std::string> args) {
    std::vector<std::string> shell = {"-c", "trap '' XFSZ; ulimit -f 40; exec \"$0\" \"$@\"", ToolPath()};
    shell.insert(shell.end(), args.begin(), args.end());
    return RunProgram("bash", shell);
  };
  ToolRun encode = limited({"encode", dir + "/x.wmv", "--pattern", "20", "--profile", "12"});
  EXPECT_EQ(encode.status, 1);
  EXPECT_EQ(encode.err, E + dir + "/x.wmv: File access error. No space left on device (0x80040303)\n");
  // The frames are enlarged from 320x240 to 1280x960 so that a picture outgrows the 40 KiB cap.
  ToolRun frames = limited({"frames", movie, "--out", dir + "/f", "--size", "1280x960", "--count", "3"});
  EXPECT_EQ(frames.status, 1);
  // The search starts at the colon, so the test does not depend on which file the message names.
  // 0x80070070 is the HRESULT form of Win32 error 112, disk full.
  EXPECT_NE(frames.err.find(": No space left on device (0x80070070)\n"), std::string::npos) << frames.err;
  EXPECT_EQ(FolderEntries(dir).size(), 1u);  // the frames' folder; no temporary file of encode's
}

TEST(Behaviour, OverwritingReplacesWhatAnEarlierRunLeft) {
  const std::string dir = TempDir("behaviour-replace");
  const std::string movie = FixturePath("mf-v-320x240-15.wmv");
  // Ten frames of an earlier run and a file of the user's.
  fs::create_directory(dir + "/frames");
  // A single digit after five zeros gives the six-digit names the tool uses, frame-000000.png to
  // frame-000009.png.
  for (int i = 0; i < 10; ++i) WriteText(dir + "/frames/frame-00000" + std::to_string(i) + ".png", "old");
  WriteText(dir + "/frames/notes.txt", "mine");
  ToolRun pictures = RunTool({"frames", movie, "--out", dir + "/frames", "--count", "3", "-y"});
  ASSERT_EQ(pictures.status, 0) << pictures.err;
  // The new run writes frames 0 to 2, so the absence of 3 to 9 shows that old frames are removed
  // and not just overwritten. notes.txt shows that files with other names stay.
  EXPECT_EQ(FolderEntries(dir + "/frames"),
            (std::vector<std::string>{"frame-000000.png", "frame-000001.png", "frame-000002.png", "notes.txt"}));
  EXPECT_NE(ReadFileBytes(dir + "/frames/frame-000000.png"), "old");

  // Raw frames into the file named, replaced only with -y.
  const std::string raw = dir + "/x.raw";
  ASSERT_EQ(RunTool({"frames", movie, "--format", "raw", "--out", raw, "--count", "2"}).status, 0);
  // Raw frames take 4 bytes a pixel: two of 320x240 make 2 * 4 * 320 * 240 = 614400 bytes.
  EXPECT_EQ(ReadFileBytes(raw).size(), 2u * 4 * 320 * 240);
  EXPECT_EQ(RunTool({"frames", movie, "--format", "raw", "--out", raw, "--count", "1"}).status, 1);
  ASSERT_EQ(RunTool({"frames", movie, "--format", "raw", "--out", raw, "--count", "1", "-y"}).status, 0);
  // One frame is 307200 bytes, half the earlier file, so this size shows that no tail of the old
  // content remains.
  EXPECT_EQ(ReadFileBytes(raw).size(), 1u * 4 * 320 * 240);
  // A folder that exists takes frames.raw.
  ASSERT_EQ(RunTool({"frames", movie, "--format", "raw", "--out", dir + "/frames", "--count", "1"}).status, 0);
  EXPECT_EQ(ReadFileBytes(dir + "/frames/frames.raw").size(), 1u * 4 * 320 * 240);

  const std::string wav = dir + "/sound.wav", sheet = dir + "/sheet.png";
  WriteText(wav, "old");
  WriteText(sheet, "old");
  ASSERT_EQ(RunTool({"audio", FixturePath("mf-av-320x240-25.wmv"), "--out", wav, "-y"}).status, 0);
  EXPECT_EQ(ReadFileBytes(wav).substr(0, 4), "RIFF");
  ASSERT_EQ(RunTool({"contact-sheet", movie, sheet, "--overwrite"}).status, 0);
  // A PNG signature begins with a non-text byte, so its letters start at offset 1.
  EXPECT_EQ(ReadFileBytes(sheet).substr(1, 3), "PNG");
}

TEST(Behaviour, OverwriteIsAskedForAndAppendKeepsTheCollection) {
  const std::string dir = TempDir("behaviour-overwrite");
  const std::string prx = dir + "/mine.prx", movie = dir + "/movie.wmv";
  WriteText(prx, "old");
  WriteText(movie, "old");
  // The order matters: this run turns "old" into a real collection, which the append below needs,
  // since appending to a file that is not one is refused.
  ToolRun build = RunTool({"profile-build", "--out", prx, "-y", "--name", "first"});
  ASSERT_EQ(build.status, 0) << build.err;
  EXPECT_EQ(ReadFileBytes(prx).rfind("<PRX>", 0), 0u);
  ToolRun append = RunTool({"profile-build", "--out", prx, "--append", "--name", "second"});
  ASSERT_EQ(append.status, 0) << append.err;
  // Number 2 and the total of 2 show that the first profile was kept and the new one placed after
  // it.
  EXPECT_EQ(append.out, "profile 2 (second) saved in " + prx + ", which holds 2 profiles\n");
  ToolRun encode = RunTool({"encode", movie, "--overwrite", "--pattern", "1", "--profile", "5"});
  ASSERT_EQ(encode.status, 0) << encode.err;
  EXPECT_EQ(RunTool({"info", movie}).status, 0);
  // The exact listing also rules out temporary files left beside the two outputs.
  EXPECT_EQ(FolderEntries(dir), (std::vector<std::string>{"mine.prx", "movie.wmv"}));
}

TEST(Behaviour, AnInterruptedEncodeLeavesNoFile) {
  const std::string dir = TempDir("behaviour-interrupted");
  const std::string out = dir + "/long.wmv";
  // Ten minutes of pattern: far longer than the second it is given.
  ToolRun run = RunProgram("timeout", {"-s", "TERM", "1", ToolPath(), "encode", out, "--pattern", "600"});
  EXPECT_NE(run.status, 0);
  // An empty folder means that neither the named output nor a temporary file outlived the signal.
  EXPECT_EQ(FolderEntries(dir), std::vector<std::string>{});
}

}  // namespace
}  // namespace kolvat::test

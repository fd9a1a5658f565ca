// encode --profile-file with a profile whose number does not fit its field:
// refused as the file is read, naming the field, never written with a value
// cut to fit or failing later with another error.
#include <fstream>
#include <regex>
#include <string>

#include <gtest/gtest.h>

#include "support/paths.h"
#include "tools/run_tool.h"

namespace kolvat::test {
namespace {

// The first profile of the system collection (sound and pictures).
std::string FirstSystemProfile() {
  const std::string text = ReadFileBytes(SourcePath("data/WMSysPr9.prx"));
  const std::size_t begin = text.find("<profile"), end = text.find("</profile>");
  return text.substr(begin, end + 10 - begin);
}

TEST(ProfileNumbers, OutOfRangeIsRefusedByName) {
  const std::string folder = TempDir("profile-numbers");
  const std::string good = FirstSystemProfile();
  struct Case {
    const char* field;
    const char* value;
  };
  const Case cases[] = {
      {"nChannels", "2147483648"},          {"nChannels", "4294967296"},
      {"nChannels", "9223372036854775808"}, {"nChannels", "-9223372036854775808"},
      {"nSamplesPerSec", "2147483648"},     {"nSamplesPerSec", "18446744073709551616"},
      {"bitrate", "9223372036854775808"},   {"bitrate", "-2147483649"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.field) + "=" + c.value);
    const std::string prx = folder + "/numbers.prx";
    std::ofstream(prx, std::ios::binary | std::ios::trunc)
        << "<PRX>\r\n"
        << std::regex_replace(good, std::regex(std::string(c.field) + "=\"[0-9]+\""),
                              std::string(c.field) + "=\"" + c.value + "\"", std::regex_constants::format_first_only)
        << "\r\n</PRX>";
    const std::string out = folder + "/out.wmv";
    const ToolRun run = RunTool({"encode", out, "--pattern", "1", "--profile-file", prx});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("'" + std::string(c.field) + "' holds a number out of its field's range"),
              std::string::npos)
        << run.err;
    EXPECT_FALSE(std::ifstream(out).good());
  }
}

}  // namespace
}  // namespace kolvat::test

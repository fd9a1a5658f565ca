/*
 * Lists the .wmv files of one or two folders, each sorted on its own with the fixtures first, and
 * turns paths into test names.
 */
#include "support/media_files.h"

#include <dirent.h>

#include <algorithm>
#include <cctype>

#include "support/paths.h"

namespace kolvat::test {

namespace {

std::vector<std::string> WmvFilesIn(std::string dir) {
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  std::vector<std::string> names;
  if (DIR* d = opendir(dir.c_str())) {
    while (const dirent* e = readdir(d)) {
      const std::string name = e->d_name;
      // The length check keeps size() - 4 from wrapping and drops a bare ".wmv".
      if (name.size() > 4 && name.compare(name.size() - 4, 4, ".wmv") == 0 && name.rfind("tmp-", 0) != 0)
        names.push_back(dir + "/" + name);
    }
    closedir(d);
  }
  // readdir promises no order.
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace

std::vector<std::string> EveryWmvFile() {
  std::vector<std::string> files = WmvFilesIn(FixturePath(""));
  if (HaveTestData())
    for (const std::string& f : WmvFilesIn(TestDataPath("media"))) files.push_back(f);
  return files;
}

std::string FileTestName(const std::string& path) {
  // Without a slash, npos + 1 wraps to 0 and keeps the whole path.
  std::string name = path.substr(path.rfind('/') + 1);
  // rb-av-64x48.wmv becomes rb_av_64x48_wmv; a-b.wmv and a_b.wmv would get the same name.
  for (char& c : name)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return name;
}

}  // namespace kolvat::test
